// SPDX-License-Identifier: GPL-3.0-or-later
// JBIG2 pages read by three independent decoders: poppler's pdfimages extracts the image,
// Ghostscript and MuPDF draw the page at one device pixel a picture pixel, and each must give
// back exactly the source bits; qpdf finds every file sound.
#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/support/bilevel_pictures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace im {
namespace {

// The black pixels of a picture, one byte each, row by row.
using Ink = std::vector<std::uint8_t>;

Ink InkOf(const test::TBilevelPicture& picture) {
    Ink ink;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            ink.push_back(picture.Get(x, y) ? 0 : 1); // a 1-bit bitmap stores white as 1
        }
    }
    return ink;
}

// A PBM (P4) file's pixels; empty when it is not one of `width` × `height`. Ghostscript puts a
// comment line in the header.
Ink ReadPbm(const std::string& path, std::int32_t width, std::int32_t height) {
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (fields.size() < 3 && at < bytes.size()) {
        if (std::isspace(bytes[at]) != 0) {
            ++at;
        } else if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n') {
                ++at;
            }
        } else {
            std::string field;
            while (at < bytes.size() && std::isspace(bytes[at]) == 0) {
                field += static_cast<char>(bytes[at++]);
            }
            fields.push_back(field);
        }
    }
    ++at; // the one white-space byte before the pixels
    const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
    if (fields != std::vector<std::string>{"P4", std::to_string(width), std::to_string(height)} ||
        bytes.size() != at + row_bytes * static_cast<std::size_t>(height)) {
        return {};
    }
    Ink ink;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.data() + at + row_bytes * std::size_t(y);
        for (std::int32_t x = 0; x < width; ++x) {
            ink.push_back(static_cast<std::uint8_t>(row[x / 8] >> (7 - x % 8) & 1));
        }
    }
    return ink;
}

// What a decoder printed, less the notice of a MuPDF built without colour management, which it
// prints for every file.
std::string WithoutBuildNotice(std::string output) {
    const std::string notice = "warning: ICC support is not available\n";
    for (std::size_t at = output.find(notice); at != std::string::npos; at = output.find(notice)) {
        output.erase(at, notice.size());
    }
    return output;
}

std::string FirstInkDifference(const Ink& got, const Ink& want, std::int32_t width) {
    if (got.size() != want.size()) { return "size " + std::to_string(got.size()); }
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (got[k] != want[k]) {
            return "pixel " + std::to_string(k % std::size_t(width)) + ", " +
                   std::to_string(k / std::size_t(width));
        }
    }
    return "";
}

// A gradient halftoned with an 8 × 8 ordered-dither matrix: fine dots of every density.
test::TBilevelPicture MakeHalftone(std::int32_t w, std::int32_t h) {
    test::TBilevelPicture picture(w, h, true);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            std::int32_t threshold = 0;
            for (std::int32_t bit = 0; bit < 3; ++bit) {
                const std::int32_t xb = x >> bit & 1;
                const std::int32_t yb = y >> bit & 1;
                threshold |= ((xb ^ yb) << (5 - 2 * bit)) | (yb << (4 - 2 * bit));
            }
            picture.Set(x, y, 64 * x / w <= threshold);
        }
    }
    return picture;
}

// Every eighth pixel sees the neighbourhood under which the typical-prediction flag is coded,
// and rows repeat between them, so the flag and those pixels share one adaptive state: a coder
// that numbered the template's pixels otherwise than the decoders would lose step here.
test::TBilevelPicture MakeTypicalContextPattern(std::int32_t w, std::int32_t h) {
    constexpr const char* kRows[3] = {"10011000", "11001000", "01100001"};
    test::TBilevelPicture picture(w, h, true);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::int32_t band = y % 6; // three pattern rows, the last repeated three times
        const char* row = kRows[band < 2 ? band : 2];
        for (std::int32_t x = 0; x < w; ++x) {
            picture.Set(x, y, row[x % 8] == '0');
        }
    }
    return picture;
}

