// The part's render loop (part LFOs, voices in element order, the effect
// elements of the insert chain with their taps and sends, the direct output
// with its ramped gains, voice removal) and the master's send-bus mix.

#include "engine/part/KZStrata.h"

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "fx/FX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps effect inputs and the work buffer out of denormal ranges.
constexpr float kTinyOffset = 1e-6f;
// Sends at or below this level (-80 dB) are skipped entirely, so they neither touch a bus nor mark
// it as used.
constexpr float kSendThreshold = 0.0001f;
constexpr float kVoiceSilence = 0.0001f;
constexpr int kWorkBuffer = 0;

// The count is in stereo frames, hence the factor of two: 64 frames clear 128 interleaved floats.
void clearFrames(float* frames, int count)
{
    std::memset(frames, 0, sizeof(float) * 2 * static_cast<std::size_t>(count));
}

} // namespace

// ---- Mix helpers ----

void KZStrata::mixAdd(const float* source, int frames, float* destination, float* rightDestination, bool add,
    float leftGain, float rightGain)
{
    // A right destination selects two separate channels. Without one, the destination is
    // interleaved like the source. With add false the old contents are replaced, so the first
    // writer of a bus needs no cleared buffer.
    if (rightDestination) {
        if (add) {
            for (int i = 0; i < frames; ++i) {
                destination[i] += source[2 * i] * leftGain;
                rightDestination[i] += source[2 * i + 1] * rightGain;
            }
        } else {
            for (int i = 0; i < frames; ++i) {
                destination[i] = source[2 * i] * leftGain;
                rightDestination[i] = source[2 * i + 1] * rightGain;
            }
        }
        return;
    }
    if (add) {
        for (int i = 0; i < frames; ++i) {
            destination[2 * i] += source[2 * i] * leftGain;
            destination[2 * i + 1] += source[2 * i + 1] * rightGain;
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            destination[2 * i] = source[2 * i] * leftGain;
            destination[2 * i + 1] = source[2 * i + 1] * rightGain;
        }
    }
}

// Adds to two separate channels while the gains move towards their targets. The current gains
// belong to the caller and carry the ramp from block to block. Once a gain is within 0.003 of its
// target it is set to exactly that target.
void KZStrata::mixAddRamped(const float* source, int frames, float* leftDestination, float* rightDestination,
    float leftTarget, float rightTarget, float* leftCurrent, float* rightCurrent)
{
    // The exact comparison works because a finished ramp stores the target itself. From then on
    // the block takes the cheaper path with constant gains.
    if (leftTarget == *leftCurrent && rightTarget == *rightCurrent) {
        mixAdd(source, frames, leftDestination, rightDestination, true, leftTarget, rightTarget);
        return;
    }
    // The ramp takes 1000 frames (and may go on in the next call), or the
    // whole of a longer block.
    const float step = frames >= 1000 ? 1.0f / static_cast<float>(frames) : 0.001f;
    // The step comes from the distance still left at the start of this call. Going from 0 to 1 in
    // blocks of 256 frames, the gain is 0.256 after the first block and about 0.446 after the
    // second.
    const float leftStep = (leftTarget - *leftCurrent) * step;
    const float rightStep = (rightTarget - *rightCurrent) * step;
    float left = *leftCurrent;
    float right = *rightCurrent;
    for (int i = 0; i < frames; ++i) {
        left += leftStep;
        right += rightStep;
        leftDestination[i] += source[2 * i] * left;
        rightDestination[i] += source[2 * i + 1] * right;
    }
    *leftCurrent = std::fabs(left - leftTarget) >= 0.003f ? left : leftTarget;
    *rightCurrent = std::fabs(right - rightTarget) >= 0.003f ? right : rightTarget;
}

// ---- Part render ----

float* KZStrata::outputChannel(float** outputs, int channel, int offset) const
{
    // Yields null for a missing output array, a channel out of range or a channel without a
    // buffer. Callers must test both sides before they mix.
    return outputs && channel >= 0 && channel < m_outputChannels && outputs[channel] ? outputs[channel] + offset
                                                                                     : nullptr;
}

// Pairs count from 1, so pair 1 marks channels 0 and 1. Pair 0 gives a left channel of -2 and
// marks nothing.
void KZStrata::markOutput(int pair)
{
    const int left = 2 * pair - 2;
    if (left >= 0 && left + 1 < m_outputChannels) {
        m_outputUsed[left] = 1;
        m_outputUsed[left + 1] = 1;
    }
}

