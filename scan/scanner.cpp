// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scanner.h"

#include "bitmap/bitmap.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "scan/sane_thread.h"
#include "scan/scan_frames.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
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
// for stuck, and how long listing devices, opening one or setting an option may take (network
// backends ask the network first).
constexpr std::chrono::milliseconds kAnswerLimit = 20s;
// How long the rest of a cancelled frame is read before the backend is left to stop it.
constexpr std::chrono::milliseconds kDrainLimit = 15s;
constexpr std::chrono::milliseconds kOpenLimit = 60s;

std::string Text(SANE_String_Const text) { return text != nullptr ? text : ""; }

// --- Options -----------------------------------------------------------------------------

TScanUnit Unit(SANE_Unit unit) {
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return TScanUnit::Pixel;
    case SANE_UNIT_BIT:
        return TScanUnit::Bit;
    case SANE_UNIT_MM:
        return TScanUnit::Mm;
    case SANE_UNIT_DPI:
        return TScanUnit::Dpi;
    case SANE_UNIT_PERCENT:
        return TScanUnit::Percent;
    case SANE_UNIT_MICROSECOND:
        return TScanUnit::Microsecond;
    case SANE_UNIT_NONE:
        break;
    }
    return TScanUnit::None;
}

double Number(SANE_Word word, SANE_Value_Type type) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : static_cast<double>(word);
}

// Reads the value of `option` (its descriptor already in `option`) from the device.
void ReadValue(SANE_Handle handle, const SANE_Option_Descriptor& descriptor, TScanOption& option) {
    option.Numbers.clear();
    option.Text.clear();
    if (!option.Active || !option.Readable || descriptor.size <= 0 ||
        option.Type == TScanOptionType::Button || option.Type == TScanOptionType::Group) {
        return;
    }
    std::vector<SANE_Word> buffer(static_cast<std::size_t>(descriptor.size) / sizeof(SANE_Word) +
                                  1);
    if (sane_control_option(handle, option.Index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
        SANE_STATUS_GOOD) {
        option.Readable = false;
        return;
    }
    if (option.Type == TScanOptionType::String) {
        const char* text = reinterpret_cast<const char*>(buffer.data());
        option.Text.assign(text, strnlen(text, static_cast<std::size_t>(descriptor.size)));
        return;
    }
    for (std::int32_t i = 0; i < option.Count; ++i) {
        option.Numbers.push_back(Number(buffer[static_cast<std::size_t>(i)], descriptor.type));
    }
}

TScanOption Describe(SANE_Int index, const SANE_Option_Descriptor& descriptor) {
    TScanOption option;
    option.Index = index;
    option.Name = Text(descriptor.name);
    option.Title = Text(descriptor.title);
    option.Description = Text(descriptor.desc);
    switch (descriptor.type) {
    case SANE_TYPE_BOOL:
        option.Type = TScanOptionType::Bool;
        break;
    case SANE_TYPE_INT:
        option.Type = TScanOptionType::Int;
        break;
    case SANE_TYPE_FIXED:
        option.Type = TScanOptionType::Fixed;
        break;
    case SANE_TYPE_STRING:
        option.Type = TScanOptionType::String;
        break;
    case SANE_TYPE_BUTTON:
        option.Type = TScanOptionType::Button;
        break;
    case SANE_TYPE_GROUP:
        option.Type = TScanOptionType::Group;
        break;
    }
    option.Unit = Unit(descriptor.unit);
    if (descriptor.type == SANE_TYPE_INT || descriptor.type == SANE_TYPE_FIXED) {
        option.Count =
            std::max<std::int32_t>(1, descriptor.size / static_cast<SANE_Int>(sizeof(SANE_Word)));
    }
    switch (descriptor.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        if (descriptor.constraint.range != nullptr) {
            option.Constraint = TScanConstraint::Range;
            option.Min = Number(descriptor.constraint.range->min, descriptor.type);
            option.Max = Number(descriptor.constraint.range->max, descriptor.type);
            option.Quant = Number(descriptor.constraint.range->quant, descriptor.type);
        }
        break;
    case SANE_CONSTRAINT_WORD_LIST:
        if (descriptor.constraint.word_list != nullptr) {
            option.Constraint = TScanConstraint::WordList;
            const SANE_Word* words = descriptor.constraint.word_list;
            for (SANE_Word i = 1; i <= words[0]; ++i) {
                option.Words.push_back(Number(words[i], descriptor.type));
            }
        }
        break;
    case SANE_CONSTRAINT_STRING_LIST:
        if (descriptor.constraint.string_list != nullptr) {
            option.Constraint = TScanConstraint::StringList;
            for (const SANE_String_Const* value = descriptor.constraint.string_list;
                 *value != nullptr; ++value) {
                option.Strings.emplace_back(*value);
            }
        }
        break;
    case SANE_CONSTRAINT_NONE:
        break;
    }
    option.Active = SANE_OPTION_IS_ACTIVE(descriptor.cap);
    option.Settable = SANE_OPTION_IS_SETTABLE(descriptor.cap);
    option.Readable = (descriptor.cap & SANE_CAP_SOFT_DETECT) != 0;
    option.Advanced = (descriptor.cap & SANE_CAP_ADVANCED) != 0;
    return option;
}

// Every option of the device but the count (option 0), on the SANE thread.
std::vector<TScanOption> ReadOptions(SANE_Handle handle) {
    std::vector<TScanOption> options;
    for (SANE_Int index = 1;; ++index) {
        const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, index);
        if (descriptor == nullptr) { break; }
        TScanOption option = Describe(index, *descriptor);
        ReadValue(handle, *descriptor, option);
        options.push_back(std::move(option));
    }
    return options;
}

