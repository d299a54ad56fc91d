// SPDX-License-Identifier: GPL-3.0-or-later
// orvandel-convert: turns pictures into one multi-page PDF or PostScript document.
#include "cli/convert.h"
#include "cli/convert_options.h"
#include "cli/scan_source.h"
#include "io/output_file.h"
#include "ocr/text_recognizer.h"
#include "scan/scanner.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Printed before kHelp on --help and nowhere else; a parse error prints only its one-line reason
// and points to --help. The four forms are conversion of files, conversion of scans,
// --list-devices and --device-options.
constexpr const char* kUsage =
    "Usage: orvandel-convert -o OUTPUT [-k pdf|ps] [-p PAPER] [-c COMPRESSION] [--overwrite] "
    "[OPTION]... INPUT...\n"
    "       orvandel-convert -o OUTPUT --scan [--device NAME] [--source S] [--pages N|all]\n"
    "                        [--resolution DPI] [--mode M] [--scan-option NAME=VALUE]...\n"
    "                        [OPTION]...\n"
    "       orvandel-convert --list-devices\n"
    "       orvandel-convert --device-options [NAME] [--source S] [--mode M] ...\n";

// Written with fputs, not as a format string, so the '%' in "0.001%" needs no escaping; passing
// this text to printf would break that. The defaults, option forms and exit statuses it states
// describe what ParseConvertOptions, ArrangePages and the conversion and scanning code do, so a
// change there needs a matching change here.
constexpr const char* kHelp =
    "Turns pictures into one multi-page PDF or PostScript document, one page per picture,\n"
    "each scaled to fit the paper and placed in its top-left corner unless the layout\n"
    "options say otherwise.\n"
    "\n"
    "  -o, --output OUTPUT      the document to write; its extension (.pdf or .ps) gives the\n"
    "                           kind unless -k does. An existing file is kept: the name gets\n"
    "                           \"(n)\" before the extension instead, unless --overwrite\n"
    "  -k, --kind pdf|ps        the kind of document, whatever the output's extension\n"
    "  -p, --paper PAPER        A0, A1, A2, A3, A4, A5, A6, B5, letter, legal, ledger or 11x17\n"
    "                           (any letter case); default A4. image: each page the size of\n"
    "                           its picture at the picture's resolution (72 dpi when it\n"
    "                           names none)\n"
    "      --orientation O      auto (the paper turned for a picture wider than tall),\n"
    "                           portrait or landscape; default the paper as named\n"
    "      --margin LENGTH      blank space on every side, such as 10mm, 1.5cm, 0.5in or\n"
    "                           36pt; default none\n"
    "      --position P         top-left (default) or center: where the picture sits in\n"
    "                           the space within the margins\n"
    "  -c, --compression C      auto, rle, g3, g4 or jpeg; PDF also none, lzw, flate and\n"
    "                           jbig2; default auto, which chooses for every page: Group 4\n"
    "                           for black and white (in a PDF JBIG2 where it is smaller),\n"
    "                           lossless for drawings and screenshots (at most 256\n"
    "                           colours; PDF flate, PostScript rle), the file's own data\n"
    "                           for JPEG files that can be kept (see --keep-jpeg), JPEG\n"
    "                           for other photos. g3, g4 and jbig2 compress\n"
    "                           black-and-white pictures; in a PDF, colour pages other\n"
    "                           than jpeg, lzw and flate are not compressed. jbig2 is\n"
    "                           lossless (every pixel kept, no symbol matching). flate is\n"
    "                           lossless (zlib with PNG predictors; a picture of at most\n"
    "                           256 colours becomes an indexed page) and gives\n"
    "                           black-and-white pages Group 4. A picture whose pixels are\n"
    "                           all gray makes a gray page\n"
    "      --optimize           optimised Huffman tables for the JPEG pages the program\n"
    "                           encodes: smaller, the same pixels (default with auto and\n"
    "                           jpeg)\n"
    "      --no-optimize        the standard tables\n"
    "      --overwrite          replace an existing OUTPUT\n"
    "      --auto-orient        turn pictures upright by their EXIF orientation (default)\n"
    "      --no-auto-orient     keep pictures as they are stored\n"
    "      --keep-jpeg          with -c jpeg (always with auto), JPEG files (baseline or "
    "progressive, gray,\n"
    "                           YCbCr or RGB) go into their pages unchanged: lossless and\n"
    "                           fast; other pictures are encoded as usual\n"
    "      --pixel-reencode     with -c jpeg, decode JPEG files to pixels and encode them\n"
    "                           again, instead of requantising their DCT coefficients\n"
    "  -j, --jobs N             read pictures and encode pages on N threads (1 to 64;\n"
    "                           default the number of processors); the document is the\n"
    "                           same byte for byte\n"
    "      --quiet              no progress bar (shown on standard error when it is a\n"
    "                           terminal)\n"
    "      --progress           one line on standard error for every page added, saying\n"
    "                           what its picture got (\"Flate, 12 colours\"; \"JPEG,\n"
    "                           colour, reduced from 600 to 200 dpi\")\n"
    "      --ocr [LANGS]        searchable pages: recognise the text of every page and lay\n"
    "                           it, invisible, under the picture (which stays as it is;\n"
    "                           PDF and PostScript).\n"
    "                           LANGS: Tesseract languages joined by +, such as deu+eng;\n"
    "                           default eng. A bare --ocr takes the next argument as LANGS\n"
    "                           when it looks like one and no such file exists; --ocr=LANGS\n"
    "                           always does. Each language needs its data package\n"
    "                           (tesseract-ocr-eng, tesseract-ocr-deu, ...)\n"
    "      --ocr-orient         with --ocr, turn pages whose text runs sideways or upside\n"
    "                           down upright first (package tesseract-ocr-osd); JPEG files\n"
    "                           are then encoded again even with --keep-jpeg\n"
    "      --blank keep|mark|skip\n"
    "                           blank pages (white, near white with scanner noise, only\n"
    "                           text showing through from the back of the sheet): keep\n"
    "                           them without looking (default); mark: keep them and name\n"
    "                           each on standard error (\"INPUT: blank page (page N)\"; the\n"
    "                           document is the one keep writes); skip: leave them out and\n"
    "                           name each (\"INPUT: blank page left out\"). Pictures and\n"
    "                           scans alike\n"
    "      --blank-threshold T  the ink up to which a page is blank, such as 10ppm (parts\n"
    "                           per million, the default: less than one 10-point digit on\n"
    "                           an A4 page) or 0.001%; ink is what is darker than 60% of\n"
    "                           the paper, leaving out a border of 3% of each side and\n"
    "                           specks smaller than 1/32 inch\n"
    "      --dpi N              reduce pictures printed at more than N pixels per inch on\n"
    "                           their page to N before encoding (area averaging, in linear\n"
    "                           light), keeping their printed size; pictures at or below N\n"
    "                           are not touched. A reduced JPEG file is encoded again, not\n"
    "                           kept. Black-and-white pictures are reduced too, black\n"
    "                           wherever ink covers half a source pixel's width of a new\n"
    "                           pixel, so that lines one pixel wide survive while the page\n"
    "                           gets smaller\n"
    "      --deskew             straighten pages whose text lines slope (up to 7 degrees\n"
    "                           either way); photographs, blank pages and pages without a\n"
    "                           clear slope stay as they are, and --progress says which\n"
    "      --bw                 make gray and colour pages of text black and white (1 bit,\n"
    "                           JBIG2 or Group 4 under -c auto) by a local threshold that\n"
    "                           follows shadows and coloured paper\n"
    "      --scan               take the pages from a scanner (SANE) instead of files\n"
    "      --device NAME        the SANE device to scan with (its name as --list-devices\n"
    "                           shows it); default the first one found\n"
    "      --source S           flatbed, feeder or duplex (front, back, front, ...),\n"
    "                           matched to the device's own names; default the device's\n"
    "      --pages N|all        from a feeder, at most N sheets, or all: every sheet until\n"
    "                           the feeder is empty; from a flatbed, N scans one after the\n"
    "                           other (all: one). 1 to 999; default 1\n"
    "      --resolution DPI     scan at DPI dots per inch, a value the device takes;\n"
    "                           default 300 or the device's nearest\n"
    "      --mode M             color, gray or lineart (black and white, 1 bit: Group 4\n"
    "                           pages under -c auto), matched to the device's own names;\n"
    "                           default color\n"
    "      --scan-option NAME=VALUE\n"
    "                           set any other option of the device (repeatable, in order;\n"
    "                           names and values as --device-options shows them)\n"
    "      --list-devices       list the scanners found, one a line: SANE name, vendor and\n"
    "                           model, type; exit\n"
    "      --device-options [NAME]\n"
    "                           show the options of the device (default the first one) with\n"
    "                           their types and the values they take, as the other scanner\n"
    "                           options given would set them; exit\n"
    "  -q, --quality N          JPEG quality from 1 to 100 for JPEG pages; default 80\n"
    "      --title TEXT         document title (PDF and PostScript; printable ASCII for\n"
    "                           PostScript)\n"
    "      --author TEXT, --subject TEXT, --keywords TEXT\n"
    "                           PDF document information\n"
    "      --interleave         the inputs are the fronts of the sheets in order, then their\n"
    "                           backs in reverse order (a stack turned over in a one-sided\n"
    "                           feeder): the document is front 1, back 1, front 2, ...; needs\n"
    "                           an even number of pages\n"
    "      --reverse            the pages in reverse order (after --interleave)\n"
    "      --rotate ANGLE:PAGES turn pages clockwise by ANGLE (90, 180, 270 or -90); PAGES are\n"
    "                           page numbers of the document as written, after --interleave\n"
    "                           and --reverse, such as 2,5-7 (repeatable; turns add up)\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "Each INPUT is a picture file (JPEG, TIFF, PNG, GIF, BMP, PCX, PNM, Targa, WBMP, icons,\n"
    "JPEG 2000, camera raw and more, chosen by the extension) or a folder, whose pictures are\n"
    "taken in name order. Every image of a multi-page TIFF, GIF or DCX file becomes a page.\n"
    "\"-\" reads one picture from standard input (JPEG, PNG, GIF, TIFF, BMP, PNM, PCX,\n"
    "JPEG 2000 or WebP, told apart by their first bytes).\n"
    "An input that cannot be read is reported as \"orvandel-convert: INPUT: REASON\" and adds\n"
    "no page; the document is still completed with the other pages. The path written is\n"
    "printed on standard output.\n"
    "\n"
    "SOURCE_DATE_EPOCH (seconds since 1970, UTC), when set, is the documents' creation date,\n"
    "so that the same inputs give the same file.\n"
    "OMP_THREAD_LIMIT: with --ocr the program runs with OMP_THREAD_LIMIT=1 (it starts\n"
    "itself again with it when it is not set), so that each -j thread recognises with one\n"
    "thread.\n"
    "\n"
    "Examples:\n"
    "  orvandel-convert -o holiday.pdf -c jpeg --keep-jpeg ~/Pictures/holiday\n"
    "  orvandel-convert -o letters.pdf -p letter -c g4 -j 2 scan1.tif scan2.tif\n"
    "  orvandel-convert -o print.ps -c jpeg --no-auto-orient first.png second.jpg\n"
    "  orvandel-convert -o album.pdf --orientation auto --margin 1cm --position center *.jpg\n"
    "  orvandel-convert -o screenshots.pdf -p image ~/Pictures/Screenshots\n"
    "  orvandel-convert -o scans.pdf --scan --device test:0 --pages 3\n"
    "  orvandel-convert -o letters.pdf --scan --source feeder --pages all --mode gray\n"
    "  orvandel-convert -o contract.pdf -c g4 --ocr deu+eng contract-*.tif\n"
    "  orvandel-convert -o post.pdf --scan --source duplex --pages all --blank skip --dpi 200\n"
    "  orvandel-convert -o duplex.pdf --interleave --rotate 180:2,4,6 fronts/*.tif backs/*.tif\n"
    "\n"
    "Exit status: 0 every input became a page, 1 some inputs could not be read (when none\n"
    "gave a page, no document is written), 2 bad usage (also --interleave with an odd number\n"
    "of pages, or --rotate past the last page: then no document is written), 3 the document\n"
    "could not be written (no file is left behind). Blank pages left out by --blank skip are\n"
    "no failure, but when every page was left out nothing is written and the status is 1.\n"
    "Scanning: the settings are those given and the defaults above, never the wizard's\n"
    "remembered ones, so a batch does the same every run. A value the device does not take\n"
    "is bad usage (2), named with the values it takes, before anything is scanned. A scan\n"
    "stopped by the device (paper jam, cover open, device gone) keeps the pages scanned\n"
    "before it and ends with 1; no scanner found, or none scanned, is 1 as well.\n";

} // namespace

