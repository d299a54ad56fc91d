#include "scan/scanner.h"

#include "bitmap/bitmap.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "scan/sane_thread.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <tuple>

namespace im {

namespace {

using namespace std::chrono_literals;

// How long the end of a scan (cancel, close, sane_exit) may take before the backend is taken
// for stuck, and how long listing devices or opening one may take (network backends ask the
// network first).
constexpr std::chrono::milliseconds kAnswerLimit = 20s;
constexpr std::chrono::milliseconds kOpenLimit = 60s;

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

// What the SANE thread has read so far, for the caller to report, and the caller's wish to stop.
struct TReadState {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::int64_t Lines = 0;      // of the frame being read
    std::int64_t FrameLines = 0; // 0 while unknown (hand-held scanners)
    bool Finished = false;
    std::atomic<bool> Cancel = false;

    void Update(std::int64_t lines, std::int64_t frame_lines) {
        {
            const std::lock_guard lock(Mutex);
            Lines = lines;
            FrameLines = frame_lines;
        }
        Changed.notify_all();
    }
    void Finish() {
        {
            const std::lock_guard lock(Mutex);
            Finished = true;
        }
        Changed.notify_all();
    }
};

// Reads the frame that sane_start began, on the SANE thread. Devices that do not know their
// height in advance (lines = -1) are read to the end.
bool ReadFrame(SANE_Handle handle, TScanFrame& frame, bool& last_frame, TReadState& state) {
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
    const std::int64_t frame_lines = std::max<std::int64_t>(parameters.lines, 0);
    if (frame_lines > 0) {
        frame.Data.reserve(static_cast<std::size_t>(frame_lines) *
                           static_cast<std::size_t>(parameters.bytes_per_line));
    }
    state.Update(0, frame_lines);
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
        if (status == SANE_STATUS_EOF) { break; }
        if (status != SANE_STATUS_GOOD) { return false; }
        frame.Data.insert(frame.Data.end(), chunk.begin(), chunk.begin() + length);
        state.Update(static_cast<std::int64_t>(frame.Data.size() /
                                               static_cast<std::size_t>(frame.BytesPerLine)),
                     frame_lines);
        if (state.Cancel) { return false; }
    }
    frame.Lines =
        static_cast<std::int32_t>(frame.Data.size() / static_cast<std::size_t>(frame.BytesPerLine));
    return frame.Lines > 0;
}

// Every frame of one picture (one, or three for a three-pass device), on the SANE thread. The
// scan is cancelled at the end whatever happened, which ends the device's work on the picture.
std::optional<std::vector<TScanFrame>> ReadFrames(SANE_Handle handle, TReadState& state) {
    std::vector<TScanFrame> frames;
    bool ok = true;
    for (bool last_frame = false; ok && !last_frame;) {
        if (sane_start(handle) != SANE_STATUS_GOOD) {
            ok = false;
            break;
        }
        TScanFrame frame;
        ok = ReadFrame(handle, frame, last_frame, state);
        frames.push_back(std::move(frame));
        if (frames.size() > 3) { ok = false; } // a device that never ends its frames
    }
    if (!ok) { return std::nullopt; }
    return frames;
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

// The program's SANE session: sane_init on first use, every SANE call on one thread, sane_exit
// only in EndScanning. Never destroyed otherwise: a backend is not unloaded behind a caller's
// back, and a stuck SANE thread cannot hold up the program's exit.
class TScanSession {
public:
    // Nothing when SANE cannot start or the thread is stuck.
    template <class Result>
    std::optional<Result> Run(std::function<Result()> call,
                              std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        if (!Started()) { return std::nullopt; }
        return thread_.Run<Result>(std::move(call), limit);
    }

    bool Started() {
        if (!started_ && !ended_) {
            started_ =
                thread_
                    .Run<bool>([] { return sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; },
                               kAnswerLimit)
                    .value_or(false);
        }
        return started_.value_or(false) && !ended_;
    }

    template <class Result> std::optional<std::future<Result>> Start(std::function<Result()> call) {
        if (!Started()) { return std::nullopt; }
        return thread_.Start<Result>(std::move(call));
    }

    // SANE does not read its configuration again after sane_exit, so the session is not
    // started a second time.
    bool End() {
        const bool started = Started();
        ended_ = true;
        if (!started) { return !thread_.Stuck(); }
        return thread_
            .Run<bool>(
                [] {
                    sane_exit();
                    return true;
                },
                kAnswerLimit)
            .has_value();
    }

private:
    TSaneThread thread_;
    std::optional<bool> started_;
    bool ended_ = false;
};

TScanSession& Session() {
    static TScanSession* const session = new TScanSession;
    return *session;
}

} // namespace

std::vector<TScanSource> ListScanSources() {
    std::vector<TScanSource> sources =
        Session()
            .Run<std::vector<TScanSource>>(
                [] {
                    std::vector<TScanSource> listed;
                    const SANE_Device** devices = nullptr;
                    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD ||
                        devices == nullptr) {
                        return listed;
                    }
                    for (const SANE_Device** device = devices; *device != nullptr; ++device) {
                        std::string description =
                            Text((*device)->vendor) + " " + Text((*device)->model);
                        if (const std::string type = Text((*device)->type); !type.empty()) {
                            description += " (" + type + ")";
                        }
                        listed.push_back({Text((*device)->name), description});
                    }
                    return listed;
                },
                kOpenLimit)
            .value_or(std::vector<TScanSource>{});
    std::sort(sources.begin(), sources.end(), [](const TScanSource& a, const TScanSource& b) {
        return std::tie(a.Description, a.Name) < std::tie(b.Description, b.Name);
    });
    return sources;
}

