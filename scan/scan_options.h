// SPDX-License-Identifier: GPL-3.0-or-later
// A scanner's options as its driver describes them, and the choices people make with them:
// resolution, colour mode, paper source and scan area, matched to the device's own values.
//
// Everything here works on the values read from the device (TScanDevice::Options); nothing calls
// the driver. The SANE option names are the standard ones ("resolution", "mode", "source",
// "tl-x", "tl-y", "br-x", "br-y", "brightness", "contrast").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace im {

enum class TScanOptionType { Bool, Int, Fixed, String, Button, Group };
enum class TScanUnit { None, Pixel, Bit, Mm, Dpi, Percent, Microsecond };
enum class TScanConstraint { None, Range, WordList, StringList };

// One option of a device, with its current value. Numbers of Int and Fixed options (several for
// an array option such as a gamma table) are kept as doubles; Fixed values are SANE's 16.16
// fixed point, exact in a double.
struct TScanOption {
    std::int32_t Index = 0; // the driver's option number
    std::string Name;       // "resolution"; empty for groups
    std::string Title;
    std::string Description;
    TScanOptionType Type = TScanOptionType::Int;
    TScanUnit Unit = TScanUnit::None;
    TScanConstraint Constraint = TScanConstraint::None;
    double Min = 0, Max = 0, Quant = 0; // Range
    std::vector<double> Words;          // WordList
    std::vector<std::string> Strings;   // StringList
    std::int32_t Count = 1;             // numbers in the value (arrays have more than one)
    bool Active = true;
    bool Settable = true; // software can set it
    bool Readable = true; // software can read it
    bool Advanced = false;
    std::vector<double> Numbers; // Bool (0 or 1), Int, Fixed
    std::string Text;            // String

    // The current value as the settings text writes it: "300", "Color", "yes", "1,2,3".
    std::string ValueText() const;
    // What the option takes, for messages and listings: "1..1200 dpi (in steps of 1)",
    // "Gray|Color", "yes|no".
    std::string Accepted() const;
};

// The shortest text without an exponent that reads back as `value`: "300", "12.5", "200000".
std::string ScanNumberText(double value);

// The unit's symbol as listings show it ("dpi", "mm", "%"); empty for none.
const char* UnitSymbol(TScanUnit unit);

// Finds `name` among the active, readable options; nullptr when the device has none.
const TScanOption* FindOption(const std::vector<TScanOption>& options, const std::string& name);

// The result of reading a value a person wrote for an option: the value to hand the driver, or
// a message naming what the option takes.
struct TScanValue {
    std::vector<double> Numbers;
    std::string Text;
    std::string Error; // empty when the value can be set
};

// Reads `text` as a value of `option` and checks it against the option's constraint: numbers
// ("300", "1,2,3" for arrays), yes/no/true/false/1/0 for Bool, a string of the list (compared
// without regard to case), nothing for Button. A number inside a range is moved to the range's
// step; a value outside is an error: "resolution: 5000 is not a value the device takes
// (1..1200 dpi in steps of 1)".
TScanValue ParseScanValue(const TScanOption& option, const std::string& text);

// The value the device takes nearest to `dpi`: inside the range at its step, or the nearest
// word of the list (the lower of two as near). Nothing when `option` is not numeric.
std::optional<double> NearestResolution(const TScanOption& option, double dpi);

enum class TScanMode { Color, Gray, Lineart };
enum class TScanSourceKind { Flatbed, Feeder, Duplex };

// The device's own string for `mode` or `source` ("Color", "Colour", "24bit Color[Fast]";
// "ADF", "Automatic Document Feeder", "ADF Duplex"), or nothing when its list has none.
std::optional<std::string> MatchMode(const TScanOption& option, TScanMode mode);
std::optional<std::string> MatchSource(const TScanOption& option, TScanSourceKind source);
// What kind of source a device's string names; Flatbed for anything else.
TScanSourceKind SourceKind(const std::string& value);

// Paper sizes for the scan area, in millimetres from the top-left corner of the bed.
enum class TScanPaper { WholeBed, A4, Letter, Custom };
struct TScanArea {
    double Left = 0, Top = 0, Right = 0, Bottom = 0; // mm
};
// The area of `paper` (Custom: `width` × `height` mm), clamped to the bed that the options
// tl-x, tl-y, br-x and br-y allow. Nothing when the device has no such options in mm.
std::optional<TScanArea> PaperArea(const std::vector<TScanOption>& options, TScanPaper paper,
                                   double width = 0, double height = 0);

// Settings as lines of name=value text, one option a line, in the device's option order: every
// active, settable option with a value, groups and buttons left out.
std::string SettingsText(const std::vector<TScanOption>& options);
// The name=value pairs of settings text, in order; lines without '=' are skipped.
std::vector<std::pair<std::string, std::string>> ParseSettingsText(const std::string& text);

} // namespace im
