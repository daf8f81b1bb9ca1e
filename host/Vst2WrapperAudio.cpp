// The VST2 adapter's processing: setup, suspend and resume, events, time
// information and the blocks. The process calls and effProcessEvents run on
// the audio thread: they allocate nothing and take no lock.

#include "host/Vst2Text.h"
#include "host/Vst2TimeInfo.h"
#include "host/Vst2Wrapper.h"
#include "platform/vst2/Opcodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vst2;
using namespace vst3;

namespace {

// The upper four bits of a MIDI status byte. The lower four carry the channel, so addMidiEvent
// masks with 0xF0 before it compares.
enum MidiStatus : int {
    kNoteOffStatus = 0x80,
    kNoteOnStatus = 0x90,
    kPolyPressureStatus = 0xA0,
    kControlChangeStatus = 0xB0,
    kProgramChangeStatus = 0xC0,
    kChannelPressureStatus = 0xD0,
    kPitchBendStatus = 0xE0,
};

// Divisors that bring seven-bit and fourteen-bit MIDI values into 0 to 1; the top value lands
// exactly on 1.0.
constexpr double kSevenBitMaximum = 127.0;
constexpr double kFourteenBitMaximum = 16383.0;

// A null outputs array ends the loop at once, and a null channel pointer is skipped, so both are
// accepted.
void silence(float** outputs, int32 channels, int32 frames)
{
    for (int32 c = 0; outputs && c < channels; ++c) {
        if (outputs[c])
            std::fill_n(outputs[c], frames, 0.0f);
    }
}

} // namespace

// Passes on the mode, block size and rate held in the members, so those must be current first.
// resume() sets the mode just before it calls this.
void Vst2Wrapper::setupProcessing()
{
    ProcessSetup setup{m_processMode, kSample32, m_blockSize, m_sampleRate};
    m_processor->setupProcessing(setup);
}

// The flag is what processReplacing() tests to start processing on the first block, and what
// suspend() tests to decide whether there is anything to stop.
void Vst2Wrapper::setProcessing(bool processing)
{
    m_processing.store(processing);
    m_processor->setProcessing(processing);
}

// Any answer other than the offline level counts as real time, including the 0 of a host that does
// not know the opcode.
int32 Vst2Wrapper::processLevelMode()
{
    return callHost(audioMasterGetCurrentProcessLevel) == kVstProcessLevelOffline ? kOffline : kRealtime;
}

void Vst2Wrapper::resume()
{
    // Stands before the early return, so a repeated resume still flushes.
    flushToController();
    if (m_active)
        return;
    // Offline or real time, rate and block size change only here, with the
    // processor inactive.
    m_processMode = processLevelMode();
    // The bus layout is read again before activation, because the block code sizes its walk over
    // channels by it.
    readBuses();
    setupProcessing();
    m_component->setActive(true);
    m_active = true;
    // Swapping with an empty temporary gives the chunk's memory back; clear() would keep the
    // capacity.
    std::vector<char>().swap(m_chunk);
    // Hosts of the first interface versions send events only when asked.
    if (m_effect.flags & effFlagsIsSynth)
        callHost(audioMasterWantMidi, 0, 1);
}

// Undoes the start in reverse: processing stops before the component is deactivated. A second call
// finds both flags false and only flushes.
void Vst2Wrapper::suspend()
{
    if (m_processing.load())
        setProcessing(false);
    if (m_active)
        m_component->setActive(false);
    m_active = false;
    flushToController();
}

// ---------------------------------------------------------------------------
// Events. Every call before a block adds to that block's list.

void Vst2Wrapper::processEvents(const VstEvents* events)
{
    if (!events || !hasEventInput() || events->numEvents <= 0)
        return;
    // The pointers run on past the two the record declares.
    VstEvent* const* const list = &events->events[0];
    // Events past kMaxEvents are dropped. The ones kept stay in the host's order.
    const int32 count = std::min(events->numEvents, kMaxEvents);
    for (int32 i = 0; i < count; ++i) {
        const VstEvent* const event = list[i];
        if (!event)
            continue;
        // The type field tells which record the pointer really leads to, so it must be tested
        // before the cast. Other types are skipped.
        if (event->type == kVstMidiType)
            addMidiEvent(*reinterpret_cast<const VstMidiEvent*>(event));
        else if (event->type == kVstSysExType)
            addSysExEvent(*reinterpret_cast<const VstMidiSysexEvent*>(event));
    }
}

