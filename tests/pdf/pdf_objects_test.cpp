// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_objects.h"

#include "bitmap/global_settings.h"
#include "tests/pdf/pdf_test_streams.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace im {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Writes the object into a fresh memory stream and returns the text. A failed write is recorded as
// a test failure, but whatever text was written is still returned, so the exact-text comparison
// that follows also reports the difference.
std::string Render(TImPDFObject& object) {
    TImMemoryStream stream;
    EXPECT_TRUE(object.Write(stream));
    return test::StreamText(stream);
}

// Forwards to std::make_unique so the case table can build owned children in one short expression.
template <class T, class... Args> std::unique_ptr<T> Make(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...);
}

// One parameterised case. `build` makes a new object on every call, because ShortWriteFails needs
// a fresh object for each limit and a write may change the object, for example a stream's Length
// entry.
struct WriteCase {
    const char* what;
    std::function<std::unique_ptr<TImPDFObject>()> build;
    std::string text;
};

// The expected texts show the layout rules. Array items are each followed by a space. Dictionary
// entries each end with a line feed, and an empty dictionary is "<< >>". A stream body is framed
// by "stream\n" and "\nendstream". A name escapes the space and bytes outside "!".."~" as #XX, so
// 0xE9 becomes "#E9" and "!" stays as it is.
const WriteCase kWriteCases[] = {
    {"reference", [] { return Make<TImPDFRefObject>(3, 0); }, "3 0 R"},
    {"true", [] { return Make<TImPDFBooleanObject>(true); }, "true"},
    {"false", [] { return Make<TImPDFBooleanObject>(false); }, "false"},
    {"zero", [] { return Make<TImPDFNumericObject>(0); }, "0"},
    {"negative zero", [] { return Make<TImPDFNumericObject>(-0.0); }, "0"},
    {"paper width", [] { return Make<TImPDFNumericObject>(595); }, "595"},
    {"minus one", [] { return Make<TImPDFNumericObject>(-1); }, "-1"},
    {"a half", [] { return Make<TImPDFNumericObject>(0.5); }, "0.5"},
    // 15 significant digits hide the binary rounding of 0.1 + 0.2.
    {"rounded sum", [] { return Make<TImPDFNumericObject>(0.1 + 0.2); }, "0.3"},
    {"15 digits", [] { return Make<TImPDFNumericObject>(999999999999999.0); }, "999999999999999"},
    {"an offset", [] { return Make<TImPDFNumericObject>(2147483647.0); }, "2147483647"},
    {"empty string", [] { return Make<TImPDFStringObject>(""); }, "()"},
    {"parentheses and backslash", [] { return Make<TImPDFStringObject>("a(b)c\\"); },
     "(a\\(b\\)c\\\\)"},
    {"line feed", [] { return Make<TImPDFStringObject>("\n"); }, "(\\n)"},
    {"control escapes", [] { return Make<TImPDFStringObject>("\b\t\f\r"); }, "(\\b\\t\\f\\r)"},
    // Other control bytes and bytes above 127 go through as they are.
    {"raw bytes", [] { return Make<TImPDFStringObject>("\x01\xE9\x7F"); }, "(\x01\xE9\x7F)"},
    {"name", [] { return Make<TImPDFNameObject>("lm1"); }, "/lm1"},
    {"name with a space", [] { return Make<TImPDFNameObject>("A B"); }, "/A#20B"},
    {"name with high and low bytes", [] { return Make<TImPDFNameObject>("\xE9\x7F\x21\x7E"s); },
     "/#E9#7F!~"},
    {"empty array", [] { return Make<TImPDFArrayObject>(); }, "[]"},
    {"array",
     [] {
         auto array = Make<TImPDFArrayObject>();
         array->Add(Make<TImPDFNameObject>("PDF"));
         array->Add(Make<TImPDFNameObject>("ImageB"));
         return array;
     },
     "[/PDF /ImageB ]"},
    {"empty dictionary", [] { return Make<TImPDFDictionaryObject>(); }, "<< >>"},
    {"nested dictionary",
     [] {
         auto resources = Make<TImPDFDictionaryObject>();
         // Add returns a reference to the child it now owns, so the inner dictionary can still be
         // filled after it has been handed over.
         auto& xobjects = resources->Add("XObject", Make<TImPDFDictionaryObject>());
         xobjects.Add("lm1", Make<TImPDFRefObject>(3, 0));
         return resources;
     },
     "<< /XObject << /lm1 3 0 R\n>>\n>>"},
    {"empty stream", [] { return Make<TImPDFStreamObject>(); },
     "<< /Length 0\n>>\nstream\n\nendstream"},
    {"stream", [] { return Make<TImPDFStreamObject>("q\nQ", 3); },
     "<< /Length 3\n>>\nstream\nq\nQ\nendstream"},
};

