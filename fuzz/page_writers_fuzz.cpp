// SPDX-License-Identifier: GPL-3.0-or-later
// Small pictures with random options through the PDF and PostScript writers: one to three pages of
// a pf1g or pf24RGB bitmap of up to 64 × 64 pixels, any compression value, any paper size and
// information strings of any bytes. Every document must come out whole (checked for its
// structure) and no writer may set the abort flag on a sound picture.
//
// Input: byte 0 picks the pixel format (bit 0) and the page count (bits 1-2); bytes 1 and 2 the
// width and height; byte 3 the compression; bytes 4 and 5 the paper; byte 6 the length of the
// information text that follows; the rest are pixels, repeated as needed.
#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "tests/support/document_structure.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(const std::string& problem, std::string_view what) {
    if (!problem.empty()) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(),
                     problem.c_str());
        std::abort();
    }
}

std::string_view Text(const im::TImMemoryStream& stream) {
    return {reinterpret_cast<const char*>(stream.Bytes().data()), stream.Bytes().size()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || size > 64 * 1024) { return 0; }
    const im::TImPixelFormat format = (data[0] & 1) != 0 ? im::pf24RGB : im::pf1g;
    const int pages = 1 + ((data[0] >> 1) & 3) % 3;
    const std::int32_t width = 1 + data[1] % 64;
    const std::int32_t height = 1 + data[2] % 64;
    const std::uint8_t compression = data[3] % 8;
    // Paper from 1 to 2048 points a side, so the placement meets tiny and lopsided pages.
    const std::int32_t paper_width = 1 + ((data[4] * 8) % 2048);
    const std::int32_t paper_height = 1 + ((data[5] * 8) % 2048);
    const std::size_t text_length = std::min<std::size_t>(data[6], size - 7);
    const std::string info(reinterpret_cast<const char*>(data + 7), text_length);
    const std::uint8_t* pixels = data + 7 + text_length;
    const std::size_t pixel_count = size - 7 - text_length;

    im::TImBitmap bitmap;
    if (!bitmap.Allocate(width, height, format)) { std::abort(); }
    std::size_t next = 0;
    const auto row_bytes = static_cast<std::size_t>(bitmap.GetRowLen());
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        for (std::size_t x = 0; x < row_bytes; ++x) {
            row[x] = pixel_count == 0 ? 0 : pixels[next++ % pixel_count];
        }
    }

    im::TIOParams params;
    params.PdfCompression = compression;
    params.PdfPaperWidth = paper_width;
    params.PdfPaperHeight = paper_height;
    params.PdfTitle = info;
    params.PdfAuthor = info.substr(0, info.size() / 2);
    params.PdfKeywords = info.substr(info.size() / 2);
    params.PsCompression = compression % 4;
    params.PsPaperWidth = paper_width;
    params.PsPaperHeight = paper_height;

    im::IOProgress progress;
    auto output = im::PdfBeginDocument();
    for (int page = 0; page < pages; ++page) {
        im::PdfAddPage(*output, bitmap, params, progress);
        if (progress.Aborted()) { Check("abort flag set", "PDF page"); }
    }
    im::TImMemoryStream pdf;
    if (!im::PdfEndDocument(std::move(output), pdf, params)) { std::abort(); }
    Check(im::test::CheckPdfStructure(Text(pdf)), "PDF");

    im::TImMemoryStream ps;
    auto ps_output = im::PsBeginDocument(ps, params);
    for (int page = 0; page < pages; ++page) {
        im::PsAddPage(*ps_output, ps, bitmap, params, progress);
        if (progress.Aborted()) { Check("abort flag set", "PostScript page"); }
    }
    im::PsEndDocument(std::move(ps_output), ps);
    Check(im::test::CheckPostScriptStructure(Text(ps)), "PostScript");
    return 0;
}