// Turns one short MIDI message into either a VST3 event in m_events or a parameter point in
// m_changes. For example, bytes 0x93, 60, 100 give kind 0x90, channel 3, pitch 60 and a velocity
// of 100 / 127, about 0.79.
void Vst2Wrapper::addMidiEvent(const VstMidiEvent& midi)
{
    const auto status = static_cast<unsigned char>(midi.midiData[0]);
    const int kind = status & 0xF0;
    const auto channel = static_cast<int16>(status & 0x0F);
    // The data bytes may be signed chars, so they go through unsigned char first; the mask then
    // keeps them within 0 to 127, whatever the host sent.
    const int data1 = static_cast<unsigned char>(midi.midiData[1]) & 0x7F;
    const int data2 = static_cast<unsigned char>(midi.midiData[2]) & 0x7F;
    Event event{};
    event.busIndex = 0;
    // A negative offset is moved to the start of the block.
    event.sampleOffset = std::max<int32>(midi.deltaFrames, 0);
    event.flags = (midi.flags & kVstMidiEventIsRealtime) ? Event::kIsLive : 0;

    // Controllers, channel pressure and pitch bend reach the processor as parameter changes. The
    // table holds kCountCtrlNumber entries for each channel, one row after another. Without a
    // table, or with kNoParamId in the entry, the message is dropped.
    const auto mapped = [&](int number, double value) {
        const ParamID id =
            m_midiMap ? m_midiMap[channel * kCountCtrlNumber + number].load(std::memory_order_relaxed) : kNoParamId;
        if (id != kNoParamId)
            m_changes.addPoint(id, event.sampleOffset, value);
    };
    switch (kind) {
    case kNoteOnStatus:
        // A note-on with velocity 0 means note-off in MIDI, so it falls through to the next case.
        // The release velocity there comes from noteOffVelocity and not from data2.
        if (data2 > 0) {
            event.type = Event::kNoteOnEvent;
            // The last field, -1, says there is no note ID; the note is then identified by its
            // channel and pitch.
            event.noteOn = NoteOnEvent{channel, static_cast<int16>(data1), static_cast<float>(midi.detune),
                static_cast<float>(data2 / kSevenBitMaximum), midi.noteLength, -1};
            m_events.addEvent(event);
            break;
        }
        [[fallthrough]];
    case kNoteOffStatus:
        event.type = Event::kNoteOffEvent;
        event.noteOff = NoteOffEvent{channel, static_cast<int16>(data1),
            static_cast<float>((static_cast<unsigned char>(midi.noteOffVelocity) & 0x7F) / kSevenBitMaximum), -1, 0.0f};
        m_events.addEvent(event);
        break;
    case kPolyPressureStatus:
        event.type = Event::kPolyPressureEvent;
        event.polyPressure =
            PolyPressureEvent{channel, static_cast<int16>(data1), static_cast<float>(data2 / kSevenBitMaximum), -1};
        m_events.addEvent(event);
        break;
    case kControlChangeStatus:
        mapped(data1, data2 / kSevenBitMaximum);
        break;
    case kChannelPressureStatus:
        // Channel pressure has a single data byte, so the value is in data1, unlike the controller
        // case.
        mapped(kAfterTouch, data1 / kSevenBitMaximum);
        break;
    case kPitchBendStatus:
        // The low seven bits come first. The centre position, data1 = 0 and data2 = 64, gives 64
        // << 7 = 8192, and 8192 / 16383 is just above 0.5.
        mapped(vst3::kPitchBend, (data1 | data2 << 7) / kFourteenBitMaximum);
        break;
    default:
        // Program changes have no program-change parameter per channel here;
        // system messages have no VST3 event.
        break;
    }
}

// Only the pointer and the length go into the event; the bytes are not copied, which keeps the
// audio thread free of allocation.
void Vst2Wrapper::addSysExEvent(const VstMidiSysexEvent& sysex)
{
    if (!sysex.sysexDump || sysex.dumpBytes <= 0)
        return;
    Event event{};
    event.busIndex = 0;
    event.sampleOffset = std::max<int32>(sysex.deltaFrames, 0);
    event.type = Event::kDataEvent;
    // The host's bytes live until the block returns, as long as the event does.
    event.data = DataEvent{
        static_cast<uint32>(sysex.dumpBytes), DataEvent::kMidiSysEx, reinterpret_cast<const uint8*>(sysex.sysexDump)};
    m_events.addEvent(event);
}

