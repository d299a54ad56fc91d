// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded (LD_PRELOAD) into a program under test that scans from SANE's test backend: keeps the
// backend loaded (see sane_test_backend.h) and makes the device fail in the middle of a batch, as
// a feeder that jams on its fourth sheet does. ORVANDEL_TEST_SANE_FAULT="4:SANE_STATUS_JAMMED"
// sets the backend's own read-return-value option to that status just before the fourth
// sane_start, so the sheets before it are scanned whole and the backend reports the status for
// the fourth.
#include "tests/support/sane_test_backend.h"

#include <sane/sane.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[gnu::constructor]] void KeepBackendLoadedAtStart() { im::test::KeepSaneTestBackendLoaded(); }

std::atomic<int> starts = 0;

template <class Function> Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// Sets the test backend's read-return-value option to `status`.
void SetReadReturnValue(SANE_Handle handle, const std::string& status) {
    static auto* const describe =
        Real<const SANE_Option_Descriptor*(SANE_Handle, SANE_Int)>("sane_get_option_descriptor");
    static auto* const control =
        Real<SANE_Status(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*)>(
            "sane_control_option");
    for (SANE_Int index = 1;; ++index) {
        const SANE_Option_Descriptor* descriptor = describe(handle, index);
        if (descriptor == nullptr) { return; }
        if (descriptor->name == nullptr ||
            std::strcmp(descriptor->name, "read-return-value") != 0) {
            continue;
        }
        std::string value = status;
        value.resize(static_cast<std::size_t>(descriptor->size), '\0');
        control(handle, index, SANE_ACTION_SET_VALUE, value.data(), nullptr);
        return;
    }
}

} // namespace

extern "C" SANE_Status sane_start(SANE_Handle handle) {
    static auto* const start = Real<SANE_Status(SANE_Handle)>("sane_start");
    if (const char* fault = std::getenv("ORVANDEL_TEST_SANE_FAULT"); fault != nullptr) {
        const char* colon = std::strchr(fault, ':');
        if (colon != nullptr && ++starts == std::atoi(fault)) {
            SetReadReturnValue(handle, colon + 1);
        }
    }
    return start(handle);
}