// Maps send 1 to 4 to a bus. In the effect mode, a send whose effect slot is filled goes to buses
// 5 to 8, away from buses 1 and 3 that mixMaster processes.
int KZStrata::sendBus(int k) const
{
    if (m_effectMode != 0 && m_elements[kLayerCount + k - 1]->effect())
        return k + 4;
    return k;
}

// Looks only at frames 1, 2, 4, 8 and so on, which makes nine frames of a 512-frame block. It is a
// cheap estimate that can miss a short peak. Here the level only rises.
void KZStrata::measurePeak(const float* buffer, int frames, float leftGain, float rightGain)
{
    float peak = m_peakLevel;
    // Starts at 1 because doubling 0 would never advance.
    for (int i = 1; i < frames; i *= 2)
        peak = std::max({peak, std::fabs(buffer[2 * i]) * leftGain, std::fabs(buffer[2 * i + 1]) * rightGain});
    m_peakLevel = peak;
}

// Fills the modulation stream with pairs of LFO values, the first LFO in the even places and the
// second in the odd ones. It must run before the voices, which read the stream from its start in
// every block.
void KZStrata::stepPartLfos(int frames)
{
    for (int n = 0; n < 2; ++n)
        if (m_lfo[n].restarts != m_lfo[n].restartsSeen)
            restartLfo(n);
    // One pair covers 32 frames: 512 frames give q = 32 and therefore 16 pairs. Below 16 frames
    // nothing is written and the stream keeps its earlier values.
    const int q = frames >> 4;
    if (q <= 0 || q >= frames)
        return;
    float* stream = m_stream.get();
    const float step1 = m_lfo[0].step;
    const float step2 = m_lfo[1].step;
    const float amount1 = m_lfo[0].amount;
    const float amount2 = m_lfo[1].amount;
    int i = 0;
    for (; i < q; i += 2) {
        stream[i] = stepLfo(m_lfo[0].state, step1, m_random) * amount1;
        stream[i + 1] = stepLfo(m_lfo[1].state, step2, m_random) * amount2;
    }
    // Repeats the last pair once behind the end, so a cursor that runs one pair too far still
    // reads values of this block.
    stream[i] = stream[i - 2];
    stream[i + 1] = stream[i - 1];
}

// Sends the work buffer, as it stands after this element, to a direct output pair and to the send
// buses. The buffer itself is not changed, so the caller decides whether the chain goes on with
// it.
void KZStrata::tapElement(const KZStrataElement& element, float** outputs, int frames, int offset)
{
    const KZStrataElementValues& e = element.values();
    const int mode = e.effect.auxMode;
    const float* work = m_mix[kWorkBuffer];
    // The factor 2 makes up for the pan split. At an outputPan of 0.5 either side gets levelFactor
    // times expression, and at 0 the left side gets twice that and the right side nothing.
    const float a = 2.0f * e.levelFactor * m_controls.get(kControlExpression);
    const float b = a * e.outputPan;
    const float el = (a - b) * m_gains.directLeft;
    const float er = b * m_gains.directRight;
    measurePeak(work, frames, el, er);

    const int m = m_outputPair;
    if (m != 0) {
        // Modes above 2 move the tap to a later pair, limited to the last one. With the part on
        // pair 1, mode 3 selects pair 2 and mode 4 selects pair 3.
        const int pair = mode > 2 ? std::min(m - 2 + mode, m_outputPairs) : m;
        markOutput(pair);
        float* left = outputChannel(outputs, 2 * pair - 2, offset);
        float* right = outputChannel(outputs, 2 * pair - 1, offset);
        if (left && right)
            mixAdd(work, frames, left, right, true, el, er);
    }

    for (int k = 1; k <= 4; ++k) {
        // The part's send and the element's own send multiply, so either one at zero closes this
        // path.
        const float level = m_sendLevel[k - 1] * e.effect.send[k - 1];
        if (level > kSendThreshold) {
            const int bus = sendBus(k);
            m_busUsed[bus] = 1;
            mixAdd(work, frames, m_mix[bus] + 2 * offset, nullptr, true, level * m_gains.left, level * m_gains.right);
        }
    }
}

