/*
 * Loads an extension module with dlopen, finds its entry with dlsym, and calls that entry to make
 * the principal object and, when a description is given, a unit. A failing entry's status and
 * message become a thrown Error.
 */
#include "platform/audio/Extension.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/AudioUnit.h"
#include "platform/audio/Factory.h"

namespace au {

void copyMessage(const std::string& text, char* message, std::size_t messageSize) noexcept {
  if (!message || messageSize == 0) return;
  // Reserves one byte for the terminator; with messageSize 4 and text "hello", three bytes are
  // copied and message[3] is '\0'.
  const std::size_t n = std::min(text.size(), messageSize - 1);
  std::memcpy(message, text.data(), n);
  message[n] = '\0';
}

std::shared_ptr<ExtensionModule> ExtensionModule::load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    throw Error(status::componentNotFound,
                "cannot load " + path + (why ? std::string(": ") + why : std::string()));
  }
  auto entry = reinterpret_cast<ExtensionEntry>(dlsym(handle, kExtensionEntryName));
  if (!entry) {
    // The handle is closed only on this failure path; a loaded module is not closed here.
    dlclose(handle);
    throw Error(status::componentNotFound,
                path + " is not an extension module (no " + kExtensionEntryName + ")");
  }
  return std::shared_ptr<ExtensionModule>(new ExtensionModule(path, entry));
}

ExtensionObjects ExtensionModule::instantiate(const ComponentDescription* description) const {
  ExtensionObjects out;
  char message[512] = {};
  const Status s = entry_(description, &out, message, sizeof message);
  // The buffer starts zeroed, so an entry that wrote no message leaves message[0] at 0 and the
  // generic text is used.
  if (s != status::ok) throw Error(s, message[0] ? message : "the extension failed");
  return out;
}

}  // namespace au
