#include "scan/scanner.h"

#include "bitmap/bitmap.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>

namespace im {

namespace {

// sane_init … sane_exit around one use of the library.
class TSaneSession {
public:
    TSaneSession() { ok_ = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }
    ~TSaneSession() {
        if (ok_) { sane_exit(); }
    }
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// An open device; a scan in progress is cancelled before the device is closed.
class TSaneDevice {
public:
    explicit TSaneDevice(const std::string& name) {
        if (sane_open(name.c_str(), &handle_) != SANE_STATUS_GOOD) { handle_ = nullptr; }
    }
    ~TSaneDevice() {
        if (handle_ != nullptr) {
            sane_cancel(handle_);
            sane_close(handle_);
        }
    }
    TSaneDevice(const TSaneDevice&) = delete;
    TSaneDevice& operator=(const TSaneDevice&) = delete;
    SANE_Handle Handle() const { return handle_; }

private:
    SANE_Handle handle_ = nullptr;
};

std::string Text(SANE_String_Const text) { return text != nullptr ? text : ""; }

// The scan resolution in dots per inch, when the device has such an option.
std::optional<std::int32_t> Resolution(SANE_Handle handle) {
    for (SANE_Int option = 1;; ++option) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, option);
        if (descriptor == nullptr) { return std::nullopt; }
        if (descriptor->name == nullptr ||
            std::strcmp(descriptor->name, SANE_NAME_SCAN_RESOLUTION) != 0 ||
            descriptor->size != static_cast<SANE_Int>(sizeof(SANE_Word)) ||
            !SANE_OPTION_IS_ACTIVE(descriptor->cap)) {
            continue;
        }
        SANE_Word value = 0;
        if (sane_control_option(handle, option, SANE_ACTION_GET_VALUE, &value, nullptr) !=
            SANE_STATUS_GOOD) {
            return std::nullopt;
        }
        if (descriptor->type == SANE_TYPE_FIXED) { value = SANE_UNFIX(value) + 0.5; }
        if (descriptor->type != SANE_TYPE_INT && descriptor->type != SANE_TYPE_FIXED) {
            return std::nullopt;
        }
        return value > 0 ? std::optional<std::int32_t>(value) : std::nullopt;
    }
}

// One channel (gray, or red, green or blue of a three-pass scan) or an interleaved RGB frame.
struct TScanFrame {
    SANE_Frame Format = SANE_FRAME_GRAY;
    std::int32_t Depth = 8;
    std::int32_t Width = 0;
    std::int32_t BytesPerLine = 0;
    std::int32_t Lines = 0;
    std::vector<std::uint8_t> Data;
};

// Reads the frame that sane_start began. Devices that do not know their height in advance
// (lines = -1) are read to the end.
bool ReadFrame(SANE_Handle handle, TScanFrame& frame, bool& last_frame, IOProgress& progress) {
    SANE_Parameters parameters{};
    if (sane_get_parameters(handle, &parameters) != SANE_STATUS_GOOD) { return false; }
    const bool known_format =
        parameters.format == SANE_FRAME_GRAY || parameters.format == SANE_FRAME_RGB ||
        parameters.format == SANE_FRAME_RED || parameters.format == SANE_FRAME_GREEN ||
        parameters.format == SANE_FRAME_BLUE;
    if (!known_format ||
        (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16) ||
        parameters.pixels_per_line <= 0 || parameters.bytes_per_line <= 0) {
        return false;
    }
    frame.Format = parameters.format;
    frame.Depth = parameters.depth;
    frame.Width = parameters.pixels_per_line;
    frame.BytesPerLine = parameters.bytes_per_line;
    last_frame = parameters.last_frame == SANE_TRUE;
    if (parameters.lines > 0) {
        frame.Data.reserve(static_cast<std::size_t>(parameters.lines) *
                           static_cast<std::size_t>(parameters.bytes_per_line));
        progress.Scale = 100.0 / parameters.lines;
    }
    std::vector<std::uint8_t> chunk(64 * 1024);
    std::size_t reported_lines = 0;
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
        if (status == SANE_STATUS_EOF) { break; }
        if (status != SANE_STATUS_GOOD) { return false; }
        frame.Data.insert(frame.Data.end(), chunk.begin(), chunk.begin() + length);
        const std::size_t lines = frame.Data.size() / static_cast<std::size_t>(frame.BytesPerLine);
        if (parameters.lines > 0 && lines > reported_lines) {
            progress.Advance(static_cast<std::int32_t>(lines - reported_lines));
            reported_lines = lines;
        }
        if (progress.Aborted()) { return false; }
    }
    frame.Lines =
        static_cast<std::int32_t>(frame.Data.size() / static_cast<std::size_t>(frame.BytesPerLine));
    return frame.Lines > 0;
}

// Sample `index` of a row as 8 bits; 1-bit samples are SANE's (set = black).
std::uint8_t Sample(const std::uint8_t* row, std::int32_t index, std::int32_t depth) {
    switch (depth) {
    case 1:
        return (row[index / 8] & (0x80 >> (index % 8))) != 0 ? 0 : 255;
    case 16: {
        std::uint16_t word = 0;
        std::memcpy(&word, row + 2 * static_cast<std::ptrdiff_t>(index), 2); // host order
        return static_cast<std::uint8_t>(word >> 8);
    }
    default:
        return row[index];
    }
}