// Parses the arguments, answers --help and --version at once, restarts for OCR when asked, arms
// interrupt cleanup, then runs exactly one of three modes (list scanners, show a device's options,
// convert) and, when a scanner was involved, ends scanning before returning that mode's status.
int main(int argc, char** argv) {
    using namespace orvandel::cli;
    // argv[0], the program name, is left out because ParseConvertOptions expects only the
    // arguments after it; the copy as strings is what its span is taken over.
    const std::vector<std::string> args(argv + 1, argv + argc);
    TConvertOptions options;
    std::string error;
    // On bad usage nothing else runs: no restart, no scanner and no output file; the message is
    // "orvandel-convert: REASON; see orvandel-convert --help" on standard error.
    if (!ParseConvertOptions(args, options, error)) {
        std::fprintf(stderr, "orvandel-convert: %s; see orvandel-convert --help\n", error.c_str());
        // kExitUsage is the status the help text calls bad usage.
        return kExitUsage;
    }
    // Help is checked before Version, so when both are set only the help is shown; both go to
    // standard output with status kExitOk.
    if (options.Help) {
        // The usage lines first, then the option text right after them.
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (options.Version) {
        std::printf("orvandel-convert %s\n", ORVANDEL_VERSION);
        return kExitOk;
    }
    // Before any recognition engine exists: see RestartWithOneOcrThread.
    if (options.OcrLanguages) { im::RestartWithOneOcrThread(argv); }
    // Armed after the possible restart and before any mode runs, so a temporary document
    // registered for cleanup by the output file is removed on SIGINT, SIGTERM or SIGHUP instead of
    // being left beside the target.
    im::InstallInterruptCleanup();
    // Each branch below replaces this with its own status; it stays kExitOk only if the chosen
    // mode returns it.
    int status = kExitOk;
    // The modes exclude one another: --list-devices wins over --device-options, and either one
    // wins over conversion, so neither writes a document even when -o and inputs are given.
    if (options.ListDevices) {
        // The device list goes to standard output and any problem to standard error.
        status = ListScanners(stdout, stderr);
    } else if (options.DeviceOptions) {
        // Gets all the options because the device's option values are shown as the given --device,
        // --source, --mode, --resolution and --scan-option would set them.
        status = PrintScannerOptions(options, stdout, stderr);
    } else {
        // Standard input is passed for a "-" input; the path written goes to standard output and
        // every input's failure to standard error.
        status = RunConvert(options, stdin, stdout, stderr);
    }
    // True for every mode that may have opened SANE, so a run that only converts files never calls
    // EndScanning.
    const bool scanned = options.Scan || options.ListDevices || options.DeviceOptions;
    // EndScanning is called only after the mode has finished, so the document is already committed
    // or discarded when the backend is shut down.
    if (scanned && !im::EndScanning()) {
        // The document is finished or removed already; only the backend is left waiting.
        std::fprintf(stderr, "orvandel-convert: the scanner did not answer when scanning ended; "
                             "ending without it\n");
        // A null stream flushes every output stream; it must come first because _exit does not
        // flush stdio, and the path printed on standard output would otherwise be lost.
        std::fflush(nullptr);
        // _exit skips atexit handlers and static destructors, so the process ends at once with the
        // mode's status instead of running exit-time teardown after a backend that did not answer.
        _exit(status);
    }
    // The mode's status unchanged: for a conversion, 0 when every input became a page, 1 when some
    // could not be read, 3 when the document could not be written, as the help text lists.
    return status;
}