// Used by gtest to print a parameter in failure messages, so only the case label is shown rather
// than a byte dump of the struct.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class PdfObjectWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(PdfObjectWriteTest, WritesExactText) {
    auto object = GetParam().build();
    EXPECT_EQ(Render(*object), GetParam().text);
}

// gtest names may hold only letters, digits and underscores, so every other character becomes "_".
// For example, "parentheses and backslash" becomes "parentheses_and_backslash" and "15 digits"
// becomes "15_digits".
std::string CaseName(const ::testing::TestParamInfo<WriteCase>& param_info) {
    std::string name = param_info.param.what;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return std::isalnum(c) == 0; }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Objects, PdfObjectWriteTest, ::testing::ValuesIn(kWriteCases), CaseName);

// Every object, every cut-off point: a short write is never reported as success.
TEST_P(PdfObjectWriteTest, ShortWriteFails) {
    // Every limit from 0 to one byte short of the full text is tried. For "[]" (size 2) that means
    // limits 0 and 1.
    const auto size = static_cast<std::int64_t>(GetParam().text.size());
    for (std::int64_t limit = 0; limit < size; ++limit) {
        // A new object for each limit, so a partial write under an earlier limit cannot affect the
        // next attempt.
        auto object = GetParam().build();
        test::TLimitedStream stream(limit);
        EXPECT_FALSE(object->Write(stream)) << "limit " << limit;
    }
}

TEST(PdfNumberTest, IgnoresCommaDecimalLocale) {
    // The name returned by setlocale may be overwritten by the next setlocale call, so it is
    // copied into a std::string before the locale is switched.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        ORVANDEL_SKIP("locale de_DE.UTF-8 is not installed (tools/setup.sh generates it)");
    }
    char c_text[16];
    // printf-style formatting follows LC_NUMERIC, so this gives "0,5" when the German locale is
    // really active. That proves the PDF writers are checked under a comma decimal separator.
    std::snprintf(c_text, sizeof c_text, "%g", 0.5);
    const std::string locale_text = c_text;
    TImPDFNumericObject half(0.5);
    const std::string written = Render(half);
    const std::string formatted = FormatPdfNumber(1234.25);
    // The locale is restored before any assertion runs, because a failing ASSERT returns early and
    // would otherwise leave the comma locale in force for later tests.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(locale_text, "0,5"); // the locale is really in force
    EXPECT_EQ(written, "0.5");
    EXPECT_EQ(formatted, "1234.25");
}

// The width is a minimum number of digits: 2024 at width 4 stays as it is, and 12345678901 keeps
// all 11 digits at width 10. The minus sign is not counted, so -5 at width 3 is "-005", four
// characters.
TEST(PdfNumberTest, IntegersPadWithZeros) {
    EXPECT_EQ(FormatPdfInteger(15, 10), "0000000015");
    EXPECT_EQ(FormatPdfInteger(2024, 4), "2024");
    EXPECT_EQ(FormatPdfInteger(7, 2), "07");
    EXPECT_EQ(FormatPdfInteger(12345678901, 10), "12345678901");
    EXPECT_EQ(FormatPdfInteger(-5, 3), "-005");
}

