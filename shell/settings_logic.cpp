/*
 * Keeps user preferences and an installation record between runs, under one key path in two roots.
 * Loading handles the machine root first: the recorded version and location decide whether the
 * desktop's document type is written again. The user root is then read whatever came of that.
 * Values pass through small read and write helpers that settle the byte order and what happens on
 * failure. Loading and saving do nothing once the shared flag is set, which uninstalling does as
 * its last step.
 */
#include "shell/settings_logic.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "core/host.h"
#include "core/wavestore.h"
#include "platform/settings_store.h"
#include "shell/startup_logic.h"
#include "tables/tables.h"

namespace kavu {

const char kSettingsKeyPath[] = "SOFTWARE\\QZR-Software\\KAVU";
const char kDocumentTypeName[] = "DigitalAudioFile";
const char kDocumentTypeText[] = "Digital audio file";
// Must parse to kThisVersion ("2.0" gives 2 * 256 + 0 = 512): the record written from this text is
// compared with that constant at the next start, and a lower one would make each start look like a
// first run.
const char kVersionText[] = "2.0";
const char kWelcomeText[] = "Welcome to KAVU v2.0 - Audio & Wavetable Instrument Converter & Player!";
const char kLaterVersionText[] =
    "Warning! A later version of KAVU has been installed somewhere on this system!\n"
    "It is recommended that you use only the latest version of this software.";
const char kCantWriteText[] = "Can't write to the Registry";
const char kRegistrySetupTitle[] = "KAVU: Registry setup";

namespace {

// One "%d" as the C library reads it: blanks, an optional sign, digits. False when
// there are no digits. Held to a range that keeps the version arithmetic exact
// whatever the file says.
bool parseNumberPart(const std::string& text, size_t* pos, int* number) {
    size_t i = *pos;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    size_t digitsStart = i;
    long value = 0;
    // Clamped at each digit, so the intermediate value stays within 10000009 and fits a 32-bit
    // long. The caller's largest sum, 1000000 * 256 + 1000000 = 257000000, then still fits an int.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1000000L);
    // Neither pos nor number has been touched here, so the caller's default of 0 stands.
    if (i == digitsStart) return false;
    *pos = i;
    *number = static_cast<int>(negative ? -value : value);
    return true;
}

// A string value read into a buffer of kPathSize bytes: empty when missing or longer.
bool readText(const SettingsKey& key, const char* name, std::string* text) {
    char buffer[kPathSize] = {};
    bool found = key.query(name, buffer, sizeof buffer);
    *text = std::string(buffer, strnlen(buffer, sizeof buffer));
    return found;
}

uint32_t readNumber(const SettingsKey& key, const char* name) {
    // Zeroed first, so a value the query does not fill reads as 0. The bytes are little-endian,
    // matching writeNumber.
    uint8_t bytes[4] = {};
    key.query(name, bytes, sizeof bytes);
    return u32le(bytes);
}

void cantWrite() { host().showMessage(kCantWriteText, kAttentionTitle); }

// Sets a value with its type, else as a string; tells the user when both fail.
void writeValue(SettingsKey& key, const char* name, SettingsType type, const void* data, size_t size) {
    if (key.set(name, type, data, size)) return;
    if (key.set(name, SettingsType::String, data, size)) return;
    cantWrite();
}

void writeText(SettingsKey& key, const char* name, const std::string& text) {
    writeValue(key, name, SettingsType::String, text.c_str(), text.size() + 1);  // with its NUL
}

void writeNumber(SettingsKey& key, const char* name, uint32_t value) {
    uint8_t bytes[4];
    put32le(bytes, value);
    writeValue(key, name, SettingsType::Number, bytes, sizeof bytes);
}

// Every import row in table order; rows that share an extension come twice, the
// second time already associated.
void associateExtensions(AssociationPort& desktop) {
    for (int row = 0; row < importRowCount(); ++row) {
        std::string ext = importFormat(row).ext;
        std::string handler = desktop.extensionHandler(ext);
        // The user is asked only when a different program holds the extension; a free one, or one
        // already of this document type, is associated without a question.
        if (!handler.empty() && !equalsNoCase(handler, kDocumentTypeName) &&
            !host().askYesNo(associationQuestion(ext, handler), kRegistrySetupTitle))
            continue;  // the other program may be more specialised
        if (!desktop.associateExtension(ext)) cantWrite();
    }
}

// Steps on the machine root: the version check and the installation record.
void checkInstallation(const std::string& programPath, AssociationPort& desktop) {
    SettingsKey machine;
    // Without the machine key there is no version check, message or association; the user's values
    // are still read afterwards.
    if (!machine.open(SettingsRoot::Machine, kSettingsKeyPath)) return;
    std::string versionText, location;
    // A missing text counts as -1 and one that does not parse as 0. Both are below 512, so either
    // makes this a first run.
    int version = readText(machine, "VersionNumber", &versionText) ? parseVersionText(versionText) : -1;
    bool firstRun = version < kThisVersion;
    if (firstRun) host().showMessage(kWelcomeText, kAttentionTitle);
    if (version > kThisVersion) host().showMessage(kLaterVersionText, kAttentionTitle);
    // Paths differ by letter case here: another case is another folder.
    bool moved = !readText(machine, "Location", &location) || location != programPath;
    // A later version's record is left alone even when the location differs: a stored "3.0" gives
    // 768, above 512. A moved program of the same version renews its record and document type, but
    // the extensions are gone through on a first run only.
    bool record = (moved || firstRun) && version <= kThisVersion;
    if (record) {
        writeText(machine, "VersionNumber", kVersionText);
        writeText(machine, "Location", programPath);
    }
    machine.close();
    if (!record) return;
    if (!desktop.writeDocumentType(programPath)) cantWrite();
    if (firstRun) associateExtensions(desktop);
    desktop.publish();
}

void readUserValues(ProgramSettings& s) {
    SettingsKey user;
    // When the key cannot be opened the settings keep the values they had. Once it is open, each
    // field below is overwritten, and a missing number becomes 0.
    if (!user.open(SettingsRoot::User, kSettingsKeyPath)) return;
    readText(user, "szLastFile", &s.szLastFile);
    readText(user, "szLastOutDir", &s.szLastOutDir);
    uint8_t lastExp[12] = {};
    user.query("LastExp", lastExp, sizeof lastExp);
    // Three little-endian numbers packed into one binary value: entry 1 comes from bytes 4 to 7.
    // saveSettingsTo writes the same layout.
    for (size_t i = 0; i < 3; ++i) s.LastExp[i] = u32le(lastExp + 4 * i);
    s.mtEnable = readNumber(user, "mtEnable");
    s.mtInDev = static_cast<int32_t>(readNumber(user, "mtInDev"));
    s.mtOutDev = static_cast<int32_t>(readNumber(user, "mtOutDev"));
    s.dacOutDev = readNumber(user, "dacOutDev");
    s.wndWidth = readNumber(user, "wndWidth");
    s.wndHeight = readNumber(user, "wndHeight");
    s.paneWidth = readNumber(user, "paneWidth");
    s.paneHidden = readNumber(user, "paneHidden");
}

}  // namespace

// "2.10" gives 2 * 256 + 10 = 522. Without a dot right after the first number the minor part stays
// 0, so "3" gives 768; text after the second number is ignored.
int parseVersionText(const std::string& text) {
    size_t pos = 0;
    int major = 0, minor = 0;
    if (parseNumberPart(text, &pos, &major) && pos < text.size() && text[pos] == '.') {
        ++pos;
        parseNumberPart(text, &pos, &minor);
    }
    return major * 256 + minor;
}

std::string associationQuestion(const std::string& ext, const std::string& handler) {
    // The document type is spelled out here, not taken from kDocumentTypeName, so a change of that
    // name has to be made in both places.
    return "File type '." + ext + "' is associated with '" + handler +
           "'\nAssociate with 'DigitalAudioFile' instead?\n(Answer no if the other program is more\n"
           "specialized on this particular format)";
}

void loadSettingsFrom(SettingsState state, const std::string& programPath, AssociationPort& desktop) {
    if (state.registryRemoved) return;
    checkInstallation(programPath, desktop);
    readUserValues(state.settings);
}

void saveSettingsTo(SettingsState state) {
    // After an uninstall, opening the key and writing at shutdown would put back what was just
    // removed.
    if (state.registryRemoved) return;
    SettingsKey user;
    if (!user.open(SettingsRoot::User, kSettingsKeyPath)) return;
    const ProgramSettings& s = state.settings;
    writeText(user, "szLastFile", s.szLastFile);
    writeText(user, "szLastOutDir", s.szLastOutDir);
    uint8_t lastExp[12];
    for (size_t i = 0; i < 3; ++i) put32le(lastExp + 4 * i, s.LastExp[i]);
    writeValue(user, "LastExp", SettingsType::Binary, lastExp, sizeof lastExp);
    writeNumber(user, "mtEnable", s.mtEnable);
    // The signed device numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF and the cast in
    // readUserValues turns it back into -1.
    writeNumber(user, "mtInDev", static_cast<uint32_t>(s.mtInDev));
    writeNumber(user, "mtOutDev", static_cast<uint32_t>(s.mtOutDev));
    writeNumber(user, "dacOutDev", s.dacOutDev);
    writeNumber(user, "wndWidth", s.wndWidth);
    writeNumber(user, "wndHeight", s.wndHeight);
    writeNumber(user, "paneWidth", s.paneWidth);
    writeNumber(user, "paneHidden", s.paneHidden);
}

void uninstallFrom(SettingsState state, AssociationPort& desktop) {
    deleteSettingsKey(SettingsRoot::User, kSettingsKeyPath);
    deleteSettingsKey(SettingsRoot::Machine, kSettingsKeyPath);
    // The associations first: which of them are this program's is known while its
    // document type is still installed.
    for (int row = 0; row < importRowCount(); ++row) desktop.removeExtension(importFormat(row).ext);
    desktop.removeDocumentType();
    // state is a copy, but its members are references, so this sets the caller's flag and later
    // loads and saves see it.
    state.registryRemoved = true;
}

}  // namespace kavu
