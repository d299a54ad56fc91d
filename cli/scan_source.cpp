// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/scan_source.h"

#include "cli/convert.h"

#include "bitmap/bitmap.h"
#include "params/io_progress.h"

#include <algorithm>
#include <exception>

namespace orvandel::cli {

namespace {

constexpr const char* kProgram = "orvandel-convert";
// Longer first columns are not padded: a line of a long value only moves its own columns.
constexpr std::size_t kWidestPadded = 36;
// An array's value is shown by its first numbers: gamma tables hold hundreds.
constexpr std::size_t kShownNumbers = 4;

void Complain(std::FILE* err, const std::string& message) {
    std::fprintf(err, "%s: %s\n", kProgram, message.c_str());
}

// Lines of cells in columns two spaces apart, each column as wide as its widest cell (at most
// `widest` for the first); the last column is not padded.
std::string Columns(const std::vector<std::vector<std::string>>& rows, std::size_t widest) {
    std::vector<std::size_t> widths;
    for (const std::vector<std::string>& row : rows) {
        for (std::size_t c = 0; c + 1 < row.size(); ++c) {
            if (widths.size() <= c) { widths.push_back(0); }
            const std::size_t width = c == 0 ? std::min(row[c].size(), widest) : row[c].size();
            widths[c] = std::max(widths[c], width);
        }
    }
    std::string text;
    for (const std::vector<std::string>& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (row[c].empty() && c + 1 == row.size()) { break; }
            line += row[c];
            if (c + 1 < row.size()) {
                line.append(std::max(widths[c], row[c].size()) - row[c].size() + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        text += line + "\n";
    }
    return text;
}

std::string TypeName(const im::TScanOption& option) {
    std::string name;
    switch (option.Type) {
    case im::TScanOptionType::Bool:
        return "bool";
    case im::TScanOptionType::Int:
        name = "int";
        break;
    case im::TScanOptionType::Fixed:
        name = "fixed";
        break;
    case im::TScanOptionType::String:
        return "string";
    case im::TScanOptionType::Button:
        return "button";
    case im::TScanOptionType::Group:
        return "";
    }
    return option.Count > 1 ? name + "[" + std::to_string(option.Count) + "]" : name;
}

// "resolution=300", "gamma-table=0,1,2,3,...", or the name alone when there is no value to show.
std::string NameAndValue(const im::TScanOption& option) {
    if (!option.Active || !option.Readable || option.Type == im::TScanOptionType::Button) {
        return option.Name;
    }
    if (option.Numbers.size() > kShownNumbers) {
        std::string shown;
        for (std::size_t i = 0; i < kShownNumbers; ++i) {
            shown += im::ScanNumberText(option.Numbers[i]) + ",";
        }
        return option.Name + "=" + shown + "...";
    }
    return option.Name + "=" + option.ValueText();
}

// The device of `options`, or the first one SANE lists; empty with a message when there is none.
std::string ChosenDevice(const TConvertOptions& options, std::FILE* err) {
    if (!options.Device.empty()) { return options.Device; }
    const std::vector<im::TScanSource> sources = im::ListScanSources();
    if (sources.empty()) {
        Complain(err, "no scanner found (SANE lists no device)");
        return {};
    }
    return sources.front().Name;
}

} // namespace

int ListScanners(std::FILE* out, std::FILE* err) {
    const std::vector<im::TScanSource> sources = im::ListScanSources();
    if (sources.empty()) {
        Complain(err, "no scanner found (SANE lists no device: is one connected and switched "
                      "on, and its SANE backend installed?)");
        return kExitInputFailed;
    }
    std::vector<std::vector<std::string>> rows;
    for (const im::TScanSource& source : sources) {
        rows.push_back({source.Name, source.Vendor + " " + source.Model, source.Type});
    }
    std::fputs(Columns(rows, SIZE_MAX).c_str(), out);
    return kExitOk;
}

std::unique_ptr<im::TScanDevice> OpenScanner(const TConvertOptions& options, std::FILE* err,
                                             int& status) {
    status = kExitInputFailed;
    const std::string name = ChosenDevice(options, err);
    if (name.empty()) { return nullptr; }
    std::unique_ptr<im::TScanDevice> device = im::TScanDevice::Open(name);
    if (device == nullptr) {
        Complain(err, "the scanner \"" + name +
                          "\" cannot be opened (orvandel-convert --list-devices lists those "
                          "found)");
        return nullptr;
    }
    // Each setting that the device refuses ends the run before anything is scanned.
    const auto refused = [&](const im::TScanSetResult& result) {
        if (result.Ok()) { return false; }
        Complain(err, name + ": " + result.Error);
        status = kExitUsage;
        return true;
    };
    // The source first: another source may have another bed and other resolutions.
    if (options.ScanSource && refused(device->SetSource(*options.ScanSource))) { return nullptr; }
    // A default the device does not take leaves its own setting; what follows may set it.
    if (const im::TScanSetResult defaults = device->ApplyDefaults(); !defaults.Ok()) {
        Complain(err, name + ": note: " + defaults.Error);
    }
    if (options.ScanMode && refused(device->SetMode(*options.ScanMode))) { return nullptr; }
    if (options.ScanResolution) {
        // The resolution asked for or an error naming those taken: never a neighbour, which
        // would give the batch another page size than the one asked for.
        const im::TScanOption* resolution = im::FindOption(device->Options(), "resolution");
        if (resolution == nullptr) {
            refused({"the scanner has no resolution setting", "", false});
            return nullptr;
        }
        const im::TScanValue value =
            im::ParseScanValue(*resolution, im::ScanNumberText(*options.ScanResolution));
        if (refused({value.Error, "", false}) ||
            refused(device->SetResolution(*options.ScanResolution))) {
            return nullptr;
        }
    }
    for (const auto& [option, value] : options.ScanOptions) {
        im::TScanSetResult set = device->SetOption(option, value);
        if (!set.Ok() && im::FindOption(device->Options(), option) == nullptr) {
            set.Error += " (orvandel-convert --device-options lists those it has)";
        }
        if (refused(set)) { return nullptr; }
    }
    status = kExitOk;
    return device;
}

std::string FormatScanOptions(const std::vector<im::TScanOption>& options) {
    std::string text;
    std::vector<std::vector<std::string>> rows;
    const auto flush = [&] {
        text += Columns(rows, kWidestPadded);
        rows.clear();
    };
    for (const im::TScanOption& option : options) {
        if (option.Type == im::TScanOptionType::Group) {
            flush();
            text += (option.Title.empty() ? std::string("Other options") : option.Title) + ":\n";
            continue;
        }
        if (option.Name.empty()) { continue; }
        std::string accepted = option.Accepted();
        if (option.Type == im::TScanOptionType::Button) { accepted = "(no value)"; }
        if (option.Count > 1) {
            accepted += "; one number for all, or " + std::to_string(option.Count) + " with commas";
        }
        std::string type = TypeName(option);
        if (!option.Active) {
            type += " (inactive)";
        } else if (!option.Settable) {
            type += " (read-only)";
        }
        rows.push_back({"  " + NameAndValue(option), type, accepted});
    }
    flush();
    return text;
}

int PrintScannerOptions(const TConvertOptions& options, std::FILE* out, std::FILE* err) {
    TConvertOptions named = options;
    named.Device = ChosenDevice(options, err);
    if (named.Device.empty()) { return kExitInputFailed; }
    int status = kExitOk;
    const std::unique_ptr<im::TScanDevice> device = OpenScanner(named, err, status);
    if (device == nullptr) { return status; }
    std::fprintf(out,
                 "Options of %s (--scan-option NAME=VALUE sets one; an inactive one after the "
                 "option that turns it on)\n",
                 named.Device.c_str());
    std::fputs(FormatScanOptions(device->Options()).c_str(), out);
    return kExitOk;
}

im::TScanBatchResult ScanPages(im::TScanDevice& device, const TConvertOptions& options,
                               const std::function<void(im::TScannedPage page)>& page_ready) {
    const im::TScanOption* source = im::FindOption(device.Options(), "source");
    const bool feeder =
        source != nullptr && im::SourceKind(source->Text) != im::TScanSourceKind::Flatbed;
    // A flatbed scans one page a pass; a feeder all of them in one batch.
    const std::int32_t passes = feeder ? 1 : options.ScanPages.value_or(1);
    im::TScanBatchResult total;
    std::exception_ptr failure;
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        im::IOProgress progress;
        const im::TScanBatchResult result = device.ScanBatch(
            [&](im::TScannedPage page) {
                if (failure) { return; }
                page.Number = total.Pages + page.Number;
                try {
                    page_ready(std::move(page));
                } catch (...) {
                    // Raised again once the device has stopped, not through its batch.
                    failure = std::current_exception();
                    device.Cancel();
                }
            },
            progress, {.MaxPages = feeder ? options.ScanPages : 1, .PageStarted = {}});
        if (failure) { std::rethrow_exception(failure); }
        total.Pages += result.Pages;
        total.End = result.End;
        total.Message = result.Message;
        if (!result.Ok()) { break; }
    }
    return total;
}

std::string ScanEndReason(const im::TScanBatchResult& result) {
    std::string reason = result.Message;
    if (!reason.empty() && reason.back() == '.') { reason.pop_back(); }
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') {
        reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    }
    return reason;
}

} // namespace orvandel::cli
