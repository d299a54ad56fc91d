// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace im {

namespace {

// Only ASCII A to Z are lowered, byte by byte, independent of the locale. Other bytes, UTF-8
// included, pass unchanged.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

} // namespace

std::string ScanNumberText(double value) {
    std::array<char, 32> buffer{};
    // Fixed notation: the shortest form would write 200000 as "2e+05".
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed);
    // Fixed notation of a very large magnitude can need more than 32 characters. to_chars then
    // fails and "?" is returned instead.
    if (error != std::errc()) { return "?"; }
    return std::string(buffer.data(), end);
}

namespace {

std::string WithUnit(const std::string& text, TScanUnit unit) {
    const std::string symbol = UnitSymbol(unit);
    // Units without a symbol add nothing, not even a space.
    return symbol.empty() ? text : text + " " + symbol;
}

std::optional<double> ParseNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // Only spaces are trimmed, so " 300 " parses but a tab beside the number makes the text fail.
    while (begin < end && *begin == ' ') {
        ++begin;
    }
    while (end > begin && end[-1] == ' ') {
        --end;
    }
    // from_chars accepts a leading '-' but not a '+', so a single '+' is dropped here.
    if (begin < end && *begin == '+') { ++begin; }
    double value = 0;
    const auto [last, error] = std::from_chars(begin, end, value);
    // Trailing text such as "300dpi" is refused. isfinite catches "inf" and "nan", which
    // from_chars reads as numbers.
    if (error != std::errc() || last != end || !std::isfinite(value)) { return std::nullopt; }
    return value;
}

// The first string of `option`'s list equal to one of `exact` (ignoring case), else the first
// that contains one of `parts` and none of `unless`.
std::optional<std::string> MatchString(const TScanOption& option,
                                       std::initializer_list<const char*> exact,
                                       std::initializer_list<const char*> parts,
                                       std::initializer_list<const char*> unless) {
    if (option.Constraint != TScanConstraint::StringList) { return std::nullopt; }
    // The exact pass runs in the order of `exact`, not the device's order. Given "RGB" and
    // "Color", Color mode picks "Color" because "color" is tried first.
    for (const char* wanted : exact) {
        for (const std::string& value : option.Strings) {
            if (Lower(value) == wanted) { return value; }
        }
    }
    // The loose pass keeps the device's order. "24bit Color[Fast]" lowers to a string containing
    // "color" and is taken when no exact match was found.
    for (const std::string& value : option.Strings) {
        const std::string lower = Lower(value);
        const bool wanted = std::any_of(parts.begin(), parts.end(),
                                        [&](const char* part) { return Contains(lower, part); });
        const bool excluded = std::any_of(unless.begin(), unless.end(),
                                          [&](const char* part) { return Contains(lower, part); });
        if (wanted && !excluded) { return value; }
    }
    return std::nullopt;
}

// The lowest and highest value a numeric option takes.
std::optional<std::pair<double, double>> Bounds(const TScanOption& option) {
    if (option.Constraint == TScanConstraint::Range) {
        return std::pair<double, double>{option.Min, option.Max};
    }
    if (option.Constraint == TScanConstraint::WordList && !option.Words.empty()) {
        // Word lists need not be sorted, so both ends are searched for.
        const auto [low, high] = std::minmax_element(option.Words.begin(), option.Words.end());
        return std::pair<double, double>{*low, *high};
    }
    // String lists, empty word lists and unconstrained options have no bounds.
    return std::nullopt;
}

} // namespace

const char* UnitSymbol(TScanUnit unit) {
    switch (unit) {
    case TScanUnit::Pixel:
        return "pixels";
    case TScanUnit::Bit:
        return "bits";
    case TScanUnit::Mm:
        return "mm";
    case TScanUnit::Dpi:
        return "dpi";
    case TScanUnit::Percent:
        return "%";
    case TScanUnit::Microsecond:
        return "us";
    case TScanUnit::None:
        break;
    }
    return "";
}

