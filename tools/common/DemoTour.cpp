#include "tools/common/DemoTour.h"

#include "fx/FX.h"

#include <algorithm>

namespace ormel2test {

namespace {

struct TourNote {
    int key;
    double start;
    double length;
};

std::vector<MidiFileEvent> noteEvents(const std::vector<TourNote>& notes, int velocity, int channel)
{
    std::vector<MidiFileEvent> events;
    for (const TourNote& n : notes)
        appendNote(events, channel, n.key, velocity, n.start, n.length);
    sortByTime(events);
    return events;
}

} // namespace

std::vector<MidiFileEvent> voiceTourEvents(int channel)
{
    // An open C major chord held 1.6 s, its release after; the root comes
    // last, so that a one-voice patch plays it.
    const double held = 1.6;
    return noteEvents({{64, 0.0, held}, {55, 0.0, held}, {48, 0.0, held}}, 90, channel);
}

std::vector<MidiFileEvent> effectTourEvents(int channel)
{
    // Four short notes up, then silence for the effect's tail.
    return noteEvents({{60, 0.0, 0.12}, {64, 0.15, 0.12}, {67, 0.3, 0.12}, {72, 0.45, 0.25}}, 90, channel);
}

std::vector<TourEffect> effectTourEffects()
{
    std::vector<TourEffect> effects;
    const FX_TypeInfo* types = FX::types();
    for (int i = 0; i < FX::kTypeCount; ++i) {
        const int preset = effectPresetNumber(types[i].type);
        if (preset >= 0)
            effects.push_back({types[i].type, preset, types[i].displayName});
    }
    return effects;
}

void fadeOut(float* frames, std::size_t count, int channels, std::size_t fadeFrames)
{
    fadeFrames = std::min(fadeFrames, count);
    const std::size_t first = count - fadeFrames;
    for (std::size_t i = 0; i < fadeFrames; ++i) {
        const auto gain = static_cast<float>(fadeFrames - i - 1) / static_cast<float>(fadeFrames);
        for (int c = 0; c < channels; ++c)
            frames[(first + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] *= gain;
    }
}

} // namespace ormel2test
