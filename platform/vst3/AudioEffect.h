#pragma once

#include "platform/vst3/Component.h"

namespace vst3 {

// The base of an audio processor: bus arrangements, 32-bit samples, the
// processing setup, and no latency, tail or context requirements of its own.
class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements {
public:
    tresult queryInterface(const TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    // Takes up to one arrangement per audio bus; more than there are buses: kResultFalse.
    tresult setBusArrangements(
        SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    // Keeps the setup; a sample size it cannot process answers kResultFalse.
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData& data) override;
    uint32 getTailSamples() override;

    uint32 getProcessContextRequirements() override;

    const ProcessSetup& getProcessSetup() const { return m_processSetup; }

protected:
    AudioEffect() = default;

private:
    ProcessSetup m_processSetup{kRealtime, kSample32, 1024, 44100.0};
};

} // namespace vst3
