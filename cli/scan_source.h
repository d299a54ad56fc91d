// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner behind orvandel-convert --scan, --list-devices and --device-options: the device
// chosen and set as the arguments say (never as the wizard remembers it, so that a batch does the
// same thing every run), and its pages handed over one by one as they are scanned.
#pragma once

#include "cli/convert_options.h"
#include "scan/scanner.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvandel::cli {

// The scanners SANE finds, one a line on `out`: the SANE name, "vendor model" and the type,
// in columns two spaces apart ("test:0  Noname frontend-tester  virtual device"). With none, a
// message on `err`. Returns the exit status.
int ListScanners(std::FILE* out, std::FILE* err);

// Opens the scanner of `options` (the first one found when none is named) and sets it: the
// source, then the defaults (300 dpi or the nearest, colour, the whole bed), then --mode,
// --resolution and every --scan-option in order. Nothing, with the reason on `err` and the
// exit status in `status`, when there is no such scanner (input failed) or it does not take a
// value (bad usage, the message naming what it takes).
std::unique_ptr<im::TScanDevice> OpenScanner(const TConvertOptions& options, std::FILE* err,
                                             int& status);

// The options of a device as --device-options prints them: groups by their titles, then one
// option a line, in columns two spaces apart: "NAME=VALUE" (only NAME for an option without a
// value now), its type ("int", "fixed", "bool", "string", "button"; "int[256]" for an array;
// "bool (inactive)", "int (read-only)"), and what it takes with its unit.
std::string FormatScanOptions(const std::vector<im::TScanOption>& options);

// --device-options: the options of the scanner of `options`, set as a scan would set it, on
// `out`. Returns the exit status.
int PrintScannerOptions(const TConvertOptions& options, std::FILE* out, std::FILE* err);

// Scans the pages `options` ask for with `device`: from a feeder every sheet (--pages all) or
// at most N, in one batch; from a flatbed N pages, one a pass. Each page goes to `page_ready` on
// the calling thread as soon as it is whole, while the device reads the next sheet. Pages are
// numbered from 1 across passes. When `page_ready` throws, the device is stopped and the
// exception raised again; the pages handed over before stay handed over.
im::TScanBatchResult ScanPages(im::TScanDevice& device, const TConvertOptions& options,
                               const std::function<void(im::TScannedPage page)>& page_ready);

// What ended a scan, in the command line's words: "paper jam in the document feeder".
std::string ScanEndReason(const im::TScanBatchResult& result);

} // namespace orvandel::cli
