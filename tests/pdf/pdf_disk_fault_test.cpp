// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF writer on real file systems that fail: a full output disk, a full or read-only
// temporary folder. Every case either completes the document or says it did not; nothing is
// left in the temporary folder.
#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/icc_profile.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_text_layer.h"
#include "tests/support/document_structure.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace im {
namespace {

// A 300 × 300 colour page with noise, so the raw image data (270 KB) outgrow the small disks.
std::unique_ptr<TImBitmap> NoisyPage() {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(300, 300, pf24RGB));
    std::uint32_t seed = 12345;
    for (std::int32_t y = 0; y < 300; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        for (std::int32_t x = 0; x < 900; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    return bitmap;
}

// A made-up ICC profile header for RGB data, `size` bytes, told apart by `variant`: the writer
// copies a profile as it is, so its tags do not matter here.
std::vector<std::uint8_t> RgbProfile(std::uint8_t variant, std::size_t size = 560) {
    std::vector<std::uint8_t> bytes(size, variant);
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    std::memcpy(bytes.data() + 16, "RGB XYZ ", 8);
    std::memcpy(bytes.data() + 36, "acsp", 4);
    return bytes;
}

// What a page carries besides its picture: a colour profile and the words of a text layer.
struct TPageExtras {
    const std::vector<std::uint8_t>* Profile = nullptr;
    std::string Word; // one word over the whole picture; none when empty
};
using TPageExtrasOf = std::function<TPageExtras(int page)>;

class PdfDiskFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_folder_ = GlobalSettings().TempFolder;
        SetPdfClock([] { return TImDateTime{2024, 1, 2, 3, 4, 5}; });
        params_.PdfCompression = 0;
    }
    void TearDown() override {
        GlobalSettings().TempFolder = saved_folder_;
        SetPdfClock({});
    }

    // The whole document of `pages` copies of `bitmap`, with the extras `extras` gives each,
    // written to `path`; false when the writer said it failed. `held_` tells what of it stayed
    // in memory.
    bool WriteDocument(const std::string& path, TImBitmap& bitmap, int pages,
                       const TPageExtrasOf& extras = {}) {
        TImFileStream file(TImFileDescriptor(::open(path.c_str(), O_CREAT | O_WRONLY, 0600)));
        if (file.Descriptor() < 0) { return false; }
        auto output = PdfBeginDocument();
        for (int page = 0; page < pages; ++page) {
            const TPageExtras added = extras ? extras(page) : TPageExtras{};
            bitmap.InputProfile.reset();
            if (added.Profile != nullptr) {
                bitmap.InputProfile = std::make_unique<TImICC>(*added.Profile);
            }
            TImPdfEncodedPage encoded = EncodePdfPage(bitmap, params_, progress_, &output->Spill);
            if (!added.Word.empty()) {
                const std::int32_t width = bitmap.GetWidth();
                const std::int32_t height = bitmap.GetHeight();
                encoded.Text = PdfTextLayerOperators(
                    {{{added.Word, 0, 0, width, height, height, height * 3 / 4}}});
            }
            PdfRegisterPage(*output, std::move(encoded), params_);
        }
        held_ = {output->Unspilled.size(), output->UnspilledText.size(),
                 output->UnspilledProfiles.size()};
        return PdfEndDocument(std::move(output), file, params_) && !progress_.Aborted();
    }

    // How many images, text layers and profiles of the last document stayed in memory.
    struct THeld {
        std::size_t Images = 0;
        std::size_t Texts = 0;
        std::size_t Profiles = 0;
    };

    std::string saved_folder_;
    TIOParams params_;
    IOProgress progress_;
    test::TTempDir dir_;
    THeld held_;
};

// The disk fills up part way through the image data: the end of the document reports failure.
TEST_F(PdfDiskFaultTest, FullOutputDiskFailsTheDocument) {
    test::TSmallFilesystem disk({.Size = 64 * 1024});
    ORVANDEL_REQUIRE_MOUNT(disk);
    auto bitmap = NoisyPage();
    EXPECT_FALSE(WriteDocument(disk.File("out.pdf"), *bitmap, 1));

    // The one-page save over the same full disk sets the abort flag.
    IOProgress progress;
    TImFileStream file(
        TImFileDescriptor(::open(disk.File("single.pdf").c_str(), O_CREAT | O_WRONLY, 0600)));
    PdfWriteSinglePage(file, *bitmap, params_, progress);
    EXPECT_TRUE(progress.Aborted());
}

