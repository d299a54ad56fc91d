// orvandel-convert: turns pictures into one multi-page PDF or PostScript document.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: orvandel-convert -o OUTPUT [-k pdf|ps] [-p PAPER] [-c COMPRESSION] [--overwrite] "
    "INPUT...\n";

constexpr const char* kHelp =
    "Turns pictures into one multi-page PDF or PostScript document, one page per picture,\n"
    "each scaled to fit the paper and placed in its top-left corner.\n"
    "\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("orvandel-convert %s\n", ORVANDEL_VERSION);
            return 0;
        }
    }
    std::fputs(kUsage, stderr);
    std::fputs("orvandel-convert: converting is not available in this build yet; see --help\n",
               stderr);
    return 2;
}
