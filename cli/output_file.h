// SPDX-License-Identifier: GPL-3.0-or-later
// The document is written under a hidden temporary name beside the target,
// ".NAME.XXXXXX.part", created exclusively in the target's folder (so the final rename never
// crosses file systems), and gets its real name only once it is complete and on the disk. A
// failed, killed or interrupted run therefore never leaves a cut-off file under the target's
// name, and an existing file that --overwrite would replace stays intact until then.
#pragma once

#include <string>

namespace orvandel::cli {

class TOutputFile {
public:
    TOutputFile() = default;
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;
    // Removes the temporary file unless the document was committed.
    ~TOutputFile();

    // Reserves the temporary name beside `target`. A target that exists and is not a plain file
    // (a device such as /dev/null) is written directly instead. False with the system's text.
    [[nodiscard]] bool Create(const std::string& target, bool replace, std::string& error);
    // The name to write the document under.
    const std::string& WritePath() const { return direct_ ? target_ : part_; }
    // Forces the file to the disk and gives it the target's name (replacing an existing file
    // only when allowed). False with the system's text; the temporary file is then removed.
    [[nodiscard]] bool Commit(std::string& error);
    // Removes the temporary file now.
    void Discard() noexcept;

private:
    std::string target_;
    std::string part_;
    bool replace_ = false;
    bool direct_ = false;
    int cleanup_slot_ = -1;
};

// On SIGINT, SIGTERM and SIGHUP: removes every file registered below and ends the process with
// status 128 + the signal's number (130, 143, 129), without finishing any document.
void InstallInterruptCleanup();

// Registers `path` for removal on an interrupt; the slot to unregister, or -1 when every slot
// is taken or the path is too long.
int RegisterInterruptCleanup(const std::string& path);
void UnregisterInterruptCleanup(int slot);

} // namespace orvandel::cli
