// The document type "DigitalAudioFile" on a freedesktop desktop: the desktop entry of
// kavu (open, and the "Play" action running "kavu -AP"), a MIME type for every import
// extension (the desktop's own where it has one, else one of the shared MIME package
// installed with the entry), and the user's default application of those types.
#pragma once

#include <map>
#include <string>

#include "shell/settings_logic.h"

namespace kavu {

extern const char kDesktopId[];  // "kavu.desktop"

// The MIME type of files ending in ".ext"; "" for an extension that names no files
// of its own (the generic row's "*").
std::string extensionMimeType(const std::string& ext);

class DesktopAssociation final : public AssociationPort {
public:
    bool writeDocumentType(const std::string& programPath) override;
    std::string extensionHandler(const std::string& ext) override;
    bool associateExtension(const std::string& ext) override;
    void removeExtension(const std::string& ext) override;
    void removeDocumentType() override;
    void publish() override;

private:
    bool installEntry();
    const std::string& typeOf(const std::string& ext);

    std::map<std::string, std::string> types_;  // the database is read once per extension
    std::string programPath_;
    bool associationsChanged_ = false;
};

}  // namespace kavu
