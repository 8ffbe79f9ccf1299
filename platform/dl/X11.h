#pragma once
// Xlib, opened at first use; see Library.h for why. SDL's X11 driver has the
// library loaded already; the keyboard layer asks it how the layout maps
// keys to modifiers. Call `dl::XName(...)` where Xlib's own headers have
// `XName(...)`.

#include <X11/XKBlib.h>

#include "platform/dl/Library.h"

// Every Xlib function we call.
#define WOB_X11_FUNCTIONS(X) X(XkbKeysymToModifiers)

namespace dl {

struct X11Functions {
  WOB_X11_FUNCTIONS(WOB_DL_POINTER)
};

// [any thread] Xlib's functions, bound on the first call; throws LoadError
// when the library cannot be loaded.
const X11Functions& x11();

#define WOB_DL_X11_FUNCTION(name) WOB_DL_FUNCTION(x11, X11Functions, name)
WOB_X11_FUNCTIONS(WOB_DL_X11_FUNCTION)
#undef WOB_DL_X11_FUNCTION

}  // namespace dl
