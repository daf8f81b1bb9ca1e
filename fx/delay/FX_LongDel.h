#pragma once

#include "fx/delay/FX_Delay.h"

// FX_Delay on a line of 4.01 seconds.
class FX_LongDel : public FX_Delay {
public:
    static constexpr float kLineSeconds = 4.01f;

    FX_LongDel()
        : FX_Delay(kLineSeconds)
    { }
};