struct CrosscheckCase {
    const char* name;
    test::TBilevelPicture picture;
};

std::vector<CrosscheckCase> Cases() {
    std::vector<CrosscheckCase> cases;
    cases.push_back({"white", test::TBilevelPicture(64, 48, true)});
    cases.push_back({"black", test::TBilevelPicture(64, 48, false)});
    cases.push_back({"one pixel white", test::TBilevelPicture(1, 1, true)});
    cases.push_back({"one pixel black", test::TBilevelPicture(1, 1, false)});
    for (const std::int32_t width : {1, 7, 9, 33}) {
        cases.push_back(
            {"noise", test::MakeNoise(width, 19, static_cast<std::uint32_t>(100 + width), 35)});
    }
    cases.push_back({"300-dpi text page", test::MakeTextPage(2480, 3508, 29)});
    cases.push_back({"halftone", MakeHalftone(600, 200)});
    cases.push_back({"typical-prediction context", MakeTypicalContextPattern(96, 60)});
    return cases;
}

TEST(PdfJbig2Crosscheck, DecodersGiveBackTheSourceBits) {
    const std::string qpdf = test::FindTool("qpdf");
    const std::string pdfimages = test::FindTool("pdfimages");
    const std::string gs = test::FindTool("gs");
    const std::string mutool = test::FindTool("mutool");
    ASSERT_FALSE(qpdf.empty() || pdfimages.empty() || gs.empty() || mutool.empty());
    for (const CrosscheckCase& c : Cases()) {
        const test::TBilevelPicture& picture = c.picture;
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(picture.width) + " x " +
                     std::to_string(picture.height));
        TImBitmap bitmap;
        ASSERT_TRUE(bitmap.Allocate(picture.width, picture.height, pf1g));
        for (std::int32_t y = 0; y < picture.height; ++y) {
            std::memcpy(bitmap.GetRow(y), picture.Row(y), picture.row_bytes);
        }
        TIOParams params;
        params.PdfCompression = 8; // JBIG2
        params.PdfPaperWidth = picture.width;
        params.PdfPaperHeight = picture.height;
        TImMemoryStream stream;
        IOProgress progress;
        PdfWriteSinglePage(stream, bitmap, params, progress);
        ASSERT_FALSE(progress.AbortFlag);
        const std::string text(stream.Bytes().begin(), stream.Bytes().end());
        ASSERT_NE(text.find("/Filter /JBIG2Decode"), std::string::npos);

        test::TTempDir dir;
        const std::string pdf = dir.File("page.pdf");
        test::WriteFileBytes(pdf, stream.Bytes());
        const test::TCommandResult check =
            test::RunCommand(qpdf + " --check " + test::ShellQuote(pdf));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;

        const Ink want = InkOf(picture);
        const std::string commands[3][2] = {
            {"pdfimages",
             pdfimages + " " + test::ShellQuote(pdf) + " " + test::ShellQuote(dir.File("p"))},
            {"gs", gs + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r72 -sOutputFile=" +
                       test::ShellQuote(dir.File("gs.pbm")) + " " + test::ShellQuote(pdf)},
            {"mutool", mutool + " draw -q -r 72 -o " + test::ShellQuote(dir.File("mu.pbm")) + " " +
                           test::ShellQuote(pdf) + " 1"},
        };
        const std::string outputs[3] = {dir.File("p-000.pbm"), dir.File("gs.pbm"),
                                        dir.File("mu.pbm")};
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(commands[k][0]);
            const test::TCommandResult result = test::RunCommand(commands[k][1]);
            ASSERT_EQ(result.ExitCode, 0) << result.Output;
            EXPECT_EQ(WithoutBuildNotice(result.Output), "");
            const Ink got = ReadPbm(outputs[k], picture.width, picture.height);
            EXPECT_EQ(FirstInkDifference(got, want, picture.width), "");
        }
    }
}

} // namespace
} // namespace im