std::unique_ptr<TScanDevice> TScanDevice::Open(const std::string& name) {
    const std::optional<SANE_Handle> handle = Session().Run<SANE_Handle>(
        [name]() -> SANE_Handle {
            SANE_Handle opened = nullptr;
            if (sane_open(name.c_str(), &opened) != SANE_STATUS_GOOD) { return nullptr; }
            return opened;
        },
        kOpenLimit);
    if (!handle || *handle == nullptr) { return nullptr; }
    return std::unique_ptr<TScanDevice>(new TScanDevice(*handle));
}

TScanDevice::~TScanDevice() {
    // The scan was cancelled at the end of each picture; closing is the device's last word.
    (void)Session().Run<bool>(
        [handle = handle_] {
            sane_close(handle);
            return true;
        },
        kAnswerLimit);
}

bool TScanDevice::AcquireImage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    // The caller waits for the whole picture (a scanner can take minutes), so `state` and the
    // handle outlive the call; only the caller's thread touches `progress`.
    TReadState state;
    std::optional<std::int32_t> resolution;
    std::optional<std::vector<TScanFrame>> frames;
    std::optional<std::future<bool>> read =
        Session().Start<bool>([&state, &resolution, &frames, handle = handle_] {
            resolution = Resolution(handle);
            frames = ReadFrames(handle, state);
            sane_cancel(handle);
            state.Finish();
            return true;
        });
    if (!read) { return false; }
    progress.Done = 0;
    std::int64_t reported = 0;
    for (;;) {
        std::unique_lock lock(state.Mutex);
        state.Changed.wait(lock, [&] { return state.Finished || state.Lines != reported; });
        const bool finished = state.Finished;
        const std::int64_t lines = state.Lines;
        const std::int64_t frame_lines = state.FrameLines;
        lock.unlock();
        if (lines < reported) { // a new frame of a three-pass scan
            progress.Done = 0;
            reported = 0;
        }
        if (frame_lines > 0 && lines > reported) {
            progress.Scale = 100.0 / static_cast<double>(frame_lines);
            progress.Advance(static_cast<std::int32_t>(lines - reported));
        }
        reported = lines;
        if (progress.Aborted()) { state.Cancel = true; }
        if (finished) { break; }
    }
    read->wait();
    if (!frames || frames->empty() || progress.Aborted()) { return false; }
    const TScanFrame& first = frames->front();
    for (const TScanFrame& frame : *frames) {
        if (frame.Width != first.Width) { return false; }
    }

    // Build into a scratch bitmap so a failure leaves the caller's picture as it was.
    TImBitmap scanned;
    const bool colour = first.Format != SANE_FRAME_GRAY || frames->size() > 1;
    if (!(colour ? FillColour(*frames, scanned) : FillGray(first, scanned))) { return false; }
    if (!bitmap.Assign(scanned)) { return false; }
    if (resolution) {
        params.SetDpiX(*resolution);
        params.SetDpiY(*resolution);
    }
    progress.Report(100);
    return true;
}

bool AcquireImage(const std::string& device_name, TImBitmap& bitmap, TIOParams& params,
                  IOProgress& progress) {
    const std::unique_ptr<TScanDevice> device = TScanDevice::Open(device_name);
    return device != nullptr && device->AcquireImage(bitmap, params, progress);
}

bool EndScanning() { return Session().End(); }

} // namespace im
