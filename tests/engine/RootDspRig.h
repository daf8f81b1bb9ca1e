#pragma once

#include "engine/root/gdl_DSP.h"
#include "kivPlugin/contracts/kzStreamInfo.h"

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// A root DSP whose part engines are stood in: every render call and every
// message for a part is recorded, a render adds what the signal function
// gives for the frame's position within the call, and the arpeggiator
// answers from a script of event positions per part.
namespace roottest {

struct RenderCall {
    int part;
    int frames;
    int offset;
    double position;
    bool operator==(const RenderCall& o) const
    {
        return part == o.part && frames == o.frames && offset == o.offset && position == o.position;
    }
};

struct PartMessage {
    int part;
    int status;
    int data1;
    int data2;
    bool fromArpeggiator;
    bool operator==(const PartMessage& o) const
    {
        return part == o.part && status == o.status && data1 == o.data1 && data2 == o.data2 &&
            fromArpeggiator == o.fromArpeggiator;
    }
};

inline void PrintTo(const RenderCall& c, std::ostream* os)
{
    *os << "render(part " << c.part << ", " << c.frames << " frames at " << c.offset << ", beat " << c.position << ")";
}

inline void PrintTo(const PartMessage& m, std::ostream* os)
{
    *os << "part " << m.part << " <- " << std::hex << m.status << std::dec << " " << m.data1 << " " << m.data2
        << (m.fromArpeggiator ? " (arp)" : "");
}

class StandInDsp : public gdl_DSP {
public:
    using gdl_DSP::gdl_DSP;

    // Per part, the frames before each arpeggiator event, counted from the
    // previous event (or the start of the piece); taken one by one.
    std::deque<int> arpeggiator[4];
    // Answers an event at frame 0 for ever.
    bool arpeggiatorRunsAway = false;
    // Added to both channels of part 0's output; null: nothing is written.
    std::function<float(int frameInCall)> signal;

    std::vector<RenderCall> renders;
    std::vector<PartMessage> messages;
    // Messages per part from the arpeggiator.
    int arpeggiatorEvents[4] = {};

protected:
    int nextArpeggiatorEvent(int part, int frames, double, MidiMessage* event) override
    {
        if (arpeggiatorRunsAway) {
            *event = {0x90, 60, 100, 0};
            return 0;
        }
        std::deque<int>& script = arpeggiator[part];
        if (script.empty() || script.front() >= frames)
            return frames;
        const int n = script.front();
        script.pop_front();
        *event = {0x90, static_cast<std::uint8_t>(60 + arpeggiatorEvents[part]), 100, 0};
        return n;
    }

    void renderPart(int part, float** outputs, int frames, double position, int offset) override
    {
        renders.push_back({part, frames, offset, position});
        if (part != 0 || !signal)
            return;
        for (int i = 0; i < frames; ++i) {
            const float x = signal(offset + i);
            outputs[0][offset + i] += x;
            outputs[1][offset + i] += x;
        }
    }

    void partMidiInput(int part, const MidiMessage& m, bool fromArpeggiator) override
    {
        if (fromArpeggiator)
            ++arpeggiatorEvents[part];
        messages.push_back({part, m.status, m.data1, m.data2, fromArpeggiator});
    }
};

struct DspDeleter {
    void operator()(kzDSP* dsp) const { dsp->release(); }
};

template <class T = StandInDsp> using DspPtr = std::unique_ptr<T, DspDeleter>;

// A stream info at rate with maximum block frames and two outputs.
inline std::unique_ptr<kzStreamInfo> streamInfo(float rate = 44100.0f, int maximumBlock = 512)
{
    auto info = std::make_unique<kzStreamInfo>();
    info->setSampleRate(rate);
    info->setMaxBlockSize(maximumBlock);
    info->setNumOutputs(2);
    return info;
}

// Two channels of frames, rendered through process.
struct Output {
    explicit Output(int frames, float fill = 0.0f)
        : left(static_cast<std::size_t>(frames), fill)
        , right(left)
    { }

    void process(gdl_DSP& dsp, int frames, int offset = 0, std::uint32_t flags = 4)
    {
        float* channels[2] = {left.data(), right.data()};
        dsp.process(nullptr, channels, frames, &flags, offset);
    }

    std::vector<float> left;
    std::vector<float> right;
};

} // namespace roottest
