#pragma once

#include "fx/modulation/FX_Phaser.h"

// The phaser with a second chain of four stages after the mix, on the same
// sweep and without feedback; the mix law applies again after it.
class FX_BiPhaser : public FX_Phaser {
public:
    void prepare(float sampleRate) override;
    void process(float* frames, int count, double songPosition, bool* idle) override;

private:
    Chain m_second[2];
};
