// SPDX-License-Identifier: GPL-3.0-or-later
// The picture a document page is made from: the document writers take black-and-white (pf1g)
// and 24-bit colour (pf24RGB) pictures without transparency.
#pragma once

namespace im {

class TImBitmap;

// Lays a picture that has an alpha channel on white paper and drops the channel: each sample
// becomes C·a + 255·(1 − a) (a = alpha / 255, rounded to the nearest byte), so a fully
// transparent pixel is white whatever colour it stores and an opaque one keeps its bytes. The
// channel holds unassociated alpha (readers of premultiplied data divide it out). A pf1g
// picture stays pf1g: a pixel less than half opaque (alpha below 128) becomes white. Other
// formats are brought to pf24RGB first. A picture without an alpha channel is not touched.
void CompositeOntoWhite(TImBitmap& bitmap);

// Makes `bitmap` a page picture: CompositeOntoWhite, then every format but pf1g and pf24RGB
// becomes pf24RGB. False when the picture is empty afterwards (nothing loaded, or a
// conversion found no storage): it makes no page.
[[nodiscard]] bool MakePagePicture(TImBitmap& bitmap);

} // namespace im