// The result of setting one option, on the SANE thread; `options` is updated.
TScanSetResult SetOptionNow(SANE_Handle handle, std::vector<TScanOption>& options,
                            const std::string& name, const std::string& text) {
    TScanSetResult result;
    auto found = std::find_if(options.begin(), options.end(), [&](const TScanOption& option) {
        return option.Name == name && option.Active && option.Type != TScanOptionType::Group;
    });
    if (found == options.end()) {
        result.Error = name + ": the device has no such option now";
        return result;
    }
    const TScanValue value = ParseScanValue(*found, text);
    if (!value.Error.empty()) {
        result.Error = value.Error;
        return result;
    }
    const SANE_Option_Descriptor* descriptor = sane_get_option_descriptor(handle, found->Index);
    if (descriptor == nullptr) {
        result.Error = name + ": the device has no such option now";
        return result;
    }
    std::vector<SANE_Word> buffer(
        static_cast<std::size_t>(std::max(descriptor->size, 0)) / sizeof(SANE_Word) + 1);
    void* argument = buffer.data();
    if (found->Type == TScanOptionType::String) {
        if (value.Text.size() + 1 > static_cast<std::size_t>(std::max(descriptor->size, 0))) {
            result.Error = name + ": the text is longer than the device takes";
            return result;
        }
        std::memcpy(buffer.data(), value.Text.c_str(), value.Text.size() + 1);
    } else if (found->Type == TScanOptionType::Button) {
        argument = nullptr;
    } else {
        for (std::size_t i = 0; i < value.Numbers.size() && i < buffer.size(); ++i) {
            buffer[i] = found->Type == TScanOptionType::Fixed
                            ? SANE_FIX(value.Numbers[i])
                            : static_cast<SANE_Word>(value.Numbers[i]);
        }
    }
    SANE_Int info = 0;
    const SANE_Status status =
        sane_control_option(handle, found->Index, SANE_ACTION_SET_VALUE, argument, &info);
    if (status != SANE_STATUS_GOOD) {
        result.Error = name + ": the device did not take " + text + " (" + sane_strstatus(status) +
                       "; it takes " + found->Accepted() + ")";
        return result;
    }
    result.Inexact = (info & SANE_INFO_INEXACT) != 0;
    const std::int32_t index = found->Index;
    if ((info & SANE_INFO_RELOAD_OPTIONS) != 0) {
        // Other options changed with this one (a mode that has no three-pass setting, a
        // source that has another bed): every descriptor is read again.
        options = ReadOptions(handle);
    } else {
        *found = Describe(index, *descriptor);
        ReadValue(handle, *descriptor, *found);
    }
    for (const TScanOption& option : options) {
        if (option.Index == index) { result.Value = option.ValueText(); }
    }
    return result;
}

