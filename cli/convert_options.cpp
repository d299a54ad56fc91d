// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_options.h"

#include "io/batch_converter.h"
#include "io/page_organiser.h"
#include "io/wizard_tables.h"
#include "params/paper_sizes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

namespace orvandel::cli {

namespace {

// The widest margin taken, in points (about 35 cm).
constexpr double kMaxMarginPoints = 1000.0;

// Copies the text and lowers each byte with std::tolower. The cast to unsigned char keeps bytes
// above 0x7F from reaching tolower as negative values. Every name comparison in this file goes
// through here, so option values, paper names, units and extensions match in any case, such as
// "A4", "Mm" or "PDF".
std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The names the command line accepts for the wizard's paper items, in table order.
constexpr std::array<std::string_view, 12> kPaperNames{
    "a0", "a1", "a2", "a3", "a4", "a5", "a6", "b5", "letter", "legal", "ledger", "11x17"};

// The command-line names of the wizard's compression list, in its order.
constexpr std::array<std::string_view, kCompressionItems.size()> kCompressionNames{
    "auto", "rle", "g3", "g4", "jpeg"};

// Only the two names "pdf" and "ps" are known, in any case. This serves both -k and the extension
// of the output path.
std::optional<TOutputKind> KindFromName(std::string_view name) {
    const std::string lower = LowerCase(name);
    if (lower == "pdf") { return TOutputKind::Pdf; }
    if (lower == "ps") { return TOutputKind::PostScript; }
    return std::nullopt;
}

// The kind named by the extension of the file-name part: ".pdf" or ".ps".
std::optional<TOutputKind> KindFromPath(std::string_view path) {
    // The dot is looked for only after the last '/'. A directory such as "out.pdf/doc" gives no
    // kind, "scan.tar.PS" gives PostScript from its last extension, and "notes" with no dot gives
    // none.
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) { return std::nullopt; }
    return KindFromName(name.substr(dot + 1));
}

// "12", "1.5": digits with at most one point and at most `max_size` characters, nothing else (no
// signs, exponents or locales).
std::optional<double> ParseDecimal(const std::string& number, std::size_t max_size) {
    // All refusals happen before any digit is read: empty, too long, any character but digits and
    // '.', two points, or the point alone. "1." and ".5" still pass and give 1 and 0.5.
    if (number.empty() || number.size() > max_size ||
        number.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(number.begin(), number.end(), '.') > 1 || number == ".") {
        return std::nullopt;
    }
    // Digits before the point shift the value up by ten. After the point, scale drops by a tenth
    // per digit and weights that digit. Tracing "1.25": value becomes 1, the point sets scale to
    // 1, '2' makes scale 0.1 and value 1.2, '5' makes scale 0.01 and value 1.25.
    double value = 0.0;
    double scale = 0.0;
    for (const char c : number) {
        if (c == '.') {
            scale = 1.0;
            continue;
        }
        if (scale > 0.0) {
            scale /= 10.0;
            value += (c - '0') * scale;
        } else {
            value = value * 10.0 + (c - '0');
        }
    }
    return value;
}

// "12mm", "1.5 cm", "0.5in", "36pt": a length in points, rounded. Nothing for anything else.
std::optional<std::int32_t> ParseLength(const std::string& text) {
    // Each factor turns one unit into points of 1/72 inch: 25.4 mm or 2.54 cm to the inch.
    struct TUnit {
        std::string_view Name;
        double Points;
    };
    static constexpr TUnit kUnits[] = {
        {"mm", 72.0 / 25.4}, {"cm", 72.0 / 2.54}, {"in", 72.0}, {"pt", 1.0}};
    // The first unit the text ends with is used; no unit is the ending of another, so their order
    // does not matter. Spaces are stripped only between number and unit. "1.5 cm" leaves "1.5",
    // giving 1.5 × 28.35 = 42.52, rounded to 43. " 10mm" fails because ParseDecimal refuses the
    // space.
    const std::string lower = LowerCase(text);
    for (const TUnit& unit : kUnits) {
        if (!lower.ends_with(unit.Name)) { continue; }
        std::string number = lower.substr(0, lower.size() - unit.Name.size());
        while (!number.empty() && number.back() == ' ') {
            number.pop_back();
        }
        const std::optional<double> value = ParseDecimal(number, 12);
        if (!value) { return std::nullopt; }
        const double points = *value * unit.Points;
        // The bound is tested after conversion, so "1000pt" passes but "14in" (1008 points) is
        // refused. lround then always fits in 32 bits.
        if (points > kMaxMarginPoints) { return std::nullopt; }
        return static_cast<std::int32_t>(std::lround(points));
    }
    return std::nullopt;
}

// The layout of -p image, --orientation, --margin and --position; none when no option asks for
// one, so that pages are placed as the wizard places them.
bool ParseLayout(bool picture_paper, const std::optional<std::string>& orientation,
                 const std::optional<std::string>& margin,
                 const std::optional<std::string>& position,
                 std::optional<im::TImPageLayout>& layout, std::string& error) {
    // Cleared first, so every refusal leaves no layout behind.
    layout.reset();
    // With none of the four options given, the layout stays empty and pages are placed the default
    // way.
    if (!picture_paper && !orientation && !margin && !position) { return true; }
    im::TImPageLayout result;
    result.PictureSize = picture_paper;
    // The name is checked before the clash with picture paper. An unknown name therefore gets its
    // own message even with -p image, and any known name, "auto" too, is refused with -p image.
    if (orientation) {
        const std::string name = LowerCase(*orientation);
        if (name == "auto") {
            result.Orientation = im::TImOrientation::Automatic;
        } else if (name == "portrait") {
            result.Orientation = im::TImOrientation::Portrait;
        } else if (name == "landscape") {
            result.Orientation = im::TImOrientation::Landscape;
        } else {
            error = "unknown orientation \"" + *orientation + "\" (auto, portrait or landscape)";
            return false;
        }
        if (picture_paper) {
            error = "--orientation does not go with -p image (the paper is the picture)";
            return false;
        }
    }
    if (margin) {
        const std::optional<std::int32_t> points = ParseLength(*margin);
        if (!points) {
            error = "margin \"" + *margin +
                    "\" is not a length such as 10mm, 1.5cm, 0.5in or 36pt (at most 1000pt)";
            return false;
        }
        // Whole points, as ParseLength rounded them.
        result.Margin = *points;
    }
    // "top-left" leaves Centre as a freshly made layout has it; "center" and "centre" both set it.
    if (position) {
        const std::string name = LowerCase(*position);
        if (name == "center" || name == "centre") {
            result.Centre = true;
        } else if (name != "top-left") {
            error = "unknown position \"" + *position + "\" (top-left or center)";
            return false;
        }
    }
    // Assigned only after every check has passed.
    layout = result;
    return true;
}

// Upper bounds for -j and --pages. ParseNumber reads at most three digits, so neither bound can
// usefully go above 999.
constexpr int kMaxJobs = 64;
constexpr int kMaxScanPages = 999;

// A decimal number from `low` to `high`, nothing else around it.
std::optional<int> ParseNumber(const std::string& text, int low, int high) {
    // Three digits at most, so the sum cannot overflow. Leading zeros are taken ("007" is 7);
    // signs and spaces are not.
    if (text.empty() || text.size() > 3) { return std::nullopt; }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') { return std::nullopt; }
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) { return std::nullopt; }
    return value;
}

