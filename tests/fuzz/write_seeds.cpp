// Writes the test fixtures' small file of every row that KAVU's writers and sox do
// not make into a folder, as seeds for the fuzz targets: kavu_fuzz_seeds DIR
#include <cstdio>
#include <string>

#include "import/row_files.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavu_fuzz_seeds DIR\n");
        return 2;
    }
    int n = 0;
    for (const auto& f : kavu::test::rowFilesBeyondTheWriters()) {
        std::string path = std::string(argv[1]) + "/fixture-" + std::to_string(n++) + "." + f.ext;
        kavu::test::writeFile(path, f.bytes.data);
    }
    return 0;
}
