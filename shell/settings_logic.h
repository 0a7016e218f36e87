// The program settings store and the installation record: what loadSettings,
// saveSettings and uninstall read, write, say and ask. The values live in the
// settings store (platform/settings_store.h); the document type and the file
// associations go through an AssociationPort.
#pragma once

#include <cstdint>
#include <string>

#include "shell/settings.h"

namespace kavu {

extern const char kSettingsKeyPath[];   // "SOFTWARE\QZR-Software\KAVU"
extern const char kDocumentTypeName[];  // "DigitalAudioFile"
extern const char kDocumentTypeText[];  // "Digital audio file"
extern const char kVersionText[];       // "2.0"
extern const char kWelcomeText[];
extern const char kLaterVersionText[];
extern const char kCantWriteText[];       // "Can't write to the Registry"
extern const char kRegistrySetupTitle[];  // "KAVU: Registry setup"

constexpr int kThisVersion = 2 * 256 + 0;

// The version a "VersionNumber" text names ("%d.%d": major * 256 + minor, each part 0
// when it does not parse).
int parseVersionText(const std::string& text);
// The question of the first run for an extension that another application handles.
std::string associationQuestion(const std::string& ext, const std::string& handler);

// The desktop's side of the document type and the associations of extensions.
class AssociationPort {
public:
    virtual ~AssociationPort() = default;
    // The document type with its open and Play commands for the program at programPath.
    virtual bool writeDocumentType(const std::string& programPath) = 0;
    // What opens files ending in ".ext": kDocumentTypeName when it is this program,
    // another application's name, or "" when nothing does.
    virtual std::string extensionHandler(const std::string& ext) = 0;
    virtual bool associateExtension(const std::string& ext) = 0;
    // Takes this program's association of the extension away; others' stay.
    virtual void removeExtension(const std::string& ext) = 0;
    virtual void removeDocumentType() = 0;
    // Tells the desktop what changed.
    virtual void publish() = 0;
};

// The state the three operations share: the current settings and the flag the
// uninstall sets, after which nothing is read or written.
struct SettingsState {
    ProgramSettings& settings;
    bool& registryRemoved;
};

// At start-up: the version check and installation record on the machine root (the
// document type, and on a first run the association of each import extension), then
// the user's values into the settings.
void loadSettingsFrom(SettingsState state, const std::string& programPath, AssociationPort& desktop);
// At shutdown: the user's values.
void saveSettingsTo(SettingsState state);
// Removes the program's keys of both roots, its associations and its document type.
void uninstallFrom(SettingsState state, AssociationPort& desktop);

}  // namespace kavu
