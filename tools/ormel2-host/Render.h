#pragma once

// Offline rendering through a module's exports: load the bundle, open its
// first audio processor with its controller under a host context with a run
// loop, and render frames with notes and parameter changes at their frames.
// The run loop's clock follows the rendered time, so the module's idle tick
// (content loading, held-back work) runs as it would in a host.

#include "platform/vst3/Types.h"

#include <string>
#include <vector>

namespace ormel2host {

struct RenderEvent {
    enum Kind { NoteOn, NoteOff, Parameter };

    static RenderEvent noteOn(vst3::int64 frame, vst3::int16 channel, vst3::int16 pitch, float velocity)
    {
        return {frame, NoteOn, channel, pitch, velocity, 0, 0.0};
    }
    static RenderEvent noteOff(vst3::int64 frame, vst3::int16 channel, vst3::int16 pitch)
    {
        return {frame, NoteOff, channel, pitch, 0.0f, 0, 0.0};
    }
    static RenderEvent parameter(vst3::int64 frame, vst3::ParamID id, double value)
    {
        return {frame, Parameter, 0, 0, 0.0f, id, value};
    }

    vst3::int64 frame;
    Kind kind;
    vst3::int16 channel;
    vst3::int16 pitch;
    float velocity;
    vst3::ParamID id;
    double value;
};

struct RenderSettings {
    vst3::int64 frames = 0;
    double sampleRate = 44100.0;
    vst3::int32 blockSize = 512;
    // Idle time before the first block, for what the module loads at idle.
    vst3::uint64 settleMilliseconds = 400;
    bool offline = true;
    // Transport running from bar 1 at the tempo.
    bool playing = false;
    double tempo = 120.0;
};

struct RenderResult {
    // Output bus 0, channels 0 and 1 interleaved (a mono bus is doubled).
    std::vector<float> interleaved;
    vst3::int32 blocks = 0;
    // The module's own latency as it reported it.
    vst3::uint32 latencySamples = 0;
};

// Events may come in any order; those at or past settings.frames are not
// sent. False with a message when the bundle does not load or open.
bool renderModule(const std::string& bundlePath, const RenderSettings& settings, std::vector<RenderEvent> events,
                  RenderResult& result, std::string& error);

} // namespace ormel2host
