// Build step: copies the .desktop template to its place with @MIME_TYPES@
// replaced by the MIME types of every kind of file the viewer opens, so that
// the file associations follow the file-type table.
#include "desktop/DesktopMimeTypes.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lumara-desktop-entry TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the template\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string entry = text.str();
    const std::string token = "@MIME_TYPES@";
    const size_t at = entry.find(token);
    if (at == std::string::npos) {
        std::fprintf(stderr, "%s: no %s in the template\n", argv[1], token.c_str());
        return 1;
    }
    entry.replace(at, token.size(), lumara::DesktopMimeTypeValue());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << entry;
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