void KZStrata::updateGains()
{
    // A centred part plays at 0.7075 of its gain on either side.
    const float master = m_masterGain ? m_masterGain->load(std::memory_order_relaxed) : 1.0f;
    // Without a master gain the factor is 1, and the part's own level alone sets the gain.
    const float g = master * m_levelGain;
    const float p = m_pan;
    // The extra term is zero at both pan ends and largest in the middle. At p = 0.5 it is 0.2075,
    // which lifts the plain 0.5 to 0.7075.
    const float s = 0.83f * (p - p * p);
    m_gains.left = (1.0f - p + s) * g;
    m_gains.right = (p + s) * g;
    // Only the direct output is scaled by m_sendScaler. The bus sends use the unscaled pair.
    m_gains.directLeft = m_sendScaler * m_gains.left;
    m_gains.directRight = m_sendScaler * m_gains.right;
}

// Runs an effect element over everything mixed so far. tap is true while voices of later elements
// are still to come, and false in the closing pass, where a running tail may turn silent off.
// Elements of other types pass through untouched.
void KZStrata::finishElement(
    int index, float** outputs, int frames, double position, int offset, bool tap, bool& idle, bool& silent)
{
    KZStrataElement& element = *m_elements[index];
    if (element.type() != kStrataElementEffect)
        return;
    float* work = m_mix[kWorkBuffer];
    work[0] += kTinyOffset;
    work[1] += kTinyOffset;
    FX* fx = element.audioEffect();
    // idle goes in saying whether the chain has had any input, and the effect may change it for
    // the elements after it.
    if (fx && !element.silent()) {
        fx->process(work, frames, position, &idle);
        // A tail that still runs keeps the part awake though this block's
        // output was silent: a delay's echo comes after a gap.
        if (!tap && (!idle || fx->tailCounter() >= 0))
            silent = false;
    }
    if (!tap && silent)
        return;
    // Mode 0 leaves the element in line. Mode 1 taps the signal and lets it run on, and higher
    // modes tap it and then empty the chain.
    const int mode = element.values().effect.auxMode;
    if (mode == 0)
        return;
    tapElement(element, outputs, frames, offset);
    if (mode > 1) {
        // The chain starts afresh after this element.
        clearFrames(work, frames);
        work[0] = kTinyOffset;
        work[1] = kTinyOffset;
        // The effects after this one now have an empty input until another voice renders.
        idle = true;
    }
}

// Returns true when the part made no sound. An idle part stays asleep until startVoice or
// retriggerVoice clears m_idle.
bool KZStrata::render(float** outputs, int frames, double position, int offset)
{
    if (m_idle) {
        // The direct gains are not followed during sleep, so the first block after waking takes
        // the current targets instead of ramping from old values.
        m_rampReset = 1;
        return true;
    }
    if (!m_prepared)
        return true;
    // The buses hold one block: frames past its end are not rendered.
    offset = std::max(offset, 0);
    // With room for 512 frames and an offset of 448, a request for 128 frames is cut to 64.
    frames = std::min(frames, m_maxFrames - offset);
    if (frames <= 0)
        return true;
    const bool silent = renderPiece(outputs, frames, position, offset);
    m_idle = silent;
    return silent;
}

