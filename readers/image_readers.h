// SPDX-License-Identifier: GPL-3.0-or-later
// The image readers of every format this build reads. Each one decodes one picture
// from `input` (positioned at the start of the file) into `bitmap` in the format's own pixel
// layout, fills the image fields of `params` (ImageWidth, ImageHeight, StoredWidth,
// StoredHeight, BitsPerSample, SamplesPerPixel, ImageCount, and DpiX/DpiY when the file states
// a resolution) and reports per row through `progress`.
//
// Multi-image files (TIFF, GIF, DCX, ICO/CUR, HEIF) read the image params.ImageIndex (0 = the
// first; a negative index reads the first) and set ImageCount to the number of images.
//
// Bad data never throws: a reader returns false and sets progress.AbortFlag. Every reader
// refuses a picture whose declared width × height exceeds GlobalSettings().MaxImagePixels, or
// whose width or height is below 1, before it allocates anything. A reader that stops after
// allocating leaves the bitmap at the new size with the rows decoded so far.
#pragma once

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"

namespace im {

// The signature shared by every reader; false means the picture was not read.
using TImReadFunction = bool (*)(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                                 IOProgress& progress);

// 1-bit gray stays pf1g, palette pf8p, gray pf8g (2- and 4-bit scaled up), 16-bit gray pf16g,
// 8-bit colour pf24RGB, 16-bit colour pfRGB48; alpha and tRNS transparency go to the alpha
// channel.
[[nodiscard]] bool ReadPng(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                           IOProgress& progress);
// Bilevel pf1g, gray pf8g/pf16g, palette pf8p, RGB pf24RGB/pfRGB48 (+alpha), CMYK pfCMYK;
// anything else (tiles, separate planes, YCbCr, Lab, odd depths) through libtiff's RGBA path
// as pf24RGB with alpha.
[[nodiscard]] bool ReadTiff(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                            IOProgress& progress);
// One frame as pf8p; the transparent index becomes alpha 0.
[[nodiscard]] bool ReadGif(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                           IOProgress& progress);
// BMP, DIB and RLE: black-and-white 1-bit pf1g, other palettes pf8p (RLE4/RLE8 too), 16/24/32-bit
// pf24RGB (bit fields honoured; an alpha mask fills the alpha channel).
[[nodiscard]] bool ReadBmp(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                           IOProgress& progress);
// P1-P6: PBM pf1g, PGM pf8g or pf16g, PPM pf24RGB or pfRGB48.
[[nodiscard]] bool ReadPnm(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                           IOProgress& progress);
// 1-bit pf1g, 1-bit planes and 8-bit pf8p, 24-bit pf24RGB (a fourth plane is alpha).
[[nodiscard]] bool ReadPcx(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                           IOProgress& progress);
// A page of a multi-page PCX file, decoded as ReadPcx.
[[nodiscard]] bool ReadDcx(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                           IOProgress& progress);
// Uncompressed and RLE: colour-mapped pf8p, gray pf8g, true colour pf24RGB (+alpha).
[[nodiscard]] bool ReadTarga(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                             IOProgress& progress);
// Type 0 only: pf1g.
[[nodiscard]] bool ReadWbmp(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                            IOProgress& progress);
// Icons and cursors: BMP entries as ReadBmp with the AND mask (or 32-bit alpha) in the alpha
// channel, PNG entries as ReadPng.
[[nodiscard]] bool ReadIco(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                           IOProgress& progress);
// JP2 files and raw code streams (told apart by their signature): gray pf8g/pf16g, colour
// pf24RGB/pfRGB48, a fourth component as alpha or, in CMYK files, pfCMYK.
[[nodiscard]] bool ReadJpeg2000(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                                IOProgress& progress);
// JPEG files through the JPEG adapter (ReadJpegStream as the file loader asks for it): pf24RGB,
// or with JpegNativePixelFormat gray pf8g and CMYK pfCMYK. A JPEG file holds one picture: an
// ImageIndex of 1 or more is refused.
[[nodiscard]] bool ReadJpeg(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                            IOProgress& progress);
// Camera raw files, developed by LibRaw with its defaults into pf24RGB.
[[nodiscard]] bool ReadCameraRaw(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                                 IOProgress& progress);
// Still WebP pictures: pf24RGB, with alpha when the file has it.
[[nodiscard]] bool ReadWebp(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                            IOProgress& progress);
// HEIC/HEIF (and AVIF) top-level images, the primary one first: pf24RGB, with alpha when the
// file has it.
[[nodiscard]] bool ReadHeif(TImStream& input, TImBitmap& bitmap, TIOParams& params,
                            IOProgress& progress);

} // namespace im