// The scan resolution in dots per inch, when the device has such an option.
std::optional<std::int32_t> Resolution(SANE_Handle handle) {
    for (const TScanOption& option : ReadOptions(handle)) {
        if (option.Name == SANE_NAME_SCAN_RESOLUTION && option.Active && option.Readable &&
            option.Numbers.size() == 1 && option.Numbers.front() >= 0.5) {
            return static_cast<std::int32_t>(option.Numbers.front() + 0.5);
        }
    }
    return std::nullopt;
}

// --- Reading pictures --------------------------------------------------------------------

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

// One picture as read on the SANE thread: its frames, or the status that stopped it.
struct TSheet {
    SANE_Status Status = SANE_STATUS_GOOD; // CANCELLED when the caller stopped it
    std::vector<TScanFrame> Frames;
};

std::optional<TScanFrameFormat> FrameFormat(SANE_Frame format) {
    switch (format) {
    case SANE_FRAME_GRAY:
        return TScanFrameFormat::Gray;
    case SANE_FRAME_RGB:
        return TScanFrameFormat::Rgb;
    case SANE_FRAME_RED:
        return TScanFrameFormat::Red;
    case SANE_FRAME_GREEN:
        return TScanFrameFormat::Green;
    case SANE_FRAME_BLUE:
        return TScanFrameFormat::Blue;
    }
    return std::nullopt;
}

// The rest of a frame that the caller no longer wants, read and dropped. Backends that read
// through a thread of their own (the test backend, many USB ones) stop it on sane_cancel with an
// asynchronous pthread_cancel, which can end it inside malloc or stdio holding their locks, and
// the program then waits forever at its next allocation; at the end of its frame the thread has
// finished. A device that goes on past `kDrainLimit` is left to sane_cancel.
SANE_Status DrainFrame(SANE_Handle handle, std::vector<std::uint8_t>& chunk) {
    const auto until = std::chrono::steady_clock::now() + kDrainLimit;
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
        if (status != SANE_STATUS_GOOD || std::chrono::steady_clock::now() > until) {
            return SANE_STATUS_CANCELLED;
        }
    }
}

// Reads the frame that sane_start began, on the SANE thread. Devices that do not know their
// height in advance (lines = -1) are read to the end.
SANE_Status ReadFrame(SANE_Handle handle, TScanFrame& frame, bool& last_frame, TReadState& state) {
    SANE_Parameters parameters{};
    if (const SANE_Status status = sane_get_parameters(handle, &parameters);
        status != SANE_STATUS_GOOD) {
        return status;
    }
    const std::optional<TScanFrameFormat> format = FrameFormat(parameters.format);
    if (!format || (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16) ||
        parameters.pixels_per_line <= 0 || parameters.bytes_per_line <= 0) {
        return SANE_STATUS_UNSUPPORTED;
    }
    frame.Format = *format;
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
        if (state.Cancel) { return DrainFrame(handle, chunk); }
        SANE_Int length = 0;
        const SANE_Status status =
            sane_read(handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &length);
        if (status == SANE_STATUS_EOF) { break; }
        if (status != SANE_STATUS_GOOD) { return status; }
        frame.Data.insert(frame.Data.end(), chunk.begin(), chunk.begin() + length);
        state.Update(static_cast<std::int64_t>(frame.Data.size() /
                                               static_cast<std::size_t>(frame.BytesPerLine)),
                     frame_lines);
    }
    frame.Lines =
        static_cast<std::int32_t>(frame.Data.size() / static_cast<std::size_t>(frame.BytesPerLine));
    return frame.Lines > 0 ? SANE_STATUS_GOOD : SANE_STATUS_IO_ERROR;
}

