// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap.h"

#include "bitmap/file_buffer.h"
#include "bitmap/global_settings.h"
#include "bitmap/platform_bitmap.h"
#include "tests/support/test_support.h"

#include "tests/bitmap/row_pattern.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

// Under AddressSanitizer a refused allocation must come back as nullptr, as it does without
// it, instead of stopping the test: the absurd-size test below relies on that.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace im {
namespace {

// Setting MinFileSize to this keeps any bitmap out of a file, because the size rule moves a bitmap
// to a file only when its byte size exceeds MinFileSize (120 bytes stay at a threshold of 120 and
// move at 119).
constexpr std::int64_t kNoFile = std::numeric_limits<std::int64_t>::max();

using test::HasPattern;
using test::WritePattern;

// Lists only the direct entries of the folder, not those of subfolders; the tests use an empty
// result to prove that no temporary file was left behind.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Restores the process-wide memory policy and the block cap after each test.
class BitmapStorageTest : public ::testing::Test {
protected:
    // saved_ was copied when the fixture was built, before the test body changed anything, so each
    // test starts from the same settings; -1 lifts the block cap that the tests set with
    // SetMemoryBlockLimit.
    void TearDown() override {
        GlobalSettings() = saved_;
        SetMemoryBlockLimit(-1);
    }

    // Every request for storage fails: no memory block, no segment, no temporary file.
    void RefuseAllStorage() {
        // A limit of 0 refuses every memory block and segment. A TempFolder that does not exist
        // makes the temporary file fail. Both are needed: with only one of them, the other storage
        // would still succeed.
        SetMemoryBlockLimit(0);
        GlobalSettings().TempFolder = (folder_.Path() / "missing").string();
    }

    // A bitmap of the given size in `location` (memory and file pinned by MinFileSize).
    std::unique_ptr<TImBitmap> Make(TImLocation location, std::int32_t width, std::int32_t height,
                                    TImPixelFormat format) {
        // Each expectation inside this helper reports against the calling test, so a bitmap that
        // lands elsewhere fails the test but is still returned.
        auto bitmap = std::make_unique<TImBitmap>();
        // 0 sends any non-empty bitmap to a file, and kNoFile holds it in memory or platform
        // storage, so the size rule cannot override the requested location.
        bitmap->MinFileSize = location == locFile ? 0 : kNoFile;
        // The platform location has to be chosen before Allocate, so that Allocate builds a
        // platform bitmap rather than a memory block.
        if (location == locPlatformBitmap) { EXPECT_TRUE(bitmap->SetLocation(locPlatformBitmap)); }
        EXPECT_TRUE(bitmap->Allocate(width, height, format));
        EXPECT_EQ(bitmap->Location(), location);
        return bitmap;
    }

    TImGlobalSettings saved_ = GlobalSettings();
    test::TTempDir folder_;
};

// --- Size rule and memory kinds ------------------------------------------------------------

struct SizeRuleCase {
    TImLocation start;
    std::int64_t min_file_size;
    TImLocation expected;
};
// gtest finds this overload by argument-dependent lookup and prints it in the names and failure
// messages of the parameterised cases.
void PrintTo(const SizeRuleCase& c, std::ostream* out) {
    *out << "from " << int(c.start) << " threshold " << c.min_file_size;
}
// 10 × 10 pf8g: rows of 12 bytes, 120 bytes in all.
const SizeRuleCase kSizeRuleCases[] = {
    {locFile, 120, locMemory},   // exactly the threshold fits in memory
    {locFile, 119, locFile},     // one byte more goes to a file
    {locMemory, 119, locFile},   // memory bitmaps move out too
    {locMemory, 120, locMemory}, // and stay at the threshold
};

class SizeRuleTest : public BitmapStorageTest,
                     public ::testing::WithParamInterface<SizeRuleCase> {};

// Each case starts from a given location and threshold and checks where Allocate puts the bitmap.
// It then checks that the file buffer is open exactly when the bitmap is in a file, and that all
// 10 rows of 12 bytes keep the written pattern.
TEST_P(SizeRuleTest, MovesBetweenMemoryAndFile) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.SetLocation(GetParam().start));
    bitmap.MinFileSize = GetParam().min_file_size;
    ASSERT_TRUE(bitmap.Allocate(10, 10, pf8g));
    EXPECT_EQ(bitmap.Location(), GetParam().expected);
    EXPECT_EQ(bitmap.FileBuffer().IsOpen(), GetParam().expected == locFile);
    WritePattern(bitmap);
    // The expectations below show the pattern's byte at row y, column x to be (y × 31 + x) mod
    // 256, so each row differs from its neighbours.
    EXPECT_TRUE(HasPattern(bitmap, 10, 12));
}

INSTANTIATE_TEST_SUITE_P(Bitmap, SizeRuleTest, ::testing::ValuesIn(kSizeRuleCases));

