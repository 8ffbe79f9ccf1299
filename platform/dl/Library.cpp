#include "platform/dl/Library.h"

#include <dlfcn.h>

namespace dl {
namespace {

std::string failure(const char* soname, const char* what) {
  const char* reason = dlerror();
  return std::string("cannot load ") + soname + " (" + (reason ? reason : what) + ")";
}

}  // namespace

Binder::Binder(const char* soname) : soname_(soname) {
  // Every symbol now: a dependency that does not resolve fails here, with a
  // message, rather than aborting the process at its first call.
  handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) error_ = failure(soname_, "cannot open it");
}

Binder::~Binder() {
  if (handle_ && !error_.empty()) dlclose(handle_);
}

void* Binder::find(const char* name) {
  if (!handle_) return nullptr;
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol && error_.empty()) error_ = failure(soname_, (std::string("no ") + name).c_str());
  return symbol;
}

}  // namespace dl