// Every frame of one picture (one, or three for a three-pass device), on the SANE thread. The
// scan is not cancelled: a feeder goes on to the next sheet with the next sane_start.
TSheet ReadSheet(SANE_Handle handle, TReadState& state) {
    TSheet sheet;
    for (bool last_frame = false; !last_frame;) {
        if (state.Cancel) {
            sheet.Status = SANE_STATUS_CANCELLED;
            break;
        }
        sheet.Status = sane_start(handle);
        if (sheet.Status != SANE_STATUS_GOOD) { break; }
        TScanFrame frame;
        sheet.Status = ReadFrame(handle, frame, last_frame, state);
        if (sheet.Status != SANE_STATUS_GOOD) { break; }
        sheet.Frames.push_back(std::move(frame));
        if (sheet.Frames.size() > 3) { // a device that never ends its frames
            sheet.Status = SANE_STATUS_UNSUPPORTED;
            break;
        }
    }
    if (sheet.Status != SANE_STATUS_GOOD) { sheet.Frames.clear(); }
    state.Finish();
    return sheet;
}

// Follows the reading of one picture on the caller's thread until it is finished, reporting
// to `progress` and passing on its wish, or `cancel`, to stop.
void FollowReading(TReadState& state, IOProgress& progress, const std::atomic<bool>& cancel) {
    progress.Done = 0;
    std::int64_t reported = 0;
    for (;;) {
        std::unique_lock lock(state.Mutex);
        // A bounded wait, so that Cancel from another thread is seen while a slow device
        // sends nothing.
        state.Changed.wait_for(lock, 100ms,
                               [&] { return state.Finished || state.Lines != reported; });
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
        if (progress.Aborted() || cancel) { state.Cancel = true; }
        if (finished) { break; }
    }
}

TScanEnd EndFor(SANE_Status status) {
    switch (status) {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF:
        return TScanEnd::Done;
    case SANE_STATUS_NO_DOCS:
        return TScanEnd::FeederEmpty;
    case SANE_STATUS_CANCELLED:
        return TScanEnd::Cancelled;
    case SANE_STATUS_JAMMED:
        return TScanEnd::PaperJam;
    case SANE_STATUS_COVER_OPEN:
        return TScanEnd::CoverOpen;
    case SANE_STATUS_DEVICE_BUSY:
        return TScanEnd::DeviceBusy;
    case SANE_STATUS_IO_ERROR:
        return TScanEnd::DeviceGone;
    default:
        return TScanEnd::Failed;
    }
}

// --- The session -------------------------------------------------------------------------

// The program's SANE session: sane_init before the first call, every SANE call on one thread,
// sane_exit only in EndScanning. Never destroyed otherwise: a backend is not unloaded behind a
// caller's back, and a stuck SANE thread cannot hold up the program's exit.
class TScanSession {
public:
    // Runs `call` on the SANE thread, waiting at most `limit`. Nothing when SANE cannot start,
    // scanning has ended, or the thread is stuck.
    template <class Result>
    std::optional<Result> Run(std::function<Result()> call,
                              std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        if (ended_) { return std::nullopt; }
        return thread_.Run<std::optional<Result>>(Guarded(std::move(call)), limit)
            .value_or(std::nullopt);
    }

    // Queues `call` without waiting; its future holds `fallback` when SANE cannot start or
    // scanning has ended.
    template <class Result>
    std::future<Result> Start(std::function<Result()> call, Result fallback) {
        auto kept = std::make_shared<Result>(std::move(fallback)); // std::function copies
        if (!ended_) {
            std::optional<std::future<Result>> started =
                thread_.Start<Result>([guarded = Guarded(std::move(call)), kept]() -> Result {
                    std::optional<Result> result = guarded();
                    return result ? std::move(*result) : std::move(*kept);
                });
            if (started) { return std::move(*started); }
        }
        std::promise<Result> promise;
        promise.set_value(std::move(*kept));
        return promise.get_future();
    }

