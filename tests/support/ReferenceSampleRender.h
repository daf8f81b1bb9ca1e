#pragma once

#include "engine/voice/KZStrataRenderModes.h"

namespace ormel2test {

// The earlier one-sample-at-a-time render function of a stored-sample
// render mode (6, 20 to 28), or null for the other modes.
KZStrataRenderFunction referenceSampleRender(int mode);

} // namespace ormel2test
