// Scanner acquisition through SANE: the list of devices and one frame read into a bitmap.
#pragma once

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

// Scans one frame from the device `device_name` into `bitmap`: 1-bit gray stays pf1g (SANE's
// set bit means black, ours white), 8- and 16-bit gray become pf8g, colour pf24RGB (16-bit
// samples keep their high byte; three-pass devices are merged). The device's resolution, when
// it has one, goes to DpiX and DpiY of `params`. `progress` follows the lines read and can stop
// the scan. False, with the bitmap untouched, when the device cannot be opened, the scan fails
// or is cancelled, or the pixels cannot be stored.
[[nodiscard]] bool AcquireImage(const std::string& device_name, TImBitmap& bitmap,
                                TIOParams& params, IOProgress& progress);

} // namespace im
