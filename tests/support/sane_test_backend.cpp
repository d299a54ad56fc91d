// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/sane_test_backend.h"

#include <dlfcn.h>

#include <cstdio>

namespace im::test {

namespace {

void KeepLoaded(const char* path) {
    // RTLD_NODELETE: the dlclose in sane_exit leaves the library mapped. RTLD_LOCAL: its
    // sane_* entry points do not interpose on libsane's.
    if (dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) {
        std::fprintf(stderr, "cannot keep a SANE backend loaded: %s\n", dlerror());
    }
}

} // namespace

void KeepSaneTestBackendLoaded() { KeepLoaded(ORVANDEL_SANE_TEST_BACKEND); }

#ifdef ORVANDEL_SANE_NET_BACKEND
void KeepSaneNetBackendLoaded() { KeepLoaded(ORVANDEL_SANE_NET_BACKEND); }
#endif

} // namespace im::test
