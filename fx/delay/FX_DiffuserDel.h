#pragma once

#include "fx/delay/FX_Delay.h"

// FX_Delay whose line starts with a chain of four allpass steps, so that each
// echo leaves it smeared. The mix applies at once (no glide).
class FX_DiffuserDel : public FX_Delay {
public:
    void process(float* frames, int count, double songPosition, bool* idle) override;
    void getParameterName(int index, char* text, std::size_t size) const override;
};
