// SPDX-License-Identifier: GPL-3.0-or-later
// The twelve papers of the wizard's paper list and of the command line's -p option, in the
// list's order.
#pragma once

#include <array>
#include <cstdint>

namespace im {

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

} // namespace im
