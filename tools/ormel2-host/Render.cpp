/*
 * Renders a plug-in bundle to interleaved stereo floats by playing the host's part from load to
 * close. Loading, opening, the optional state restore and the start come first, then the run loop
 * gets its settle time, and then one loop feeds each block its events, processes it and copies the
 * output. After each block the run loop's clock moves on by the time rendered. A failing step
 * returns false with the message in error, and the locals are then destroyed in reverse order, the
 * instance ahead of the module it refers to.
 */
#include "Render.h"

#include "HostObjects.h"
#include "Module.h"
#include "PluginInstance.h"

#include "platform/vst3/MemoryStream.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ormel2host {

using namespace vst3;

bool renderModule(const std::string& bundlePath, const RenderSettings& settings, std::vector<RenderEvent> events,
    RenderResult& result, std::string& error)
{
    result = RenderResult{};
    error.clear();
    if (settings.blockSize <= 0 || settings.sampleRate <= 0.0 || settings.frames < 0) {
        error = "block size and sample rate must be positive, frames not negative\n";
        return false;
    }
    const auto runLoop = makeObject<RunLoop>();
    // The loop object is made in either case, so the advance calls further down need no check;
    // when it is not offered, the context simply gets a null one.
    const auto context = makeObject<HostApplication>(settings.offerRunLoop ? runLoop : IPtr<RunLoop>());
    const std::unique_ptr<Module> module =
        Module::load(bundlePath, error, static_cast<IHostApplication*>(context.get()));
    if (!module)
        return false;
    std::array<char, 16> cid{};
    if (!module->findProcessor(cid, error))
        return false;

    // Closed before the module unloads.
    PluginInstance instance(*module, context);
    if (!instance.open(cid.data(), error))
        return false;
    if (!settings.state.empty()) {
        const tresult restored = instance.setComponentState(settings.state);
        if (restored != kResultOk) {
            error = "the processor refused the state (setState answered " + std::to_string(restored) + ")\n";
            return false;
        }
        // What a host hands the controller from a saved project: the
        // component's state, then its own (here the same record).
        if (IEditController* const controller = instance.controller()) {
            const auto stream = makeObject<MemoryStream>(settings.state.data(), settings.state.size());
            controller->setComponentState(stream.get());
            instance.setControllerState(settings.state);
        }
    }
    if (!instance.start(
            settings.sampleRate, settings.blockSize, error, settings.offline ? vst3::kOffline : vst3::kRealtime))
        return false;
    result.latencySamples = instance.processor()->getLatencySamples();
    result.savedState = instance.getComponentState();
    ProcessContext& transport = instance.context();
    transport.sampleRate = settings.sampleRate;
    transport.tempo = settings.tempo;
    instance.setPlaying(settings.playing);
    runLoop->advance(settings.settleMilliseconds);

    const IPtr<IMidiMapping> midiMapping = queryAs<IMidiMapping>(instance.controller());
    // Stable, so events on the same frame keep the caller's order: a note off listed before a note
    // on at one frame is also sent first.
    std::stable_sort(
        events.begin(), events.end(), [](const RenderEvent& a, const RenderEvent& b) { return a.frame < b.frame; });
    // Negative frames have sorted to the front and are skipped here, since they would give a
    // negative offset in the first block.
    auto next = std::find_if(events.begin(), events.end(), [](const RenderEvent& e) { return e.frame >= 0; });
    result.interleaved.reserve(static_cast<std::size_t>(settings.frames) * 2);
    // The run loop's clock in milliseconds, kept in step with the frames rendered.
    uint64 clock = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    for (int64 start = 0; start < settings.frames; start += settings.blockSize) {
        // The last block may be short: 1000 frames in blocks of 512 make one of 512 and one of
        // 488.
        const auto frames = static_cast<int32>(std::min<int64>(settings.blockSize, settings.frames - start));
        // The iterator only moves forward, so an event goes into one block at most. In the block
        // that starts at 512, an event at frame 600 gets offset 88.
        for (; next != events.end() && next->frame < start + frames; ++next) {
            const auto offset = static_cast<int32>(next->frame - start);
            switch (next->kind) {
            case RenderEvent::NoteOn:
                instance.inputEvents().addNoteOn(offset, next->channel, next->pitch, next->velocity);
                break;
            case RenderEvent::NoteOff:
                instance.inputEvents().addNoteOff(offset, next->channel, next->pitch);
                break;
            case RenderEvent::Parameter:
                instance.inputChanges().addPoint(next->id, offset, next->value);
                break;
            case RenderEvent::Controller: {
                ParamID id = 0;
                if (midiMapping &&
                    midiMapping->getMidiControllerAssignment(0, next->channel, next->pitch, id) == kResultTrue)
                    instance.inputChanges().addPoint(id, offset, next->value);
                break;
            }
            }
        }
        instance.prepareBlock(frames);
        const tresult processed = instance.processBlock();
        if (processed != kResultOk) {
            error = "process answered " + std::to_string(processed) + " at frame " + std::to_string(start) + "\n";
            return false;
        }
        ++result.blocks;
        // A null channel is written as silence below, so the result holds two samples per frame
        // whatever buses the module has.
        const float* const left = instance.output(0, 0);
        const float* const right = instance.channelCount(BusDirections::kOutput, 0) > 1 ? instance.output(0, 1) : left;
        for (int32 i = 0; i < frames; ++i) {
            result.interleaved.push_back(left ? left[i] : 0.0f);
            result.interleaved.push_back(right ? right[i] : 0.0f);
        }
        // Worked out from the total and not added up per block, so the rounding down does not pile
        // up. At 44100 Hz with blocks of 512 the clock reads 11 ms and then 23 ms, which makes
        // steps of 11 and 12.
        const auto now = static_cast<uint64>(static_cast<double>(start + frames) * 1000.0 / settings.sampleRate);
        runLoop->advance(now - clock);
        clock = now;
        if (settings.realTimePacing)
            std::this_thread::sleep_until(wallStart + std::chrono::milliseconds(now));
        if (settings.progress)
            settings.progress(start + frames, settings.frames);
    }
    instance.close();
    return true;
}

} // namespace ormel2host
