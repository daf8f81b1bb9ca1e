// A small module with two classes built on the project's VST3 bases: a gain
// processor that marks note-ons in its right channel, and its controller with
// a unit, a program list, a view and a run-loop timer that reports edits.

#include "TestGain.h"

#include "platform/vst3/AudioEffect.h"
#include "platform/vst3/EditController.h"
#include "platform/vst3/EditorView.h"
#include "platform/vst3/Events.h"
#include "platform/vst3/ModuleExports.h"
#include "platform/vst3/PluginFactory.h"
#include "platform/vst3/RunLoopTimer.h"
#include "platform/vst3/Stream.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace vst3;

namespace testgain {
namespace {

class Factory;
// A plain pointer that owns no reference: the factory lives as long as its callers hold it, and
// the controllers look here for the host context.
Factory* g_factory = nullptr;

class Factory : public PluginFactory {
public:
    using PluginFactory::PluginFactory;

protected:
    // Clearing the pointer makes the next GetPluginFactory() call build a new factory and not
    // return a destroyed one.
    ~Factory() override { g_factory = nullptr; }
};

// Reads the gain as the raw bytes of one float, the layout Processor::getState() writes. A short
// read can leave part of the value in gain, so callers must use it only after kResultOk.
tresult readGain(IBStream* state, float& gain)
{
    if (!state)
        return kInvalidArgument;
    int32 read = 0;
    if (state->read(&gain, sizeof gain, &read) != kResultOk || read != sizeof gain)
        return kResultFalse;
    return kResultOk;
}

class Processor : public AudioEffect {
public:
    Processor() { setControllerClass(kControllerCid); }

    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new Processor); }

    tresult initialize(FUnknown* context) override
    {
        // The base class goes first; if it fails, no busses are added.
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(u"In", SpeakerArr::kStereo);
        addAudioOutput(u"Out", SpeakerArr::kStereo);
        addEventInput(u"Events", 16);
        return kResultOk;
    }

    tresult terminate() override
    {
        removeAllBusses();
        return AudioEffect::terminate();
    }

    tresult setState(IBStream* state) override
    {
        // The value is read into a local first, so that a missing or short stream leaves the
        // current gain alone.
        float gain = 0.0f;
        const tresult result = readGain(state, gain);
        if (result == kResultOk)
            m_gain = gain;
        return result;
    }

    tresult getState(IBStream* state) override
    {
        if (!state)
            return kInvalidArgument;
        float gain = m_gain;
        return state->write(&gain, sizeof gain);
    }

    // Left = input x gain, the gain stepping at each point of its queue;
    // right = input plus pitch / 128 at the sample of each note-on.
    tresult process(ProcessData& data) override
    {
        IParamValueQueue* gainQueue = nullptr;
        if (data.inputParameterChanges) {
            for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i) {
                IParamValueQueue* queue = data.inputParameterChanges->getParameterData(i);
                // If several queues carry this id, the last one is used.
                if (queue && queue->getParameterId() == kGainId)
                    gainQueue = queue;
            }
        }
        // A host may call with no samples or no outputs just to deliver parameter changes. The
        // buffers must not be touched then, but the newest gain still has to be taken over.
        if (data.numSamples == 0 || data.numOutputs < 1 || data.outputs[0].numChannels < 2) {
            applyLastPoint(gainQueue);
            return kResultOk;
        }
        float* left = data.outputs[0].channelBuffers32[0];
        float* right = data.outputs[0].channelBuffers32[1];
        const float* inLeft = nullptr;
        const float* inRight = nullptr;
        // Without a stereo input both pointers stay null and the loop treats the input as silence.
        if (data.numInputs > 0 && data.inputs[0].numChannels >= 2) {
            inLeft = data.inputs[0].channelBuffers32[0];
            inRight = data.inputs[0].channelBuffers32[1];
        }
        // This index moves on through the whole block, so each point is applied once; the points
        // must come in rising offset order. With 0.5 at offset 0 and 1.0 at offset 64, samples 0
        // to 63 are scaled by 0.5 and the rest by 1.0.
        int32 point = 0;
        float peak = 0.0f;
        for (int32 s = 0; s < data.numSamples; ++s) {
            int32 offset = 0;
            ParamValue value = 0.0;
            while (gainQueue && point < gainQueue->getPointCount() &&
                gainQueue->getPoint(point, offset, value) == kResultOk && offset <= s) {
                m_gain = static_cast<float>(value);
                ++point;
            }
            left[s] = (inLeft ? inLeft[s] : 0.0f) * m_gain;
            right[s] = inRight ? inRight[s] : 0.0f;
            peak = std::max(peak, std::fabs(left[s]));
        }
        // The loop leaves out points whose offset lies past the block; this makes the last value
        // of the queue the gain for the next call.
        applyLastPoint(gainQueue);
        // The marks come after the sample loop because that loop assigns the right channel and
        // would overwrite them. A note of pitch 64 adds 0.5 at its sample, and offsets outside the
        // block are skipped to stay within the buffer.
        if (data.inputEvents) {
            Event e{};
            for (int32 i = 0; i < data.inputEvents->getEventCount(); ++i) {
                if (data.inputEvents->getEvent(i, e) == kResultOk && e.type == Event::kNoteOnEvent &&
                    e.sampleOffset >= 0 && e.sampleOffset < data.numSamples)
                    right[e.sampleOffset] += e.noteOn.pitch / 128.0f;
            }
        }
        // The peak is that of the left channel after the gain. It is reported once, at the last
        // sample of the block, and limited to 1.0, the top of the normalized range.
        if (data.outputParameterChanges) {
            int32 index = 0;
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(kPeakId, index))
                queue->addPoint(data.numSamples - 1, std::min(peak, 1.0f), index);
        }
        return kResultOk;
    }