std::string TScanOption::ValueText() const {
    switch (Type) {
    case TScanOptionType::Bool:
        // A Bool whose value was never read shows "no".
        return !Numbers.empty() && Numbers.front() != 0 ? "yes" : "no";
    case TScanOptionType::String:
        return Text;
    case TScanOptionType::Int:
    case TScanOptionType::Fixed: {
        std::string text;
        for (const double number : Numbers) {
            // Array values are joined with commas, the form ParseScanValue splits again.
            if (!text.empty()) { text += ","; }
            text += ScanNumberText(number);
        }
        return text;
    }
    case TScanOptionType::Button:
    case TScanOptionType::Group:
        break;
    }
    return "";
}

std::string TScanOption::Accepted() const {
    if (Type == TScanOptionType::Bool) { return "yes|no"; }
    if (Type == TScanOptionType::Button || Type == TScanOptionType::Group) { return ""; }
    std::string text;
    switch (Constraint) {
    case TScanConstraint::Range:
        text = WithUnit(ScanNumberText(Min) + ".." + ScanNumberText(Max), Unit);
        // A Quant of 0 means any value in the range, so no step is shown.
        if (Quant > 0) { text += " (in steps of " + ScanNumberText(Quant) + ")"; }
        return text;
    case TScanConstraint::WordList:
        for (const double word : Words) {
            if (!text.empty()) { text += "|"; }
            text += ScanNumberText(word);
        }
        return WithUnit(text, Unit);
    case TScanConstraint::StringList:
        for (const std::string& value : Strings) {
            if (!text.empty()) { text += "|"; }
            text += value;
        }
        return text;
    case TScanConstraint::None:
        break;
    }
    return Type == TScanOptionType::String
               ? "any text"
               : WithUnit(Type == TScanOptionType::Int ? "any whole number" : "any number", Unit);
}

const TScanOption* FindOption(const std::vector<TScanOption>& options, const std::string& name) {
    for (const TScanOption& option : options) {
        // An option that matches the name but is inactive or unreadable does not hide a later one
        // with the same name that passes.
        if (option.Name == name && option.Active && option.Readable &&
            option.Type != TScanOptionType::Group) {
            return &option;
        }
    }
    return nullptr;
}

TScanValue ParseScanValue(const TScanOption& option, const std::string& text) {
    TScanValue value;
    // refuse writes into `value` by reference and returns a copy. The message quotes the option's
    // accepted values.
    const auto refuse = [&] {
        value.Error = option.Name + ": " + text + " is not a value the device takes (" +
                      option.Accepted() + ")";
        return value;
    };
    // This check comes before the type, so an inactive or unsettable Button is refused too.
    if (!option.Settable || !option.Active) {
        value.Error = option.Name + ": the device does not let this option be set now";
        return value;
    }
    switch (option.Type) {
    case TScanOptionType::Button:
        // A Button needs no value: the result has no numbers, no text and no error.
        return value;
    case TScanOptionType::Group:
        return refuse();
    case TScanOptionType::Bool: {
        const std::string lower = Lower(text);
        // Matched after lowering, so "ON" and "Yes" are accepted.
        if (lower == "yes" || lower == "true" || lower == "1" || lower == "on") {
            value.Numbers = {1};
        } else if (lower == "no" || lower == "false" || lower == "0" || lower == "off") {
            value.Numbers = {0};
        } else {
            return refuse();
        }
        return value;
    }
    case TScanOptionType::String:
        // Without a list, any text is taken as written, the empty text included.
        if (option.Constraint != TScanConstraint::StringList) {
            value.Text = text;
            return value;
        }
        // An exact match is tried before the case-blind one, so a list holding both "Gray" and
        // "gray" returns the entry written exactly.
        for (const std::string& listed : option.Strings) {
            if (listed == text) {
                value.Text = listed;
                return value;
            }
        }
        for (const std::string& listed : option.Strings) {
            if (Lower(listed) == Lower(text)) {
                value.Text = listed;
                return value;
            }
        }
        return refuse();
    case TScanOptionType::Int:
    case TScanOptionType::Fixed:
        break;
    }
    // Parts are split at commas. A trailing comma adds no part, but a leading one adds an empty
    // part, which fails to parse. Empty text gives no numbers and fails the count check below.
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        std::optional<double> number = ParseNumber(part);
        if (!number) { return refuse(); }
        // Int values must be whole: "3.0" is taken as 3, but "2.5" is refused.
        if (option.Type == TScanOptionType::Int && *number != std::floor(*number)) {
            return refuse();
        }
        if (option.Constraint == TScanConstraint::Range) {
            // The value snaps to the step grid counted from Min. With Min 50 and Quant 25, 310
            // gives 50 + round(10.4)·25 = 300.
            if (option.Quant > 0) {
                *number =
                    option.Min + std::round((*number - option.Min) / option.Quant) * option.Quant;
            }
            // The range is checked after snapping, so only the snapped value must lie within
            // Min..Max.
            if (*number < option.Min || *number > option.Max) { return refuse(); }
        } else if (option.Constraint == TScanConstraint::WordList &&
                   std::find(option.Words.begin(), option.Words.end(), *number) ==
                       option.Words.end()) {
            // A word-list value must equal a listed word exactly as a double.
            return refuse();
        }
        value.Numbers.push_back(*number);
    }
    // One number for a whole array sets every element.
    if (value.Numbers.size() == 1 && option.Count > 1) {
        // For a three-element array, "5" becomes 5,5,5.
        value.Numbers.assign(static_cast<std::size_t>(option.Count), value.Numbers.front());
    }
    // Scalars need exactly one number. Arrays need exactly Count numbers, so "1,2" for a Count of
    // 3 is refused.
    if (value.Numbers.size() != static_cast<std::size_t>(std::max(option.Count, 1))) {
        return refuse();
    }
    return value;
}