// The default is physical memory divided by 1.1 and truncated, for example 11000 bytes giving
// 10000. Once DefaultMinFileSize is set, each new bitmap takes that value instead.
TEST_F(BitmapStorageTest, MinFileSizeComesFromPhysicalMemoryUnlessSet) {
    ASSERT_GT(PhysicalMemorySize(), 0);
    EXPECT_EQ(TImBitmap().MinFileSize,
              static_cast<std::int64_t>(static_cast<double>(PhysicalMemorySize()) / 1.1));
    GlobalSettings().DefaultMinFileSize = 4096;
    EXPECT_EQ(TImBitmap().MinFileSize, 4096);
}

// 1000 × 1100 pf8g is 1,100,000 bytes, above 1 MiB (1,048,576). Row 1099 is the bottom row, which
// opens a bottom-up block, so its address carries the block's alignment. Every kind must give
// 64-byte alignment and keep the pattern.
TEST_F(BitmapStorageTest, MemoryKindsAllocateAlignedBlocks) {
    for (const std::uint8_t kind : {0, 1, 2}) {
        TImBitmap bitmap;
        bitmap.MemoryKind = kind;
        bitmap.MinFileSize = kNoFile;
        // kNoFile keeps this 1.1 MB bitmap in memory, so the memory kind under test is the one
        // used.
        ASSERT_TRUE(bitmap.Allocate(1000, 1100, pf8g)) << int{kind}; // above 1 MiB
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.GetRow(1099)) % 64, 0u);
        if (kind == 1) {
            // System blocks come zero-filled.
            EXPECT_EQ(bitmap.GetRow(0)[999], 0);
            EXPECT_EQ(bitmap.GetRow(1099)[0], 0);
        }
        WritePattern(bitmap);
        EXPECT_TRUE(HasPattern(bitmap, 1100, 1000));
    }
}

// With file fallback and segments both off, the heap is the only source. 2^20 × 2^20 bytes must be
// refused with false and leave an empty bitmap, which depends on the allocator returning nullptr
// as set at the top of this file.
TEST_F(BitmapStorageTest, HeapOnlyKindFailsForAbsurdSizesWithoutFallback) {
    GlobalSettings().FileFallback = false;
    GlobalSettings().SegmentedMemory = false;
    TImBitmap bitmap;
    bitmap.MemoryKind = 0;
    bitmap.MinFileSize = kNoFile;
    EXPECT_FALSE(bitmap.Allocate(1 << 20, 1 << 20, pf8g)); // one tebibyte
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetWidth(), 0);
}

// --- Segments ------------------------------------------------------------------------------

TEST_F(BitmapStorageTest, SegmentsTakeOverWhenOneBlockIsRefused) {
    // 100 × 8 pf8g is 800 bytes: one block is refused, four segments of two rows fit.
    SetMemoryBlockLimit(500);
    // Make pins memory with kNoFile, so when the 800-byte block is refused the bitmap splits into
    // segments rather than moving to a file.
    auto bitmap = Make(locMemory, 100, 8, pf8g);
    ASSERT_TRUE(bitmap->IsSegmented());
    // A single block stores rows bottom-up, so row 0 sits above row 1. Here row 1 follows row 0 by
    // one 100-byte row, which shows the rows lie inside a segment.
    EXPECT_EQ(bitmap->GetRow(1) - bitmap->GetRow(0), 100); // rows of a segment run top-down
    WritePattern(*bitmap);
    EXPECT_TRUE(HasPattern(*bitmap, 8, 100));

    // Copies and relocations of a segmented bitmap keep every row.
    SetMemoryBlockLimit(-1);
    TImBitmap copy;
    copy.MinFileSize = kNoFile;
    // With the cap lifted, the copy gets one block, so Assign must gather rows from all four
    // segments.
    ASSERT_TRUE(copy.Assign(*bitmap));
    EXPECT_FALSE(copy.IsSegmented());
    EXPECT_TRUE(HasPattern(copy, 8, 100));
    // MinFileSize 0 stops the size rule from sending the relocated bitmap back to memory.
    bitmap->MinFileSize = 0;
    ASSERT_TRUE(bitmap->SetLocation(locFile));
    EXPECT_TRUE(HasPattern(*bitmap, 8, 100));
}

