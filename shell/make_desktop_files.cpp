// kavu_desktop_files ENTRY PACKAGE: writes the desktop entry and the shared MIME info
// package an installation ships, from the import table and the MIME database of the
// build machine (the one the package is built for), with the same names and types the
// program gives the user's own copies.
#include <cstdio>
#include <string>

#include "platform/xdg_paths.h"
#include "shell/desktop_association.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kavu_desktop_files ENTRY PACKAGE\n", stderr);
        return 2;
    }
    // Without the desktop's database every extension would get a type of its own.
    if (kavu::extensionMimeType("wav").rfind("audio/x-kavu-", 0) == 0) {
        std::fputs("kavu_desktop_files: no shared MIME database in XDG_DATA_DIRS (shared-mime-info)\n",
                   stderr);
        return 1;
    }
    kavu::DocumentType doc = kavu::installedDocumentType();
    std::string entry = kavu::desktopEntryText(doc);
    if (entry.empty() || !kavu::replaceFileAtomically(argv[1], entry) ||
        !kavu::replaceFileAtomically(argv[2], kavu::mimePackageText(doc))) {
        std::fprintf(stderr, "kavu_desktop_files: cannot write %s and %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
