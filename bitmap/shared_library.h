// SPDX-License-Identifier: GPL-3.0-or-later
// Shared libraries loaded while the program runs (dlopen) rather than at its start: for the
// libraries only some runs need, whose loading (mapping, relocating, and the libraries they need
// in turn) would otherwise cost every run, including the short ones.
#pragma once

namespace im {

// One loaded library. It stays loaded for the rest of the program, whose objects from it may
// live until the end (thread-local engines, for one), so the handle is never closed.
class TImSharedLibrary {
public:
    // Loads `name`, a file name as the dynamic loader looks it up ("libheif.so.1").
    explicit TImSharedLibrary(const char* name);

    // Sets `function` to the library's `symbol`; false (and `function` null) when the library
    // is not loaded or lacks it.
    template <typename TFunction> bool Resolve(const char* symbol, TFunction& function) const {
        function = reinterpret_cast<TFunction>(Find(symbol));
        return function != nullptr;
    }

private:
    void* Find(const char* symbol) const;

    void* handle_ = nullptr;
};

} // namespace im
