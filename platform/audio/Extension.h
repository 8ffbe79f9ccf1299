#pragma once
// Loading an extension module and asking it for a unit.
//
// A module exports exactly one C entry, named kExtensionEntryName, of type
// ExtensionEntry. The entry instantiates the module's principal class (the
// unit factory, which is also the editor's view controller) and, when given a
// component description, asks it for a unit. It never lets an exception out:
// it answers status::ok, or a non-zero status and a one-line message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/ComponentDescription.h"
#include "platform/audio/Error.h"

// Named, never included: audio and ui are layers side by side.
namespace ui {
class ViewController;
}

namespace au {

class AudioUnit;
class Factory;

// What the entry hands back; the caller owns it.
struct ExtensionObjects {
  std::shared_ptr<ui::ViewController> principal;  // the principal-class object
  std::shared_ptr<Factory> factory;               // the same object, in its factory role
  std::shared_ptr<AudioUnit> audioUnit;           // the new unit, when one was asked for
};

inline constexpr const char* kExtensionEntryName = "WobExtensionMain";

// Makes a principal object into *out; with a description, also a unit.
// Answers status::ok, or a status and a message of at most messageSize - 1 characters.
using ExtensionEntry = Status (*)(const ComponentDescription* description, ExtensionObjects* out,
                                  char* message, std::size_t messageSize);

// Writes `text` into a C message buffer, truncated and terminated.
void copyMessage(const std::string& text, char* message, std::size_t messageSize) noexcept;

// A loaded module. Modules stay loaded for the life of the process, since
// objects they made may outlive this handle.
class ExtensionModule {
 public:
  // Throws Error(componentNotFound) when the file cannot be loaded or has no entry.
  static std::shared_ptr<ExtensionModule> load(const std::string& path);

  // Calls the entry. Throws Error with the entry's status and message on failure.
  ExtensionObjects instantiate(const ComponentDescription* description) const;
  // The principal object and a unit for `description`.
  ExtensionObjects createAudioUnit(const ComponentDescription& description) const {
    return instantiate(&description);
  }
  const std::string& path() const { return path_; }

 private:
  ExtensionModule(std::string path, ExtensionEntry entry) : path_(std::move(path)), entry_(entry) {}
  std::string path_;
  ExtensionEntry entry_;
};

}  // namespace au
