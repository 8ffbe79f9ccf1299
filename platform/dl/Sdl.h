#pragma once
// SDL2 (windows, events, the sound device), opened at first use; see
// Library.h for why. Call `dl::SDL_Name(...)` where the library's own header
// has `SDL_Name(...)`.

#include <SDL.h>

#include "platform/dl/Library.h"

// Every SDL function we call.
#define WOB_SDL_FUNCTIONS(X)      \
  X(SDL_CloseAudioDevice)         \
  X(SDL_ConvertPixels)            \
  X(SDL_CreateWindow)             \
  X(SDL_DestroyWindow)            \
  X(SDL_EventState)               \
  X(SDL_GetCurrentVideoDriver)    \
  X(SDL_GetDisplayBounds)         \
  X(SDL_GetError)                 \
  X(SDL_GetModState)              \
  X(SDL_GetNumVideoDrivers)       \
  X(SDL_GetVideoDriver)           \
  X(SDL_GetWindowID)              \
  X(SDL_GetWindowSurface)         \
  X(SDL_HideWindow)               \
  X(SDL_InitSubSystem)            \
  X(SDL_LockSurface)              \
  X(SDL_OpenAudioDevice)          \
  X(SDL_PauseAudioDevice)         \
  X(SDL_PollEvent)                \
  X(SDL_PushEvent)                \
  X(SDL_QuitSubSystem)            \
  X(SDL_RaiseWindow)              \
  X(SDL_RegisterEvents)           \
  X(SDL_SetHint)                  \
  X(SDL_SetWindowPosition)        \
  X(SDL_SetWindowSize)            \
  X(SDL_SetWindowTitle)           \
  X(SDL_ShowWindow)               \
  X(SDL_StartTextInput)           \
  X(SDL_UnlockSurface)            \
  X(SDL_UpdateWindowSurface)      \
  X(SDL_UpdateWindowSurfaceRects) \
  X(SDL_WaitEventTimeout)

namespace dl {

struct SdlFunctions {
  WOB_SDL_FUNCTIONS(WOB_DL_POINTER)
};

// [any thread] SDL2's functions, bound on the first call; throws LoadError
// when the library cannot be loaded.
const SdlFunctions& sdl();

#define WOB_DL_SDL_FUNCTION(name) WOB_DL_FUNCTION(sdl, SdlFunctions, name)
WOB_SDL_FUNCTIONS(WOB_DL_SDL_FUNCTION)
#undef WOB_DL_SDL_FUNCTION

}  // namespace dl