// The "%%Title:" line is one line of 7-bit text: a line break would start a line of
// PostScript of the caller's choosing.
bool IsPrintableAscii(std::string_view text) {
    // Only bytes 0x20 to 0x7E pass. Whether char is signed or not, bytes above 0x7F fail one of
    // the two tests, and so do CR and LF.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A list of recognition languages: names of letters, digits and "_" joined by "+".
bool IsLanguageList(std::string_view text) {
    // "deu+eng" passes. Empty text, "+eng", "eng+" and "deu++eng" fail. A dot or slash makes most
    // file names fail, which ParseOcrOption relies on to leave such paths as inputs.
    if (text.empty() || text.front() == '+' || text.back() == '+' ||
        text.find("++") != std::string_view::npos) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '+';
    });
}

// "--ocr", "--ocr LANGS", "--ocr=LANGS" and "--ocr-orient" at args[i]; false when args[i] is
// none of them. A bad list sets `error`. After a bare --ocr, the next argument is its list
// when it is one and no file of that name exists; else it is left to be an input.
bool ParseOcrOption(std::span<const std::string> args, std::size_t& i, TConvertOptions& options,
                    std::string& error) {
    // A bare flag with no value; repeating it is harmless.
    const std::string& arg = args[i];
    if (arg == "--ocr-orient") {
        options.OcrOrient = true;
        return true;
    }
    // A bare "--ocr" with no usable next argument means English.
    std::string languages = "eng";
    if (arg.starts_with("--ocr=")) {
        languages = arg.substr(6);
        // Returning true with `error` set tells the caller the argument was matched and the run
        // must stop, so no other parser is tried on it.
        if (!IsLanguageList(languages)) {
            error = "bad language list \"" + languages + "\" for --ocr (like eng or deu+eng)";
            return true;
        }
    } else if (arg != "--ocr") {
        return false;
    } else if (i + 1 < args.size() && IsLanguageList(args[i + 1])) {
        std::error_code ignored;
        if (!std::filesystem::exists(args[i + 1], ignored)) { languages = args[++i]; }
    }
    // The check comes after the value is read, so a second "--ocr deu" consumes its list and is
    // then refused.
    if (options.OcrLanguages.has_value()) {
        error = "option --ocr given twice";
        return true;
    }
    options.OcrLanguages = languages;
    return true;
}

