// SPDX-License-Identifier: GPL-3.0-or-later
// orvandel-convert against failing disks and interruptions: every case ends in a clear error
// and leaves neither a file under the target's name nor a temporary file behind, and an
// existing file that --overwrite was to replace stays as it was.
#include "tests/support/small_filesystem.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvandel::cli {
namespace {

using im::test::FindTool;
using im::test::RunCommand;
using im::test::ShellQuote;
using im::test::TCommandResult;
using im::test::TSmallFilesystem;
using im::test::TTempDir;

const std::string kProgram = ORVANDEL_CONVERT_PROGRAM;

std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A noisy colour photograph of `width` × `height` pixels as JPEG, big enough to fill the small
// disks and to take a while to convert.
std::string MakePhoto(const TTempDir& dir, int width, int height) {
    const std::string path = dir.File("photo.jpg");
    const TCommandResult made = RunCommand(
        FindTool("convert") + " -size " + std::to_string(width) + "x" + std::to_string(height) +
        " plasma:fractal -seed 7 -quality 95 " + ShellQuote(path));
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    return path;
}

TCommandResult Convert(const std::string& arguments, const std::string& environment = "") {
    return RunCommand(environment + " " + ShellQuote(kProgram) + " " + arguments + " 2>&1");
}

class ConvertFaultTest : public ::testing::Test {
protected:
    TTempDir dir_;
};

struct TKind {
    const char* name;
    const char* extension;
};
const TKind kKinds[] = {{"pdf", ".pdf"}, {"ps", ".ps"}};

TEST_F(ConvertFaultTest, MissingOutputFolder) {
    const std::string photo = MakePhoto(dir_, 64, 48);
    for (const TKind& kind : kKinds) {
        const std::string target = dir_.File(std::string("missing/out") + kind.extension);
        const TCommandResult run = Convert("-o " + ShellQuote(target) + " " + ShellQuote(photo));
        EXPECT_EQ(run.ExitCode, 3) << run.Output;
        EXPECT_NE(run.Output.find("No such file or directory"), std::string::npos) << run.Output;
        EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
    }
}

TEST_F(ConvertFaultTest, ReadOnlyOutputFolder) {
    TSmallFilesystem folder({.ReadOnly = true});
    ORVANDEL_REQUIRE_MOUNT(folder);
    const std::string photo = MakePhoto(dir_, 64, 48);
    for (const TKind& kind : kKinds) {
        const TCommandResult run =
            Convert("-o " + ShellQuote(folder.File(std::string("out") + kind.extension)) + " " +
                    ShellQuote(photo));
        EXPECT_EQ(run.ExitCode, 3) << run.Output;
        EXPECT_NE(run.Output.find("Read-only file system"), std::string::npos) << run.Output;
    }
    EXPECT_TRUE(folder.Entries().empty());
}

// The disk fills up part way: no document under the target's name, no temporary file, and a
// file that --overwrite was to replace is kept whole.
TEST_F(ConvertFaultTest, FullOutputDisk) {
    TSmallFilesystem disk({.Size = 96 * 1024});
    ORVANDEL_REQUIRE_MOUNT(disk);
    const std::string photo = MakePhoto(dir_, 600, 400);
    for (const TKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string target = disk.File(std::string("out") + kind.extension);
        TCommandResult run =
            Convert("-o " + ShellQuote(target) + " " + ShellQuote(photo) + " " + ShellQuote(photo));
        EXPECT_EQ(run.ExitCode, 3) << run.Output;
        EXPECT_TRUE(disk.Entries().empty());

        im::test::WriteFileText(target, "the old document");
        run = Convert("--overwrite -o " + ShellQuote(target) + " " + ShellQuote(photo) + " " +
                      ShellQuote(photo));
        EXPECT_EQ(run.ExitCode, 3) << run.Output;
        EXPECT_EQ(im::test::ReadFileText(target), "the old document");
        EXPECT_EQ(disk.Entries(), std::vector<std::string>{std::string("out") + kind.extension});
        std::filesystem::remove(target);
    }
}

// A device as the output is written directly: /dev/full refuses every byte.
TEST_F(ConvertFaultTest, DevFullAsOutput) {
    const std::string photo = MakePhoto(dir_, 64, 48);
    for (const char* kind : {"pdf", "ps"}) {
        const TCommandResult run =
            Convert(std::string("--overwrite -k ") + kind + " -o /dev/full " + ShellQuote(photo));
        EXPECT_EQ(run.ExitCode, 3) << kind << run.Output;
    }
}

// The temporary folder is missing, read-only or full: the pages stay in memory, and the run
// ends in the same document, byte for byte, as with a working temporary folder, and leaves no
// temporary file. Also for a page declared in its colour profile (a kept JPEG) and a page with
// a text layer. A PDF page made anew needs the temporary file for its data: when the file
// cannot be created, the run says so and makes no document.
TEST_F(ConvertFaultTest, TemporaryFolderFaults) {
    TSmallFilesystem read_only({.ReadOnly = true});
    TSmallFilesystem full({.Size = 64 * 1024, .Full = true});
    ORVANDEL_REQUIRE_MOUNT(read_only);
    ORVANDEL_REQUIRE_MOUNT(full);
    const std::string srgb = "/usr/share/color/icc/ghostscript/srgb.icc";
    if (!std::filesystem::exists(srgb)) {
        ORVANDEL_SKIP("Ghostscript's profiles are not installed");
    }
    const std::string photo = MakePhoto(dir_, 600, 400);
    const std::string profiled = dir_.File("profiled.jpg");
    const std::string text_page = dir_.File("text.png");
    for (const std::string& command :
         {ShellQuote(photo) + " -profile " + srgb + " " + ShellQuote(profiled),
          "-size 900x200 xc:white -fill black -density 300 -units PixelsPerInch -font DejaVu-Sans "
          "-pointsize 14 -annotate +40+120 'Kestrel harbour' " +
              ShellQuote(text_page)}) {
        const TCommandResult made = RunCommand(FindTool("convert") + " " + command);
        ASSERT_EQ(made.ExitCode, 0) << made.Output;
    }
    struct TDocument {
        const char* Name;
        std::string Arguments;
        // What the PDF document holds: its profile's object, or a word of its text layer.
        const char* Holds;
        // Its page is made anew and needs the temporary file for its data.
        bool NeedsTemporaryFile;
    };
    const TDocument documents[] = {
        {"photo", ShellQuote(photo), nullptr, false},
        {"profiled photo", ShellQuote(profiled), "/ICCBased", false},
        {"text page", "--ocr " + ShellQuote(text_page), "Kestrel", true},
    };
    const std::string fixed_date = "SOURCE_DATE_EPOCH=1780000000 ";
    for (const TDocument& document : documents) {
        for (const TKind& kind : kKinds) {
            const std::string reference = dir_.File(std::string("reference") + kind.extension);
            const TCommandResult made =
                Convert("-o " + ShellQuote(reference) + " " + document.Arguments, fixed_date);
            ASSERT_EQ(made.ExitCode, 0) << made.Output;
            const bool pdf = std::string(kind.name) == "pdf";
            if (pdf && document.Holds != nullptr) {
                const TCommandResult words =
                    RunCommand(FindTool("pdftotext") + " " + ShellQuote(reference) + " - 2>&1");
                EXPECT_NE((words.Output + im::test::ReadFileText(reference)).find(document.Holds),
                          std::string::npos)
                    << document.Name;
            }
            for (const std::string& temp :
                 {dir_.File("missing"), read_only.Path().string(), full.Path().string()}) {
                SCOPED_TRACE(temp + " " + kind.name + " " + document.Name);
                const std::string target = dir_.File(std::string("out") + kind.extension);
                const TCommandResult run =
                    Convert("-o " + ShellQuote(target) + " " + document.Arguments,
                            fixed_date + "TMPDIR=" + ShellQuote(temp));
                if (pdf && document.NeedsTemporaryFile && temp != full.Path().string()) {
                    EXPECT_EQ(run.ExitCode, 3) << run.Output;
                    EXPECT_NE(run.Output.find("Unable to create " + temp + "/imtemp-"),
                              std::string::npos)
                        << run.Output;
                    EXPECT_FALSE(std::filesystem::exists(target));
                    continue;
                }
                EXPECT_EQ(run.ExitCode, 0) << run.Output;
                EXPECT_EQ(im::test::FirstDifference(im::test::ReadFileBytes(target),
                                                    im::test::ReadFileBytes(reference)),
                          -1);
                const std::string checker = pdf ? FindTool("qpdf") + " --check "
                                                : FindTool("gs") + " -q -dNOPAUSE -dBATCH "
                                                                   "-sDEVICE=nullpage ";
                const TCommandResult check = RunCommand(checker + ShellQuote(target) + " 2>&1");
                EXPECT_EQ(check.ExitCode, 0) << check.Output;
                std::filesystem::remove(target);
            }
            std::filesystem::remove(reference);
        }
    }
    EXPECT_TRUE(read_only.Entries().empty());
    EXPECT_TRUE(full.Entries().empty());
}

// Starts the program on many pages, waits for the first page to be added, then sends `signal`:
// the exit status is 128 + the signal and the output folder holds nothing but the inputs.
TEST_F(ConvertFaultTest, InterruptLeavesNothingBehind) {
    const std::string photo = MakePhoto(dir_, 1200, 900);
    TTempDir out;
    // The program's temporary files (standard input's copy, the spill file) go to a folder of
    // their own, which must be empty afterwards too.
    TTempDir temp;
    std::vector<std::string> environment = {"TMPDIR=" + temp.Path().string() + "/"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).starts_with("TMPDIR=")) { continue; }
        environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    for (const TKind& kind : kKinds) {
        for (const int signal_number : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(kind.name) + " signal " + std::to_string(signal_number));
            const std::string target = out.File(std::string("doc") + kind.extension);
            // Standard input first: its copy is in the temporary folder when the signal comes.
            std::vector<std::string> arguments = {kProgram, "--progress", "-o", target, "-"};
            for (int i = 0; i < 60; ++i) {
                arguments.push_back(photo);
            }
            std::vector<char*> argv;
            for (std::string& argument : arguments) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            int pipe_fds[2];
            ASSERT_EQ(::pipe(pipe_fds), 0);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, photo.c_str(), O_RDONLY, 0);
            pid_t child = -1;
            ASSERT_EQ(::posix_spawn(&child, kProgram.c_str(), &actions, nullptr, argv.data(),
                                    envp.data()),
                      0);
            posix_spawn_file_actions_destroy(&actions);
            ::close(pipe_fds[1]);
            // The first progress line: the document is open and has a page.
            std::string progress;
            char buffer[256];
            while (progress.find('\n') == std::string::npos) {
                const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
                if (got <= 0) { break; }
                progress.append(buffer, static_cast<std::size_t>(got));
            }
            ::kill(child, signal_number);
            // Whatever the program still says goes on being read until it has gone: a closed
            // pipe would end it with SIGPIPE instead of its own exit.
            for (;;) {
                const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
                if (got > 0) {
                    progress.append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    break;
                }
            }
            ::close(pipe_fds[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << progress;
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number) << progress;
            EXPECT_TRUE(Entries(out.Path()).empty())
                << ::testing::PrintToString(Entries(out.Path()));
            EXPECT_TRUE(Entries(temp.Path()).empty())
                << ::testing::PrintToString(Entries(temp.Path()));
        }
    }
}

} // namespace
} // namespace orvandel::cli