    // SANE does not read its configuration again after sane_exit, so the session is not
    // started a second time.
    bool End() {
        if (ended_.exchange(true)) { return !thread_.Stuck(); }
        return thread_
            .Run<bool>(
                [this] {
                    if (inited_) { sane_exit(); }
                    inited_ = false;
                    return true;
                },
                kAnswerLimit)
            .has_value();
    }

private:
    // `call` after sane_init, on the SANE thread; the members it touches belong to that thread.
    template <class Result>
    std::function<std::optional<Result>()> Guarded(std::function<Result()> call) {
        return [this, call = std::move(call)]() -> std::optional<Result> {
            if (!init_tried_) {
                init_tried_ = true;
                inited_ = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD;
            }
            if (!inited_) { return std::nullopt; }
            return call();
        };
    }

    TSaneThread thread_;
    std::atomic<bool> ended_ = false;
    bool init_tried_ = false; // SANE thread only
    bool inited_ = false;     // SANE thread only
};

TScanSession& Session() {
    static TScanSession* const session = new TScanSession;
    return *session;
}

std::vector<TScanSource> ListNow() {
    std::vector<TScanSource> listed;
    const SANE_Device** devices = nullptr;
    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || devices == nullptr) {
        return listed;
    }
    for (const SANE_Device** device = devices; *device != nullptr; ++device) {
        TScanSource source;
        source.Name = Text((*device)->name);
        source.Vendor = Text((*device)->vendor);
        source.Model = Text((*device)->model);
        source.Type = Text((*device)->type);
        source.Description = source.Vendor + " " + source.Model;
        if (!source.Type.empty()) { source.Description += " (" + source.Type + ")"; }
        listed.push_back(std::move(source));
    }
    std::sort(listed.begin(), listed.end(), [](const TScanSource& a, const TScanSource& b) {
        return std::tie(a.Description, a.Name) < std::tie(b.Description, b.Name);
    });
    return listed;
}

} // namespace

std::string TScanSource::Label() const {
    std::string label = Vendor + " " + Model + " (";
    if (!Type.empty()) { label += Type + ", "; }
    return label + Name + ")";
}

std::vector<TScanSource> ListScanSources() {
    return Session()
        .Run<std::vector<TScanSource>>(ListNow, kOpenLimit)
        .value_or(std::vector<TScanSource>{});
}

std::future<std::vector<TScanSource>> ListScanSourcesAsync() {
    return Session().Start<std::vector<TScanSource>>(ListNow, {});
}

std::optional<std::size_t> FindScanSource(const std::vector<TScanSource>& sources,
                                          const std::string& name) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].Name == name) { return i; }
    }
    return std::nullopt;
}

std::string ScanEndMessage(TScanEnd end) {
    switch (end) {
    case TScanEnd::Done:
        return "";
    case TScanEnd::FeederEmpty:
        return "The document feeder is empty.";
    case TScanEnd::Cancelled:
        return "The scan was cancelled.";
    case TScanEnd::PaperJam:
        return "Paper jam in the document feeder.";
    case TScanEnd::CoverOpen:
        return "The scanner's cover is open.";
    case TScanEnd::DeviceBusy:
        return "The scanner is busy.";
    case TScanEnd::DeviceGone:
        return "The scanner stopped answering (unplugged or switched off).";
    case TScanEnd::Failed:
        break;
    }
    return "The scanner reported an error.";
}

std::unique_ptr<TScanDevice> TScanDevice::Open(const std::string& name) {
    std::future<std::unique_ptr<TScanDevice>> opened = OpenAsync(name);
    if (opened.wait_for(kOpenLimit) != std::future_status::ready) {
        // The call still runs on the SANE thread; a later bounded call finds it stuck.
        return nullptr;
    }
    return opened.get();
}