// "300", "150.5": dots per inch, from 1 to 100000.
std::optional<double> ParseDpi(const std::string& text) {
    // At most nine characters. The lower bound also refuses "0" and "0.5"; the upper one caps at
    // 100000.
    const std::optional<double> dpi = ParseDecimal(text, 9);
    if (!dpi || !(*dpi >= 1.0) || *dpi > 100000.0) { return std::nullopt; }
    return dpi;
}

// "10ppm", "0.001%": a share of a page in parts per million, up to the whole page.
std::optional<double> ParseShare(const std::string& text) {
    // The suffix sets the factor: ppm counts as is, and one percent is 1e4 ppm. "0.001%" gives 10
    // ppm, and "100%" gives 1e6, the whole page, which still passes. "100.1%", a bare "ppm" (empty
    // number) and text with no suffix are refused.
    const std::string lower = LowerCase(text);
    double per_unit = 0.0;
    std::string number;
    if (lower.ends_with("ppm")) {
        per_unit = 1.0;
        number = lower.substr(0, lower.size() - 3);
    } else if (lower.ends_with("%")) {
        per_unit = 1e4;
        number = lower.substr(0, lower.size() - 1);
    } else {
        return std::nullopt;
    }
    const std::optional<double> value = ParseDecimal(number, 12);
    if (!value || *value * per_unit > 1e6) { return std::nullopt; }
    return *value * per_unit;
}

// --blank and --blank-threshold.
bool ParseBlankPages(const std::optional<std::string>& action,
                     const std::optional<std::string>& threshold, TConvertOptions& options,
                     std::string& error) {
    // One of three actions, any case; without --blank, Blank keeps the value the options already
    // hold.
    if (action) {
        const std::string name = LowerCase(*action);
        if (name == "keep") {
            options.Blank = im::TImBlankPages::Keep;
        } else if (name == "mark") {
            options.Blank = im::TImBlankPages::Mark;
        } else if (name == "skip") {
            options.Blank = im::TImBlankPages::Skip;
        } else {
            error = "unknown blank-page action \"" + *action + "\" (keep, mark or skip)";
            return false;
        }
    }
    // Without --blank-threshold, BlankThreshold is left as it was.
    if (!threshold) { return true; }
    const std::optional<double> share = ParseShare(*threshold);
    if (!share) {
        error = "blank threshold \"" + *threshold +
                "\" is not a share of the page such as 10ppm or 0.001% (at most 100%)";
        return false;
    }
    // Checked after the action is read, so a threshold needs Blank to be Mark or Skip by now. It
    // is refused both after --blank keep and when Blank was left at Keep.
    if (options.Blank == im::TImBlankPages::Keep) {
        error = "--blank-threshold goes with --blank mark or --blank skip";
        return false;
    }
    options.BlankThreshold = *share;
    return true;
}

// The scanner settings of --resolution, --mode, --source and --pages, checked for their form;
// whether the device takes them is for the device to say.
bool ParseScanSettings(const std::optional<std::string>& resolution,
                       const std::optional<std::string>& mode,
                       const std::optional<std::string>& source,
                       const std::optional<std::string>& pages, TConvertOptions& options,
                       std::string& error) {
    if (resolution) {
        // Stored before the test; a refused text leaves ScanResolution empty.
        options.ScanResolution = ParseDpi(*resolution);
        if (!options.ScanResolution) {
            error = "resolution \"" + *resolution +
                    "\" is not a number of dots per inch such as 300 (1 to 100000)";
            return false;
        }
    }
    if (mode) {
        const std::string name = LowerCase(*mode);
        if (name == "color" || name == "colour") {
            options.ScanMode = im::TScanMode::Color;
        } else if (name == "gray" || name == "grey") {
            options.ScanMode = im::TScanMode::Gray;
        } else if (name == "lineart") {
            options.ScanMode = im::TScanMode::Lineart;
        } else {
            error = "unknown mode \"" + *mode + "\" (color, gray or lineart)";
            return false;
        }
    }
    if (source) {
        const std::string name = LowerCase(*source);
        if (name == "flatbed") {
            options.ScanSource = im::TScanSourceKind::Flatbed;
        } else if (name == "feeder" || name == "adf") {
            options.ScanSource = im::TScanSourceKind::Feeder;
        } else if (name == "duplex") {
            options.ScanSource = im::TScanSourceKind::Duplex;
        } else {
            error = "unknown source \"" + *source + "\" (flatbed, feeder or duplex)";
            return false;
        }
    }
    // "all" clears ScanPages, leaving no count; otherwise a count from 1 to 999 is stored.
    if (pages) {
        if (LowerCase(*pages) == "all") {
            options.ScanPages.reset();
        } else {
            const std::optional<int> count = ParseNumber(*pages, 1, kMaxScanPages);
            if (!count.has_value()) {
                error = "pages \"" + *pages + "\" is not a number from 1 to " +
                        std::to_string(kMaxScanPages) + " or all";
                return false;
            }
            options.ScanPages = *count;
        }
    }
    return true;
}