TEST_F(BitmapStorageTest, SmallSegmentsAreNotTriedBeyondFour) {
    // Four segments of 200 bytes are refused; eight of 100 bytes would be far below 10 MiB.
    SetMemoryBlockLimit(150);
    // Make pins this bitmap to a file with MinFileSize 0, so it only shows that a file is still
    // obtained under the 150-byte cap.
    auto bitmap = Make(locFile, 100, 8, pf8g); // falls back to a file
    (void)bitmap;
    // With file fallback off, a memory-only request whose four 200-byte segments are each refused
    // must fail outright rather than try smaller segments.
    GlobalSettings().FileFallback = false;
    TImBitmap memory;
    memory.MinFileSize = kNoFile;
    EXPECT_FALSE(memory.Allocate(100, 8, pf8g));
    EXPECT_TRUE(memory.IsEmpty());
    TImBitmap fallback;
    fallback.MinFileSize = kNoFile;
    // With fallback on, the same memory-pinned request succeeds and ends in a file.
    GlobalSettings().FileFallback = true;
    ASSERT_TRUE(fallback.Allocate(100, 8, pf8g));
    EXPECT_EQ(fallback.Location(), locFile);
}

// --- Temporary file ------------------------------------------------------------------------

TEST_F(BitmapStorageTest, FileRowAddressIsStaleAfterTheNextRowAndWritesAreSaved) {
    // In a file bitmap, GetRow returns a row buffer that the next GetRow may reuse or free.
    // Changes made through it are written out when another row is fetched.
    auto bitmap = Make(locFile, 16, 4, pf8g);
    std::uint8_t* row0 = bitmap->GetRow(0);
    std::memset(row0, 0xAA, 16);
    std::uint8_t* row1 = bitmap->GetRow(1);
    // The buffer behind row 0 now holds row 1 (or is gone): only GetRow(0) shows row 0 again.
    EXPECT_EQ(row1[0], 0);
    if (row1 == row0) { EXPECT_NE(row0[0], 0xAA); }
    std::memset(row1, 0xBB, 16);
    // The 0xAA bytes written through row0 were saved when GetRow(1) took the buffer, so fetching
    // row 0 again reads them back.
    EXPECT_EQ(bitmap->GetRow(0)[15], 0xAA);
    EXPECT_EQ(bitmap->GetRow(1)[15], 0xBB);
    EXPECT_EQ(bitmap->GetRow(2)[0], 0);
    EXPECT_FALSE(bitmap->FileBuffer().WriteFailed());
}

// GetKeptRow addresses stay valid through later GetRow calls. ReleaseKeptRow writes the change
// back, so 0xEE then shows through GetRow. Row 5 holds 5 × 31 + 3 = 158 at byte 3.
TEST_F(BitmapStorageTest, KeptRowsStayValidUntilReleased) {
    auto bitmap = Make(locFile, 16, 6, pf8g);
    WritePattern(*bitmap);
    std::uint8_t* kept0 = bitmap->GetKeptRow(0);
    std::uint8_t* kept5 = bitmap->GetKeptRow(5);
    for (std::int32_t y = 0; y < 6; ++y) {
        (void)bitmap->GetRow(y);
    }
    EXPECT_EQ(kept0[3], 3);
    EXPECT_EQ(kept5[3], static_cast<std::uint8_t>(5 * 31 + 3));
    kept0[3] = 0xEE;
    bitmap->ReleaseKeptRow(0);
    EXPECT_EQ(bitmap->GetRow(0)[3], 0xEE);
    bitmap->ReleaseAllRows();
    EXPECT_EQ(bitmap->GetRow(5)[3], static_cast<std::uint8_t>(5 * 31 + 3));
}

// Row 2 is still the current, unsaved row buffer. A kept copy read from the file would miss 0x55,
// so GetKeptRow must take the pending contents.
TEST_F(BitmapStorageTest, KeptRowSeesUnsavedChangesOfTheCurrentRow) {
    auto bitmap = Make(locFile, 8, 4, pf8g);
    std::uint8_t* current = bitmap->GetRow(2);
    current[0] = 0x55;
    const std::uint8_t* kept = bitmap->GetKeptRow(2);
    EXPECT_EQ(kept[0], 0x55);
}

