#pragma once

#include "engine/util/KZStrataRelaxed.h"
#include "parameters/kzValueDisplay.h"

#include <cstdint>

// Gains for the 128 keys or velocities (10000 = unity) of a range given as
// normalised low, high and fade; a low above the high gives a notch.
void makeCrossfadeTable(std::uint16_t table[128], const float range[3]);
// The same gains from a range and into a table that other threads read.
void makeCrossfadeTable(strata::Relaxed<std::uint16_t> table[128], const strata::Relaxed<float> range[3]);
