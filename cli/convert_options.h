// SPDX-License-Identifier: GPL-3.0-or-later
// The arguments of orvandel-convert, turned into what the I/O component needs: the output path
// and kind, the paper size and the compression.
#pragma once

#include "params/compression.h"
#include "params/fit_to_paper.h"
#include "params/page_turn.h"
#include "scan/scan_options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvandel::cli {

using TOutputKind = im::TImDocumentKind;

// The number of processors, 1 to 64.
int DefaultJobs();

// One --rotate: the turn and the page numbers it applies to, as ranges (first, last) from 1.
struct TPageRotation {
    im::TImPageTurn Turn = im::TImPageTurn::None;
    std::vector<std::pair<std::size_t, std::size_t>> Pages;
};

struct TConvertOptions {
    bool Help = false;
    bool Version = false;
    std::string Output;
    TOutputKind Kind = TOutputKind::Pdf;
    // Index into the wizard's paper tables; A4 unless -p says otherwise.
    int PaperIndex = 4;
    std::int32_t PaperWidth = 595;
    std::int32_t PaperHeight = 842;
    // -p image, --orientation, --margin and --position; none places every picture as the
    // wizard does (fitted on the paper, top-left).
    std::optional<im::TImPageLayout> Layout;
    // The compression of every page; Automatic (-c auto, the default) chooses for each.
    im::TImCompression Compression = im::TImCompression::Automatic;
    // Optimised Huffman tables for the JPEG pages the program encodes (--optimize, the default
    // with -c auto and -c jpeg; --no-optimize).
    bool Optimize = true;
    bool Overwrite = false;
    // Turn pictures upright by their EXIF orientation (--no-auto-orient: as stored).
    bool AutoOrient = true;
    // Threads that decode pictures and encode their pages (-j; default the number of
    // processors); the document is the same byte for byte.
    int Jobs = DefaultJobs();
    // JPEG pages of suitable JPEG files carry the file's own data.
    bool KeepJpeg = false;
    // JPEG pages of JPEG files are made from decoded pixels, never from the file's DCT
    // coefficients.
    bool PixelReencode = false;
    // No progress bar on standard error.
    bool Quiet = false;
    // Pages from a SANE scanner instead of files: the device (empty: the first one found) and
    // the number of pages (nothing: every sheet in the feeder, --pages all).
    bool Scan = false;
    std::string Device;
    std::optional<std::int32_t> ScanPages = 1;
    // The scanner's settings, each unset one left to the defaults (300 dpi or the nearest,
    // colour, the whole bed); never the settings the wizard remembers for the device.
    std::optional<double> ScanResolution;
    std::optional<im::TScanMode> ScanMode;
    std::optional<im::TScanSourceKind> ScanSource;
    // --scan-option NAME=VALUE, in the order given, set after the settings above.
    std::vector<std::pair<std::string, std::string>> ScanOptions;
    // --rotate, --interleave and --reverse: the order and turns of the pages (ArrangePages).
    std::vector<TPageRotation> Rotations;
    bool Interleave = false;
    bool Reverse = false;
    // --list-devices: the scanners SANE finds, one a line; --device-options: the options of
    // Device (empty: the first scanner) with the settings above applied. Neither writes a
    // document.
    bool ListDevices = false;
    bool DeviceOptions = false;
    // One line on standard error for every page added.
    bool Progress = false;
    // JPEG quality 1 to 100; unset keeps the writer's default (80).
    std::optional<std::int32_t> Quality;
    // Document information. PDF takes all four; PostScript only the title (its "%%Title:"
    // line), which must then be printable ASCII.
    std::optional<std::string> Title;
    std::optional<std::string> Author;
    std::optional<std::string> Subject;
    std::optional<std::string> Keywords;
    // Searchable pages: the languages to recognise ("eng", "deu+eng"), unset for none; with
    // OcrOrient, pages are first turned upright by the orientation of their text.
    std::optional<std::string> OcrLanguages;
    bool OcrOrient = false;
    // Files, folders (their pictures in name order) and multi-image files (every image); "-"
    // is one picture read from standard input, at most once.
    std::vector<std::string> Inputs;
};

// The paper table index of `name` ("A4", "letter", "11x17", any letter case), or -1.
int FindPaper(std::string_view name);

// The compression of `name` ("rle", "g3", "g4", "jpeg", "auto"; PDF also "none", "lzw" and
// "flate"), or nothing when the kind has no such compression.
std::optional<im::TImCompression> FindCompression(std::string_view name, TOutputKind kind);

// The order and turns of the document's `count` pages: --interleave (the first half are the
// fronts in order, the second half the backs in reverse: front 1, back 1, front 2, ...), then
// --reverse, then the turns of every --rotate, by page number in the document so ordered (turns
// of one page add up). False with the reason when --interleave meets an odd count or a
// --rotate names a page past the count.
[[nodiscard]] bool ArrangePages(std::size_t count, const TConvertOptions& options,
                                std::vector<im::TImArrangedPage>& pages, std::string& error);

// Parses the arguments after the program name. False with a one-line reason in `error` on bad
// usage. --help, --version, --list-devices and --device-options succeed without an output or
// inputs.
[[nodiscard]] bool ParseConvertOptions(std::span<const std::string> args, TConvertOptions& options,
                                       std::string& error);

} // namespace orvandel::cli