// Pages with colour profiles and text layers, besides plain ones.
struct TExtrasCase {
    const char* Name;
    TPageExtrasOf Extras;
};

const std::vector<std::uint8_t>& ProfileA() {
    static const std::vector<std::uint8_t> profile = RgbProfile(0xA1);
    return profile;
}
const std::vector<std::uint8_t>& ProfileB() {
    static const std::vector<std::uint8_t> profile = RgbProfile(0xB2, 700);
    return profile;
}

const TExtrasCase kExtrasCases[] = {
    {"plain", {}},
    {"profiles",
     [](int page) {
         return TPageExtras{page == 0 ? &ProfileA() : &ProfileB(), ""};
     }},
    {"text",
     [](int page) {
         return TPageExtras{nullptr, "Kestrel" + std::to_string(page)};
     }},
    {"profile and text",
     [](int page) {
         return TPageExtras{&ProfileA(), "Heron" + std::to_string(page)};
     }},
};

// A full temporary folder: the page data, text layers and colour profiles stay in memory and
// the document is whole and the same as with room to spare; nothing is left in the folder.
TEST_F(PdfDiskFaultTest, FullTemporaryFolderKeepsPagesInMemory) {
    auto bitmap = NoisyPage();
    test::TSmallFilesystem temp({.Size = 64 * 1024, .Full = true});
    ORVANDEL_REQUIRE_MOUNT(temp);
    for (const TExtrasCase& page_case : kExtrasCases) {
        SCOPED_TRACE(page_case.Name);
        GlobalSettings().TempFolder = dir_.Path().string();
        ASSERT_TRUE(WriteDocument(dir_.File("reference.pdf"), *bitmap, 2, page_case.Extras));
        EXPECT_EQ(held_.Images, 0u);

        GlobalSettings().TempFolder = temp.Path().string();
        ASSERT_TRUE(WriteDocument(dir_.File("full-temp.pdf"), *bitmap, 2, page_case.Extras));
        EXPECT_EQ(held_.Images, 2u);
        EXPECT_TRUE(temp.Entries().empty());
        const std::string text = test::ReadFileText(dir_.File("full-temp.pdf"));
        EXPECT_EQ(test::CheckPdfStructure(text), "");
        EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(dir_.File("reference.pdf")),
                                        test::ReadFileBytes(dir_.File("full-temp.pdf"))),
                  -1);
        // What the pages carry, read back by an independent reader.
        const TPageExtras first = page_case.Extras ? page_case.Extras(0) : TPageExtras{};
        const TPageExtras second = page_case.Extras ? page_case.Extras(1) : TPageExtras{};
        if (first.Profile != nullptr) {
            EXPECT_EQ(text.find("/ColorSpace /DeviceRGB"), std::string::npos);
            EXPECT_EQ(held_.Profiles, first.Profile == second.Profile ? 1u : 2u);
        }
        const test::TCommandResult words =
            test::RunCommand(test::FindTool("pdftotext") + " " +
                             test::ShellQuote(dir_.File("full-temp.pdf")) + " - 2>&1");
        EXPECT_EQ(words.ExitCode, 0) << words.Output;
        for (const TPageExtras& page : {first, second}) {
            if (page.Word.empty()) { continue; }
            EXPECT_NE(words.Output.find(page.Word), std::string::npos) << words.Output;
        }
    }
}

