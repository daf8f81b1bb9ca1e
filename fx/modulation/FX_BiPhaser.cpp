/*
 * Extends the base phaser with one more chain per channel: prepare() clears them after the base
 * set-up, and process() passes them to render().
 */
#include "fx/modulation/FX_BiPhaser.h"

static const FX_Registration registration("FX_BiPhaser", &fxCreate<FX_BiPhaser>);

void FX_BiPhaser::prepare(float sampleRate)
{
    FX_Phaser::prepare(sampleRate);
    for (Chain& chain : m_second)
        chain.reset();
}

void FX_BiPhaser::process(float* frames, int count, double, bool* idle)
{
    if (!beginTail(count, idle))
        return;
    if (idle)
        *idle = false;
    render(frames, count, m_second);
}