// ---------------------------------------------------------------------------
// Blocks.

void Vst2Wrapper::processProc(AEffect* effect, float** inputs, float** outputs, int32 frames)
{
    if (Vst2Wrapper* const wrapper = fromEffect(effect))
        wrapper->accumulate(inputs, outputs, frames);
}

void Vst2Wrapper::processReplacingProc(AEffect* effect, float** inputs, float** outputs, int32 frames)
{
    if (Vst2Wrapper* const wrapper = fromEffect(effect))
        wrapper->processReplacing(inputs, outputs, frames);
}

void Vst2Wrapper::processDoubleProc(AEffect* effect, double** inputs, double** outputs, int32 frames)
{
    (void)inputs;
    // Blocks run with 32-bit samples only: a host that asks for 64 bits
    // against the flags gets silence rather than what its buffers held.
    Vst2Wrapper* const wrapper = fromEffect(effect);
    // The wrapper, outputs and frame count are tested in the loop condition, so a null or an empty
    // block leaves before the first write.
    for (int32 c = 0; wrapper && outputs && frames > 0 && c < wrapper->m_effect.numOutputs; ++c) {
        if (outputs[c])
            std::fill_n(outputs[c], frames, 0.0);
    }
    // Events queued for this block are dropped, or they would sound in a later 32-bit block.
    if (wrapper)
        wrapper->m_events.clear();
}

// Runs one block through the processor: bus buffers are pointed at the host's channels, the time
// is filled in, and the event and change lists are handed over and then emptied. accumulate()
// calls it for each piece too.
void Vst2Wrapper::processReplacing(float** inputs, float** outputs, int32 frames)
{
    // No block runs here, but the events queued for it are still dropped so that they do not pile
    // up.
    if (m_closed || frames <= 0) {
        m_events.clear();
        return;
    }
    // Processing is switched on by the first block after a resume, not by resume() itself.
    if (!m_processing.load(std::memory_order_relaxed))
        setProcessing(true);
    // The host passes one flat array of channels, while VST3 wants them grouped by bus. With buses
    // of 2 and 1 channels, bus 0 gets host channels 0 and 1, and bus 1 gets channel 2. The
    // pointers vector needs a slot for each channel of the layout, since nothing is resized here.
    const auto attach = [](const BusLayout& layout, std::vector<AudioBusBuffers>& buses, std::vector<float*>& pointers,
                            float** host) {
        std::size_t channel = 0;
        for (std::size_t b = 0; b < buses.size(); ++b) {
            const int32 n = layout.channels[b];
            buses[b].numChannels = n;
            buses[b].silenceFlags = 0;
            // A bus without channels gets null, because at the end of the list pointers[channel]
            // would lie past the last element.
            buses[b].channelBuffers32 = n > 0 ? &pointers[channel] : nullptr;
            for (int32 c = 0; c < n; ++c, ++channel)
                pointers[channel] = host ? host[channel] : nullptr;
        }
    };
    attach(m_inputLayout, m_inputBuses, m_inputPointers, inputs);
    attach(m_outputLayout, m_outputBuses, m_outputPointers, outputs);
    takeQueuedForProcessor();

    ProcessData data{};
    data.processMode = m_processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = static_cast<int32>(m_inputBuses.size());
    data.numOutputs = static_cast<int32>(m_outputBuses.size());
    data.inputs = m_inputBuses.empty() ? nullptr : m_inputBuses.data();
    data.outputs = m_outputBuses.empty() ? nullptr : m_outputBuses.data();
    data.inputParameterChanges = &m_changes;
    data.inputEvents = hasEventInput() ? &m_events : nullptr;
    // Has to follow the gathering of events, since it also writes a musical position into each
    // event already in m_events.
    fillTimeContext(data);
    m_processor->process(data);
    // Both lists are reused from block to block. Emptying them here also keeps the second piece of
    // an accumulated block from replaying the first piece's events.
    m_events.clear();
    m_changes.clear();
}

