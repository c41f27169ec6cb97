// Libraries opened at run time: see shared_library.h.
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace quelbin {

SharedLibrary::SharedLibrary(const char* name) {
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here instead of at a
  // later call; RTLD_LOCAL keeps its symbols from serving other libraries.
  handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    why_ = why != nullptr ? why : "cannot be loaded";
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* SharedLibrary::lookup(const char* symbol) const {
  // A library that did not open finds nothing, so find lists every symbol asked for as missing.
  return handle_ != nullptr ? ::dlsym(handle_, symbol) : nullptr;
}

}  // namespace quelbin
