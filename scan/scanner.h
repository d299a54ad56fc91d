// Scanner acquisition through SANE: the list of devices and frames read into bitmaps.
//
// The program has one SANE session, started on first use: every SANE call runs on one thread of
// its own, and a backend that does not answer at the end of a scan is given up on instead of
// holding the program. Programs call EndScanning before they return from main.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace im {

class IOProgress;
class TIOParams;
class TImBitmap;

struct TScanSource {
    std::string Name;        // the SANE device name, "test:0"
    std::string Description; // "vendor model (type)", what the user chooses from
};

// Every device SANE reports, sorted by description and then name. Empty when there are none or
// SANE cannot start.
std::vector<TScanSource> ListScanSources();

// An open device, kept open for a batch of pictures.
class TScanDevice {
public:
    // Nothing when the device cannot be opened or SANE does not answer.
    static std::unique_ptr<TScanDevice> Open(const std::string& name);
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

private:
    explicit TScanDevice(void* handle) : handle_(handle) {}
    void* handle_;
};

// Opens `device_name`, scans one picture as TScanDevice::AcquireImage does, and closes it.
[[nodiscard]] bool AcquireImage(const std::string& device_name, TImBitmap& bitmap,
                                TIOParams& params, IOProgress& progress);

// Ends the SANE session (sane_exit) if one was started. False when a backend did not answer in
// time: its thread is left stuck, and the program must then end through _exit, since its exit
// handlers could wait for the lock that the backend holds. No scanning after it.
[[nodiscard]] bool EndScanning();

} // namespace im
