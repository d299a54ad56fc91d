// SPDX-License-Identifier: GPL-3.0-or-later
// A whole 1-bit picture through one of the fax encoders, as both document writers need it.
#pragma once

namespace im {

class TImBitmap;
class TImStream;

// Codes every row of the pf1g `bitmap` (rows of any alignment), top row first, as Group 4
// (K -1) or Group 3 two-dimensional (K 1) data in fill order 1, then finishes the data. The last 1
// to 7 bits of the final Group 3 EOL are dropped: a decoder told the number of rows does not need
// them. Sets `abort` when `stream` takes fewer bytes than it is given.
void FaxEncodeBitmap(TImBitmap& bitmap, bool group4, TImStream& stream, bool& abort);

} // namespace im
