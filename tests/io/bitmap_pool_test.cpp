// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/bitmap_pool.h"

#include "bitmap/icc_profile.h"
#include "io/batch_converter.h"
#include "jpeg/jpeg_adobe_rgb.h"
#include "params/io_params.h"
#include "pdf/pdf_document_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace im {
namespace {

// A bitmap given back is decoded into again without new storage, and nothing of its last
// picture but the storage comes with it.
TEST(BitmapPoolTest, GivesBackTheStorageWithoutThePicturesState) {
    TImBitmapPool pool;
    std::unique_ptr<TImBitmap> first = pool.Take();
    EXPECT_TRUE(first->IsEmpty());
    ASSERT_TRUE(first->Allocate(640, 480, pf24RGB));
    const std::uint8_t* storage = first->GetRow(0);
    first->InputProfile = std::make_unique<TImICC>(AdobeRgbProfile());
    first->DisplayRangeMin = 10.0;
    first->DisplayRangeMax = 20.0;
    const TImBitmap* given = first.get();
    pool.Give(std::move(first));

    // The same bitmap, its size and storage kept.
    std::unique_ptr<TImBitmap> second = pool.Take();
    EXPECT_EQ(second.get(), given);
    EXPECT_EQ(second->GetWidth(), 640);
    EXPECT_EQ(second->GetHeight(), 480);
    EXPECT_EQ(second->GetPixelFormat(), pf24RGB);
    EXPECT_EQ(second->InputProfile, nullptr);
    EXPECT_EQ(second->DisplayRangeMin, 0.0);
    EXPECT_EQ(second->DisplayRangeMax, 0.0);
    ASSERT_TRUE(second->Allocate(640, 480, pf24RGB));
    EXPECT_EQ(second->GetRow(0), storage);

    // Another size is the size asked for.
    pool.Give(std::move(second));
    std::unique_ptr<TImBitmap> third = pool.Take();
    EXPECT_EQ(third.get(), given);
    ASSERT_TRUE(third->Allocate(64, 48, pf24RGB));
    EXPECT_EQ(third->GetWidth(), 64);
    EXPECT_EQ(third->GetHeight(), 48);

    // An empty bitmap is not kept: the next Take makes a new one. (`blocker` holds the memory
    // the freed bitmap had, so a new bitmap cannot take its place by chance.)
    auto empty = std::make_unique<TImBitmap>();
    const TImBitmap* empty_given = empty.get();
    pool.Give(std::move(empty));
    const auto blocker = std::make_unique<TImBitmap>();
    std::unique_ptr<TImBitmap> fourth = pool.Take();
    EXPECT_NE(fourth.get(), empty_given);
    EXPECT_TRUE(fourth->IsEmpty());
}

// In a batch, a picture with a colour profile followed by one without: the second page does not
// inherit the first one's profile from the reused bitmap.
TEST(BitmapPoolTest, BatchPagesDoNotInheritTheLastPicturesProfile) {
    TImBatchOptions options;
    options.Compression = TImCompression::None;
    std::vector<std::vector<std::uint8_t>> profiles;
    const TImBatchLoader loader = [](std::size_t input, const std::string&, std::int32_t,
                                     TImBitmap& bitmap, TIOParams&, std::int32_t& count,
                                     std::string&) {
        count = 1;
        if (!bitmap.Allocate(32, 24, pf24RGB)) { return false; }
        for (std::int32_t y = 0; y < 24; ++y) {
            std::memset(bitmap.GetRow(y), 90, 32 * 3);
        }
        if (input == 0) { bitmap.InputProfile = std::make_unique<TImICC>(AdobeRgbProfile()); }
        return true;
    };
    // Notes the profile of every page it is given.
    class TProfileNotes final : public TImPdfDocumentWriter {
    public:
        explicit TProfileNotes(std::vector<std::vector<std::uint8_t>>& notes) : notes_(notes) {}
        void AppendPage(TImEncodedPage page) override {
            notes_.push_back(static_cast<TImPdfEncodedPageRecord&>(*page.Record).Page.Profile);
        }

    private:
        std::vector<std::vector<std::uint8_t>>& notes_;
    } document(profiles);
    ConvertBatch({"with.png", "without.png", "without-too.png"}, options, loader, document);
    ASSERT_EQ(profiles.size(), 3U);
    EXPECT_FALSE(profiles[0].empty());
    EXPECT_TRUE(profiles[1].empty());
    EXPECT_TRUE(profiles[2].empty());
}

} // namespace
} // namespace im