// "--scan-option NAME=VALUE" or "--scan-option=NAME=VALUE" at args[i]; false when args[i] is
// neither. A value without a name sets `error`.
// The value of a repeatable option `name` at args[i] ("NAME VALUE" or "NAME=VALUE"): false when
// args[i] is another argument; `error` is set when the value is missing.
bool RepeatableValue(std::span<const std::string> args, std::size_t& i, std::string_view name,
                     std::string& value, std::string& error) {
    // The exact name takes the next argument even when it starts with '-', so "--rotate -90:1"
    // works. A missing value returns true with `error` set, so the caller knows it matched and
    // stops.
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            error = "option " + arg + " needs a value";
            return true;
        }
        value = args[++i];
    } else if (arg.starts_with(std::string(name) + "=")) {
        value = arg.substr(name.size() + 1);
    } else {
        return false;
    }
    return true;
}

// A page number from 1 of up to 9 digits; nothing for anything else.
std::optional<std::size_t> PageNumber(std::string_view text) {
    // Nine digits at most, so stoul stays in range and, with digits only, cannot throw. Zero is
    // refused because pages count from 1.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t number = std::stoul(std::string(text));
    if (number == 0) { return std::nullopt; }
    return number;
}

// "--rotate ANGLE:PAGES" at args[i], repeatable: ANGLE 90, 180, 270 or -90 (clockwise), PAGES
// numbers and ranges such as "2,5-7".
bool ParseRotateOption(std::span<const std::string> args, std::size_t& i, TConvertOptions& options,
                       std::string& error) {
    // A missing value comes back matched with `error` already set, and is passed on as is.
    std::string value;
    if (!RepeatableValue(args, i, "--rotate", value, error)) { return false; }
    if (!error.empty()) { return true; }
    const auto bad = [&] {
        error = "--rotate \"" + value +
                "\" is not ANGLE:PAGES (ANGLE 90, 180, 270 or -90; PAGES such as 2,5-7)";
        return true;
    };
    // The first colon splits angle from pages. Only four angle spellings are known, and -90 gives
    // the same turn as 270.
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) { return bad(); }
    const std::string angle = value.substr(0, colon);
    TPageRotation rotation;
    if (angle == "90") {
        rotation.Turn = im::TImPageTurn::Right;
    } else if (angle == "180") {
        rotation.Turn = im::TImPageTurn::Half;
    } else if (angle == "270" || angle == "-90") {
        rotation.Turn = im::TImPageTurn::Left;
    } else {
        return bad();
    }
    // Items are split at commas; each is "N" or "N-M". "2,5-7" stores (2,2) and (5,7). Empty items
    // ("90:" or "2,,3"), a reversed range "7-5", a missing end "3-" and a second dash all fail.
    // The numbers are checked against the page count only later, in ArrangePages.
    std::string_view pages = std::string_view(value).substr(colon + 1);
    while (true) {
        const std::size_t comma = pages.find(',');
        const std::string_view item = pages.substr(0, comma);
        const std::size_t dash = item.find('-');
        const std::optional<std::size_t> first = PageNumber(item.substr(0, dash));
        const std::optional<std::size_t> last =
            dash == std::string_view::npos ? first : PageNumber(item.substr(dash + 1));
        if (!first || !last || *last < *first) { return bad(); }
        rotation.Pages.emplace_back(*first, *last);
        if (comma == std::string_view::npos) { break; }
        pages.remove_prefix(comma + 1);
    }
    // Each --rotate adds its own entry, and ArrangePages applies them in this order.
    options.Rotations.push_back(std::move(rotation));
    return true;
}

bool ParseScanOption(std::span<const std::string> args, std::size_t& i, TConvertOptions& options,
                     std::string& error) {
    std::string setting;
    // A missing value was already reported by RepeatableValue through `error`.
    if (!RepeatableValue(args, i, "--scan-option", setting, error)) { return false; }
    if (!error.empty()) { return true; }
    const std::size_t equals = setting.find('=');
    // An '=' at position 0 means an empty name. The value may be empty ("gamma="). Only the first
    // '=' splits, so "a=b=c" gives the name "a" and the value "b=c". Repeats are kept in order.
    if (equals == 0 || equals == std::string::npos) {
        error = "--scan-option \"" + setting + "\" is not NAME=VALUE (such as brightness=10)";
        return true;
    }
    options.ScanOptions.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    return true;
}

// "--device-options", "--device-options NAME" and "--device-options=NAME" at args[i]; false
// when args[i] is none of them. The device named goes to `device`.
bool ParseDeviceOptions(std::span<const std::string> args, std::size_t& i, TConvertOptions& options,
                        std::optional<std::string>& device, std::string& error) {
    // The device comes from the "=" form, or from a following argument that is non-empty and does
    // not start with '-'.
    static constexpr std::string_view kName = "--device-options";
    const std::string& arg = args[i];
    std::optional<std::string> name;
    if (arg.starts_with(std::string(kName) + "=")) {
        name = arg.substr(kName.size() + 1);
    } else if (arg != kName) {
        return false;
    } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        // The listing takes no inputs, so what follows is the device.
        name = args[++i];
    }
    // The flag is set even when no device is named. Naming a different device twice is refused,
    // while the same name again is fine. A --device read after this is refused by ReadValueOption
    // as given twice, since `device` then already holds a value.
    options.DeviceOptions = true;
    if (name) {
        if (device && *device != *name) {
            error = "option --device given twice";
            return true;
        }
        device = name;
    }
    return true;
}

