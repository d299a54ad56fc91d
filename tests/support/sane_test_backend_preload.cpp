// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded (LD_PRELOAD) into a program under test that scans from SANE's test backend, so the
// backend stays loaded until the process ends (see sane_test_backend.h).
#include "tests/support/sane_test_backend.h"

namespace {

[[gnu::constructor]] void KeepBackendLoadedAtStart() { im::test::KeepSaneTestBackendLoaded(); }

} // namespace