// The base name is "IMG-", eight uppercase hex digits and ".tmp", 16 characters in all. The file
// sits in TempFolder and holds 64 rows of 192 bytes (64 × 3, already aligned).
TEST_F(BitmapStorageTest, TemporaryFileIsPrivateNamedAndGoneWithTheBitmap) {
    GlobalSettings().TempFolder = folder_.Path().string();
    {
        auto bitmap = Make(locFile, 64, 64, pf24RGB);
        const std::string name = bitmap->FileBuffer().FileName();
        const std::string base = std::filesystem::path(name).filename().string();
        ASSERT_EQ(base.size(), 16u) << name;
        EXPECT_EQ(base.substr(0, 4), "IMG-");
        EXPECT_EQ(base.substr(12), ".tmp");
        EXPECT_EQ(base.substr(4, 8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(std::filesystem::path(name).parent_path(), folder_.Path());
        EXPECT_EQ(bitmap->FileBuffer().Size(), bitmap->RowLen() * 64);
        // Unlinked at once: a crash before the bitmap is freed leaves nothing behind.
        EXPECT_TRUE(FolderEntries(folder_.Path()).empty());
    }
    EXPECT_TRUE(FolderEntries(folder_.Path()).empty());
}

// The child builds a file bitmap, touches row 0 and kills itself. Exit code 3 means setup failed
// and 4 means the kill did not happen. _exit avoids running the test framework's exit code in the
// forked copy. The parent then requires death by signal and an empty folder.
TEST_F(BitmapStorageTest, KilledProcessLeavesNoTemporaryFile) {
    GlobalSettings().TempFolder = folder_.Path().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TImBitmap bitmap;
        bitmap.MinFileSize = 0;
        if (!bitmap.Allocate(100, 100, pf24RGB) || bitmap.Location() != locFile) { ::_exit(3); }
        (void)bitmap.GetRow(0);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    EXPECT_TRUE(FolderEntries(folder_.Path()).empty());
}

// The temporary file cannot be created, so although MinFileSize 0 asks for a file, Allocate still
// succeeds with memory storage.
TEST_F(BitmapStorageTest, MissingTemporaryFolderFallsBackToMemory) {
    GlobalSettings().TempFolder = (folder_.Path() / "missing").string();
    TImBitmap bitmap;
    bitmap.MinFileSize = 0;
    ASSERT_TRUE(bitmap.Allocate(10, 10, pf8g));
    EXPECT_EQ(bitmap.Location(), locMemory);
}

// 700 pixels × 3 bytes gives rows of 2100 bytes. Over 900 rows that is 1,890,000 bytes, so the
// copy loop runs more than once.
TEST_F(BitmapStorageTest, FileToFileAssignCopiesEveryByte) {
    auto source = Make(locFile, 700, 900, pf24RGB); // more than one 1 MiB copy chunk
    WritePattern(*source);
    // Row 899 stays in the row buffer, changed but unsaved, so Assign must include it rather than
    // read only what is in the file.
    std::uint8_t* pending = source->GetRow(899); // unsaved row must be copied too
    pending[0] = 0x42;
    TImBitmap target;
    target.MinFileSize = 0;
    ASSERT_TRUE(target.Assign(*source));
    EXPECT_EQ(target.Location(), locFile);
    EXPECT_EQ(target.GetRow(899)[0], 0x42);
    // Putting back the pattern byte (899 × 31 mod 256 = 221) in both bitmaps lets HasPattern check
    // every row of the target.
    source->GetRow(899)[0] = static_cast<std::uint8_t>(899 * 31);
    target.GetRow(899)[0] = static_cast<std::uint8_t>(899 * 31);
    EXPECT_TRUE(HasPattern(target, 900, target.RowLen()));
}

// --- Storage that cannot be obtained ---------------------------------------------------------

struct RefusedCase {
    const char* name;
    // Runs one operation that needs new storage and returns its result; the source is used only by
    // Assign and CopyImage.
    std::function<bool(TImBitmap& subject, TImBitmap& source)> run;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
// Every case asks for storage while all of it is refused. SetLocation needs a file, and the size
// and alignment changes need a new block.
const RefusedCase kRefusedCases[] = {
    {"Allocate", [](TImBitmap& b, TImBitmap&) { return b.Allocate(30, 30, pf8g); }},
    {"Assign", [](TImBitmap& b, TImBitmap& s) { return b.Assign(s); }},
    {"CopyImage", [](TImBitmap& b, TImBitmap& s) { return b.CopyImage(s); }},
    {"SetLocation", [](TImBitmap& b, TImBitmap&) { return b.SetLocation(locFile); }},
    {"SetWidth", [](TImBitmap& b, TImBitmap&) { return b.SetWidth(25); }},
    {"SetHeight", [](TImBitmap& b, TImBitmap&) { return b.SetHeight(25); }},
    {"SetRowAlign", [](TImBitmap& b, TImBitmap&) { return b.SetRowAlign(64); }},
};

class RefusedStorageTest : public BitmapStorageTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

// The source is filled before storage is refused. The subject also gets an alpha channel, so the
// failure path runs with one present.
TEST_P(RefusedStorageTest, LeavesEmptyBitmap) {
    auto source = Make(locMemory, 20, 20, pf24RGB);
    WritePattern(*source);
    auto subject = Make(locMemory, 20, 20, pf24RGB);
    subject->GetAlphaChannel();
    RefuseAllStorage();
    EXPECT_FALSE(GetParam().run(*subject, *source));
    EXPECT_TRUE(subject->IsEmpty());
    EXPECT_EQ(subject->GetWidth(), 0);
    EXPECT_EQ(subject->GetHeight(), 0);
    EXPECT_EQ(subject->GetRow(0), nullptr);
    // The bitmap is usable again once storage can be had.
    SetMemoryBlockLimit(-1);
    // Only the block cap is lifted and TempFolder stays missing, so this 16-byte request succeeds
    // from memory under the default threshold.
    ASSERT_TRUE(subject->Allocate(4, 4, pf8g));
    subject->Fill(1);
    EXPECT_EQ(subject->GetRow(3)[3], 1);
}

INSTANTIATE_TEST_SUITE_P(Bitmap, RefusedStorageTest, ::testing::ValuesIn(kRefusedCases));

// --- Relocation and resizing -----------------------------------------------------------------

struct MoveCase {
    TImLocation from, to;
    TImPixelFormat format;
};
void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << int(c.from) << " to " << int(c.to) << " format " << int(c.format);
}
// The pairs move between memory, file and platform storage in both directions. pf8p also checks
// the palette, pf1g packed bits and pf32RGB four bytes per pixel.
const MoveCase kMoveCases[] = {
    {locMemory, locFile, pf24RGB},           {locFile, locMemory, pf24RGB},
    {locMemory, locPlatformBitmap, pf24RGB}, {locPlatformBitmap, locMemory, pf24RGB},
    {locFile, locPlatformBitmap, pf8p},      {locPlatformBitmap, locFile, pf8p},
    {locMemory, locPlatformBitmap, pf1g},    {locPlatformBitmap, locMemory, pf32RGB},
};

class SetLocationTest : public BitmapStorageTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(SetLocationTest, KeepsPixelsPaletteAndAlpha) {
    const MoveCase& c = GetParam();
    auto bitmap = Make(c.from, 13, 7, c.format);
    WritePattern(*bitmap);
    // Only pf8p has a palette, so the palette check runs for that format alone.
    if (c.format == pf8p) { bitmap->SetPaletteEntry(200, 0x010203); }
    bitmap->GetAlphaChannel()->Fill(66);
    // Sets the threshold for the target, so the size rule neither refuses the file nor sends a
    // memory or platform target to a file.
    bitmap->MinFileSize = c.to == locFile ? 0 : kNoFile;
    ASSERT_TRUE(bitmap->SetLocation(c.to));
    EXPECT_EQ(bitmap->Location(), c.to);
    EXPECT_EQ(bitmap->GetWidth(), 13);
    EXPECT_EQ(bitmap->GetHeight(), 7);
    EXPECT_EQ(bitmap->GetPixelFormat(), c.format);
    // An alignment of 8 gives the unpadded bytes per row (2 for 13 pf1g pixels), since padding can
    // differ between storage locations.
    EXPECT_TRUE(HasPattern(*bitmap, 7, ComputeRowLen(13, bitmap->GetBitCount(), 8)));
    ASSERT_TRUE(bitmap->HasAlphaChannel());
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetRow(6)[12], 66);
    if (c.format == pf8p) {
        std::uint8_t bgr[3] = {};
        bitmap->GetPaletteEntry(200, bgr);
        // 0x010203 reads back with its low byte 3 in bgr[0] and its high byte 1 in bgr[2].
        EXPECT_EQ(bgr[0], 3);
        EXPECT_EQ(bgr[2], 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmap, SetLocationTest, ::testing::ValuesIn(kMoveCases));

// Make pinned this bitmap with kNoFile, so the size rule keeps it in memory. SetLocation still
// reports success, and the unchanged row address shows the block was kept, not copied.
TEST_F(BitmapStorageTest, SetLocationThatTheSizeRuleUndoesKeepsTheStorage) {
    auto bitmap = Make(locMemory, 10, 10, pf8g);
    WritePattern(*bitmap);
    std::uint8_t* row = bitmap->GetRow(0);
    ASSERT_TRUE(bitmap->SetLocation(locFile)); // small enough for memory: stays there
    EXPECT_EQ(bitmap->Location(), locMemory);
    EXPECT_EQ(bitmap->GetRow(0), row);
    EXPECT_TRUE(HasPattern(*bitmap, 10, 10));
}

// pf16g is refused here even though Allocate on a platform bitmap maps it to pf8g (see
// kPlatformFormats). On refusal the bitmap keeps its location and pixels.
TEST_F(BitmapStorageTest, PlatformCannotTakeFormatsItDoesNotHold) {
    for (const TImPixelFormat format : {pf16g, pf32f, pfCMYK, pfRGB48, pfCIELab}) {
        auto bitmap = Make(locMemory, 5, 5, format);
        WritePattern(*bitmap);
        EXPECT_FALSE(bitmap->SetLocation(locPlatformBitmap)) << int(format);
        // Refused, not lost.
        EXPECT_EQ(bitmap->Location(), locMemory);
        EXPECT_TRUE(HasPattern(*bitmap, 5, bitmap->RowLen()));
    }
}

struct ResizeCase {
    TImLocation location;
    TImPixelFormat format;
};
void PrintTo(const ResizeCase& c, std::ostream* out) {
    *out << "location " << int(c.location) << " format " << int(c.format);
}
// The cases cover every location, palette and packed-bit formats, and several platform depths.
const ResizeCase kResizeCases[] = {
    {locMemory, pf24RGB},
    {locFile, pf24RGB},
    {locPlatformBitmap, pf24RGB},
    {locMemory, pf1g},
    {locFile, pf8p},
    {locPlatformBitmap, pf8g},
    {locPlatformBitmap, pf32RGB},
    {locPlatformBitmap, pf1g},
};

class ResizeTest : public BitmapStorageTest, public ::testing::WithParamInterface<ResizeCase> {};

// Rows are cut from 40 to 20 pixels, then from 9 to 4 rows, then grown to 12 rows and 30 pixels.
// The first 4 rows and 20 pixels must survive each step, with the alpha channel following.
TEST_P(ResizeTest, KeepsTheTopLeftPart) {
    const ResizeCase& c = GetParam();
    auto bitmap = Make(c.location, 40, 9, c.format);
    WritePattern(*bitmap);
    bitmap->GetAlphaChannel()->Fill(99);
    const std::int32_t bits = bitmap->GetBitCount();

    ASSERT_TRUE(bitmap->SetWidth(20));
    EXPECT_EQ(bitmap->GetWidth(), 20);
    // After a resize, rows use 32-bit alignment: 20 pf24RGB pixels give 60 bytes, and 20 pf1g
    // pixels give 4.
    EXPECT_EQ(bitmap->RowLen(), ComputeRowLen(20, bits, 32));
    // 20 × bits / 8 counts whole bytes only; for pf1g that is 2 bytes, and the trailing partial
    // byte is not compared.
    EXPECT_TRUE(HasPattern(*bitmap, 9, 20 * bits / 8));
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetWidth(), 20);

    ASSERT_TRUE(bitmap->SetHeight(4));
    EXPECT_EQ(bitmap->GetHeight(), 4);
    EXPECT_TRUE(HasPattern(*bitmap, 4, 20 * bits / 8));

    ASSERT_TRUE(bitmap->SetHeight(12)); // the new rows have no defined content
    ASSERT_TRUE(bitmap->SetWidth(30));
    EXPECT_EQ(bitmap->GetWidth(), 30);
    EXPECT_EQ(bitmap->GetHeight(), 12);
    EXPECT_TRUE(HasPattern(*bitmap, 4, 20 * bits / 8));
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetHeight(), 12);
    // The alpha value written before any resize is still at row 3, column 19, inside the part that
    // was kept.
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetRow(3)[19], 99);
    EXPECT_EQ(bitmap->Location(), c.location);
    EXPECT_EQ(bitmap->GetPixelFormat(), c.format);
}