// Document information text: ASCII as it is, other UTF-8 as UTF-16BE with a byte-order mark,
// anything that is not UTF-8 as it is.
TEST(PdfTextStringTest, AsciiStaysOtherTextBecomesUtf16) {
    using namespace std::string_literals;
    // The "s" suffix keeps the embedded zero bytes. Worked example: "Café" becomes FE FF, then 00
    // 43 00 61 00 66 00 E9. U+1F600 needs a surrogate pair, D83D DE00. The last four inputs are
    // not valid UTF-8 and come back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Report (draft)", "Report (draft)"},
        {"Caf\xC3\xA9", "\xFE\xFF\0C\0a\0f\0\xE9"s},
        {"\xE2\x80\x94", "\xFE\xFF\x20\x14"},              // em dash
        {"\xF0\x9F\x98\x80", "\xFE\xFF\xD8\x3D\xDE\x00"s}, // U+1F600, two units
        {"\xC4\xA8", "\xFE\xFF\x01\x28"},                  // a unit holding "("
        {"\xC3(", "\xC3("},                                // cut short
        {"\xC0\xAF", "\xC0\xAF"},                          // overlong
        {"\xED\xA0\x80", "\xED\xA0\x80"},                  // a surrogate
        {"\xE9t\xE9", "\xE9t\xE9"},                        // Latin-1
    };
    // On a failure the input is printed, which identifies the case.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PdfTextString(text), expected) << text;
    }
    // The unit 01 28 is escaped like any "(" byte of a literal string.
    TImPDFStringObject string(PdfTextString("\xC4\xA8"));
    // The UTF-16 output is a plain byte string, so the string object escapes its 0x28 byte as "\("
    // exactly as it would in ASCII text. The bytes FE FF 01 pass through unescaped.
    EXPECT_EQ(Render(string), "(\xFE\xFF\x01\\()");
}

TEST(PdfDictionaryTest, FindInsertReplace) {
    TImPDFDictionaryObject dict;
    dict.Add("Length", Make<TImPDFNumericObject>(0));
    dict.Add("Width", Make<TImPDFNumericObject>(8));
    // Each insertion shifts the later entries, so after the two inserts Length has moved from
    // index 0 to index 2.
    dict.Insert(0, "Type", Make<TImPDFNameObject>("XObject"));
    dict.Insert(1, "Subtype", Make<TImPDFNameObject>("Image"));
    EXPECT_EQ(dict.IndexOf("length"), 2); // letter case does not matter
    EXPECT_EQ(dict.IndexOf("LENGTH"), 2);
    EXPECT_EQ(dict.IndexOf("Height"), -1);
    // Replace swaps only the value: the key and the position stay, which the rendered order below
    // confirms.
    dict.Replace(2, Make<TImPDFNumericObject>(16));
    EXPECT_EQ(Render(dict), "<< /Type /XObject\n/Subtype /Image\n/Length 16\n/Width 8\n>>");
    // Adding does not look for an existing key.
    dict.Add("Width", Make<TImPDFNumericObject>(9));
    EXPECT_EQ(dict.Count(), 5u);
    EXPECT_EQ(dict.IndexOf("Width"), 3);
}

// The shared child is written after its containers are gone: a container that freed it would
// leave a dangling object (the sanitizer build reports that).
TEST(PdfContainerTest, SharedChildOutlivesContainers) {
    // The shared dictionary is declared outside the inner scope, so it outlives both containers
    // that take it by reference below.
    auto shared = Make<TImPDFDictionaryObject>();
    shared->Shared = true;
    shared->Add("ProcSet", Make<TImPDFNameObject>("PDF"));
    {
        TImPDFDictionaryObject dict;
        dict.AddShared("Resources", *shared);
        dict.Add("Count", Make<TImPDFNumericObject>(1));
        TImPDFArrayObject array;
        array.AddShared(*shared);
        EXPECT_EQ(Render(array), "[<< /ProcSet /PDF\n>> ]");
    }
    // This render runs after the dictionary and the array have been destroyed, so any release of
    // the shared child by either container would show up here.
    EXPECT_EQ(Render(*shared), "<< /ProcSet /PDF\n>>");
}

