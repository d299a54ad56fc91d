// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/naming.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace im {
namespace {

namespace fs = std::filesystem;

// Pairs a path given to the function under test with the exact text it must return.
struct TextCase {
    const char* input;
    const char* expected;
};

constexpr TextCase kDelimiterCases[] = {
    {"/", "/"},                    // the root stays as it is
    {"/home/anna", "/home/anna/"}, // one delimiter added
    {"/home/anna/", "/home/anna/"},
    {"docs", "docs/"},
};

TEST(AppendPathDelimiterTest, AddsOneDelimiter) {
    for (const TextCase& c : kDelimiterCases) {
        // Streaming the input names the failing case in the test output.
        EXPECT_EQ(AppendPathDelimiter(c.input), c.expected) << c.input;
    }
}

// The folder cases show that only the text after the final separator is searched for a dot.
constexpr TextCase kStripCases[] = {
    {"Velmora_PDF.pdf", "Velmora_PDF"},
    {"report.final.pdf", "report.final"},     // two dots: only the last extension goes
    {"README", "README"},                     // no dot: unchanged
    {"/home/a.b/README", "/home/a.b/README"}, // a dot in a folder is not an extension
    {"/home/a.b/scan.tif", "/home/a.b/scan"},
    {".hidden", ""}, // the whole name is the extension
    {"/docs/name.", "/docs/name"},
};

TEST(StripExtensionTest, RemovesTheLastExtensionOfTheFileName) {
    for (const TextCase& c : kStripCases) {
        EXPECT_EQ(StripExtension(c.input), c.expected) << c.input;
    }
}

// Each test gets its own temporary folder in dir_; Touch puts a one-byte file there, so a name
// counts as taken only within that test.
class MakeUniqueFileNameTest : public ::testing::Test {
protected:
    void Touch(const std::string& name) { test::WriteFileText(dir_.File(name), "x"); }
    std::string Path(const std::string& name) { return dir_.File(name); }
    test::TTempDir dir_;
};

TEST_F(MakeUniqueFileNameTest, FreeNameIsReturnedUnchanged) {
    EXPECT_EQ(MakeUniqueFileName(Path("Velmora_PDF.pdf")), Path("Velmora_PDF.pdf"));
    // A relative name that does not exist also comes back unchanged, so the function does not need
    // an absolute path.
    EXPECT_EQ(MakeUniqueFileName("no-such-file-here.pdf"), "no-such-file-here.pdf");
}

TEST_F(MakeUniqueFileNameTest, TakenNamesGetTheNextNumber) {
    Touch("Velmora_PDF.pdf");
    Touch("Velmora_PDF(1).pdf");
    // The plain name and (1) are both taken, so the count goes on to (2).
    EXPECT_EQ(MakeUniqueFileName(Path("Velmora_PDF.pdf")), Path("Velmora_PDF(2).pdf"));
}

TEST_F(MakeUniqueFileNameTest, FirstGapIsUsed) {
    Touch("scan.ps");
    Touch("scan(1).ps");
    Touch("scan(3).ps");
    // (3) is taken but the answer is (2): the search stops at the first free number rather than
    // going past the highest one found.
    EXPECT_EQ(MakeUniqueFileName(Path("scan.ps")), Path("scan(2).ps"));
}

TEST_F(MakeUniqueFileNameTest, FolderOfTheSameNameDoesNotCount) {
    // A folder with the file's name leaves the name free, and a folder named book(1).pdf is handed
    // back as well, so only entries other than folders count as taken.
    fs::create_directory(Path("Velmora_PDF.pdf"));
    EXPECT_EQ(MakeUniqueFileName(Path("Velmora_PDF.pdf")), Path("Velmora_PDF.pdf"));
    Touch("book.pdf");
    fs::create_directory(Path("book(1).pdf"));
    EXPECT_EQ(MakeUniqueFileName(Path("book.pdf")), Path("book(1).pdf"));
}

TEST_F(MakeUniqueFileNameTest, NumberGoesBeforeTheLastExtension) {
    Touch("report.final.pdf");
    EXPECT_EQ(MakeUniqueFileName(Path("report.final.pdf")), Path("report.final(1).pdf"));
    Touch("README");
    EXPECT_EQ(MakeUniqueFileName(Path("README")), Path("README(1)"));
}

TEST_F(MakeUniqueFileNameTest, DanglingLinkCountsAsTaken) {
    // The link's target is never created, yet the name is taken, so the link itself is what is
    // checked, not its target.
    fs::create_symlink(Path("missing-target"), Path("out.pdf"));
    EXPECT_EQ(MakeUniqueFileName(Path("out.pdf")), Path("out(1).pdf"));
}

// SetUp points HOME at the temporary folder and clears XDG_CONFIG_HOME, so the lookup reads
// dir_/.config; TearDown puts both back.
class GetShellFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_home_ = Env("HOME");
        saved_config_ = Env("XDG_CONFIG_HOME");
        ::setenv("HOME", dir_.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        Restore("HOME", saved_home_);
        Restore("XDG_CONFIG_HOME", saved_config_);
    }
    static std::string Env(const char* name) {
        const char* value = std::getenv(name);
        // The "\x01" marker tells Restore that the variable was unset, which an empty value could
        // not show.
        return value == nullptr ? std::string("\x01") : std::string(value);
    }
    static void Restore(const char* name, const std::string& value) {
        if (value == "\x01") {
            ::unsetenv(name);
        } else {
            ::setenv(name, value.c_str(), 1);
        }
    }
    void WriteUserDirs(const std::string& line) {
        fs::create_directories(dir_.Path() / ".config");
        // A comment line goes ahead of the given line, so the reader must skip comments to find
        // the setting.
        test::WriteFileText(dir_.File(".config/user-dirs.dirs"), "# user dirs\n" + line + "\n");
    }
    test::TTempDir dir_;
    std::string saved_home_, saved_config_;
};

TEST_F(GetShellFolderTest, UsesXdgDocumentsFolder) {
    fs::create_directory(dir_.Path() / "Dokumente");
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"");
    // $HOME in the configured value stands for the temporary home.
    EXPECT_EQ(GetShellFolder("Personal"), dir_.File("Dokumente"));
}

TEST_F(GetShellFolderTest, FallsBackToDocumentsThenHome) {
    EXPECT_EQ(GetShellFolder("Personal"), dir_.Path().string()); // no ~/Documents yet
    fs::create_directory(dir_.Path() / "Documents");
    EXPECT_EQ(GetShellFolder("Personal"), dir_.File("Documents"));
}

TEST_F(GetShellFolderTest, MissingConfiguredFolderGivesHome) {
    WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/gone\"");
    // The configured folder does not exist, so the home folder comes back.
    EXPECT_EQ(GetShellFolder("Personal"), dir_.Path().string());
}

TEST_F(GetShellFolderTest, UnknownValueNameGivesHome) {
    fs::create_directory(dir_.Path() / "Documents");
    // ~/Documents exists, yet "Desktop" still gives the home folder.
    EXPECT_EQ(GetShellFolder("Desktop"), dir_.Path().string());
}

} // namespace
} // namespace im
