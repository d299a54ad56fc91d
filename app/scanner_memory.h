// SPDX-License-Identifier: GPL-3.0-or-later
// What the scanner dialog remembers between runs: the device used last and each device's
// settings as name=value lines (TScanDevice::Settings). They are kept in the user's
// configuration folder, $XDG_CONFIG_HOME/orvandel/scanners.conf (~/.config when the variable is
// unset), read and written at each call, so that the folder in force at that moment holds.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "scan/scanner.h"

namespace orvandel {

// The file the memory is kept in.
QString ScannerMemoryFile();

// Where the device used last is in `sources`: by its SANE name, else the first of the same vendor
// and model (a USB scanner's name changes when it is plugged in again). Nothing when no device
// was used or none of them matches.
std::optional<std::size_t> RememberedScanSource(const std::vector<im::TScanSource>& sources);

// The settings remembered for the device named as `source` is. Empty when nothing is
// remembered.
std::string RememberedScanSettings(const im::TScanSource& source);

// Remembers `settings` for `source` and makes it the device used last.
void RememberScanSettings(const im::TScanSource& source, const std::string& settings);

} // namespace orvandel