// Length is written first even though the caller only added Filter. After two writes the count is
// still 2, so the second write updates the existing Length entry instead of adding another one.
TEST(PdfStreamTest, WritingTwiceRenewsLengthInPlace) {
    TImPDFStreamObject stream("abc", 3);
    stream.Dict().Add("Filter", Make<TImPDFNameObject>("LZWDecode"));
    const std::string first = Render(stream);
    EXPECT_EQ(first, "<< /Length 3\n/Filter /LZWDecode\n>>\nstream\nabc\nendstream");
    EXPECT_EQ(Render(stream), first);
    EXPECT_EQ(stream.Dict().Count(), 2u);
}

// "12345" puts the stream at position 5 before the name is written, so Offset records where the
// object's own text begins.
TEST(PdfStreamTest, OffsetIsThePositionBeforeTheBody) {
    TImMemoryStream out;
    ASSERT_TRUE(out.WriteText("12345"));
    TImPDFNameObject name("Page");
    ASSERT_TRUE(name.Write(out));
    EXPECT_EQ(name.Offset, 5);
}

// Blocks of every origin: zeroed, copied, small and of a page's size, and an encoder's bytes
// taken over without a copy; moves keep the bytes, and emptied blocks are empty.
TEST(PdfDataBlockTest, KeepsItsBytesThroughMoves) {
    // Sizes of 0, 100 bytes and 3 MiB cover the empty block, a small block and a page-sized block.
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{3} << 20}) {
        std::vector<std::uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i) {
            // The byte pattern i*7, truncated to 8 bits, varies along the block, so misplaced or
            // dropped bytes change the comparison.
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        }
        const auto length = static_cast<std::int64_t>(size);
        TImDataBlock zeroed(length);
        EXPECT_EQ(std::count(zeroed.Data(), zeroed.Data() + size, 0), length) << size;
        TImDataBlock copied(bytes.data(), length);
        std::vector<std::uint8_t> given = bytes;
        const std::uint8_t* given_at = given.data();
        // The constructor that takes a vector adopts its buffer. The data pointer is compared only
        // when the size is non-zero, because an empty vector may have no buffer at all.
        TImDataBlock taken(std::move(given));
        if (size > 0) { EXPECT_EQ(taken.Data(), given_at) << size; }
        for (TImDataBlock* block : {&copied, &taken}) {
            // After a move construction and a move assignment, the source is empty and the final
            // block still holds the original bytes.
            TImDataBlock moved(std::move(*block));
            EXPECT_TRUE(block->Empty());
            TImDataBlock assigned;
            assigned = std::move(moved);
            EXPECT_TRUE(moved.Empty());
            ASSERT_EQ(assigned.Size(), length);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), assigned.Data())) << size;
            // Reset releases the bytes and leaves a null data pointer.
            assigned.Reset();
            EXPECT_TRUE(assigned.Empty());
            EXPECT_EQ(assigned.Data(), nullptr);
        }
    }
}

TEST(PdfObjectListTest, NumbersAndOffsets) {
    ObjectList list;
    TImPDFDictionaryObject catalog;
    catalog.Add("Type", Make<TImPDFNameObject>("Catalog"));
    TImPDFStreamObject content("q", 1);
    TImPDFRefObject* ref = nullptr;
    TImPDFArrayObject kids;
    // Objects are numbered from 1 in the order they are registered: catalog 1, content 2, kids 3.
    RegisterObject(list, catalog);
    RegisterObject(list, content);
    RegisterObject(list, kids);
    // The reference is built from the catalog after the catalog was registered, so it takes number
    // 1.
    ref = &kids.Add(Make<TImPDFRefObject>(catalog));
    EXPECT_EQ(catalog.Number, 1);
    EXPECT_EQ(content.Number, 2);
    EXPECT_EQ(kids.Number, 3);
    EXPECT_EQ(ref->RefNumber, 1);

    TImMemoryStream out;
    // The 9-byte header means the first object starts at offset 9.
    ASSERT_TRUE(out.WriteText("%PDF-1.4\n"));
    ASSERT_TRUE(WriteObjects(out, list));
    const std::string first = "1 0 obj\n<< /Type /Catalog\n>>\nendobj\n";
    const std::string second = "2 0 obj\n<< /Length 1\n>>\nstream\nq\nendstream\nendobj\n";
    const std::string third = "3 0 obj\n[1 0 R ]\nendobj\n";
    EXPECT_EQ(test::StreamText(out), "%PDF-1.4\n" + first + second + third);
    EXPECT_EQ(catalog.Offset, 9);
    EXPECT_EQ(content.Offset, 9 + static_cast<std::int64_t>(first.size()));
    EXPECT_EQ(kids.Offset, content.Offset + static_cast<std::int64_t>(second.size()));
    // The reference inside the array keeps the offset of its own body.
    EXPECT_EQ(ref->Offset, kids.Offset + 9);

    // Only the bytes WriteObjects produces are counted; the header is left out, because each short
    // stream below starts empty.
    const std::int64_t objects_size = out.Size() - 9;
    for (std::int64_t limit = 0; limit < objects_size; ++limit) {
        test::TLimitedStream short_out(limit);
        EXPECT_FALSE(WriteObjects(short_out, list)) << "limit " << limit;
    }
}

