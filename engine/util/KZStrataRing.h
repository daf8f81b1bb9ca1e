#pragma once

#include "kiv/MpscRing.h"

#include <cstddef>

namespace strata {

// The engine's queues use the object model's ring.
template <class T, std::size_t Capacity> using MpscRing = kiv::MpscRing<T, Capacity>;

} // namespace strata
