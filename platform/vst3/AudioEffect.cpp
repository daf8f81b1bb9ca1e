/*
 * Gives an audio processor default answers for arrangements, sample size, setup, latency and tail,
 * on top of the bus lists kept by Component. Arrangements are written into those buses, so the
 * channel counts in getBusInfo follow them. A subclass supplies process, which answers
 * kNotImplemented here.
 */
#include "platform/vst3/AudioEffect.h"

namespace vst3 {

tresult AudioEffect::queryInterface(const TUID queriedIid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (offerInterface<IAudioProcessor>(this, queriedIid, obj) ||
        offerInterface<IProcessContextRequirements>(this, queriedIid, obj))
        return kResultOk;
    return Component::queryInterface(queriedIid, obj);
}

tresult AudioEffect::setBusArrangements(
    SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    // Both counts are checked before a bus is written, so a refusal leaves the arrangements as
    // they were. Fewer entries than buses are accepted: with two inputs and numIns 1, only input 0
    // changes.
    if (numIns > getBusCount(MediaTypes::kAudio, BusDirections::kInput) ||
        numOuts > getBusCount(MediaTypes::kAudio, BusDirections::kOutput))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
        getAudioBus(BusDirections::kInput, i)->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        getAudioBus(BusDirections::kOutput, i)->setArrangement(outputs[i]);
    return kResultOk;
}

tresult AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    const AudioBus* bus = getAudioBus(dir, index);
    if (!bus)
        return kInvalidArgument;
    arr = bus->getArrangement();
    return kResultOk;
}

tresult AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 AudioEffect::getLatencySamples()
{
    return 0;
}

tresult AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // Asks the virtual method, so a subclass that accepts more sample sizes there is followed
    // here. A refusal keeps the earlier setup.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    m_processSetup = setup;
    return kResultOk;
}

tresult AudioEffect::setProcessing(TBool)
{
    return kResultOk;
}

tresult AudioEffect::process(ProcessData&)
{
    return kNotImplemented;
}

uint32 AudioEffect::getTailSamples()
{
    return kNoTail;
}

uint32 AudioEffect::getProcessContextRequirements()
{
    return 0;
}

} // namespace vst3