bool FillGray(const TScanFrame& frame, TImBitmap& bitmap) {
    const bool bilevel = frame.Depth == 1;
    if (!bitmap.Allocate(frame.Width, frame.Lines, bilevel ? pf1g : pf8g)) { return false; }
    for (std::int32_t y = 0; y < frame.Lines; ++y) {
        const std::uint8_t* source =
            frame.Data.data() + static_cast<std::ptrdiff_t>(y) * frame.BytesPerLine;
        std::uint8_t* target = bitmap.GetRow(y);
        if (bilevel) {
            const std::int32_t bytes = (frame.Width + 7) / 8;
            for (std::int32_t x = 0; x < bytes; ++x) {
                target[x] = static_cast<std::uint8_t>(~source[x]);
            }
        } else {
            for (std::int32_t x = 0; x < frame.Width; ++x) {
                target[x] = Sample(source, x, frame.Depth);
            }
        }
    }
    return true;
}

// `planes` holds red, green and blue (one interleaved frame, or three single-channel frames).
bool FillColour(const std::vector<TScanFrame>& frames, TImBitmap& bitmap) {
    const TScanFrame& first = frames.front();
    std::int32_t lines = first.Lines;
    for (const TScanFrame& frame : frames) {
        lines = std::min(lines, frame.Lines);
    }
    if (!bitmap.Allocate(first.Width, lines, pf24RGB)) { return false; }
    // channel c of pixel x: frame, sample index
    const auto source = [&](std::int32_t channel) -> const TScanFrame& {
        if (frames.size() == 1) { return first; }
        const SANE_Frame wanted = channel == 0   ? SANE_FRAME_RED
                                  : channel == 1 ? SANE_FRAME_GREEN
                                                 : SANE_FRAME_BLUE;
        for (const TScanFrame& frame : frames) {
            if (frame.Format == wanted) { return frame; }
        }
        return first;
    };
    const std::array<const TScanFrame*, 3> channels{&source(0), &source(1), &source(2)};
    for (std::int32_t y = 0; y < lines; ++y) {
        std::uint8_t* target = bitmap.GetRow(y);
        for (std::int32_t channel = 0; channel < 3; ++channel) {
            const TScanFrame& frame = *channels[static_cast<std::size_t>(channel)];
            const std::uint8_t* row =
                frame.Data.data() + static_cast<std::ptrdiff_t>(y) * frame.BytesPerLine;
            const bool interleaved = frame.Format == SANE_FRAME_RGB;
            for (std::int32_t x = 0; x < first.Width; ++x) {
                const std::int32_t index = interleaved ? 3 * x + channel : x;
                // memory order is blue, green, red
                target[3 * x + (2 - channel)] = Sample(row, index, frame.Depth);
            }
        }
    }
    return true;
}

} // namespace

std::vector<TScanSource> ListScanSources() {
    std::vector<TScanSource> sources;
    const TSaneSession session;
    if (!session.Ok()) { return sources; }
    const SANE_Device** devices = nullptr;
    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || devices == nullptr) {
        return sources;
    }
    for (const SANE_Device** device = devices; *device != nullptr; ++device) {
        std::string description = Text((*device)->vendor) + " " + Text((*device)->model);
        if (const std::string type = Text((*device)->type); !type.empty()) {
            description += " (" + type + ")";
        }
        sources.push_back({Text((*device)->name), description});
    }
    std::sort(sources.begin(), sources.end(), [](const TScanSource& a, const TScanSource& b) {
        return std::tie(a.Description, a.Name) < std::tie(b.Description, b.Name);
    });
    return sources;
}

bool AcquireImage(const std::string& device_name, TImBitmap& bitmap, TIOParams& params,
                  IOProgress& progress) {
    const TSaneSession session;
    if (!session.Ok()) { return false; }
    const TSaneDevice device(device_name);
    if (device.Handle() == nullptr) { return false; }
    const std::optional<std::int32_t> resolution = Resolution(device.Handle());

    std::vector<TScanFrame> frames;
    for (bool last_frame = false; !last_frame;) {
        if (sane_start(device.Handle()) != SANE_STATUS_GOOD) { return false; }
        progress.Done = 0;
        TScanFrame frame;
        if (!ReadFrame(device.Handle(), frame, last_frame, progress)) { return false; }
        frames.push_back(std::move(frame));
        if (frames.size() > 3) { return false; } // a device that never ends its frames
    }
    const TScanFrame& first = frames.front();
    for (const TScanFrame& frame : frames) {
        if (frame.Width != first.Width) { return false; }
    }

    // Build into a scratch bitmap so a failure leaves the caller's picture as it was.
    TImBitmap scanned;
    const bool colour = first.Format != SANE_FRAME_GRAY || frames.size() > 1;
    if (!(colour ? FillColour(frames, scanned) : FillGray(first, scanned))) { return false; }
    if (!bitmap.Assign(scanned)) { return false; }
    if (resolution) {
        params.SetDpiX(*resolution);
        params.SetDpiY(*resolution);
    }
    progress.Report(100);
    return true;
}

} // namespace im
