#pragma once

#include "engine/root/gdl_DSP.h"
#include "kivPlugin/contracts/kzStreamInfo.h"
#include "support/RootDspContent.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace benchsamples {

// A stereo root DSP at rate for blocks of frames, with the demo content
// open (ready says whether it opened), and the buffers its blocks go to.
class DemoRootDsp {
public:
    DemoRootDsp(float rate, int frames)
        : m_frames(frames)
        , m_left(static_cast<std::size_t>(frames))
        , m_right(static_cast<std::size_t>(frames))
    {
        m_info.setSampleRate(rate);
        m_info.setMaxBlockSize(frames);
        m_info.setNumOutputs(2);
        dsp = new gdl_DSP(nullptr, &m_info);
        dsp->setStreamInfo(&m_info);
        ready = ormel2test::openDemoContent(*dsp);
    }
    ~DemoRootDsp() { dsp->release(); }
    DemoRootDsp(const DemoRootDsp&) = delete;
    DemoRootDsp& operator=(const DemoRootDsp&) = delete;

    // One block into cleared outputs.
    void block()
    {
        std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
        float* outputs[2] = {m_left.data(), m_right.data()};
        dsp->process(nullptr, outputs, m_frames, &flags, 0);
        benchmark::DoNotOptimize(m_left.data());
    }

    gdl_DSP* dsp = nullptr;
    bool ready = false;

private:
    kzStreamInfo m_info;
    int m_frames;
    std::vector<float> m_left;
    std::vector<float> m_right;
};

} // namespace benchsamples
