#pragma once

// Offline rendering through a module's exports: load the bundle, open its
// first audio processor with its controller under a host context with a run
// loop, and render frames with notes and parameter changes at their frames.
// The run loop's clock follows the rendered time, so the module's idle tick
// (content loading, held-back work) runs as it would in a host.

#include "platform/vst3/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace ormel2host {

struct RenderEvent {
    // Controller: a MIDI controller (0-127, vst3::kAfterTouch, vst3::kPitchBend)
    // with a normalised value, sent as the parameter that the controller's
    // MIDI mapping names for it; dropped when it names none.
    enum Kind { NoteOn, NoteOff, Parameter, Controller };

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
    static RenderEvent controller(vst3::int64 frame, vst3::int16 channel, vst3::CtrlNumber number, double value)
    {
        return {frame, Controller, channel, number, 0.0f, 0, value};
    }

    vst3::int64 frame;
    Kind kind;
    vst3::int16 channel;
    vst3::int16 pitch; // the controller number of a Controller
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
    // A state record given to the component's setState, then to the
    // controller as a host restores a project (setComponentState, setState),
    // before the idle time; empty: the module starts as it is made.
    std::vector<char> state;
    // Called after each block with the frames done and the frames in all.
    std::function<void(vst3::int64, vst3::int64)> progress;
    bool offline = true;
    // False: the host context offers no run loop, as some hosts do, so the
    // module's idle tick never runs (nothing here runs Qt's event loop).
    bool offerRunLoop = true;
    // Renders no faster than real time, as a live host does.
    bool realTimePacing = false;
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
    // The component's state as a host saves it before the first block.
    std::vector<char> savedState;
};

// Events may come in any order; those at or past settings.frames are not
// sent. False with a message when the bundle does not load or open.
bool renderModule(const std::string& bundlePath, const RenderSettings& settings, std::vector<RenderEvent> events,
    RenderResult& result, std::string& error);

} // namespace ormel2host