std::future<std::unique_ptr<TScanDevice>> TScanDevice::OpenAsync(const std::string& name) {
    return Session().Start<std::unique_ptr<TScanDevice>>(
        [name]() -> std::unique_ptr<TScanDevice> {
            SANE_Handle opened = nullptr;
            if (sane_open(name.c_str(), &opened) != SANE_STATUS_GOOD) { return nullptr; }
            std::unique_ptr<TScanDevice> device(new TScanDevice(opened));
            device->options_ = ReadOptions(opened);
            return device;
        },
        nullptr);
}

TScanDevice::~TScanDevice() {
    // The scan was cancelled at the end of each batch; closing is the device's last word.
    (void)Session().Run<bool>(
        [handle = handle_] {
            sane_close(handle);
            return true;
        },
        kAnswerLimit);
}

std::future<std::vector<TScanOption>> TScanDevice::ReadOptionsAsync() {
    return Session().Start<std::vector<TScanOption>>(
        [handle = handle_] { return ReadOptions(handle); }, {});
}

TScanSetResult
TScanDevice::SetValues(const std::vector<std::pair<std::string, std::string>>& values,
                       bool stop_at_error) {
    using TSet = std::pair<TScanSetResult, std::vector<TScanOption>>;
    const std::optional<TSet> done = Session().Run<TSet>(
        [handle = handle_, options = options_, values, stop_at_error]() mutable {
            TScanSetResult first;
            TScanSetResult last;
            for (const auto& [name, value] : values) {
                last = SetOptionNow(handle, options, name, value);
                if (!last.Ok() && first.Ok()) { first = last; }
                if (!last.Ok() && stop_at_error) { break; }
            }
            return TSet{first.Ok() ? last : first, std::move(options)};
        },
        kOpenLimit);
    if (!done) { return {"The scanner does not answer.", "", false}; }
    options_ = done->second;
    return done->first;
}

TScanSetResult TScanDevice::SetOption(const std::string& name, const std::string& value) {
    return SetValues({{name, value}}, true);
}

TScanSetResult TScanDevice::SetResolution(double dpi) {
    const TScanOption* option = FindOption(options_, SANE_NAME_SCAN_RESOLUTION);
    if (option == nullptr) { return {"The scanner has no resolution setting.", "", false}; }
    const std::optional<double> nearest = NearestResolution(*option, dpi);
    if (!nearest) { return {"The scanner has no resolution setting.", "", false}; }
    std::vector<std::pair<std::string, std::string>> values{
        {SANE_NAME_SCAN_RESOLUTION, ScanNumberText(*nearest)}};
    // Devices with separate horizontal and vertical resolutions follow the main one.
    for (const char* name : {SANE_NAME_SCAN_X_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION}) {
        if (const TScanOption* axis = FindOption(options_, name);
            axis != nullptr && axis->Settable) {
            if (const std::optional<double> near = NearestResolution(*axis, dpi)) {
                values.emplace_back(name, ScanNumberText(*near));
            }
        }
    }
    return SetValues(values, true);
}

TScanSetResult TScanDevice::SetMode(TScanMode mode) {
    const TScanOption* option = FindOption(options_, SANE_NAME_SCAN_MODE);
    if (option == nullptr) { return {"The scanner has no colour mode setting.", "", false}; }
    const std::optional<std::string> value = MatchMode(*option, mode);
    const TScanOption* depth = FindOption(options_, SANE_NAME_BIT_DEPTH);
    const auto takes = [depth](const char* bits) {
        return depth != nullptr && depth->Settable && ParseScanValue(*depth, bits).Error.empty();
    };
    if (!value && mode == TScanMode::Lineart) {
        // A device without a black-and-white mode (SANE's test backend, eSCL scanners) may
        // still scan gray at one bit a sample.
        if (const std::optional<std::string> gray = MatchMode(*option, TScanMode::Gray);
            gray && takes("1")) {
            return SetValues({{SANE_NAME_SCAN_MODE, *gray}, {SANE_NAME_BIT_DEPTH, "1"}}, true);
        }
    }
    if (value && mode != TScanMode::Lineart && depth != nullptr && depth->Numbers.size() == 1 &&
        depth->Numbers.front() == 1 && takes("8")) {
        // Gray and colour after a black-and-white scan made of one-bit gray: eight bits again.
        return SetValues({{SANE_NAME_SCAN_MODE, *value}, {SANE_NAME_BIT_DEPTH, "8"}}, true);
    }
    if (!value) {
        const char* names[] = {"color", "gray", "lineart"};
        return {std::string(SANE_NAME_SCAN_MODE) + ": the device has no " +
                    names[static_cast<int>(mode)] + " mode (it takes " + option->Accepted() + ")",
                "", false};
    }
    return SetOption(SANE_NAME_SCAN_MODE, *value);
}