// A switch at `arg` that sets one field of `options`; false when `arg` is none.
bool ReadSwitch(const std::string& arg, TConvertOptions& options) {
    // Switches: each sets one field.
    struct TSwitch {
        std::string_view Name;
        bool* Field;
        bool Value;
    };
    // The table is built on each call, with pointers into this `options`. Repeating a switch is
    // harmless. --auto-orient and --no-auto-orient share one field, so the last one given wins.
    const std::array<TSwitch, 11> switches{{
        {"--scan", &options.Scan, true},
        {"--list-devices", &options.ListDevices, true},
        {"--auto-orient", &options.AutoOrient, true},
        {"--no-auto-orient", &options.AutoOrient, false},
        {"--keep-jpeg", &options.KeepJpeg, true},
        {"--pixel-reencode", &options.PixelReencode, true},
        {"--quiet", &options.Quiet, true},
        {"--deskew", &options.Deskew, true},
        {"--bw", &options.BlackAndWhite, true},
        {"--interleave", &options.Interleave, true},
        {"--reverse", &options.Reverse, true},
    }};
    const auto flag = std::find_if(switches.begin(), switches.end(),
                                   [&arg](const TSwitch& s) { return arg == s.Name; });
    if (flag != switches.end()) {
        *flag->Field = flag->Value;
        return true;
    }
    return false;
}

// An option with a value: "-o VALUE", "--output VALUE" or "--output=VALUE".
struct TValueOption {
    // An empty Short means the option has only its long form.
    std::string_view Short;
    std::string_view Long;
    std::optional<std::string>* Value;
};

// The option with a value at args[i] into its place in `value_options`; `matched` tells whether
// args[i] is one. False with the reason on a missing value or an option given twice.
bool ReadValueOption(std::span<const std::string> args, std::size_t& i,
                     std::span<const TValueOption> value_options, bool& matched,
                     std::string& error) {
    // No match still returns true, with `matched` false; the caller then reports the option as
    // unknown.
    const std::string& arg = args[i];
    matched = false;
    for (const TValueOption& option : value_options) {
        std::optional<std::string> value;
        // The empty-Short guard keeps an empty argument from matching. Empty arguments are already
        // taken as inputs before this point, though.
        if ((!option.Short.empty() && arg == option.Short) || arg == option.Long) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "-o -" names an output called
            // "-".
            value = args[++i];
        } else if (arg.starts_with(std::string(option.Long) + "=")) {
            value = arg.substr(option.Long.size() + 1);
        } else {
            continue;
        }
        // Any second value is refused, even an empty one from "--title=". The message uses the
        // long name even when the short one was typed.
        if (option.Value->has_value()) {
            error = "option " + std::string(option.Long) + " given twice";
            return false;
        }
        *option.Value = *value;
        matched = true;
        break;
    }
    return true;
}

// A run that lists the devices or a device's options: nothing else of a scan or a document
// goes with it.
bool CheckListing(const TConvertOptions& options, const std::optional<std::string>& device,
                  const std::optional<std::string>& pages_text, bool scan_settings,
                  std::string& error) {
    // Checked in this order: the two listings together; then --scan or --pages with either one;
    // then, for --list-devices only, a device or any scanner setting. --device-options accepts a
    // device and settings. Input files are refused for both.
    if (options.ListDevices && options.DeviceOptions) {
        error = "--list-devices and --device-options are two runs";
        return false;
    }
    if (options.Scan || pages_text || (options.ListDevices && (device || scan_settings))) {
        error = options.ListDevices ? "--list-devices takes no other scanner options"
                                    : "--device-options shows the options without scanning "
                                      "(no --scan or --pages)";
        return false;
    }
    if (!options.Inputs.empty()) {
        error = std::string(options.ListDevices ? "--list-devices" : "--device-options") +
                " takes no input files";
        return false;
    }
    return true;
}

// The output file and the kind of document: -k, or else the output's extension.
bool ParseOutputKind(const std::optional<std::string>& output,
                     const std::optional<std::string>& kind_name, TConvertOptions& options,
                     std::string& error) {
    // An empty -o value is refused just like a missing one.
    if (!output.has_value() || output->empty()) {
        error = "no output file (-o OUTPUT)";
        return false;
    }
    options.Output = *output;
    // -k wins over the extension: "-o out.pdf -k ps" writes PostScript under that name.
    if (kind_name.has_value()) {
        const std::optional<TOutputKind> kind = KindFromName(*kind_name);
        if (!kind.has_value()) {
            error = "unknown kind \"" + *kind_name + "\" (pdf or ps)";
            return false;
        }
        options.Kind = *kind;
    } else {
        const std::optional<TOutputKind> kind = KindFromPath(options.Output);
        if (!kind.has_value()) {
            error = "cannot tell the kind from \"" + options.Output + "\": name it .pdf or .ps, " +
                    "or give -k pdf|ps";
            return false;
        }
        options.Kind = *kind;
    }
    return true;
}

