/*
 * Turns parameter values into echo delays and display texts, and keeps no state. An effect sizes
 * its line with lineLength, gets a fractional delay from echoDelay and passes it to balanceTaps,
 * which makes whole taps through toTap. The range checks thus sit here, outside the audio loops.
 * formatBalance repeats the factors of balanceTaps, so the two must change together.
 */
#include "fx/delay/EchoTime.h"

#include "dsp/Damping.h"
#include "dsp/TempoSync.h"
#include "kiv/Text.h"
#include "parameters/kzValueDisplay.h"

#include <cmath>

namespace fxdelay {

float echoDelay(bool sync, float v, float samplesPerBeat, int lineLength, float* fraction)
{
    const float last = static_cast<float>(lineLength - 1);
    // On a line of 1001 samples, v = 0.5 gives 0.25075 * 1000 = 250.75, which toTap cuts to 250.
    const float unsynced = v * 0.999f * v + 0.001f;
    if (fraction)
        *fraction = unsynced;
    if (sync)
        return dsp::halveToFit(samplesPerBeat / syncFactor(1.0f - v), last);
    return unsynced * last;
}

int lineLength(float seconds, float sampleRate)
{
    // 2^28 floats (1 GiB): rates far beyond any host's make no line.
    constexpr float kLongest = 268435456.0f;
    const float length = seconds * sampleRate;
    return length >= 1.0f && length < kLongest ? static_cast<int>(length) : 0;
}

int toTap(float samples, int lineLength)
{
    // The negated test also catches NaN, which fails every ordered comparison; converting it to
    // int would be undefined.
    if (!(samples > 0.0f) || lineLength < 1)
        return 0;
    const float last = static_cast<float>(lineLength - 1);
    return samples < last ? static_cast<int>(samples) : lineLength - 1;
}

TapPair balanceTaps(float delay, float balance, int lineLength)
{
    // With D = 1000, a balance of 0.75 gives taps 1000 and 750, and 0.25 gives 750 and 1000.
    if (balance > 0.5f)
        return {toTap(delay, lineLength), toTap((1.5f - balance) * delay, lineLength)};
    return {toTap((balance + 0.5f) * delay, lineLength), toTap(delay, lineLength)};
}

float hfDampCoefficient(float v, float sampleRate)
{
    return v >= 0.98f ? 1.0f : dsp::dampingCoefficient(5000.0f, 95000.0f, v, sampleRate);
}

void formatEchoDelay(char* text, std::size_t size, bool sync, float v, float fraction, float lineSeconds)
{
    if (sync)
        formatSyncDivision(text, size, 1.0f - v);
    else
        kiv::formatText(text, size, "%.3f s", static_cast<double>(fraction * lineSeconds));
}

void formatBalance(char* text, std::size_t size, float v)
{
    if (v >= 0.5f)
        kiv::formatText(text, size, "R x %.2f", static_cast<double>(1.5f - v));
    else
        kiv::formatText(text, size, "L x %.2f", static_cast<double>(v + 0.5f));
}

bool copyName(const char* const names[12], int index, char* text, std::size_t size)
{
    if (index < 0 || index >= 12 || !names[index])
        return false;
    kiv::copyText(text, size, names[index]);
    return true;
}

} // namespace fxdelay