private:
    // Jumps straight to the newest point. A null or empty queue changes nothing, so process() can
    // pass on whatever it found.
    void applyLastPoint(IParamValueQueue* queue)
    {
        int32 offset = 0;
        ParamValue value = 0.0;
        if (queue && queue->getPointCount() > 0 &&
            queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
            m_gain = static_cast<float>(value);
    }

    float m_gain = static_cast<float>(kDefaultGain);
};

class Controller : public EditControllerEx1 {
public:
    static FUnknown* create(void*) { return static_cast<IEditController*>(new Controller); }

    tresult initialize(FUnknown* context) override
    {
        const tresult result = EditControllerEx1::initialize(context);
        if (result != kResultOk)
            return result;
        // The root unit names the program list, and the settings unit hangs below the root, so a
        // host sees a tree of two levels.
        addUnit(std::make_unique<Unit>(u"Root", kRootUnitId, kNoParentUnitId, kProgramListId));
        addUnit(std::make_unique<Unit>(u"Settings", kSettingsUnitId, kRootUnitId));
        auto programs = std::make_unique<ProgramList>(u"Programs", kProgramListId, kRootUnitId);
        programs->addProgram(u"Init");
        programs->addProgram(u"Loud");
        addProgramList(std::move(programs));
        m_parameters.addParameter(
            u"Gain", nullptr, 0, kDefaultGain, ParameterInfo::kCanAutomate, kGainId, kRootUnitId, u"Gn");
        // A step count of 2 means three list positions, at the normalized values 0, 0.5 and 1.
        m_parameters.addParameter(
            u"Mode", nullptr, 2, 0.0, ParameterInfo::kCanAutomate | ParameterInfo::kIsList, kModeId, kSettingsUnitId);
        m_parameters.addParameter(u"Ticks", nullptr, 0, 0.0, ParameterInfo::kIsReadOnly, kTicksId);
        m_parameters.addParameter(u"Peak", nullptr, 0, 0.0, ParameterInfo::kIsReadOnly, kPeakId);
        // The idle timer runs on the run loop the host gave the factory.
        m_timer = makeObject<Linux::RunLoopTimer>([this] { tick(); });
        // The host context is reached through the factory; when there is none the timer exists but
        // is not started, and no ticks arrive.
        if (g_factory)
            m_timer->start(g_factory->getHostContext(), kTimerMilliseconds);
        return kResultOk;
    }

    tresult terminate() override
    {
        // The timer's callback holds a bare this pointer, so it is stopped before the base class
        // shuts down. The check covers a controller whose initialize() failed before the timer was
        // made.
        if (m_timer) {
            m_timer->stop();
            m_timer.reset();
        }
        return EditControllerEx1::terminate();
    }

    // Takes the processor's saved state, so the controller's gain parameter follows it. The stored
    // float is used directly as the normalized value.
    tresult setComponentState(IBStream* state) override
    {
        float gain = 0.0f;
        const tresult result = readGain(state, gain);
        if (result == kResultOk)
            setParamNormalized(kGainId, gain);
        return result;
    }

    IPlugView* createView(FIDString name) override
    {
        // View types are C strings, so they are compared by content and not by address; a null or
        // different name yields no view.
        if (!name || std::string(name) != kEditorViewType)
            return nullptr;
        const ViewRect rect{0, 0, kViewWidth, kViewHeight};
        return new EditorView(this, &rect);
    }

private:
    // Each tick reports one edit of the ticks parameter; the third also says
    // that the program list changed.
    void tick()
    {
        // Ticks are counted even when there is no handler. If the handler arrives only after the
        // third tick, the program list change is not reported.
        ++m_ticks;
        IComponentHandler* handler = getComponentHandler();
        if (!handler)
            return;
        // The value climbs by 0.01 a tick, 0.03 at the third, and stays at 1.0 from the hundredth
        // on. The controller's own value is set before the host hears of the edit, so both agree
        // if the host asks back.
        const ParamValue value = std::min(1.0, m_ticks / 100.0);
        setParamNormalized(kTicksId, value);
        handler->beginEdit(kTicksId);
        handler->performEdit(kTicksId, value);
        handler->endEdit(kTicksId);
        if (m_ticks == 3)
            notifyProgramListChange(kProgramListId, -1);
    }

    IPtr<Linux::RunLoopTimer> m_timer;
    int m_ticks = 0;
};

Factory* createFactory()
{
    auto* factory = new Factory(kVendor, kUrl, kEmail, PFactoryInfo::kUnicode);
    factory->registerClass(
        makeClassInfo2(kProcessorCid, PClassInfo::kManyInstances, kVstAudioEffectClass, kProcessorName,
            ComponentFlags::kDistributable, kSubCategories, "", kVersion, kSdkVersion),
        &Processor::create);
    factory->registerClass(makeClassInfo2(kControllerCid, PClassInfo::kManyInstances, kVstComponentControllerClass,
                               kControllerName, 0, "", "", kVersion, kSdkVersion),
        &Controller::create);
    return factory;
}

} // namespace
} // namespace testgain

bool ModuleEntry(void* sharedLibraryHandle)
{
    return vst3::enterModule(sharedLibraryHandle);
}

bool ModuleExit()
{
    return vst3::exitModule();
}

vst3::IPluginFactory* GetPluginFactory()
{
    // While a factory is alive, each further call returns the same object with one more reference,
    // which the caller has to release. The first call passes on the reference the object is
    // created with.
    if (testgain::g_factory) {
        testgain::g_factory->addRef();
        return testgain::g_factory;
    }
    testgain::g_factory = testgain::createFactory();
    return testgain::g_factory;
}