bool KZStrata::renderPiece(float** outputs, int frames, double position, int offset)
{
    float* work = m_mix[kWorkBuffer];
    clearFrames(work, frames);

    // The sources voices read during this call.
    KZStrataPartSources& src = m_sources;
    src.modWheelBlock = src.modWheel;
    // Moves the aftertouch by a share of the remaining distance that grows with the block length.
    // The limit of 1 keeps a long block from overshooting the target.
    src.aftertouch +=
        std::min(1.0f, static_cast<float>(frames) * m_aftertouchStep) * (src.aftertouchTarget - src.aftertouch);
    for (int j = 0; j < kKnobCount; ++j)
        src.knobs[j] = m_knobValue[j];
    src.fineTune = m_fineTune;
    // Pitch is a natural logarithm of the frequency ratio, so 12 semitones are ln 2 and 2
    // semitones about 0.1155. Voices hold a pointer to this value or to fineTune, so a change here
    // reaches notes that already sound.
    src.pitchOffset = src.bendSemitones * strata::kLn2 / 12.0f + src.fineTune;
    work[0] = kTinyOffset;
    work[1] = kTinyOffset;

    updateGains();
    // Must follow updateGains, as the snap copies the gains just worked out. The exchange reads
    // and clears the request in one step, so one that arrives meanwhile is kept for the next
    // block.
    if (m_rampReset.exchange(0) != 0) {
        m_directLeft = m_gains.directLeft;
        m_directRight = m_gains.directRight;
    }

    stepPartLfos(frames);

    bool idle = true;
    bool silent = true;
    int next = 1; // the next element to finish; element index 0 never is
    if (m_activeCount > 0) {
        silent = false;
        const float* stream = m_stream.get();
        for (int i = 0; i < m_activeCount; ++i) {
            const KZStrataActiveEntry& entry = m_active[i];
            // All voices share one work buffer, and the list is sorted by element. For entries of
            // elements 2, 2 and 5, element 1 is finished first, elements 2 to 4 before the last
            // voice, and the rest after the loop.
            while (next < entry.element)
                finishElement(next++, outputs, frames, position, offset, true, idle, silent);
            KZStrataVoice& v = m_voices[entry.voice];
            v.streamCursor = stream;
            int delay = v.startDelay;
            if (delay != 0) {
                // Waiting for its start, or for its note-off.
                if (delay < 0 || delay >= frames) {
                    // A delay of 600 in blocks of 256 frames falls to 344 and then 88, and the
                    // voice starts at frame 88 of the third block. A negative delay only moves
                    // further from zero, so it never starts the voice here.
                    v.startDelay = delay - frames;
                    continue;
                }
                v.startDelay = 0;
            }
            idle = false;
            // A voice of the same element that starts with this one renders
            // beside it (element taps come between elements only).
            if (i + 1 < m_activeCount && m_active[i + 1].element == entry.element) {
                KZStrataVoice& w = m_voices[m_active[i + 1].voice];
                if (w.startDelay == delay) {
                    w.streamCursor = stream;
                    if (v.renderWith(w, work + 2 * delay, frames - delay)) {
                        // Cleared only after the joint render. If renderWith declines, the partner
                        // keeps its delay and takes its own turn in the next pass.
                        w.startDelay = 0;
                        ++i;
                        continue;
                    }
                }
            }
            v.render(work + 2 * delay, frames - delay);
        }
    }
    // The remaining elements run even without any voice, which is how effect tails keep sounding.
    // This has to precede the test of silent below.
    for (const int count = m_elementCount; next < count; ++next)
        finishElement(next, outputs, frames, position, offset, false, idle, silent);

    if (!silent) {
        for (int k = 1; k <= 4; ++k) {
            const float level = m_sendLevel[k - 1];
            if (level > kSendThreshold) {
                const int bus = sendBus(k);
                // The first writer since the last master mix replaces what the bus held, and later
                // ones add to it.
                mixAdd(work, frames, m_mix[bus] + 2 * offset, nullptr, m_busUsed[bus] != 0, level * m_gains.left,
                    level * m_gains.right);
                m_busUsed[bus] = 1;
            }
        }
        measurePeak(work, frames, m_gains.left, m_gains.right);
        const int m = m_outputPair;
        if (m != 0) {
            markOutput(m);
            float* left = outputChannel(outputs, 2 * m - 2, offset);
            float* right = outputChannel(outputs, 2 * m - 1, offset);
            if (left && right)
                mixAddRamped(
                    work, frames, left, right, m_gains.directLeft, m_gains.directRight, &m_directLeft, &m_directRight);
            m_busUsed[kWorkBuffer] = 0;
        }
    }

    // Voices are judged after rendering, on the levels this block reached. The block in which the
    // last voice ends therefore still counts as sounding.
    refreshModulation();
    removeFinishedVoices();
    return silent;
}

void KZStrata::refreshModulation()
{
    for (int i = 0; i < m_activeCount; ++i) {
        KZStrataVoice& v = m_voices[m_active[i].voice];
        // Any difference in the stamp triggers a reload, and its low eight bits name the slot to
        // load.
        const int stamp = v.element->slotStamp();
        if (stamp == v.slotStamp)
            continue;
        v.slotStamp = stamp;
        // The clamp keeps the count within the voice's own slots, whatever the element reports.
        v.slotsInUse = std::clamp(v.element->slotsInUse(), 0, KZStrataVoice::kSlotCount);
        loadSlot(v, stamp & 255);
    }
}

