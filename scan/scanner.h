// SPDX-License-Identifier: GPL-3.0-or-later
// Scanner acquisition through SANE: the list of devices and frames read into bitmaps.
//
// The program has one SANE session, started on first use: every SANE call runs on one thread of
// its own, and a backend that does not answer at the end of a scan is given up on instead of
// holding the program. Programs call EndScanning before they return from main.
#pragma once

#include "scan/scan_options.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace im {

class IOProgress;
class TIOParams;
class TImBitmap;

struct TScanSource {
    std::string Name;        // the SANE device name, "test:0"
    std::string Description; // "vendor model (type)", what the user chooses from
    std::string Vendor;
    std::string Model;
    std::string Type; // "flatbed scanner", "virtual device"
    // What tells two devices of the same model apart: "vendor model (type, test:0)".
    std::string Label() const;
};

// Every device SANE reports, sorted by description and then name. Empty when there are none or
// SANE cannot start.
std::vector<TScanSource> ListScanSources();
// The same without blocking the caller: a network backend can take seconds to answer. Empty
// when scanning has ended.
std::future<std::vector<TScanSource>> ListScanSourcesAsync();
// Where the device named `name` (a remembered "last device used") is in `sources`.
std::optional<std::size_t> FindScanSource(const std::vector<TScanSource>& sources,
                                          const std::string& name);

// The result of setting an option: the value the device took (which differs from the one asked
// for when the device rounded it), or what went wrong, naming what the device takes.
struct TScanSetResult {
    std::string Error; // empty on success
    std::string Value; // as the device took it
    bool Inexact = false;
    bool Ok() const { return Error.empty(); }
};

// A page scanned from one sheet (or one side of a sheet in duplex), in the order scanned.
struct TScannedPage {
    std::unique_ptr<TImBitmap> Bitmap;
    std::int32_t DpiX = 0; // 0 when the device does not say
    std::int32_t DpiY = 0;
    std::int32_t Number = 0; // from 1
};

// How a batch ended.
enum class TScanEnd {
    Done,        // every sheet asked for, or the feeder ran empty after the first
    FeederEmpty, // no document in the feeder at the start
    Cancelled,   // by Cancel or the progress record; the sheet in progress is dropped
    PaperJam,
    CoverOpen,
    DeviceBusy,
    DeviceGone, // an input/output error: unplugged, switched off, network down
    Failed,     // anything else the device reported, or a picture that could not be stored
};

struct TScanBatchResult {
    TScanEnd End = TScanEnd::Done;
    std::int32_t Pages = 0; // pages handed to the caller, all of them whole
    std::string Message;    // what happened, in words for the user; empty when Done
    bool Ok() const { return End == TScanEnd::Done; }
};

// The user's words for `end`: "Paper jam in the document feeder." Empty for Done.
std::string ScanEndMessage(TScanEnd end);

struct TScanBatchOptions {
    // At most this many pages; nothing for every sheet in the feeder. A flatbed (a device whose
    // source is not a feeder) always scans one page.
    std::optional<std::int32_t> MaxPages;
    // Called on the caller's thread when the device starts on page `number` (from 1).
    std::function<void(std::int32_t number)> PageStarted;
};

// An open device, kept open for a batch of pictures.
class TScanDevice {
public:
    // Nothing when the device cannot be opened or SANE does not answer. The options are read.
    static std::unique_ptr<TScanDevice> Open(const std::string& name);
    // The same without blocking the caller (network backends ask the network first).
    static std::future<std::unique_ptr<TScanDevice>> OpenAsync(const std::string& name);
    // Closes the device, waiting a bounded time for the backend.
    ~TScanDevice();
    TScanDevice(const TScanDevice&) = delete;
    TScanDevice& operator=(const TScanDevice&) = delete;

    // Scans one picture into `bitmap`: 1-bit gray stays pf1g (SANE's set bit means black, ours
    // white), 8- and 16-bit gray become pf8g, colour pf24RGB (16-bit samples keep their high
    // byte; three-pass devices are merged). The device's resolution, when it has one, goes to
    // DpiX and DpiY of `params`. `progress` follows the lines read, on the caller's thread, and
    // can stop the scan. False, with the bitmap untouched, when the scan fails or is cancelled,
    // or the pixels cannot be stored.
    [[nodiscard]] bool AcquireImage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

    // The device's options as last read from its descriptors (on opening, after every change).
    // A device object is used from one thread at a time; only Cancel may come from another.
    const std::vector<TScanOption>& Options() const { return options_; }
    // Reads every descriptor and value again, without blocking the caller; Options() is not
    // changed by it (UseOptions takes the result on the caller's thread).
    std::future<std::vector<TScanOption>> ReadOptionsAsync();
    void UseOptions(std::vector<TScanOption> options) { options_ = std::move(options); }

    // Sets option `name` from text ("300", "Color", "yes"). The options are read again: all of
    // them when the device says that others changed with it. A value the device does not take,
    // or an option it does not have, is an error naming what it takes.
    TScanSetResult SetOption(const std::string& name, const std::string& value);
    // The resolution the device takes nearest to `dpi`, for both directions.
    TScanSetResult SetResolution(double dpi);
    // Colour, gray or black and white, as the device names it.
    TScanSetResult SetMode(TScanMode mode);
    // Flatbed, document feeder or duplex feeder, as the device names them.
    TScanSetResult SetSource(TScanSourceKind source);
    // The scan area for a paper (Custom: `width` × `height` mm), clamped to the bed.
    TScanSetResult SetArea(TScanPaper paper, double width = 0, double height = 0);
    // What a person wants when nothing is remembered: 300 dpi or the nearest, colour, the whole
    // bed. Settings the device does not have are left alone; the first error is returned.
    TScanSetResult ApplyDefaults();
    // Remembered settings (SettingsText), applied in order; a line the device no longer takes
    // is skipped and the first such error returned.
    TScanSetResult ApplySettings(const std::string& text);
    std::string Settings() const { return SettingsText(options_); }

    // Scans pages with the current settings: from the feeder every sheet until it is empty (or
    // MaxPages), both sides in duplex (front, back, front, back), one page from a flatbed. Each
    // page goes to `page_ready` on the caller's thread as soon as it is whole, while the
    // device already reads the next sheet, so the caller can encode page k during sheet k + 1.
    // `progress` follows the part of the current page read and cancels the batch when aborted.
    // Pages handed over stay handed over whatever ends the batch; the result says how it ended.
    TScanBatchResult ScanBatch(const std::function<void(TScannedPage page)>& page_ready,
                               IOProgress& progress, const TScanBatchOptions& options = {});
    // Cancels a running ScanBatch from any thread: the pages handed over are kept, the sheet in
    // progress is dropped.
    void Cancel() { cancel_ = true; }

private:
    explicit TScanDevice(void* handle) : handle_(handle) {}
    TScanSetResult SetValues(const std::vector<std::pair<std::string, std::string>>& values,
                             bool stop_at_error);
    void* handle_;
    std::vector<TScanOption> options_;
    std::atomic<bool> cancel_ = false;
};

// Opens `device_name`, scans one picture as TScanDevice::AcquireImage does, and closes it.
[[nodiscard]] bool AcquireImage(const std::string& device_name, TImBitmap& bitmap,
                                TIOParams& params, IOProgress& progress);

// Ends the SANE session (sane_exit) if one was started. False when a backend did not answer in
// time: its thread is left stuck, and the program must then end through _exit, since its exit
// handlers could wait for the lock that the backend holds. No scanning after it.
[[nodiscard]] bool EndScanning();

} // namespace im
