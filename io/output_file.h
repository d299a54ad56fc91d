// SPDX-License-Identifier: GPL-3.0-or-later
// The document is written under a hidden temporary name beside the target,
// ".NAME.XXXXXX.part", created exclusively in the target's folder (so the final rename never
// crosses file systems), and gets its real name only once it is complete and on the disk. A
// failed, killed or interrupted run therefore never leaves a cut-off file under the target's
// name, and an existing file that the document may replace stays intact until then.
#pragma once

#include <string>

namespace im {

class TImOutputFile {
public:
    TImOutputFile() = default;
    TImOutputFile(const TImOutputFile&) = delete;
    TImOutputFile& operator=(const TImOutputFile&) = delete;
    // Removes the temporary file unless the document was committed.
    ~TImOutputFile();

    // Reserves the temporary name beside `target`. A target that exists and is not a plain file
    // (a device such as /dev/null) is written directly instead. False with the system's text.
    [[nodiscard]] bool Create(const std::string& target, bool replace, std::string& error);
    // The system's error number of the last Create or Commit that failed.
    int SystemError() const { return system_error_; }
    // The name to write the document under.
    const std::string& WritePath() const { return direct_ ? target_ : part_; }
    // The name the document gets at Commit.
    const std::string& Target() const { return target_; }
    // Gives the document another name at Commit, in the same folder (a free name, when the one
    // chosen at Create was taken while the document was written).
    void Retarget(const std::string& target) {
        if (!direct_) { target_ = target; }
    }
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
    int system_error_ = 0;
};

// On SIGINT, SIGTERM and SIGHUP: removes every file registered below and ends the process with
// status 128 + the signal's number (130, 143, 129), without finishing any document.
void InstallInterruptCleanup();

// Registers `path` for removal on an interrupt; the slot to unregister, or -1 when every slot
// is taken or the path is too long.
int RegisterInterruptCleanup(const std::string& path);
void UnregisterInterruptCleanup(int slot);

} // namespace im
