// The audio-thread side of the processor: one host block becomes DSP calls
// in sample order. Nothing here allocates, locks or writes anywhere but to
// the host's buffers and the processor's own block state.

#include "host/KivVstProcess.h"
#include "kivPlugin/CPlugin.h"

#include "kiv/MidiMessage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

using namespace vst3;

namespace {

constexpr int kMaxMidiOutputMessages = 4096;

// A host's normalised value, or false when it is no number.
bool normalised(float value, float& out)
{
    if (std::isnan(value))
        return false;
    out = std::clamp(value, 0.0f, 1.0f);
    return true;
}

std::uint8_t sevenBits(float value01)
{
    return static_cast<std::uint8_t>(std::min(static_cast<int>(value01 * 127.0f), 127));
}

} // namespace

// The channel pointers of one block. Inputs reach the DSP directly, or as
// copies made per segment into the scratch buffers (a mono input, and every
// input in effect mode, where the host may hand the same buffers for input
// and output); outputs the host does not give go to the spare buffer, which
// is never advanced, so any block length fits.
struct KivVstProcess::Channels {
    enum class Input { None, Direct, Copy };

    Input input = Input::None;
    float* source[2] = {};
    float* in[2] = {};
    float* out[2 + 2 * kMaxAuxOutputs] = {};
    bool hostOutput[2 + 2 * kMaxAuxOutputs] = {};
    int outCount = 2;
};

tresult KivVstProcess::process(ProcessData& data)
{
    // Whatever this call reports waits for the idle tick, on any thread.
    struct Processing {
        explicit Processing(std::atomic<std::thread::id>& thread)
            : m_thread(thread)
        {
            m_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~Processing() { m_thread.store(std::thread::id(), std::memory_order_relaxed); }
        std::atomic<std::thread::id>& m_thread;
    } processing(m_processThread);

    const int numSamples = std::max<int32>(data.numSamples, 0);
    Channels channels;
    prepareChannels(data, channels);
    if (!m_dsp || !m_scratch) {
        for (int i = 0; i < channels.outCount; ++i) {
            if (channels.hostOutput[i])
                std::fill_n(channels.out[i], numSamples, 0.0f);
        }
        return kResultOk;
    }
    if (m_instance)
        m_instance->noteActivity();
    updateStreamInfo(data.processContext);
    beginQueues(data.inputParameterChanges);
    IEventList* const events = data.inputEvents;
    m_eventIndex = 0;
    m_eventCount = events ? std::max<int32>(events->getEventCount(), 0) : 0;
    m_eventRead = false;

    int pos = 0;
    for (;;) {
        int queue = -1;
        ParamID id = 0;
        float value = 0.0f;
        int kind = -1;
        const int offset = nextProcessEvent(events, queue, id, value, kind);
        if (kind < 0)
            break;
        if (offset >= pos) {
            const int end = std::min(offset, numSamples);
            if (end > pos) {
                renderSegment(channels, end - pos);
                pos = end;
            }
        }
        if (kind == 0) {
            deliverEvent(m_event);
            m_eventRead = false;
            ++m_eventIndex;
        } else {
            deliverParameter(id, value);
            takeQueuePoint(data.inputParameterChanges);
        }
    }
    if (pos < numSamples)
        renderSegment(channels, numSamples - pos);
    markSilentChannels(data, numSamples);
    collectMidiOutput(data.outputEvents, numSamples);
    return kResultOk;
}

void KivVstProcess::markSilentChannels(ProcessData& data, int frames)
{
    // Hosts skip what follows a silent instrument when told so.
    if (data.symbolicSampleSize != kSample32 || !data.outputs)
        return;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        if (!bus.channelBuffers32)
            continue;
        std::uint64_t silent = 0;
        for (int32 c = 0; c < bus.numChannels && c < 64; ++c) {
            const float* const samples = bus.channelBuffers32[c];
            if (samples && std::all_of(samples, samples + frames, [](float x) { return x == 0.0f; }))
                silent |= std::uint64_t{1} << c;
        }
        bus.silenceFlags = silent;
    }
}

