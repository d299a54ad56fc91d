// SPDX-License-Identifier: GPL-3.0-or-later
// One valid file per reader, made by the tools (ImageMagick, exiftool) once per build: the test
// program make_reader_samples, run by ctest as the fixture every reader test requires, writes
// them with the source pictures into SamplesFolder(). A sample whose tool is not installed is
// left out with a note saying so; a tool that fails fails the fixture.
#pragma once

#include "readers/file_formats.h"
#include "readers/image_readers.h"
#include "tests/support/test_support.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace im::test {

struct TFormatSample {
    const char* name;
    const char* command; // as TToolCase::command
    const char* out_name;
    TImReadFunction reader;
    std::int32_t file_type;
};

inline const TFormatSample kSamples[] = {
    {"Png", "{convert} {alpha} PNG32:{out}", "s.png", ReadPng, kFileTypePng},
    {"Tiff", "{convert} {in} -compress lzw {out}", "s.tif", ReadTiff, kFileTypeTiff},
    {"TiffG4", "{convert} {bw} -compress Group4 {out}", "g4.tif", ReadTiff, kFileTypeTiff},
    {"Gif", "{convert} {alpha} -channel A -threshold 50% +channel {out}", "s.gif", ReadGif,
     kFileTypeGif},
    {"Bmp", "{convert} {in} -colors 100 -type palette BMP3:{out}", "s.bmp", ReadBmp, kFileTypeBmp},
    {"BmpRle", "{convert} {in} -colors 100 -type palette -compress RLE BMP3:{out}", "r.bmp",
     ReadBmp, kFileTypeBmp},
    {"Pnm", "{convert} {in} PPM:{out}", "s.ppm", ReadPnm, kFileTypePnm},
    {"PnmPlain", "{convert} {in} -compress none PGM:{out}", "s.pgm", ReadPnm, kFileTypePnm},
    {"Pcx", "{convert} {in} -type truecolor PCX:{out}", "s.pcx", ReadPcx, kFileTypePcx},
    {"Dcx", "{convert} {in} \\( {in} -negate \\) DCX:{out}", "s.dcx", ReadDcx, kFileTypeDcx},
    {"Targa", "{convert} {alpha} -compress RLE TGA:{out}", "s.tga", ReadTarga, kFileTypeTarga},
    {"Wbmp", "{convert} {bw} WBMP:{out}", "s.wbmp", ReadWbmp, kFileTypeWbmp},
    {"Ico", "{convert} {alpha} ICO:{out}", "s.ico", ReadIco, kFileTypeIco},
    {"Jp2", "{convert} {in} JP2:{out}", "s.jp2", ReadJpeg2000, kFileTypeJp2},
    {"Webp", "{convert} {alpha} -define webp:lossless=true WEBP:{out}", "s.webp", ReadWebp,
     kFileTypeWebp},
    {"Heif", "{convert} {in} HEIC:{out}", "s.heic", ReadHeif, kFileTypeHeif},
    {"CameraRaw",
     "{convert} {in} -depth 16 -compress none {dir}/l.tif && cp {dir}/l.tif {out} && {exiftool} "
     "-q -overwrite_original -DNGVersion=1.4.0.0 -UniqueCameraModel=Test "
     "'-PhotometricInterpretation=Linear Raw' '-ColorMatrix1=1 0 0 0 1 0 0 0 1' {out}",
     "s.dng", ReadCameraRaw, kFileTypeCameraRaw},
    // Wrong-content input for the others.
    {"Jpeg", "{convert} {in} {out}", "s.jpg", nullptr, kFileTypeJpeg},
};

inline void PrintTo(const TFormatSample& sample, std::ostream* out) { *out << sample.name; }

// The folder of the samples and of the source pictures they are made from.
inline std::string SamplesFolder() { return std::string(ORVANDEL_BINARY_DIR) + "/reader-samples"; }

// The note left in place of a sample that could not be made.
inline std::string MissingNote(const TFormatSample& sample) {
    return SamplesFolder() + "/" + sample.out_name + ".missing";
}

} // namespace im::test