// --- Spilling into temporary files -------------------------------------------------------------

class PdfSpillTest : public ::testing::Test {
protected:
    // The global temporary folder is pointed into this test's own directory, so spill files land
    // where the test can inspect them. The old value is saved for TearDown.
    void SetUp() override {
        saved_folder_ = GlobalSettings().TempFolder;
        GlobalSettings().TempFolder = dir_.Path().string() + "/";
    }
    // Restores the folder and resets the name source, which NameFollowsThePattern replaces with a
    // constant that must not leak into later tests.
    void TearDown() override {
        GlobalSettings().TempFolder = saved_folder_;
        SetTemporaryNameSource({});
    }

    // Open descriptors of this process that refer to an "imtemp-" file.
    static int OpenSpillFiles() {
        // Each entry in /proc/self/fd is a link to the open file. A path read error is taken
        // through the error code and skipped, so the scan never throws. The prefix test uses rfind
        // with position 0.
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const fs::path target = fs::read_symlink(entry.path(), error);
            if (!error && target.filename().string().rfind("imtemp-", 0) == 0) { ++count; }
        }
        return count;
    }

    test::TTempDir dir_;
    std::string saved_folder_;
};

// 6 × 0x2FFFF + 1234 = 1,180,876 bytes. The (i >> 11) term shifts the pattern every 2048 bytes, so
// the blocks are not plain repeats of each other.
TEST_F(PdfSpillTest, SpilledStreamWritesTheSameBytes) {
    // Six copy chunks and a ragged end; above 1 MiB, so the block is mapped memory.
    std::vector<std::uint8_t> data(6 * 0x2FFFF + 1234);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    }
    TImPDFStreamObject memory(data.data(), static_cast<std::int64_t>(data.size()));
    // The same bytes are held by one stream directly and by the other through a data block. The
    // memory stream's render gives the reference text.
    TImPDFStreamObject spilled(TImDataBlock(data.data(), static_cast<std::int64_t>(data.size())));
    const int before = OpenSpillFiles();
    TImSpillFile file;
    // After spilling, the in-memory data is released but the length is kept, so the Length entry
    // can still be written.
    ASSERT_TRUE(spilled.SpillToFile(file));
    EXPECT_TRUE(spilled.IsSpilled());
    EXPECT_TRUE(spilled.Data().Empty());
    EXPECT_EQ(spilled.DataLength(), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(OpenSpillFiles(), before + 1);
    // No name of ours is visible in the folder while the file is in use.
    EXPECT_TRUE(fs::is_empty(dir_.Path()));

    const std::string expected = Render(memory);
    EXPECT_EQ(Render(spilled), expected);
    EXPECT_EQ(Render(spilled), expected); // the file is rewound for every write
}