void KivVstProcess::prepareChannels(ProcessData& data, Channels& c)
{
    float* const spare = m_scratch ? m_scratch.get() + 2 * kScratchSamples : nullptr;
    // 64-bit buffers would be read as 32-bit ones: such a block gets none.
    const bool sample32 = data.symbolicSampleSize == kSample32;

    const AudioBusBuffers* const inBus = sample32 && data.numInputs > 0 && data.inputs ? &data.inputs[0] : nullptr;
    float** const hostIn = inBus ? inBus->channelBuffers32 : nullptr;
    const int inChannels = hostIn ? inBus->numChannels : 0;
    if (inChannels >= 2 && hostIn[0] && hostIn[1]) {
        c.source[0] = hostIn[0];
        c.source[1] = hostIn[1];
        c.input = m_effectMode ? Channels::Input::Copy : Channels::Input::Direct;
    } else if (inChannels >= 1 && hostIn[0]) {
        c.source[0] = c.source[1] = hostIn[0];
        c.input = Channels::Input::Copy;
    }
    if (c.input == Channels::Input::Direct) {
        c.in[0] = c.source[0];
        c.in[1] = c.source[1];
    } else if (c.input == Channels::Input::Copy && m_scratch) {
        c.in[0] = m_scratch.get();
        c.in[1] = m_scratch.get() + kScratchSamples;
    } else {
        c.input = Channels::Input::None;
    }

    const int32 hostBuses = sample32 && data.outputs ? std::max<int32>(data.numOutputs, 0) : 0;
    const auto hostChannel = [&](int32 bus, int32 channel) -> float* {
        if (bus >= hostBuses)
            return nullptr;
        const AudioBusBuffers& b = data.outputs[bus];
        return b.channelBuffers32 && channel < b.numChannels ? b.channelBuffers32[channel] : nullptr;
    };
    const int aux = std::clamp(m_outputBusCount - 1, 0, kMaxAuxOutputs);
    c.outCount = 2 + 2 * aux;
    for (int i = 0; i < c.outCount; ++i) {
        float* const host = i < 2 ? hostChannel(0, i) : hostChannel(i / 2, i % 2);
        c.hostOutput[i] = host != nullptr;
        c.out[i] = host ? host : spare;
    }
    for (int32 b = 0; b < hostBuses; ++b)
        data.outputs[b].silenceFlags = 0;
}

void KivVstProcess::renderSegment(Channels& c, int frames)
{
    float* const inCopyLeft = m_scratch.get();
    float* const inCopyRight = m_scratch.get() + kScratchSamples;
    while (frames > 0) {
        const int chunk = frames <= kMaxBlockSize ? frames : kSplitBlockSize;
        if (c.input == Channels::Input::Copy) {
            std::copy_n(c.source[0], chunk, inCopyLeft);
            std::copy_n(c.source[1], chunk, inCopyRight);
        }
        // Set for every piece: a DSP that clears the flag after clearing
        // would otherwise leave later pieces holding whatever the host's
        // buffers held.
        std::uint32_t flags = kivPlugin::IDSPInterface::kClearOutputs;
        m_dsp->process(c.in, c.out, chunk, &flags, 0);
        for (int i = 0; i < c.outCount; ++i) {
            if (c.hostOutput[i])
                c.out[i] += chunk;
        }
        if (c.input != Channels::Input::None) {
            c.source[0] += chunk;
            c.source[1] += chunk;
        }
        if (c.input == Channels::Input::Direct) {
            c.in[0] = c.source[0];
            c.in[1] = c.source[1];
        }
        if (m_streamInfo)
            m_streamInfo->advance(chunk);
        frames -= chunk;
    }
}

