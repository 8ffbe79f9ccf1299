/*
 * Binds SDL2's function table from libSDL2-2.0.so.0 once per process, at the first dl::sdl() call.
 */
#include "platform/dl/Sdl.h"

namespace dl {

const SdlFunctions& sdl() {
  static const Bound<SdlFunctions> bound(
      "libSDL2-2.0.so.0", [](SdlFunctions& table, Binder& bind) { WOB_SDL_FUNCTIONS(WOB_DL_BIND) });
  return bound.get();
}

}  // namespace dl