// The paper (-p, A4 when not given) and the layout on it.
bool ParsePaper(const std::optional<std::string>& paper_name,
                const std::optional<std::string>& orientation_name,
                const std::optional<std::string>& margin_text,
                const std::optional<std::string>& position_name, TConvertOptions& options,
                std::string& error) {
    // For "image", A4's index still fills PaperWidth and PaperHeight, while the layout's
    // PictureSize flag marks the paper as the picture. Without -p, A4 is used too. Because "a4" is
    // always found, the error is reached only when a name was given, so *paper_name holds a value
    // there.
    const bool picture_paper = paper_name.has_value() && LowerCase(*paper_name) == "image";
    options.PaperIndex = picture_paper ? FindPaper("A4") : FindPaper(paper_name.value_or("A4"));
    if (options.PaperIndex < 0) {
        error = "unknown paper \"" + *paper_name +
                "\" (A0-A6, B5, letter, legal, ledger, 11x17 or image)";
        return false;
    }
    // The index from kPaperNames indexes im::PaperWidths and im::PaperHeights, so the three tables
    // must keep one order.
    options.PaperWidth = im::PaperWidths[static_cast<std::size_t>(options.PaperIndex)];
    options.PaperHeight = im::PaperHeights[static_cast<std::size_t>(options.PaperIndex)];
    if (!ParseLayout(picture_paper, orientation_name, margin_text, position_name, options.Layout,
                     error)) {
        return false;
    }
    return true;
}

// The compression (-c, auto when not given) for the kind of document, and whether JPEG
// tables are optimised.
bool ParseCompression(const std::optional<std::string>& compression_name,
                      std::optional<bool> optimize, TConvertOptions& options, std::string& error) {
    // The kind is already known here, because FindCompression accepts some names only for PDF.
    // "auto" is always found, so a missing -c never fails, and *compression_name is read only when
    // a name was given. "jbig2" with PostScript gets its own message.
    const std::optional<im::TImCompression> compression =
        FindCompression(compression_name.value_or("auto"), options.Kind);
    if (!compression && LowerCase(*compression_name) == "jbig2") {
        error = "PostScript has no JBIG2 filter: use g4 (or auto, which gives black-and-white "
                "pages Group 4)";
        return false;
    }
    if (!compression) {
        error = "unknown compression \"" + *compression_name + "\" for " +
                (options.Kind == TOutputKind::Pdf
                     ? "PDF (auto, rle, g3, g4, jpeg, none, lzw, flate or jbig2)"
                     : "PostScript (auto, rle, g3, g4 or jpeg)");
        return false;
    }
    options.Compression = *compression;
    // Optimised tables cost a second pass over each JPEG's coefficients and save bytes; on
    // wherever the compression makes JPEG pages unless --no-optimize.
    options.Optimize = optimize.value_or(*compression == im::TImCompression::Automatic ||
                                         *compression == im::TImCompression::Jpeg);
    return true;
}

// The JPEG quality (-q) and the number of jobs (-j), when given.
bool ParseQualityAndJobs(const std::optional<std::string>& quality_text,
                         const std::optional<std::string>& jobs_text, TConvertOptions& options,
                         std::string& error) {
    // Quality from 1 to 100 and jobs from 1 to 64, both through the three-digit ParseNumber;
    // values not given keep what the options hold.
    if (quality_text.has_value()) {
        const std::optional<int> quality = ParseNumber(*quality_text, 1, 100);
        if (!quality.has_value()) {
            error = "quality \"" + *quality_text + "\" is not a number from 1 to 100";
            return false;
        }
        options.Quality = *quality;
    }
    if (jobs_text.has_value()) {
        const std::optional<int> jobs = ParseNumber(*jobs_text, 1, kMaxJobs);
        if (!jobs.has_value()) {
            error =
                "jobs \"" + *jobs_text + "\" is not a number from 1 to " + std::to_string(kMaxJobs);
            return false;
        }
        options.Jobs = *jobs;
    }
    return true;
}

// The highest resolution a page is printed at (--dpi), when given.
bool ParseMaxDpi(const std::optional<std::string>& dpi_text, TConvertOptions& options,
                 std::string& error) {
    // ParseDpi accepts decimals; the floor test then keeps whole values only. "150.0" is taken as
    // 150, "150.5" is refused. The cast cannot overflow below 100000.
    if (dpi_text.has_value()) {
        const std::optional<double> dpi = ParseDpi(*dpi_text);
        if (!dpi || *dpi != std::floor(*dpi)) {
            error = "dpi \"" + *dpi_text +
                    "\" is not a whole number of dots per inch such as 150 "
                    "(1 to 100000)";
            return false;
        }
        options.MaxDpi = static_cast<std::int32_t>(*dpi);
    }
    return true;
}