void KivVstProcess::updateStreamInfo(ProcessContext* context)
{
    if (!m_streamInfo || !context)
        return;
    const bool playing = (context->state & ProcessContext::kPlaying) != 0;
    // Without a usable time signature the bar keeps its last length.
    double barLength = m_lastBarLength > 0.0 ? m_lastBarLength : 4.0;
    if (context->timeSigNumerator > 0 && context->timeSigDenominator > 0)
        barLength = 4.0 / context->timeSigDenominator * context->timeSigNumerator;

    std::uint32_t flags = 0;
    if (playing && !m_playing) {
        m_streamInfo->setPlaying(true);
        flags = kivPlugin::IDSPInterface::kTransportStarted;
    } else if (!playing && m_playing) {
        m_streamInfo->setPlaying(false);
        flags = kivPlugin::IDSPInterface::kTransportStopped;
    }
    const double tempo = context->tempo;
    if (std::isfinite(tempo) && tempo > 0.0 && tempo != m_lastTempo) {
        flags |= kivPlugin::IDSPInterface::kTempoChanged;
        m_streamInfo->setTempo(tempo);
        m_lastTempo = tempo;
    }
    if (std::fabs(barLength - m_lastBarLength) > 0.001) {
        flags |= kivPlugin::IDSPInterface::kBarLengthChanged;
        m_streamInfo->setBarLength(barLength);
    }
    m_lastBarLength = barLength;
    m_playing = playing;

    double jump = 0.0;
    const double position = context->projectTimeMusic;
    const double barPosition = context->barPositionMusic;
    if (playing && std::isfinite(position) && std::isfinite(barPosition)) {
        double barOffset = barPosition - std::trunc(position / barLength) * barLength;
        if (barOffset < 0.0) {
            // The remainder in one step: a far-off position must not loop.
            barOffset = std::fmod(barOffset, barLength);
            if (barOffset < 0.0)
                barOffset += barLength;
        }
        const double d = (position - barOffset) - (m_streamInfo->getSongPosition() - m_streamInfo->getBarOffset());
        if (std::fabs(d) > 0.1) {
            jump = d;
            flags |= kivPlugin::IDSPInterface::kPositionJumped;
        }
        m_streamInfo->setSongPosition(position);
        m_streamInfo->setBarOffset(barOffset);
    }
    if (flags != 0)
        m_dsp->updateTimeInfo(flags, jump);
}

// The queues that still hold points form a binary heap ordered by the
// offset of their next point, then by queue index: the earliest point, and
// of points at one offset the lower queue's, is always at the top. Each
// point costs a few steps instead of a pass over every queue.
bool KivVstProcess::queueBefore(int a, int b) const
{
    return m_queueNext[a] != m_queueNext[b] ? m_queueNext[a] < m_queueNext[b] : a < b;
}

void KivVstProcess::siftDown(int at)
{
    for (;;) {
        const int left = 2 * at + 1;
        if (left >= m_heapSize)
            return;
        int first = left;
        if (left + 1 < m_heapSize && queueBefore(m_heap[left + 1], m_heap[left]))
            first = left + 1;
        if (!queueBefore(m_heap[first], m_heap[at]))
            return;
        std::swap(m_heap[first], m_heap[at]);
        at = first;
    }
}

void KivVstProcess::beginQueues(IParameterChanges* changes)
{
    m_queueCount = changes ? std::clamp<int32>(changes->getParameterCount(), 0, m_queueCapacity) : 0;
    m_heapSize = 0;
    for (int q = 0; q < m_queueCount; ++q) {
        IParamValueQueue* const queue = changes->getParameterData(q);
        m_queueId[q] = queue ? queue->getParameterId() : kNoParamId;
        m_queueCursor[q] = 0;
        advanceQueue(changes, q);
        if (m_queueNext[q] != kNoOffset)
            m_heap[m_heapSize++] = q;
    }
    for (int at = m_heapSize / 2 - 1; at >= 0; --at)
        siftDown(at);
}

void KivVstProcess::advanceQueue(IParameterChanges* changes, int q)
{
    m_queueNext[q] = kNoOffset;
    IParamValueQueue* const queue = changes ? changes->getParameterData(q) : nullptr;
    const int32 cursor = m_queueCursor[q];
    if (!queue || cursor < 0 || queue->getPointCount() <= cursor)
        return;
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(cursor, offset, value) != kResultOk)
        return;
    // An offset past every real one must not hide the point (nor those after it).
    m_queueNext[q] = std::min<int32>(offset, kNoOffset - 1);
    m_queueValue[q] = value;
}

void KivVstProcess::takeQueuePoint(IParameterChanges* changes)
{
    const int q = m_heap[0];
    ++m_queueCursor[q];
    advanceQueue(changes, q);
    if (m_queueNext[q] == kNoOffset)
        m_heap[0] = m_heap[--m_heapSize];
    siftDown(0);
}

int KivVstProcess::nextProcessEvent(IEventList* events, int& queue, ParamID& id, float& value, int& kind)
{
    int best = kNoOffset;
    kind = -1;
    if (events && !m_eventRead) {
        while (m_eventIndex < m_eventCount && events->getEvent(m_eventIndex, m_event) != kResultOk)
            ++m_eventIndex;
        m_eventRead = m_eventIndex < m_eventCount;
    }
    if (m_eventRead) {
        // As for parameter points: an offset past every real one is still read.
        best = std::min<int32>(m_event.sampleOffset, kNoOffset - 1);
        kind = 0;
    }
    // At one offset the event goes first.
    if (m_heapSize > 0 && m_queueNext[m_heap[0]] < best) {
        const int q = m_heap[0];
        best = m_queueNext[q];
        queue = q;
        id = m_queueId[q];
        value = static_cast<float>(m_queueValue[q]);
        kind = 1;
    }
    return best;
}

