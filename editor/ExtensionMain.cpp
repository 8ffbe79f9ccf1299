// The extension module's one exported entry: it makes the principal class and,
// when asked, a unit through the principal's factory role, turning every
// error into a status and a message.

#include <exception>
#include <new>

#include "editor/WobblitudeAUViewControllerMac.h"
#include "platform/audio/Extension.h"

extern "C" __attribute__((visibility("default"))) au::Status WobExtensionMain(
    const au::ComponentDescription* description, au::ExtensionObjects* out, char* message,
    std::size_t messageSize) noexcept {
  if (!out) {
    au::copyMessage("no place for the result", message, messageSize);
    return au::status::paramError;
  }
  try {
    auto principal = std::make_shared<WobblitudeAUViewControllerMac>();
    std::shared_ptr<au::AudioUnit> unit;
    if (description) unit = principal->createAudioUnit(*description);
    out->principal = principal;
    out->factory = principal;
    out->audioUnit = std::move(unit);
    au::copyMessage("", message, messageSize);
    return au::status::ok;
  } catch (const au::Error& e) {
    au::copyMessage(e.what(), message, messageSize);
    return e.code() != au::status::ok ? e.code() : au::status::unknown;
  } catch (const std::bad_alloc&) {
    au::copyMessage("out of memory", message, messageSize);
    return au::status::unknown;
  } catch (const std::exception& e) {
    au::copyMessage(e.what(), message, messageSize);
    return au::status::unknown;
  }
}

// The entry's type must stay the one hosts look up.
static_assert(std::is_same_v<decltype(&WobExtensionMain), au::ExtensionEntry> ||
              std::is_convertible_v<decltype(&WobExtensionMain), au::ExtensionEntry>);
