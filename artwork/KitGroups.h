#pragma once
// Group rectangle constants of the switch faces and the knob cap.

#include "artwork/KitDrawing.h"

namespace kit {

// Both edges brought to whole points with floor(x + 0.5).
inline constexpr SnapConstants switchFaceGroup{0.0625, 0.5, 0, 0.9375, 0.5, 0,
                                               0.0625, 0.5, 0, 0.9375, 0.5, 0};

// Left and top edges with floor(x + 0.5), right and bottom with
// floor(x - 0.5) + 1, so the group stays centred in a square frame.
inline constexpr SnapConstants knobCapGroup{0.19444, 0.5, 0, 0.80556, -0.5, 1,
                                            0.19444, 0.5, 0, 0.80556, -0.5, 1};

}  // namespace kit