// However many streams a document spills, it holds one file, and the file goes with it.
TEST_F(PdfSpillTest, OneFileForEveryStreamGoneWithTheDocument) {
    // The spill file is opened lazily: no descriptor exists until the first stream spills into it.
    const int before = OpenSpillFiles();
    {
        TImSpillFile file;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(OpenSpillFiles(), before);
        std::vector<std::unique_ptr<TImPDFStreamObject>> streams;
        std::string expected;
        std::int64_t data_size = 0;
        // There are 300 streams of sizes 0 to 299, so data_size ends at 299 × 300 / 2 = 44,850
        // bytes. That includes one empty stream.
        for (int i = 0; i < 300; ++i) {
            data_size += i;
            const std::string data(static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
            streams.push_back(std::make_unique<TImPDFStreamObject>(
                data.data(), static_cast<std::int64_t>(data.size())));
            // Each stream is rendered while still in memory, to capture the expected text before
            // its data moves to the file.
            expected += Render(*streams.back());
            ASSERT_TRUE(streams.back()->SpillToFile(file));
        }
        EXPECT_EQ(OpenSpillFiles(), before + 1);
        std::string rendered;
        for (const auto& stream : streams) {
            rendered += Render(*stream);
        }
        EXPECT_EQ(rendered, expected);
        // The file holds the streams' data and nothing more.
        EXPECT_EQ(file.Size(), data_size);
    }
    // Leaving the scope destroys the file, which closes its descriptor and leaves nothing behind
    // in the folder.
    EXPECT_EQ(OpenSpillFiles(), before);
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

// Streams encoded on several threads at once spill into the same file, each into its own range.
TEST_F(PdfSpillTest, AppendsFromSeveralThreadsKeepTheirBytes) {
    TImSpillFile file;
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    // Both vectors are sized before the threads start, so each thread writes only to its own
    // elements and nothing reallocates during the run.
    std::vector<std::unique_ptr<TImPDFStreamObject>> streams(kThreads * kEach);
    std::vector<std::string> expected(streams.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes indices t, t+4, t+8 and so on, so each of the 200 streams is built by
            // exactly one thread. Each stream gets a distinct size, 1000 + 37·i, and its own fill
            // byte.
            for (int i = t; i < kThreads * kEach; i += kThreads) {
                const std::string data(static_cast<std::size_t>(1000 + 37 * i),
                                       static_cast<char>(i));
                auto stream = std::make_unique<TImPDFStreamObject>(
                    data.data(), static_cast<std::int64_t>(data.size()));
                expected[static_cast<std::size_t>(i)] = Render(*stream);
                EXPECT_TRUE(stream->SpillToFile(file));
                streams[static_cast<std::size_t>(i)] = std::move(stream);
            }
        });
    }
    // All threads are joined before any spilled stream is read back.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(Render(*streams[i]), expected[i]) << "stream " << i;
    }
}

// A stream with no data still spills and still writes an empty body.
TEST_F(PdfSpillTest, EmptyStreamSpills) {
    TImPDFStreamObject stream;
    TImSpillFile file;
    ASSERT_TRUE(stream.SpillToFile(file));
    EXPECT_EQ(Render(stream), "<< /Length 0\n>>\nstream\n\nendstream");
}

TEST_F(PdfSpillTest, NameFollowsThePattern) {
    // Every draw from the name source yields the same value. The expected message shows it
    // formatted as "imtemp-00ABCDEF.tmp", and that file is created first so that every attempt
    // collides.
    SetTemporaryNameSource([] { return 0x00ABCDEFu; });
    test::WriteFileText(dir_.File("imtemp-00ABCDEF.tmp"), "taken");
    // Every draw collides, so creation fails and the message names the file.
    TImPDFStreamObject stream("abc", 3);
    TImSpillFile file;
    // try/catch is used instead of EXPECT_THROW so the exception's message text can be checked.
    try {
        (void)stream.SpillToFile(file);
        ADD_FAILURE() << "no error raised";
    } catch (const TImFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to create " + dir_.File("imtemp-00ABCDEF.tmp"));
    }
    fs::remove(dir_.File("imtemp-00ABCDEF.tmp"));
}

TEST_F(PdfSpillTest, CreationFailureKeepsTheData) {
    // The folder does not exist, so the spill file cannot be created.
    GlobalSettings().TempFolder = dir_.File("missing") + "/";
    TImPDFStreamObject stream("abc", 3);
    TImSpillFile file;
    // The failure is raised as a TImFileError, but the stream keeps its data and the file stays
    // closed.
    EXPECT_THROW((void)stream.SpillToFile(file), TImFileError);
    EXPECT_FALSE(stream.IsSpilled());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Render(stream), "<< /Length 3\n>>\nstream\nabc\nendstream");
}

