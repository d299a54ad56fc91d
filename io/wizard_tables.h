// The tables that turn the wizard's choices into writer parameters, indexed by the item index of
// the paper list and of the compression list.
#pragma once

#include "params/compression.h"

#include <array>
#include <cstdint>

namespace orvandel {

inline constexpr std::array<const char*, 12> kPaperItems{"A0",
                                                         "A1",
                                                         "A2",
                                                         "A3",
                                                         "A4",
                                                         "A5",
                                                         "A6",
                                                         "B5",
                                                         "letter (8.5\"x11\")",
                                                         "Legal (8.5\"x14\")",
                                                         "ledger (17\"x11\")",
                                                         "11\"x17\""};

// Points (1/72 inch), used exactly as listed: A0 is 2380 × 3368 and B5 501 × 709, a few
// points off the nominal sizes; ledger is landscape.
inline constexpr std::array<std::int32_t, 12> PaperWidths{2380, 1684, 1190, 842, 595,  421,
                                                          297,  501,  612,  612, 1224, 792};
inline constexpr std::array<std::int32_t, 12> PaperHeights{3368, 2380, 1684, 1190, 842, 595,
                                                           421,  709,  792,  1008, 792, 1224};

inline constexpr std::array<const char*, 4> kCompressionItems{"RLE", "G3Fax", "G4Fax", "Jpeg"};

// The compression of each item of the compression list. The writers' records number them
// differently (run-length, G3, G4, JPEG are PdfCompression 1, 3, 2, 4 and PsCompression 0, 2,
// 1, 3): params/compression.h converts.
inline constexpr std::array<im::TImCompression, 4> kCompressionByIndex{
    im::TImCompression::RunLength, im::TImCompression::FaxGroup3, im::TImCompression::FaxGroup4,
    im::TImCompression::Jpeg};

inline constexpr const char* kPdfFileName = "Velmora_PDF.pdf";
inline constexpr const char* kPsFileName = "Velmora_PS.ps";

} // namespace orvandel