// A document longer than a block of page records, with a full temporary folder: the records and
// pages stay in memory and the document is the same byte for byte as with room to spare.
TEST_F(PdfDiskFaultTest, LongDocumentWithFullTemporaryFolderIsTheSame) {
    TImBitmap small;
    ASSERT_TRUE(small.Allocate(2, 2, pf24RGB));
    GlobalSettings().TempFolder = dir_.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("reference.pdf"), small, 5000));

    test::TSmallFilesystem temp({.Size = 64 * 1024, .Full = true});
    ORVANDEL_REQUIRE_MOUNT(temp);
    GlobalSettings().TempFolder = temp.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("full-temp.pdf"), small, 5000));
    EXPECT_TRUE(temp.Entries().empty());
    EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(dir_.File("reference.pdf")),
                                    test::ReadFileBytes(dir_.File("full-temp.pdf"))),
              -1);
    EXPECT_EQ(test::CheckPdfStructure(test::ReadFileText(dir_.File("reference.pdf"))), "");
}

// The temporary folder fills up part way through a long document of pages with text layers and
// colour profiles (a new profile every 400 pages, so that some are first used after the folder
// is full): what the spill file took before and what it refused after end in the same document,
// byte for byte, as with room to spare.
TEST_F(PdfDiskFaultTest, TemporaryFolderThatFillsPartWay) {
    constexpr int kPages = 5000;
    std::vector<std::vector<std::uint8_t>> profiles;
    for (int i = 0; i < kPages / 400 + 1; ++i) {
        profiles.push_back(RgbProfile(static_cast<std::uint8_t>(i), 300 + 40 * i));
    }
    const TPageExtrasOf extras = [&profiles](int page) {
        return TPageExtras{&profiles[static_cast<std::size_t>(page / 400)],
                           page % 3 == 0 ? "" : "Wren" + std::to_string(page)};
    };
    TImBitmap small;
    ASSERT_TRUE(small.Allocate(2, 2, pf24RGB));
    GlobalSettings().TempFolder = dir_.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("reference.pdf"), small, kPages, extras));
    EXPECT_EQ(held_.Images + held_.Texts + held_.Profiles, 0u);

    test::TSmallFilesystem temp({.Size = 64 * 1024});
    ORVANDEL_REQUIRE_MOUNT(temp);
    GlobalSettings().TempFolder = temp.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("filled.pdf"), small, kPages, extras));
    // The folder took the first pages and refused the rest.
    EXPECT_GT(held_.Images, 0u);
    EXPECT_LT(held_.Images, static_cast<std::size_t>(kPages));
    EXPECT_GT(held_.Texts, 0u);
    EXPECT_GT(held_.Profiles, 0u);
    EXPECT_LT(held_.Profiles, profiles.size());
    EXPECT_TRUE(temp.Entries().empty());
    EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(dir_.File("reference.pdf")),
                                    test::ReadFileBytes(dir_.File("filled.pdf"))),
              -1);
    EXPECT_EQ(test::CheckPdfStructure(test::ReadFileText(dir_.File("filled.pdf"))), "");
    const test::TCommandResult check = test::RunCommand(
        test::FindTool("qpdf") + " --check " + test::ShellQuote(dir_.File("filled.pdf")) + " 2>&1");
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

// A temporary folder that takes no new file (read-only, or gone): the page cannot be added, the
// writer says so with the file's name, and the document still closes into a sound file.
TEST_F(PdfDiskFaultTest, TemporaryFolderThatRefusesFiles) {
    test::TSmallFilesystem read_only({.ReadOnly = true});
    ORVANDEL_REQUIRE_MOUNT(read_only);
    auto bitmap = NoisyPage();
    for (const std::string& folder :
         {read_only.Path().string(), dir_.File("missing"), std::string("/dev/null")}) {
        SCOPED_TRACE(folder);
        GlobalSettings().TempFolder = folder;
        auto output = PdfBeginDocument();
        try {
            PdfAddPage(*output, *bitmap, params_, progress_);
            ADD_FAILURE() << "no error";
        } catch (const TImFileError& error) {
            EXPECT_NE(std::string(error.what()).find("imtemp-"), std::string::npos) << error.what();
        }
        TImMemoryStream stream;
        ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params_));
        EXPECT_EQ(
            test::CheckPdfStructure(std::string(stream.Bytes().begin(), stream.Bytes().end())), "");
    }
    EXPECT_TRUE(read_only.Entries().empty());
}

} // namespace
} // namespace im