INSTANTIATE_TEST_SUITE_P(Bitmap, ResizeTest, ::testing::ValuesIn(kResizeCases));

// 5 pf24RGB pixels make 15 bytes, so an alignment of 8 bits removes the padding that 32 bits would
// add (16 bytes). Row 0 still lies one row above row 1, so the storage stays bottom-up.
TEST_F(BitmapStorageTest, SetRowAlignRebuildsMemoryRows) {
    auto bitmap = Make(locMemory, 5, 3, pf24RGB);
    WritePattern(*bitmap);
    ASSERT_TRUE(bitmap->SetRowAlign(8));
    EXPECT_EQ(bitmap->RowLen(), 15);
    EXPECT_TRUE(HasPattern(*bitmap, 3, 15));
    EXPECT_EQ(bitmap->GetRow(0) - bitmap->GetRow(1), 15);
}

// --- Platform bitmap -------------------------------------------------------------------------

TEST_F(BitmapStorageTest, PlatformRefusesFormatsSilently) {
    // Allocate reports these formats by returning false. The bitmap stays empty with its platform
    // location unchanged.
    for (const TImPixelFormat format : {pf32f, pfCMYK, pfRGB48, pfCIELab}) {
        TImBitmap bitmap;
        ASSERT_TRUE(bitmap.SetLocation(locPlatformBitmap));
        EXPECT_FALSE(bitmap.Allocate(8, 8, format)) << int(format); // no exception escapes
        EXPECT_TRUE(bitmap.IsEmpty());
        EXPECT_EQ(bitmap.GetWidth(), 0);
        EXPECT_EQ(bitmap.Location(), locPlatformBitmap);
    }
}

