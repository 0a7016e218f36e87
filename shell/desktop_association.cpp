/*
 * Ties the program to audio file types on the desktop: it gives import extensions a MIME type,
 * writes the desktop entry and sets or clears the user's default application. The per-extension
 * calls get their type from typeOf, which caches it. writeDocumentType stores the program path and
 * writes the entry. associateExtension sets a default and marks a change, after which publish
 * writes the entry again with the newly taken types and refreshes the desktop's databases.
 */
#include "shell/desktop_association.h"

#include <algorithm>
#include <vector>

#include "platform/desktop_integration.h"
#include "platform/mime_defaults.h"
#include "tables/tables.h"

namespace kavu {

const char kDesktopId[] = "kavu.desktop";

namespace {

// The types of the MIME package: extensions the desktop has no type for.
const char kOwnTypePrefix[] = "audio/x-kavu-";

// Accepts ASCII letters and digits alone, whatever the locale; an empty extension or "*" fails and
// so gets no type.
bool plainExtension(const std::string& ext) {
    if (ext.empty()) return false;
    return std::all_of(ext.begin(), ext.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool isOwnType(const std::string& type) { return type.rfind(kOwnTypePrefix, 0) == 0; }

void addOnce(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

std::string extensionMimeType(const std::string& ext) {
    if (!plainExtension(ext)) return "";
    // With no type in the database, "XYZ" becomes "audio/x-kavu-xyz". An own type that comes back
    // is rebuilt from the extension in the same way, so the answer is the same before and after
    // installation.
    std::string type = mimeTypeForExtension(ext);
    // The package's own types come back from the database once it is installed.
    if (type.empty() || isOwnType(type)) return kOwnTypePrefix + lowerAscii(ext);
    return type;
}

const std::string& DesktopAssociation::typeOf(const std::string& ext) {
    // The key is in lower case, so "WAV" and "wav" share one entry. An empty type is cached too,
    // and the returned reference stays valid because a map does not move its elements on
    // insertion.
    auto it = types_.find(lowerAscii(ext));
    if (it == types_.end()) it = types_.emplace(lowerAscii(ext), extensionMimeType(ext)).first;
    return it->second;
}

bool DesktopAssociation::installEntry() {
    DocumentType doc;
    doc.name = kDocumentTypeName;
    doc.description = kDocumentTypeText;
    doc.desktopId = kDesktopId;
    doc.appName = "KAVU";
    doc.appIcon = "kavu";
    doc.documentIcon = "kavu-digitalaudiofile";
    doc.program = programPath_;
    doc.playSwitch = "-AP";
    // The entry opens its own types and those the user let it have; a type the user
    // kept for another program is not listed, so the desktop never prefers it there.
    std::vector<std::string> opened;
    for (int row = 0; row < importRowCount(); ++row) {
        const std::string& ext = importFormat(row).ext;
        const std::string& type = typeOf(ext);
        // An extension without a type is skipped here as well, since "" lacks the prefix.
        if (!isOwnType(type)) continue;
        addOnce(opened, type);
        if (doc.ownTypes.empty() || doc.ownTypes.back().type != type)
            doc.ownTypes.push_back({type, lowerAscii(ext)});
    }
    // Own types may also be among the user's defaults, hence addOnce.
    for (const std::string& type : userDefaultTypesOf(kDesktopId)) addOnce(opened, type);
    doc.openTypes = opened;
    return installDocumentType(doc);
}

bool DesktopAssociation::writeDocumentType(const std::string& programPath) {
    programPath_ = programPath;
    return installEntry();
}

std::string DesktopAssociation::extensionHandler(const std::string& ext) {
    const std::string& type = typeOf(ext);
    // The same answer as for an extension this program already handles, so the caller sees nothing
    // left to take over.
    if (type.empty()) return kDocumentTypeName;  // nothing to associate
    std::string app = defaultApplicationFor(type);
    return app == kDesktopId ? kDocumentTypeName : app;
}

bool DesktopAssociation::associateExtension(const std::string& ext) {
    const std::string& type = typeOf(ext);
    if (type.empty()) return true;
    associationsChanged_ = true;
    return setUserDefaultApplication(type, kDesktopId);
}

void DesktopAssociation::removeExtension(const std::string& ext) {
    const std::string& type = typeOf(ext);
    if (!type.empty()) removeUserDefaultApplication(type, kDesktopId);
}

// The qualifier is needed: inside the class the member's name hides the free function.
void DesktopAssociation::removeDocumentType() { kavu::removeDocumentType(kDocumentTypeName, kDesktopId); }

void DesktopAssociation::publish() {
    // Without a stored path the entry would name no program, so it is rewritten only after
    // writeDocumentType has been called. The refresh comes last so that it reads the new entry.
    if (associationsChanged_ && !programPath_.empty()) installEntry();
    associationsChanged_ = false;
    refreshDesktopDatabases();
}

}  // namespace kavu