// A temporary file that takes only part of the data (a full disk, here a file size limit):
// the data stay in memory and the stream writes them as before.
TEST_F(PdfSpillTest, FullTemporaryFolderKeepsTheData) {
    // The final byte differs from the rest, so a write that lost the tail would not match.
    std::string data(5000, 'x');
    data[4999] = 'y';
    TImPDFStreamObject stream(data.data(), 5000);
    // By POSIX, exceeding RLIMIT_FSIZE raises SIGXFSZ, which kills the process by default.
    // Ignoring the signal turns the excess into a failed write instead.
    const auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // A soft limit of 1000 bytes with 3 bytes already in the file lets only part of the 5000-byte
    // stream go in.
    small.rlim_cur = 1000;
    TImSpillFile file;
    TImPDFStreamObject first("abc", 3);
    ASSERT_TRUE(first.SpillToFile(file));
    const std::int64_t kept = file.Size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool spilled = stream.SpillToFile(file);
    // The limit and the signal handler are restored before any assertion, so an early ASSERT
    // return cannot leave them changed.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previous_signal);
    EXPECT_FALSE(spilled);
    EXPECT_FALSE(stream.IsSpilled());
    // The bytes that did go in are given back; the stream spilled before is untouched.
    EXPECT_EQ(file.Size(), kept);
    EXPECT_EQ(Render(first), "<< /Length 3\n>>\nstream\nabc\nendstream");
    EXPECT_EQ(Render(stream), "<< /Length 5000\n>>\nstream\n" + data + "\nendstream");
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

// A long list goes to the spill file block by block and comes back in order; when the file
// cannot be created, the blocks stay in memory and nothing is lost.
TEST_F(PdfSpillTest, SpilledListKeepsEveryItemInOrder) {
    // The same walk runs twice: once with a working spill file, and once with a folder that makes
    // creation fail.
    for (const bool file_refused : {false, true}) {
        SCOPED_TRACE(file_refused ? "file refused" : "file");
        if (file_refused) { GlobalSettings().TempFolder = dir_.File("missing") + "/"; }
        TImSpillFile file;
        TImSpilledList<std::int64_t> list(file);
        EXPECT_TRUE(list.Empty());
        // 3 × 4096 + 17 = 12,305 items, a count that is not a multiple of 4096.
        constexpr std::int64_t kCount = 3 * 4096 + 17;
        for (std::int64_t i = 0; i < kCount; ++i) {
            list.Push(i * 7919);
        }
        EXPECT_EQ(list.Size(), static_cast<std::size_t>(kCount));
        // The file opens only when the list spills. In the refused case it stays closed, and the
        // items must all come back from memory.
        EXPECT_EQ(file.IsOpen(), !file_refused);
        std::int64_t next = 0;
        // ForEach returns true only when the visitor accepted every item. The visitor checks the
        // value against a running index, so any item out of order fails the walk.
        EXPECT_TRUE(list.ForEach([&next](std::int64_t item) { return item == 7919 * next++; }));
        EXPECT_EQ(next, kCount);
        // A visitor that stops ends the walk.
        int seen = 0;
        // The visitor returns false on the 5000th item. ForEach then returns false and visits
        // nothing further, so the count stops at exactly 5000.
        EXPECT_FALSE(list.ForEach([&seen](std::int64_t) { return ++seen < 5000; }));
        EXPECT_EQ(seen, 5000);
    }
}

TEST_F(PdfSpillTest, ShortWriteFromSpillFileFails) {
    TImPDFStreamObject stream("abcdef", 6);
    TImSpillFile file;
    ASSERT_TRUE(stream.SpillToFile(file));
    const std::string full = Render(stream);
    // Every cut-off point is tried while the stream's body is read back from the spill file rather
    // than from memory.
    for (std::int64_t limit = 0; limit < static_cast<std::int64_t>(full.size()); ++limit) {
        test::TLimitedStream out(limit);
        EXPECT_FALSE(stream.Write(out)) << "limit " << limit;
    }
}

} // namespace
} // namespace im