// The older VST2 process call adds to the output instead of replacing it. The block is therefore
// rendered into the adapter's own buffers and then mixed into the host's.
void Vst2Wrapper::accumulate(float** inputs, float** outputs, int32 frames)
{
    // The size of the first buffer stands for all of them.
    const auto capacity = static_cast<int32>(m_accumulateBuffers.empty() ? 0 : m_accumulateBuffers[0].size());
    if (capacity <= 0 || m_closed) {
        processReplacing(inputs, outputs, frames);
        return;
    }
    // A block longer than the host announced goes in pieces; its events
    // reach the first.
    float** const pieceInputs = m_accumulateInputs.data();
    // With 1000 frames and a capacity of 512, the pieces are 512 and 488 frames long, starting at
    // 0 and 512.
    for (int32 done = 0; done < frames;) {
        const int32 n = std::min(frames - done, capacity);
        // processReplacing() starts at frame 0 of what it is given, so each input pointer is moved
        // on by the frames already done.
        for (std::size_t c = 0; c < m_accumulateInputs.size(); ++c)
            pieceInputs[c] = inputs && inputs[c] ? inputs[c] + done : nullptr;
        // The buffers still hold the previous piece. Clearing them means a channel the processor
        // leaves unwritten adds nothing.
        silence(m_accumulatePointers.data(), static_cast<int32>(m_accumulatePointers.size()), n);
        processReplacing(inputs ? pieceInputs : nullptr, m_accumulatePointers.data(), n);
        for (int32 c = 0; outputs && c < m_effect.numOutputs; ++c) {
            if (!outputs[c])
                continue;
            const float* const rendered = m_accumulatePointers[static_cast<std::size_t>(c)];
            for (int32 i = 0; i < n; ++i)
                outputs[c][done + i] += rendered[i];
        }
        done += n;
    }
}

// Asks the host for its time and gives the processor a context, or null when the host has no
// answer. m_context is a member because the processor reads it through a pointer after this
// returns.
void Vst2Wrapper::fillTimeContext(ProcessData& data)
{
    const auto* const time = reinterpret_cast<const VstTimeInfo*>(callHost(audioMasterGetTime, 0, m_timeRequest));
    if (!time) {
        data.processContext = nullptr;
        return;
    }
    kivvst::toProcessContext(*time, m_context);
    data.processContext = &m_context;
    constexpr uint32 kMusical = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    // Both bits must be set, hence the comparison with the whole mask. The negated test of the
    // rate also turns away NaN.
    if ((m_context.state & kMusical) != kMusical || !(m_sampleRate > 0.0))
        return;
    // At a tempo of 120 and 48000 frames a second this is 1/24000 of a quarter note per frame, so
    // an event at offset 12000 lies 0.5 quarters after the block's start.
    const double quartersPerFrame = m_context.tempo / 60.0 / m_sampleRate;
    Event* const events = m_events.events();
    for (int32 i = 0; i < m_events.getEventCount(); ++i)
        events[i].ppqPosition = m_context.projectTimeMusic + events[i].sampleOffset * quartersPerFrame;
}

// ---------------------------------------------------------------------------
// Pins and speaker arrangements.

intptr Vst2Wrapper::pinProperties(BusDirection direction, int32 pin, VstPinProperties* properties)
{
    const BusLayout& layout = direction == BusDirections::kInput ? m_inputLayout : m_outputLayout;
    if (!properties || pin < 0)
        return 0;
    for (std::size_t b = 0; b < layout.channels.size(); ++b) {
        const int32 channels = layout.channels[b];
        // Pins are numbered across all buses of the direction. With buses of 2 and 1 channels, pin
        // 2 leaves the first bus as 0 and so names the only channel of the second.
        if (pin >= channels) {
            pin -= channels;
            continue;
        }
        const std::string name = utf16ToUtf8(layout.names[b].c_str(), 128);
        kivvst::copyUtf8(properties->label, kVstMaxLabelLen - 1, name);
        kivvst::copyUtf8(properties->shortLabel, kVstMaxShortLabelLen - 1, name);
        properties->flags = kVstPinIsActive;
        properties->arrangementType = kSpeakerArrUserDefined;
        if (channels == 1) {
            properties->flags |= kVstPinUseSpeaker;
            properties->arrangementType = kSpeakerArrMono;
        } else if (channels == 2) {
            // Both pins of a pair use the stereo arrangement, but only the first carries the
            // stereo flag.
            properties->flags |= kVstPinUseSpeaker | (pin == 0 ? kVstPinIsStereo : 0);
            properties->arrangementType = kSpeakerArrStereo;
        }
        return 1;
    }
    return 0;
}