std::optional<double> NearestResolution(const TScanOption& option, double dpi) {
    if (option.Type != TScanOptionType::Int && option.Type != TScanOptionType::Fixed) {
        return std::nullopt;
    }
    if (option.Constraint == TScanConstraint::Range) {
        // Clamped first, so 5000 asked of 50..1200 starts from 1200.
        double value = std::clamp(dpi, option.Min, option.Max);
        if (option.Quant > 0) {
            value = option.Min + std::round((value - option.Min) / option.Quant) * option.Quant;
            // Snapping can round past a Max that is off the grid. With Min 0, Max 1180 and Quant
            // 100, 1180 rounds to 1200 and steps back to 1100.
            if (value > option.Max) { value -= option.Quant; }
        }
        if (option.Type == TScanOptionType::Int) { value = std::round(value); }
        return value;
    }
    if (option.Constraint == TScanConstraint::WordList && !option.Words.empty()) {
        double best = option.Words.front();
        for (const double word : option.Words) {
            const double distance = std::abs(word - dpi);
            const double best_distance = std::abs(best - dpi);
            // On a tie the lower word wins. Asking 225 of 150 and 300 gives 150 in either list
            // order.
            if (distance < best_distance || (distance == best_distance && word < best)) {
                best = word;
            }
        }
        return best;
    }
    // An unconstrained number takes the request unchanged.
    return dpi;
}

std::optional<std::string> MatchMode(const TScanOption& option, TScanMode mode) {
    switch (mode) {
    case TScanMode::Color:
        return MatchString(option, {"color", "colour", "rgb"}, {"color", "colour", "rgb"}, {});
    case TScanMode::Gray:
        return MatchString(option, {"gray", "grey", "grayscale", "greyscale"}, {"gray", "grey"},
                           {});
    // "Monochrome" is found through the part "mono" when no exact name matches.
    case TScanMode::Lineart:
        return MatchString(option, {"lineart", "line art", "binary", "black & white", "bw"},
                           {"lineart", "line art", "binary", "black", "mono"}, {});
    }
    return std::nullopt;
}

