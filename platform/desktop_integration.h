// A program's document type on a freedesktop desktop: a desktop entry under
// $XDG_DATA_HOME/applications (open command and a "Play" action) and a shared MIME
// info package under $XDG_DATA_HOME/mime/packages for extensions that have no type
// yet. Both files carry the document type's name, so that removing them takes only
// what this program installed.
#pragma once

#include <string>
#include <vector>

namespace kavu {

struct DocumentType {
    std::string name;                    // "DigitalAudioFile": marks the installed files
    std::string description;             // the comment of the entry and of the own types
    std::string desktopId;               // "kavu.desktop"
    std::string appName;                 // the entry's Name
    std::string appIcon;                 // icon name of the program
    std::string documentIcon;            // icon name of the own types
    std::string program;                 // absolute path of the program
    std::string playSwitch;              // the argument of the "Play" action, before the file
    std::vector<std::string> openTypes;  // the MIME types the entry opens
    struct OwnType {
        std::string type;       // "audio/x-kavu-efe"
        std::string extension;  // "efe"
    };
    std::vector<OwnType> ownTypes;  // types the package defines
};

// The texts of the two files; "" when the program path cannot be written into an
// entry (no absolute path, or not UTF-8).
std::string desktopEntryText(const DocumentType& doc);
std::string mimePackageText(const DocumentType& doc);
// The program path as one argument of an Exec line, quoted and escaped as needed.
std::string desktopExecArgument(const std::string& path);

std::string desktopEntryPath(const std::string& desktopId);
// The package's path: the desktop id's stem under mime/packages.
std::string mimePackagePath(const std::string& desktopId);

// Writes both files (atomically). False when either cannot be written.
bool installDocumentType(const DocumentType& doc);
// Removes the entry and the package when they carry the document type's name, and the
// desktop's caches that only they needed. False when one could not be removed.
bool removeDocumentType(const std::string& name, const std::string& desktopId);
// True when the entry installed for the document type is present.
bool documentTypeInstalled(const std::string& name, const std::string& desktopId);

// Runs update-mime-database and update-desktop-database over the user's folders when
// they are installed, and waits for them; a tool that is missing is skipped.
void refreshDesktopDatabases();

}  // namespace kavu
