// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the reader samples and their source pictures once per build (see reader_samples.h); run
// by ctest as the fixture readers.make_samples. A tool that is not installed leaves a note in
// place of its samples; a tool that fails fails this test, and with it the reader tests.
#include "tests/readers/reader_samples.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace im::test {
namespace {

TEST(ReaderSamples, AreMade) {
    const std::filesystem::path folder = SamplesFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const TCommandResult sources = MakeSourcesIn(folder);
    ASSERT_EQ(sources.ExitCode, 0) << sources.Output;
    for (const TFormatSample& sample : kSamples) {
        std::string missing;
        const std::string command = ToolCommand(sample.command, folder, sample.out_name, missing);
        if (!missing.empty()) {
            WriteFileText(MissingNote(sample), missing + " not installed");
            continue;
        }
        const TCommandResult made = RunCommand(command);
        EXPECT_EQ(made.ExitCode, 0) << command << "\n" << made.Output;
    }
}

} // namespace
} // namespace im::test