// Closes the gap without disturbing the element order and puts the freed voice number just behind
// the active part, where insertEntry looks for it. With voices 4, 7, 2 active and 5 free, removing
// the first leaves 7, 2 active and 4, 5 free.
void KZStrata::removeEntry(int position)
{
    const std::int8_t voice = m_active[position].voice;
    for (int i = position; i + 1 < m_activeCount; ++i)
        m_active[i] = m_active[i + 1];
    --m_activeCount;
    m_active[m_activeCount] = KZStrataActiveEntry{};
    m_active[m_activeCount].voice = voice;
    m_voices[voice].itemId.store(0, std::memory_order_release);
}

void KZStrata::removeFinishedVoices()
{
    // Ended by the Amp Env after a release.
    for (int i = 0; i < m_activeCount;) {
        const KZStrataVoice& v = m_voices[m_active[i].voice];
        // A voice that is still playing stays even at zero level, since its envelope may rise
        // again. After a removal the index stands still because the next entry has moved into its
        // place.
        if (v.releaseState != kVoicePlaying && v.ampEnv.value < kVoiceSilence)
            removeEntry(i);
        else
            ++i;
    }
    // A sample that has stopped, once its filter has rung out.
    for (int i = 0; i < m_activeCount;) {
        const KZStrataVoice& v = m_voices[m_active[i].voice];
        // This pass does not look at the release state, so a held note whose sample has ended is
        // freed too.
        if (v.readerStopped() && (v.kind == 2 || v.kind > 15) && v.filterLevel() < kVoiceSilence)
            removeEntry(i);
        else
            ++i;
    }
}

// ---- Master ----

bool KZStrata::mixMaster(float** outputs, int frames, double position, int offset)
{
    if (!m_prepared || frames <= 0)
        return false;
    offset = std::max(offset, 0);
    frames = std::min(frames, m_maxFrames - offset);
    if (frames <= 0)
        return false;
    bool result = false;
    // Bus 3 comes first because its effect can feed bus 1, which must have that signal before its
    // own effect runs.
    for (const int b : {3, 1}) {
        KZStrataElement& s = *m_elements[kLayerCount + b - 1];
        float* bus = m_mix[b] + 2 * offset;
        // An unused bus is still processed, with idle set, so that the effect can play out its
        // tail.
        bool idle = m_busUsed[b] == 0;
        FX* fx = s.audioEffect();
        if (fx && !s.silent()) {
            bus[0] += kTinyOffset;
            bus[1] += kTinyOffset;
            fx->process(bus, frames, position, &idle);
            if (!idle) {
                result = true;
                float g = 4.0f * s.getParameter(KZStrataElement::kOutputLevel);
                if (b == 3) {
                    const float t = s.values().effect.send[0];
                    if (t > 1e-8f) {
                        // What goes on to bus 1 is taken from the direct level: a send of 0.25
                        // halves it and 0.5 removes it. Beyond that the gain turns negative, and
                        // the test on g below drops the direct output.
                        if (!m_elements[kLayerCount]->silent())
                            g *= 1.0f - 2.0f * t;
                        mixAdd(bus, frames, m_mix[1] + 2 * offset, nullptr, m_busUsed[1] != 0, t, t);
                        m_busUsed[1] = 1;
                    }
                }
                const int m = s.values().effect.auxBus;
                if (m != 0) {
                    markOutput(m);
                    float* left = outputChannel(outputs, 2 * m - 2, offset);
                    float* right = outputChannel(outputs, 2 * m - 1, offset);
                    if (g > 0.0f && left && right) {
                        const float rightGain = g * s.getParameter(KZStrataElement::kOutputPan);
                        // The two sides always add up to g. A level of 0.5 gives g = 2, so at a
                        // pan of 0.5 either side plays at 1.
                        mixAdd(bus, frames, left, right, true, g - rightGain, rightGain);
                    }
                }
            }
        }
        // Resetting the flag is not enough for these two buses: their effects read the buffer even
        // when no part has written to it, and would process the old block again.
        clearFrames(bus, frames);
        m_busUsed[b] = 0;
    }
    // Nothing consumes the other buses (sends 2 and 4, and the sends to the
    // parts' own effect slots): their first writer of the next block
    // overwrites them, so they hold one block's sends and never grow.
    for (int b = 2; b < kMixBuffers; ++b)
        if (b != 3)
            m_busUsed[b] = 0;
    return result;
}