TScanSetResult TScanDevice::SetSource(TScanSourceKind source) {
    const TScanOption* option = FindOption(options_, SANE_NAME_SCAN_SOURCE);
    const char* names[] = {"flatbed", "feeder", "duplex"};
    if (option == nullptr) {
        if (source == TScanSourceKind::Flatbed) { return {}; }
        return {std::string(SANE_NAME_SCAN_SOURCE) + ": the device has no " +
                    names[static_cast<int>(source)] + " (it has a flatbed only)",
                "", false};
    }
    const std::optional<std::string> value = MatchSource(*option, source);
    if (!value) {
        return {std::string(SANE_NAME_SCAN_SOURCE) + ": the device has no " +
                    names[static_cast<int>(source)] + " (it takes " + option->Accepted() + ")",
                "", false};
    }
    return SetOption(SANE_NAME_SCAN_SOURCE, *value);
}

TScanSetResult TScanDevice::SetArea(TScanPaper paper, double width, double height) {
    const std::optional<TScanArea> area = PaperArea(options_, paper, width, height);
    if (!area) { return {"The scanner has no scan area setting in millimetres.", "", false}; }
    const auto text = [](double mm) { return ScanNumberText(mm); };
    // The corners in an order that never makes the area negative on the way.
    return SetValues({{SANE_NAME_SCAN_TL_X, text(area->Left)},
                      {SANE_NAME_SCAN_TL_Y, text(area->Top)},
                      {SANE_NAME_SCAN_BR_X, text(area->Right)},
                      {SANE_NAME_SCAN_BR_Y, text(area->Bottom)}},
                     true);
}

TScanSetResult TScanDevice::ApplyDefaults() {
    TScanSetResult first;
    const auto keep = [&first](const TScanSetResult& result) {
        if (!result.Ok() && first.Ok()) { first = result; }
    };
    if (FindOption(options_, SANE_NAME_SCAN_MODE) != nullptr) { keep(SetMode(TScanMode::Color)); }
    if (FindOption(options_, SANE_NAME_SCAN_RESOLUTION) != nullptr) { keep(SetResolution(300)); }
    if (PaperArea(options_, TScanPaper::WholeBed)) { keep(SetArea(TScanPaper::WholeBed)); }
    return first;
}

TScanSetResult TScanDevice::ApplySettings(const std::string& text) {
    return SetValues(ParseSettingsText(text), false);
}

