// kelvo-make-pictures OUTDIR: draws every tray picture and the contact sheet
// into OUTDIR. Run it on res/ after changing a picture rule, then commit.
#include <cstdio>
#include <exception>

#include "res/picture_files.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: kelvo-make-pictures OUTDIR\n");
        return 2;
    }
    try {
        kelvo::WritePictureFiles(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo-make-pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
