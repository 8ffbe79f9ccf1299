#pragma once
// Fault injection for tests: each point is a platform call that can fail in the
// real world (base initialisation, bus creation, format change, render-resource
// allocation). Arming a point makes one future pass through it throw the given
// error. Unarmed points cost one relaxed atomic load.

#include "platform/audio/Error.h"

namespace au::fault {

enum class Point {
  audioUnitInit,            // AudioUnit constructor
  busInit,                  // Bus::create
  busSetFormat,             // Bus::setFormat
  allocateRenderResources,  // AudioUnit::allocateRenderResources (base part)
};

// The pass number skip + 1 through `point` (counted from now) throws `error`, once.
void arm(Point point, const Error& error, int skip = 0);
// Clears every armed point.
void disarmAll();
// Throws the armed error when this pass is the one; used by the platform itself.
void check(Point point);

}  // namespace au::fault
