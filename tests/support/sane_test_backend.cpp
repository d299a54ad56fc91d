#include "tests/support/sane_test_backend.h"

#include <dlfcn.h>

#include <cstdio>

namespace im::test {

void KeepSaneTestBackendLoaded() {
    // RTLD_NODELETE: the dlclose in sane_exit leaves the library mapped. RTLD_LOCAL: its
    // sane_* entry points do not interpose on libsane's.
    if (dlopen(ORVANDEL_SANE_TEST_BACKEND, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr) {
        std::fprintf(stderr, "cannot keep SANE's test backend loaded: %s\n", dlerror());
    }
}

} // namespace im::test
