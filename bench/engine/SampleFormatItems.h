/*
 * Builds one test tone and packs it in a chosen stored-sample format, so benchmarks that differ
 * only in format render the same waveform. A caller passes a Format to sampleItem for the content
 * item and uses the same value as an index into kFormatNames for its label.
 */
#pragma once

#include "tools/common/ContentItems.h"

#include <vector>

// The stored-sample formats the voice benchmarks render, as content items.
namespace benchsamples {

// The order must match kFormatNames; kFormatCount is only the end marker for loops.
enum Format { kPcm16Mono, kPcm16Stereo, kFloatMono, kFloatStereo, kDeltaMono, kDeltaStereo, kHeaded16, kFormatCount };

inline const char* const kFormatNames[] = {"16-bit mono", "16-bit stereo", "float mono", "float stereo",
    "8-bit delta mono", "8-bit delta stereo", "headed 16-bit"};

// One second of a looped saw-like tone, so that the readers never stop.
inline ormel2test::Bytes sampleItem(Format format)
{
    const int channels = format == kPcm16Stereo || format == kFloatStereo || format == kDeltaStereo ? 2 : 1;
    std::vector<float> frames;
    // 441 whole periods fit in 48000 frames, so the loop's end meets its start without an extra
    // jump.
    for (int i = 0; i < 48000; ++i)
        for (int c = 0; c < channels; ++c)
            frames.push_back(0.4f * static_cast<float>((i * 441 + 97 * c) % 48000) / 48000.0f - 0.2f);
    switch (format) {
    case kPcm16Mono:
    case kPcm16Stereo:
        return ormel2test::sample16Item(ormel2test::toPcm16(frames), channels, 48000);
    case kFloatMono:
    case kFloatStereo:
        return ormel2test::sampleFloatItem(frames, channels, 48000);
    case kDeltaMono:
    case kDeltaStereo:
        return ormel2test::sampleDelta8Item(frames, channels, 48000, 0);
    default:
        return ormel2test::sampleHeaded16Item(ormel2test::toPcm16(frames), 48000, 0, 0, 0);
    }
}

} // namespace benchsamples
