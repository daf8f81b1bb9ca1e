#include "engine/util/KZStrataValueDisplay.h"

#include <algorithm>

namespace {

// trunc(x * 127.9) of a range value held to 0..1.
int crossfadeKey(float x)
{
    if (!(x > 0.0f))
        return 0;
    return static_cast<int>(std::min(x, 1.0f) * 127.9f);
}

} // namespace

void makeCrossfadeTable(std::uint16_t table[128], const float range[3])
{
    const int a = crossfadeKey(range[0]);
    const int b = 1 + crossfadeKey(range[1]);
    float fade = range[2];
    if (!(fade > 0.0f))
        fade = 0.0f;
    fade = std::min(fade, 1.0f);
    const int width = 1 + static_cast<int>(127.9f * fade * fade);
    const int step = 10000 / width;
    auto gain = [step](int distance) {
        const int g = 10000 - step * distance;
        return static_cast<std::uint16_t>(g < 1 ? 0 : g);
    };
    // The table in runs rather than a test per key: it is rebuilt for each
    // range value a patch load sets.
    if (a <= b) {
        const int low = std::min(a, 128);
        const int high = std::min(b, 128);
        for (int i = 0; i < low; ++i)
            table[i] = gain(a - i);
        std::fill(table + low, table + high, std::uint16_t{10000});
        for (int i = high; i < 128; ++i)
            table[i] = gain(i - b + 1);
    } else {
        // a > b >= 1, so b <= 127 and a <= 127.
        std::fill(table, table + b, std::uint16_t{10000});
        for (int i = b; i < a; ++i)
            table[i] = gain(std::min(a - i, i - b + 1));
        std::fill(table + a, table + 128, std::uint16_t{10000});
    }
}

void makeCrossfadeTable(strata::Relaxed<std::uint16_t> table[128], const strata::Relaxed<float> range[3])
{
    const float fade[3] = {range[0], range[1], range[2]};
    std::uint16_t gains[128];
    makeCrossfadeTable(gains, fade);
    for (int i = 0; i < 128; ++i)
        table[i] = gains[i];
}