// Each message names the rejected format and tells the caller how to change the setting.
TEST_F(BitmapStorageTest, PlatformFormatMessagesAreExact) {
    EXPECT_EQ(PlatformFormatMessage(pf32f), "pf32f pixel format not allowed when "
                                            "Location=locPlatformBitmap Please set "
                                            "TImageView.LegacyBitmap=false.");
    EXPECT_EQ(PlatformFormatMessage(pfCMYK), "pfCMYK pixel format not allowed when "
                                             "Location=locPlatformBitmap Please set "
                                             "TImageView.LegacyBitmap=false.");
    EXPECT_EQ(PlatformFormatMessage(pfRGB48), "pfRGB48 pixel format not allowed when "
                                              "Location=locPlatformBitmap Please set "
                                              "TImageView.LegacyBitmap=false.");
    EXPECT_EQ(PlatformFormatMessage(pfCIELab), "pfCIELab pixel format not allowed when "
                                               "Location=locPlatformBitmap Please set "
                                               "TImageView.LegacyBitmap=false.");
}

struct PlatformFormatCase {
    TImPixelFormat asked, got;
    std::int32_t depth;
};
void PrintTo(const PlatformFormatCase& c, std::ostream* out) { *out << int(c.asked); }
// Each case is a requested format, the format the bitmap reports and the platform bit depth it
// maps to.
const PlatformFormatCase kPlatformFormats[] = {
    {pf1g, pf1g, 1},        {pf8p, pf8p, 8},
    {pf8g, pf8g, 8},        {pf16g, pf8g, 8}, // 16-bit gray is held as 8-bit gray
    {pf24RGB, pf24RGB, 24}, {pf32RGB, pf32RGB, 32},
};