namespace {

// One row pairs a VST3 arrangement with its VST2 type and speakers. It is searched in both
// directions, by describe() and by vst3Arrangement().
struct SpeakerLayout {
    SpeakerArrangement vst3;
    int32 vst2;
    int32 speakers[2];
    const char* names[2];
};

constexpr SpeakerLayout kSpeakerLayouts[] = {
    {SpeakerArr::kMono, kSpeakerArrMono, {kSpeakerM, 0}, {"M", ""}},
    {SpeakerArr::kStereo, kSpeakerArrStereo, {kSpeakerL, kSpeakerR}, {"L", "R"}},
};

void describe(SpeakerArrangement arrangement, int32 channels, bool present, VstSpeakerArrangement& out)
{
    out = VstSpeakerArrangement{};
    if (!present) {
        out.type = kSpeakerArrEmpty;
        return;
    }
    out.type = kSpeakerArrUserDefined;
    // The VST2 record declares eight speakers, so a wider bus is reported as eight channels to
    // keep the loops within the array.
    out.numChannels = std::clamp<int32>(channels, 0, 8);
    for (int32 c = 0; c < out.numChannels; ++c)
        out.speakers[c].type = kSpeakerUndefined;
    for (const SpeakerLayout& layout : kSpeakerLayouts) {
        if (layout.vst3 != arrangement)
            continue;
        out.type = layout.vst2;
        for (int32 c = 0; c < out.numChannels && c < 2; ++c) {
            out.speakers[c].type = layout.speakers[c];
            // The record was zeroed above and the copy stops one byte short, so the name stays
            // terminated.
            std::strncpy(out.speakers[c].name, layout.names[c], sizeof out.speakers[c].name - 1);
        }
    }
}

// False for an arrangement that VST3 has no name for here.
bool vst3Arrangement(const VstSpeakerArrangement& in, SpeakerArrangement& out)
{
    if (in.type == kSpeakerArrEmpty) {
        out = SpeakerArr::kEmpty;
        return true;
    }
    for (const SpeakerLayout& layout : kSpeakerLayouts) {
        // Type and channel count must agree: a stereo type with one channel is refused.
        if (layout.vst2 == in.type && getChannelCount(layout.vst3) == in.numChannels) {
            out = layout.vst3;
            return true;
        }
    }
    return false;
}

} // namespace

// The host receives pointers to members, so the records outlive the call and are overwritten by
// the next one. Only the first bus of each direction is described.
intptr Vst2Wrapper::getSpeakerArrangement(VstSpeakerArrangement** inputs, VstSpeakerArrangement** outputs)
{
    if (!inputs || !outputs)
        return 0;
    const auto first = [](const BusLayout& layout, VstSpeakerArrangement& out) {
        const bool present = !layout.channels.empty() && layout.channels[0] > 0;
        describe(present ? layout.arrangements[0] : 0, present ? layout.channels[0] : 0, present, out);
    };
    first(m_inputLayout, m_inputArrangement);
    first(m_outputLayout, m_outputArrangement);
    *inputs = &m_inputArrangement;
    *outputs = &m_outputArrangement;
    return 1;
}

// Changes the first bus of each direction and keeps the others as they are. Returns 1 when the
// wanted arrangement holds at the end, and 0 when it is unknown or refused.
intptr Vst2Wrapper::setSpeakerArrangement(const VstSpeakerArrangement* inputs, const VstSpeakerArrangement* outputs)
{
    if (!inputs || !outputs)
        return 0;
    SpeakerArrangement wantedIn = 0;
    SpeakerArrangement wantedOut = 0;
    if (!vst3Arrangement(*inputs, wantedIn) || !vst3Arrangement(*outputs, wantedOut))
        return 0;
    std::vector<SpeakerArrangement> in = m_inputLayout.arrangements;
    std::vector<SpeakerArrangement> out = m_outputLayout.arrangements;
    // A direction without a bus takes what it is given: nothing.
    const bool same = (in.empty() || in[0] == wantedIn) && (out.empty() || out[0] == wantedOut);
    // Asking for what is already set succeeds even while active; a real change is refused until
    // the host suspends.
    if (same)
        return 1;
    if (m_active)
        return 0;
    if (!in.empty())
        in[0] = wantedIn;
    if (!out.empty())
        out[0] = wantedOut;
    if (m_processor->setBusArrangements(
            in.data(), static_cast<int32>(in.size()), out.data(), static_cast<int32>(out.size())) != kResultOk)
        return 0;
    // The layout members are refreshed before the host is told, so that what it asks in response
    // matches the new buses.
    readBuses();
    callHost(audioMasterIOChanged);
    return 1;
}