namespace {

// A channel or pitch MIDI cannot carry: cut to its bits it would play
// another, real note.
bool isMidiNote(int16 channel, int16 pitch)
{
    return channel >= 0 && channel <= 15 && pitch >= 0 && pitch <= 127;
}

} // namespace

void KivVstProcess::deliverEvent(const Event& event)
{
    switch (event.type) {
    case Event::kNoteOnEvent: {
        if (!isMidiNote(event.noteOn.channel, event.noteOn.pitch))
            break;
        const float velocity = event.noteOn.velocity;
        const std::uint8_t data2 = velocity > 0.0f ? sevenBits(std::min(velocity, 1.0f)) : 0;
        sendMidi(static_cast<std::uint8_t>(MidiMessage::NoteOn | event.noteOn.channel),
            static_cast<std::uint8_t>(event.noteOn.pitch), data2);
        break;
    }
    case Event::kNoteOffEvent:
        if (!isMidiNote(event.noteOff.channel, event.noteOff.pitch))
            break;
        sendMidi(static_cast<std::uint8_t>(MidiMessage::NoteOff | event.noteOff.channel),
            static_cast<std::uint8_t>(event.noteOff.pitch), 0);
        break;
    default:
        // The engine takes no other kind; their payloads are no MIDI bytes.
        break;
    }
}

void KivVstProcess::deliverParameter(ParamID id, float value)
{
    float v = 0.0f;
    if (!normalised(value, v))
        return;
    if (id < static_cast<ParamID>(m_hostParameterCount)) {
        m_dsp->setParameter(static_cast<int>(id), v);
        return;
    }
    if (id < kMidiMappingParamIdBase || id >= kMidiMappingParamIdBase + kMidiMappingParamCount)
        return;
    const int k = static_cast<int>(id - kMidiMappingParamIdBase);
    const auto channel = static_cast<std::uint8_t>(k / kMidiMappingSlotsPerChannel);
    const int slot = k % kMidiMappingSlotsPerChannel;
    if (slot == kPitchBend) {
        const int bend = static_cast<int>(v * 16383.0f);
        sendMidi(static_cast<std::uint8_t>(MidiMessage::PitchBend | channel), static_cast<std::uint8_t>(bend & 0x7F),
            static_cast<std::uint8_t>((bend >> 7) & 0x7F));
    } else if (slot == kAfterTouch) {
        sendMidi(static_cast<std::uint8_t>(MidiMessage::ChannelPressure | channel), sevenBits(v), 0);
    } else {
        sendMidi(static_cast<std::uint8_t>(MidiMessage::Controller | channel), static_cast<std::uint8_t>(slot),
            sevenBits(v));
    }
}

void KivVstProcess::sendMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (!m_midiInput)
        return;
    MidiMessage message;
    message.status = status;
    message.data1 = data1;
    message.data2 = data2;
    m_midiInput->receiveMidi(&message, 0, true);
}

void KivVstProcess::collectMidiOutput(IEventList* outputEvents, int frames)
{
    if (!m_midiInput)
        return;
    for (int i = 0; i < kMaxMidiOutputMessages; ++i) {
        int offset = 0;
        int size = 0;
        const MidiMessage* const message = m_midiInput->getMidiOutput(i, frames, &offset, &size);
        if (!message || size == 0)
            break;
        if (!outputEvents || (message->status != MidiMessage::NoteOn && message->status != MidiMessage::NoteOff))
            continue;
        Event event{};
        event.sampleOffset = offset;
        const float velocity = message->data2 / 127.0f;
        if (message->status == MidiMessage::NoteOn) {
            event.type = Event::kNoteOnEvent;
            event.noteOn = NoteOnEvent{0, message->data1, 0.0f, velocity, 0, -1};
        } else {
            event.type = Event::kNoteOffEvent;
            event.noteOff = NoteOffEvent{0, message->data1, velocity, -1, 0.0f};
        }
        outputEvents->addEvent(event);
    }
}
