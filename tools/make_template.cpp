// make_template: writes the blank dBase table UL_BLANK.DBF that ships with
// the exporter, from the exporter's own record layout.
//
//   make_template OUTPUT_PATH
//
// Prints the header's byte sum, the value the template check expects.
#include <cstdio>

#include "dbase/blank_template.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_template OUTPUT_PATH\n");
        return 64;
    }
    const quilmet::dbase::TemplateBytes bytes = quilmet::dbase::BuildBlankTemplate();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(quilmet::dbase::HeaderByteSum(bytes.data())));
    return 0;
}