// The options that do not go together, and the inputs a document needs.
bool CheckCombinations(const TConvertOptions& options, const std::optional<std::string>& device,
                       const std::optional<std::string>& pages_text, bool scan_settings,
                       std::string& error) {
    // The first failing check gives the message. For PostScript only --title is taken, and it must
    // pass IsPrintableAscii.
    if (options.Kind == TOutputKind::PostScript) {
        if (options.Author || options.Subject || options.Keywords) {
            error = "PostScript documents take only --title, not --author, --subject or "
                    "--keywords";
            return false;
        }
        if (options.Title && !IsPrintableAscii(*options.Title)) {
            error = "a PostScript title must be printable ASCII (no line breaks)";
            return false;
        }
    }
    // Listing runs returned earlier, so here scanner options always need --scan. --pages is tested
    // on its own because scan_settings leaves it out.
    if (!options.Scan && (device.has_value() || pages_text.has_value() || scan_settings)) {
        error = "--device, --pages, --resolution, --mode, --source and --scan-option go with "
                "--scan";
        return false;
    }
    // A scan gets no input files; without a scan at least one input is needed.
    if (options.Scan && !options.Inputs.empty()) {
        error = "--scan takes its pages from the scanner, not from input files";
        return false;
    }
    if (options.OcrOrient && !options.OcrLanguages) {
        error = "--ocr-orient goes with --ocr";
        return false;
    }
    if (options.Inputs.empty() && !options.Scan) {
        error = "no input pictures";
        return false;
    }
    // "-" is counted wherever it stands, after "--" as well.
    if (std::count(options.Inputs.begin(), options.Inputs.end(), "-") > 1) {
        error = "standard input (-) can be read only once";
        return false;
    }
    return true;
}

} // namespace

int DefaultJobs() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1 and caps
    // large machines at 64.
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(static_cast<int>(processors), 1, kMaxJobs);
}

int FindPaper(std::string_view name) {
    // Position in kPaperNames, or -1; "Letter" and "A4" match by way of LowerCase.
    const std::string lower = LowerCase(name);
    for (std::size_t i = 0; i < kPaperNames.size(); ++i) {
        if (lower == kPaperNames[i]) { return static_cast<int>(i); }
    }
    return -1;
}

// Names shared by both kinds map to kCompressionByIndex through the same index they have in
// kCompressionNames. "none", "lzw", "flate" and "jbig2" exist only for PDF; anything else gives
// nothing.
std::optional<im::TImCompression> FindCompression(std::string_view name, TOutputKind kind) {
    using im::TImCompression;
    const std::string lower = LowerCase(name);
    for (std::size_t i = 0; i < kCompressionNames.size(); ++i) {
        if (lower == kCompressionNames[i]) { return kCompressionByIndex[i]; }
    }
    if (kind == TOutputKind::Pdf && lower == "none") { return TImCompression::None; }
    if (kind == TOutputKind::Pdf && lower == "lzw") { return TImCompression::Lzw; }
    if (kind == TOutputKind::Pdf && lower == "flate") { return TImCompression::Flate; }
    if (kind == TOutputKind::Pdf && lower == "jbig2") { return TImCompression::Jbig2; }
    return std::nullopt;
}

