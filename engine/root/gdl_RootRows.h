#pragma once

#include "engine/element/KZStrataElementParameters.h"
#include "engine/part/KZStrataPartControls.h"
#include "engine/part/KZStrataPatchParameters.h"

// The engine parameters the root state's row families share.
namespace gdl_rows {

using E = KZStrataElementParameters;
using P = KZStrataPatchParameters;

// Patch parameters of the six edit knobs, and of the six edit rows.
constexpr int kKnobParameters[6] = {
    P::kKnob1Value, P::kKnob2Value, P::kKnob3Value, P::kKnob4Value, P::kKnob5Value, P::kKnob6Value};
constexpr int kEditParameters[6] = {P::kOffsetAmountFirst + kOffsetAttack, P::kOffsetAmountFirst + kOffsetDecay,
    P::kOffsetAmountFirst + kOffsetRelease, P::kOffsetAmountFirst + kOffsetCutoff,
    P::kOffsetAmountFirst + kOffsetFilterEnv, P::kFineTune2};

// The element parameters of the mod wheel's and the aftertouch's slots (0 and 1).
constexpr int kModWheelDestination = E::slotParameter(0, E::kSlotDestination);
constexpr int kModWheelDepth = E::slotParameter(0, E::kSlotDepth);
constexpr int kAftertouchDestination = E::slotParameter(1, E::kSlotDestination);
constexpr int kAftertouchDepth = E::slotParameter(1, E::kSlotDepth);

// The controller slot of the mod wheel.
constexpr int kModWheel = 1;

inline int clampInt(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

} // namespace gdl_rows
