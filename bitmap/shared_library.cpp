// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/shared_library.h"

#include <dlfcn.h>

namespace im {

// RTLD_NOW binds every symbol at load, so a failure shows here: handle_ stays null and every Find
// returns null.
TImSharedLibrary::TImSharedLibrary(const char* name)
    : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

void* TImSharedLibrary::Find(const char* symbol) const {
    return handle_ != nullptr ? ::dlsym(handle_, symbol) : nullptr;
}

} // namespace im