class PlatformFormatTest : public BitmapStorageTest,
                           public ::testing::WithParamInterface<PlatformFormatCase> {};

// The platform bitmap's depth, stride and scan lines must be those of the bitmap. pf8g must come
// with a gray-ramp colour table.
TEST_P(PlatformFormatTest, MapsToPlatformDepth) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.SetLocation(locPlatformBitmap));
    ASSERT_TRUE(bitmap.Allocate(11, 5, GetParam().asked));
    EXPECT_EQ(bitmap.GetPixelFormat(), GetParam().got);
    TPlatformBitmap* platform = bitmap.PlatformBitmap();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->BitDepth(), GetParam().depth);
    EXPECT_EQ(bitmap.RowLen(), platform->Stride());
    EXPECT_EQ(bitmap.GetRow(0), platform->ScanLine(0)); // rows are the platform's own
    EXPECT_EQ(bitmap.GetRow(4), platform->ScanLine(4));
    if (GetParam().got == pf8g) { EXPECT_TRUE(platform->IsGrayRamp()); }
}

INSTANTIATE_TEST_SUITE_P(Bitmap, PlatformFormatTest, ::testing::ValuesIn(kPlatformFormats));

TEST_F(BitmapStorageTest, PlatformChangesAreFollowed) {
    auto bitmap = Make(locPlatformBitmap, 10, 10, pf8p);
    bitmap->GetAlphaChannel();
    TPlatformBitmap* platform = bitmap->PlatformBitmap();
    // The display layer resizes its bitmap: size, rows and the alpha channel follow.
    platform->SetSize(30, 20);
    EXPECT_EQ(bitmap->GetWidth(), 30);
    EXPECT_EQ(bitmap->GetHeight(), 20);
    EXPECT_EQ(bitmap->GetRow(19), platform->ScanLine(19));
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetWidth(), 30);
    // A colour table set there becomes the palette.
    std::vector<TPlatformColor> table(256, PlatformColor(0, 0, 0));
    table[9] = PlatformColor(0x11, 0x22, 0x33);
    // PlatformColor(0x11, 0x22, 0x33) comes back with 0x33 in bgr[0] and 0x11 in bgr[2].
    platform->SetColorTable(table);
    std::uint8_t bgr[3] = {};
    bitmap->GetPaletteEntry(9, bgr);
    EXPECT_EQ(bgr[0], 0x33);
    EXPECT_EQ(bgr[2], 0x11);
    // A palette entry set here reaches the platform table (red, green, blue).
    bitmap->SetPaletteEntry(10, 0x445566);
    EXPECT_EQ(platform->ColorTable()[10] & 0xFFFFFFu, 0x445566u);
    // A gray-ramp table makes it gray; a new depth a new format.
    platform->SetColorTable(GrayRampTable());
    EXPECT_EQ(bitmap->GetPixelFormat(), pf8g);
    platform->SetBitDepth(32);
    EXPECT_EQ(bitmap->GetPixelFormat(), pf32RGB);
    // 30 pixels × 4 bytes = 120, already a multiple of 4, so no padding is added.
    EXPECT_EQ(bitmap->GetRowLen(), 120);
}