TScanBatchResult TScanDevice::ScanBatch(const std::function<void(TScannedPage page)>& page_ready,
                                        IOProgress& progress, const TScanBatchOptions& options) {
    cancel_ = false;
    TScanBatchResult result;
    const TScanOption* source = FindOption(options_, SANE_NAME_SCAN_SOURCE);
    const bool feeder = source != nullptr && SourceKind(source->Text) != TScanSourceKind::Flatbed;
    const std::int32_t wanted = feeder ? options.MaxPages.value_or(INT32_MAX)
                                       : std::min<std::int32_t>(options.MaxPages.value_or(1), 1);
    const std::optional<std::optional<std::int32_t>> resolution =
        Session().Run<std::optional<std::int32_t>>(
            [handle = handle_] { return Resolution(handle); }, kAnswerLimit);
    if (!resolution) {
        result.End = TScanEnd::DeviceGone;
        result.Message = ScanEndMessage(result.End);
        return result;
    }

    // The sheet being read: its state is shared with the SANE thread, which may still touch it
    // after a caller that gave up on a stuck device has gone.
    struct TInFlight {
        std::shared_ptr<TReadState> State;
        std::future<TSheet> Sheet;
    };
    const auto start_sheet = [this]() {
        auto state = std::make_shared<TReadState>();
        // A session that cannot run the call gives an I/O error, and the read state finished.
        TSheet gone;
        gone.Status = SANE_STATUS_IO_ERROR;
        std::future<TSheet> sheet = Session().Start<TSheet>(
            [handle = handle_, state] { return ReadSheet(handle, *state); }, gone);
        if (sheet.wait_for(0s) == std::future_status::ready) { state->Finish(); }
        return TInFlight{state, std::move(sheet)};
    };

    std::optional<TInFlight> next;
    if (wanted > 0) { next = start_sheet(); }
    while (next) {
        TInFlight current = std::move(*next);
        next.reset();
        if (options.PageStarted) { options.PageStarted(result.Pages + 1); }
        FollowReading(*current.State, progress, cancel_);
        const std::optional<TSheet> sheet = current.Sheet.get();
        if (sheet->Status != SANE_STATUS_GOOD) {
            result.End = EndFor(sheet->Status);
            // An empty feeder after the first sheet is the normal end of a batch.
            if (result.End == TScanEnd::FeederEmpty && result.Pages > 0) {
                result.End = TScanEnd::Done;
            }
            if (progress.Aborted() || cancel_) { result.End = TScanEnd::Cancelled; }
            break;
        }
        TScannedPage page;
        page.Bitmap = std::make_unique<TImBitmap>();
        if (!FramesToBitmap(sheet->Frames, *page.Bitmap)) {
            result.End = TScanEnd::Failed;
            break;
        }
        page.DpiX = page.DpiY = resolution->value_or(0);
        page.Number = result.Pages + 1;
        progress.Report(100);
        ++result.Pages;
        // The device reads the next sheet while the caller takes this page.
        if (result.Pages < wanted && !progress.Aborted() && !cancel_) { next = start_sheet(); }
        page_ready(std::move(page));
        if (progress.Aborted() || cancel_) {
            if (next) {
                next->State->Cancel = true;
                (void)next->Sheet.get();
                next.reset();
            }
            result.End = TScanEnd::Cancelled;
            break;
        }
    }
    // The end of the batch: the device stops (a feeder keeps the sheets it has not taken).
    if (!Session().Run<bool>(
            [handle = handle_] {
                sane_cancel(handle);
                return true;
            },
            kAnswerLimit)) {
        if (result.End == TScanEnd::Done && result.Pages == 0) {
            result.End = TScanEnd::DeviceGone;
        }
    }
    result.Message = ScanEndMessage(result.End);
    return result;
}

bool TScanDevice::AcquireImage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::optional<TScannedPage> scanned;
    const TScanBatchResult result =
        ScanBatch([&scanned](TScannedPage page) { scanned = std::move(page); }, progress,
                  TScanBatchOptions{.MaxPages = 1, .PageStarted = {}});
    if (!result.Ok() || !scanned || progress.Aborted()) { return false; }
    if (!bitmap.Assign(*scanned->Bitmap)) { return false; }
    if (scanned->DpiX > 0) {
        params.SetDpiX(scanned->DpiX);
        params.SetDpiY(scanned->DpiY);
    }
    return true;
}

bool AcquireImage(const std::string& device_name, TImBitmap& bitmap, TIOParams& params,
                  IOProgress& progress) {
    const std::unique_ptr<TScanDevice> device = TScanDevice::Open(device_name);
    return device != nullptr && device->AcquireImage(bitmap, params, progress);
}

bool EndScanning() { return Session().End(); }

} // namespace im
