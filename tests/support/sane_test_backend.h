// SPDX-License-Identifier: GPL-3.0-or-later
// SANE's test backend ("test:0") as the tests use it.
//
// The backend reads each frame on a thread of its own and cancels that thread (asynchronously)
// from sane_read the moment the frame's last byte arrives. When the thread has not yet freed its
// picture buffer by then, the buffer is lost inside the backend: nothing a frontend calls can
// prevent it, and on a busy machine it happens most of the time. sane_exit then unloads the
// backend, so LeakSanitizer sees a block "from an unknown module" that no suppression can name.
// Keeping the backend loaded for the life of the process lets tests/support/lsan.supp name that
// library, and that library alone.
#pragma once

namespace im::test {

// Loads the test backend and marks it never to be unloaded. Harmless when it is not installed
// (the scanner tests then fail on their own terms).
void KeepSaneTestBackendLoaded();
// The same for the net backend, which keeps small blocks of its own past sane_exit.
void KeepSaneNetBackendLoaded();

} // namespace im::test