// The platform bitmap lives on the stack and outlives the TImBitmap. Its contents, colour table
// and later its reshaping must all go through the attached object.
TEST_F(BitmapStorageTest, AttachedPlatformBitmapIsUsedButNotOwned) {
    TPlatformBitmap platform;
    platform.SetBitDepth(8);
    platform.SetSize(6, 4);
    std::vector<TPlatformColor> table(256, PlatformColor(1, 2, 3));
    platform.SetColorTable(table);
    platform.ScanLine(3)[5] = 77;
    {
        TImBitmap bitmap;
        bitmap.AttachPlatformBitmap(&platform, true);
        EXPECT_TRUE(bitmap.ExternalBitmap());
        EXPECT_EQ(bitmap.Location(), locPlatformBitmap);
        EXPECT_EQ(bitmap.GetPixelFormat(), pf8p);
        EXPECT_EQ(bitmap.GetRow(3)[5], 77);
        std::uint8_t bgr[3] = {};
        bitmap.GetPaletteEntry(255, bgr);
        // Every table entry is PlatformColor(1, 2, 3), so bgr[0] of entry 255 is 3.
        EXPECT_EQ(bgr[0], 3);
        // Allocate reshapes the attached bitmap instead of making another.
        ASSERT_TRUE(bitmap.Allocate(9, 9, pf24RGB));
        EXPECT_EQ(bitmap.PlatformBitmap(), &platform);
    }
    // Destroying the bitmap left the platform bitmap alone.
    EXPECT_EQ(platform.Width(), 9);
    EXPECT_EQ(platform.BitDepth(), 24);
}

TEST_F(BitmapStorageTest, AssignToPlatformTargetUsesItsFormat) {
    auto source = Make(locMemory, 9, 3, pf8p);
    WritePattern(*source);
    source->SetPaletteEntry(4, 0x0A0B0C);
    TImBitmap target;
    ASSERT_TRUE(target.SetLocation(locPlatformBitmap));
    ASSERT_TRUE(target.Assign(*source));
    EXPECT_EQ(target.Location(), locPlatformBitmap);
    // The platform target takes the source's pf8p format at depth 8, and its colour table carries
    // entry 4.
    EXPECT_EQ(target.PlatformBitmap()->BitDepth(), 8);
    EXPECT_EQ(target.GetPixelFormat(), pf8p);
    EXPECT_TRUE(HasPattern(target, 3, 9));
    EXPECT_EQ(target.PlatformBitmap()->ColorTable()[4] & 0xFFFFFFu, 0x0A0B0Cu);
    // A format the platform cannot hold empties the target rather than mangling rows.
    auto wide = Make(locMemory, 4, 4, pf16g);
    EXPECT_FALSE(target.Assign(*wide));
    EXPECT_TRUE(target.IsEmpty());
}

TEST_F(BitmapStorageTest, AssignFromPlatformBitmapTakesItsFormat) {
    // A two-colour 1-bit bitmap that is not black and white becomes palette indexes.
    TPlatformBitmap platform;
    platform.SetBitDepth(1);
    platform.SetSize(10, 2);
    platform.SetColorTable({PlatformColor(255, 0, 0), PlatformColor(0, 0, 255)});
    // 0xA0 is 1010 0000; reading bits from the high end, pixels 0 and 2 are set.
    platform.ScanLine(1)[0] = 0xA0; // pixels 0 and 2 set
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Assign(platform));
    EXPECT_EQ(bitmap.GetPixelFormat(), pf8p);
    EXPECT_EQ(bitmap.GetPaletteCount(), 2);
    const std::uint8_t* row = bitmap.GetRow(1);
    // Each pixel becomes a one-byte palette index, so row 1 starts 1, 0, 1, 0.
    EXPECT_EQ(std::vector<std::uint8_t>(row, row + 4), (std::vector<std::uint8_t>{1, 0, 1, 0}));
    std::uint8_t bgr[3] = {};
    bitmap.GetPaletteEntry(0, bgr);
    EXPECT_EQ(bgr[2], 255); // red
    // Black and white stays 1 bit.
    platform.SetColorTable({PlatformColor(0, 0, 0), PlatformColor(255, 255, 255)});
    ASSERT_TRUE(bitmap.Assign(platform));
    EXPECT_EQ(bitmap.GetPixelFormat(), pf1g);
    // With a black-and-white table the packed byte 0xA0 is kept as it was.
    EXPECT_EQ(bitmap.GetRow(1)[0], 0xA0);
}

TEST_F(BitmapStorageTest, RectangleCopyClipsAndShiftsBits) {
    auto source = Make(locMemory, 20, 6, pf1g);
    source->Fill(0);
    // 0x20 is the third bit from the high end, which is pixel 2 in high-bit-first order.
    source->GetRow(2)[0] = 0x20; // pixel 2 of row 2
    TImBitmap part(*source, 2, 1, 40, 3);
    EXPECT_EQ(part.GetWidth(), 18);
    EXPECT_EQ(part.GetHeight(), 3);
    // The copy starts at column 2 and row 1, so source pixel 2 of row 2 lands at pixel 0 of row 1:
    // the high bit, 0x80.
    EXPECT_EQ(part.GetRow(1)[0], 0x80); // now pixel 0 of row 1
    TImBitmap nothing(*source, 5, 5, 4, 4);
    EXPECT_TRUE(nothing.IsEmpty());
}

} // namespace
} // namespace im