TScanSourceKind SourceKind(const std::string& value) {
    const std::string lower = Lower(value);
    // Duplex is tested first because "ADF Duplex" also holds the feeder words.
    if (Contains(lower, "duplex")) { return TScanSourceKind::Duplex; }
    // The trailing space in "adf " matches "ADF Front" but not a word such as "adfx". A bare "ADF"
    // is caught by the equality test.
    if (lower == "adf" || Contains(lower, "adf ") || Contains(lower, "feeder") ||
        Contains(lower, "automatic document")) {
        return TScanSourceKind::Feeder;
    }
    return TScanSourceKind::Flatbed;
}

std::optional<std::string> MatchSource(const TScanOption& option, TScanSourceKind source) {
    switch (source) {
    case TScanSourceKind::Flatbed:
        // "normal" and "document table" count only as whole names. The loose pass looks for
        // flatbed or platen alone.
        return MatchString(option, {"flatbed", "platen", "normal", "document table"},
                           {"flatbed", "platen"}, {});
    case TScanSourceKind::Feeder:
        // The excluded parts keep "ADF Duplex" and "ADF Back" from being taken as a simplex
        // feeder, although they contain "adf".
        return MatchString(option,
                           {"adf", "automatic document feeder", "adf front", "adf simplex",
                            "document feeder", "feeder"},
                           {"adf", "feeder"}, {"duplex", "back", "rear"});
    case TScanSourceKind::Duplex:
        return MatchString(option, {"adf duplex", "duplex"}, {"duplex"}, {});
    }
    return std::nullopt;
}

std::optional<TScanArea> PaperArea(const std::vector<TScanOption>& options, TScanPaper paper,
                                   double width, double height) {
    std::array<std::optional<std::pair<double, double>>, 4> bounds;
    const std::array<const char*, 4> names{"tl-x", "tl-y", "br-x", "br-y"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const TScanOption* option = FindOption(options, names[i]);
        // Each of the four corners must exist in millimetres with a range or word list. One
        // missing corner leaves no area at all.
        if (option == nullptr || option->Unit != TScanUnit::Mm) { return std::nullopt; }
        bounds[i] = Bounds(*option);
        if (!bounds[i]) { return std::nullopt; }
    }
    // The bed runs from the lowest top-left values to the highest bottom-right values the device
    // accepts.
    TScanArea bed{bounds[0]->first, bounds[1]->first, bounds[2]->second, bounds[3]->second};
    switch (paper) {
    case TScanPaper::WholeBed:
        return bed;
    case TScanPaper::A4:
        width = 210;
        height = 297;
        break;
    case TScanPaper::Letter:
        width = 215.9;
        height = 279.4;
        break;
    case TScanPaper::Custom:
        // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
        if (!(width > 0) || !(height > 0)) { return std::nullopt; }
        break;
    }
    // Paper is placed at the bed's top-left corner and cut to the bed. On a 216 × 297 mm bed, A4
    // gives Right 210 and Bottom 297, while Letter keeps Right 215.9 but is cut to Bottom 279.4.
    bed.Right = std::min(bed.Right, bed.Left + width);
    bed.Bottom = std::min(bed.Bottom, bed.Top + height);
    return bed;
}

std::string SettingsText(const std::vector<TScanOption>& options) {
    std::string text;
    for (const TScanOption& option : options) {
        // Only options that can be both read and set are written, so the text can be applied again
        // line by line through ParseSettingsText.
        if (option.Name.empty() || !option.Active || !option.Settable || !option.Readable ||
            option.Type == TScanOptionType::Button || option.Type == TScanOptionType::Group) {
            continue;
        }
        text += option.Name + "=" + option.ValueText() + "\n";
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> ParseSettingsText(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> settings;
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // CRLF line endings are accepted.
        if (!line.empty() && line.back() == '\r') { line.pop_back(); }
        const std::size_t equals = line.find('=');
        // The split is at the first '=', so a value may itself contain '='. A line starting with
        // '=' has no name and is skipped, while "mode=" gives an empty value.
        if (equals == std::string::npos || equals == 0) { continue; }
        settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return settings;
}

} // namespace im