bool ParseConvertOptions(std::span<const std::string> args, TConvertOptions& options,
                         std::string& error) {
    // The reset means reused options carry nothing over. Values are collected into locals and
    // parsed only after the loop, so order does not matter: "-c jpeg" before "-o x.ps" is still
    // checked against PostScript.
    options = TConvertOptions{};
    std::optional<std::string> output;
    std::optional<std::string> kind_name;
    std::optional<std::string> paper_name;
    std::optional<std::string> compression_name;
    std::optional<std::string> quality_text;
    std::optional<std::string> jobs_text;
    std::optional<std::string> device;
    std::optional<std::string> pages_text;
    std::optional<std::string> resolution_text;
    std::optional<std::string> mode_name;
    std::optional<std::string> source_name;
    std::optional<bool> optimize;
    std::optional<std::string> orientation_name;
    std::optional<std::string> margin_text;
    std::optional<std::string> position_name;
    std::optional<std::string> blank_name;
    std::optional<std::string> blank_threshold_text;
    std::optional<std::string> dpi_text;
    bool options_ended = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-", an empty argument, anything not starting with '-' and everything after "--"
        // are inputs.
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            options.Inputs.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Help and version return at once and skip every later check; a bad argument before them
        // has already stopped the parse with an error.
        if (arg == "-h" || arg == "--help") {
            options.Help = true;
            return true;
        }
        if (arg == "-V" || arg == "--version") {
            options.Version = true;
            return true;
        }
        if (arg == "--overwrite") {
            options.Overwrite = true;
            continue;
        }
        if (ReadSwitch(arg, options)) { continue; }
        if (arg == "--progress") {
            options.Progress = true;
            continue;
        }
        // The last of these two wins, unlike value options, which refuse repeats.
        if (arg == "--optimize" || arg == "--no-optimize") {
            optimize = arg == "--optimize";
            continue;
        }
        // The four multi-form parsers are tried in this order, and || stops at the first that
        // matches. A match with `error` set ends the parse.
        if (ParseOcrOption(args, i, options, error) || ParseScanOption(args, i, options, error) ||
            ParseRotateOption(args, i, options, error) ||
            ParseDeviceOptions(args, i, options, device, error)) {
            if (!error.empty()) { return false; }
            continue;
        }
        // The table is rebuilt for each argument; it points at the locals above and at the
        // metadata fields of `options`.
        const std::array<TValueOption, 21> value_options{{
            {"", "--blank", &blank_name},
            {"", "--blank-threshold", &blank_threshold_text},
            {"", "--dpi", &dpi_text},
            {"", "--orientation", &orientation_name},
            {"", "--resolution", &resolution_text},
            {"", "--mode", &mode_name},
            {"", "--source", &source_name},
            {"", "--margin", &margin_text},
            {"", "--position", &position_name},
            {"-j", "--jobs", &jobs_text},
            {"", "--device", &device},
            {"", "--pages", &pages_text},
            {"-o", "--output", &output},
            {"-k", "--kind", &kind_name},
            {"-p", "--paper", &paper_name},
            {"-c", "--compression", &compression_name},
            {"-q", "--quality", &quality_text},
            {"", "--title", &options.Title},
            {"", "--author", &options.Author},
            {"", "--subject", &options.Subject},
            {"", "--keywords", &options.Keywords},
        }};
        bool matched = false;
        // A false return means a missing value or a repeat, with the reason already in `error`.
        if (!ReadValueOption(args, i, value_options, matched, error)) { return false; }
        if (!matched) {
            error = "unknown option " + arg;
            return false;
        }
    }

    // The scanner's settings go with a scan or with the listing of a device's options.
    if (!ParseScanSettings(resolution_text, mode_name, source_name, pages_text, options, error)) {
        return false;
    }
    // An empty string when no device was named.
    options.Device = device.value_or("");
    // --pages is left out so that CheckListing and CheckCombinations can test it on its own.
    const bool scan_settings =
        resolution_text || mode_name || source_name || !options.ScanOptions.empty();
    // Listing runs stop here: no output, paper, compression or other document checks apply to
    // them.
    if (options.ListDevices || options.DeviceOptions) {
        return CheckListing(options, device, pages_text, scan_settings, error);
    }
    // The kind must come before the compression, which depends on it; the remaining steps read
    // only their own options.
    if (!ParseOutputKind(output, kind_name, options, error)) { return false; }
    if (!ParsePaper(paper_name, orientation_name, margin_text, position_name, options, error)) {
        return false;
    }
    if (!ParseCompression(compression_name, optimize, options, error)) { return false; }
    if (!ParseQualityAndJobs(quality_text, jobs_text, options, error)) { return false; }
    if (!ParseBlankPages(blank_name, blank_threshold_text, options, error)) { return false; }
    if (!ParseMaxDpi(dpi_text, options, error)) { return false; }
    return CheckCombinations(options, device, pages_text, scan_settings, error);
}

bool ArrangePages(std::size_t count, const TConvertOptions& options,
                  std::vector<im::TImArrangedPage>& pages, std::string& error) {
    // An odd count is refused before anything is arranged.
    if (options.Interleave && count % 2 != 0) {
        error = "--interleave needs the fronts and the backs of every sheet, an even number of "
                "pages; there are " +
                std::to_string(count);
        return false;
    }
    // The wizard's organiser, given every page in order, interleaves and reverses them.
    im::TImPageOrganiser organiser;
    // Pages are appended as indices 0 to count−1, in input order.
    for (std::size_t appended = 0; appended < count; ++appended) {
        organiser.Append(appended);
    }
    if (options.Interleave) { organiser.Interleave(); }
    if (options.Reverse) { organiser.Reverse(); }
    pages = organiser.Pages();
    // Rotations are applied after interleaving and reversing, so their page numbers are positions
    // in the finished document; page 1 is pages[0]. Turns given to one page by several --rotate
    // options are combined through AddTurns.
    for (const TPageRotation& rotation : options.Rotations) {
        for (const auto& [first, last] : rotation.Pages) {
            // Only the end of each range needs this check: PageNumber made `first` at least 1 and
            // ParseRotateOption kept it no greater than `last`, so page−1 runs from 0 to count−1.
            if (last > count) {
                error = "--rotate names page " + std::to_string(last) + ", but the document has " +
                        std::to_string(count) + " pages";
                return false;
            }
            for (std::size_t page = first; page <= last; ++page) {
                pages[page - 1].Turn = im::AddTurns(pages[page - 1].Turn, rotation.Turn);
            }
        }
    }
    return true;
}

} // namespace orvandel::cli
