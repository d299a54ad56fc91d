// SPDX-License-Identifier: GPL-3.0-or-later
// The "Adobe RGB (1998)" colour profile that a JPEG gets when its EXIF interoperability index
// says "R03" (Adobe RGB) and it brings no profile of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace im {

// An ICC version 2.1 display profile built from the published primaries, D65 white point and
// gamma 563/256, with a fixed creation date so its bytes are the same in every run.
const std::vector<std::uint8_t>& AdobeRgbProfile();

} // namespace im
