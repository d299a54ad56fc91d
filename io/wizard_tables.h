// SPDX-License-Identifier: GPL-3.0-or-later
// The tables that turn the wizard's choices into writer parameters, indexed by the item index of
// the paper list (params/paper_sizes.h) and of the compression list.
#pragma once

#include "params/compression.h"
#include "params/paper_sizes.h"

#include <array>
#include <cstdint>

namespace orvandel {

using im::kPaperItems;
using im::PaperHeights;
using im::PaperWidths;

// The automatic choice first (the command line's default too), then the four fixed ones.
inline constexpr std::array<const char*, 5> kCompressionItems{"Automatic (smallest)", "RLE",
                                                              "G3Fax", "G4Fax", "Jpeg"};

// The compression of each item of the compression list. The writers' records number them
// differently (automatic, run-length, G3, G4, JPEG are PdfCompression 7, 1, 3, 2, 4 and
// PsCompression 7, 0, 2, 1, 3): params/compression.h converts.
inline constexpr std::array<im::TImCompression, 5> kCompressionByIndex{
    im::TImCompression::Automatic, im::TImCompression::RunLength, im::TImCompression::FaxGroup3,
    im::TImCompression::FaxGroup4, im::TImCompression::Jpeg};

inline constexpr const char* kPdfFileName = "Velmora_PDF.pdf";
inline constexpr const char* kPsFileName = "Velmora_PS.ps";

} // namespace orvandel
