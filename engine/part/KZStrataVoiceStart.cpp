// Voice allocation with its stealing rules, the part's share of a voice
// start (sources, pitch, glide, unison, pan, peaks, start delay, slots) and
// the retrigger of a sounding voice by a legato note or a mono fallback.

#include "engine/part/KZStrata.h"

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using strata::kLn2;

// A released voice this quiet may be stolen before any held one.
constexpr float kQuietLevel = 0.03f;
// A new note waits this long for the voice it stole to fade.
constexpr int kStealDelay = 32;
// Voices beyond the polyphony that may still be fading out.
constexpr int kFadeRoom = 6;

} // namespace

// ---- Allocation ----

int KZStrata::insertEntry(int elementIndex, int startDelay)
{
    // The free voice at the list's end goes after every entry whose element
    // is not above this one.
    const std::int8_t voice = m_active[m_activeCount].voice;
    // The search runs from the end, so a new entry lands behind those of its own element. With
    // elements 1, 3, 3, 6 active, a new entry for element 3 goes to position 3. The render loop
    // depends on this order.
    int position = m_activeCount;
    while (position > 0 && m_active[position - 1].element > elementIndex)
        --position;
    // Moving the entries up overwrites the one at the end, which is why its voice number was saved
    // first.
    for (int i = m_activeCount; i > position; --i)
        m_active[i] = m_active[i - 1];
    KZStrataActiveEntry& entry = m_active[position];
    entry = KZStrataActiveEntry{};
    entry.voice = voice;
    entry.element = static_cast<std::int8_t>(elementIndex);
    entry.startDelay = startDelay;
    ++m_activeCount;
    return position;
}

// Reuses a sounding voice at once, without a fade. The number of active entries ends up unchanged,
// so this works even when no voice is free. The new entry may sit at another position than the old
// one.
int KZStrata::takeOver(int position, int elementIndex)
{
    const std::int8_t voice = m_active[position].voice;
    for (int i = position; i + 1 < m_activeCount; ++i)
        m_active[i] = m_active[i + 1];
    --m_activeCount;
    // Parks the voice where insertEntry picks up its free voice, so it gets exactly this one.
    m_active[m_activeCount].voice = voice;
    return insertEntry(elementIndex, 0);
}

// Returns the list position for a new note of element e, taking a voice from another note if
// needed. Entries may shift, so positions obtained earlier are no longer valid afterwards.
int KZStrata::allocateVoice(int e)
{
    e = std::clamp(e, 0, kElementCount - 1);
    if (m_activeCount == 0)
        return insertEntry(e, 0);

    // Priorities: the element's own, raised for muting voices and held keys;
    // released voices are the quiet candidates.
    int priority[kVoiceCount];
    bool quietCandidate[kVoiceCount];
    int lowest = INT_MAX;
    int quiet = -1;
    float quietLevel = kQuietLevel;
    int own = 0;
    int ownLowest = INT_MAX;
    float loudestHeld = 0.0f;
    int ownQuiet = -1;
    float q = kQuietLevel;
    for (int i = 0; i < m_activeCount; ++i) {
        const KZStrataActiveEntry& entry = m_active[i];
        const KZStrataVoice& v = m_voices[entry.voice];
        const bool muting = v.releaseState == kVoiceMuted;
        // For an element priority of 2, a muting voice counts 5, a released one 2, an entry with
        // held at 255 counts 3 and another held one 4. The lowest number is given up first.
        int p = m_elements[entry.element]->values().priority;
        quietCandidate[i] = false;
        if (muting)
            p += 3;
        else if (v.releaseState == kVoiceReleased || entry.released)
            quietCandidate[i] = true;
        else
            p += entry.held == 255 ? 1 : 2;
        priority[i] = p;
        lowest = std::min(lowest, p);
        const float level = v.ampEnv.value;
        // Finds the quietest released voice of the whole part, provided it is below kQuietLevel.
        if (quietCandidate[i] && level < quietLevel) {
            quiet = i;
            quietLevel = level;
        }
        // Muting voices are on their way out and do not count against the element's voice limit.
        if (entry.element != e || muting)
            continue;
        ++own;
        ownLowest = std::min(ownLowest, p);
        if (!quietCandidate[i] && entry.held != 255)
            loudestHeld = std::max(loudestHeld, level);
        // The same search within the element. Without a match q stays at kQuietLevel and ownQuiet
        // at -1.
        if (quietCandidate[i] && level < q) {
            ownQuiet = i;
            q = level;
        }
    }

    int victim = -1;
    bool ownCandidates = true;
    if (own < m_elements[e]->values().maxVoices) {
        // With the loudest held voice at 0.8, a released one below 0.008 is replaced even though
        // the element may still have room.
        if (q < 0.01f * loudestHeld) {
            // 40 dB below the element's loudest held voice.
            victim = ownQuiet >= 0 ? ownQuiet : quiet;
        } else if (quiet >= 0 || m_activeCount >= m_polyphony) {
            // Here the part's polyphony is the limit, not the element's, so voices of every
            // element may be chosen. A quiet voice is reused even before that limit is reached.
            ownCandidates = false;
            victim = quiet;
        } else {
            return insertEntry(e, 0);
        }
    } else {
        // The element is at its own limit. If nothing quiet is found, the search below stays among
        // its own voices.
        victim = ownQuiet >= 0 ? ownQuiet : quiet;
    }

    bool takeAtOnce = false;
    if (victim < 0) {
        // The oldest note among the candidates of the lowest priority.
        std::uint32_t oldest = 0;
        for (int i = 0; i < m_activeCount; ++i) {
            const KZStrataActiveEntry& entry = m_active[i];
            const bool candidate = ownCandidates
                ? entry.element == e && m_voices[entry.voice].releaseState != kVoiceMuted && priority[i] == ownLowest
                : priority[i] == lowest;
            // The unsigned difference stays right when the serial number wraps: a serial of 2 and
            // an age stamp of 0xFFFFFFFE give 4.
            const std::uint32_t age = m_noteSerial - m_voices[entry.voice].age;
            if (candidate && (victim < 0 || age > oldest)) {
                victim = i;
                oldest = age;
            }
        }
        // No entry qualifies when the element has no voice that isn't muting, as with a limit of
        // zero. The first entry is then taken over directly.
        if (victim < 0) {
            victim = 0;
            takeAtOnce = true;
        }
    }

    // A fade needs a second voice for the new note. With a polyphony of 16, up to 22 voices may be
    // active for that, as long as a free one exists.
    if (!takeAtOnce && m_activeCount < m_polyphony + kFadeRoom && m_activeCount < kVoiceCount) {
        // Must come before the insertion, which can shift the victim to another position.
        releaseVoice(victim);
        return insertEntry(e, kStealDelay);
    }
    return takeOver(victim, e);
}

// Mutes a voice but leaves its entry in the list, where removeFinishedVoices collects it later. A
// position outside the list changes nothing and returns the current serial.
std::uint32_t KZStrata::releaseVoice(int position)
{
    if (position < 0 || position >= m_activeCount)
        return m_noteSerial;
    KZStrataActiveEntry& entry = m_active[position];
    entry.held = 0;
    entry.released = true;
    KZStrataVoice& v = m_voices[entry.voice];
    v.mute();
    // The voice is stamped with the current serial before it advances, so notes started later
    // count as younger.
    v.age = m_noteSerial;
    return ++m_noteSerial;
}

// ---- Start ----

int KZStrata::glideMode(const KZStrataElement& e) const
{
    // The element's own setting rules if it takes no offsets from the part. Otherwise the part can
    // switch glide off, leave the choice to the element or override it.
    const int own = e.values().glideMode;
    if (!e.receivesOffsets())
        return own;
    switch (m_glideMode) {
    case 0:
        return 0;
    case 1:
        return own;
    default:
        return m_glideMode; // 2 "Legato", 3 "On"
    }
}

bool KZStrata::otherKeyHeld(int key) const
{
    for (int i = 0; i < m_heldCount; ++i) {
        // A key in the order list counts only if the key table also marks it. The range test comes
        // first to keep the table index below 128.
        const int k = m_heldOrder[i];
        if (k != key && k < 128 && m_keyTable[k] != 0)
            return true;
    }
    return false;
}

void KZStrata::startPartLfos()
{
    const bool first = m_heldCount <= 1;
    for (int n = 0; n < 2; ++n) {
        PartLfo& lfo = m_lfo[n];
        const int sync = lfo.syncMode;
        // The two LFOs treat mode 3 differently: the first restarts on every note, the second only
        // on the first key held. Mode 2 restarts on every note and mode 1 on the first key for
        // both.
        const bool restart =
            n == 0 ? sync == 2 || sync == 3 || (sync == 1 && first) : sync == 2 || ((sync == 1 || sync == 3) && first);
        if (!restart)
            continue;
        const float start = lfo.startPhase;
        // Settings from 0 to 0.9 are stretched over the whole cycle, so 0.45 starts at about half.
        // Anything above asks for a random phase.
        const float phase = start <= 0.9f ? start * 1.1111f : randomUnit();
        lfoWave(lfo.state, phase, lfo.wave, static_cast<float>(strata::truncate(lfo.delay * m_sampleRate)), m_random);
        // Also settles a restart that was still pending, which would otherwise set the LFO back
        // again in the next stepPartLfos.
        lfo.restartsSeen = lfo.restarts;
    }
}

void KZStrata::startLfo3(KZStrataVoice& v)
{
    const KZStrataElementValues& e = v.element->values();
    const float setting = e.lfo3Phase;
    // Without sync the start phase is random whatever the setting says.
    const float phase = setting <= 0.9f && e.lfo3Sync != 0 ? setting * 1.1111f : randomUnit();
    v.lfo3State.value = randomUnit();
    // The voice counts the delay once, from here: the state's own delay would
    // hold the phase for as long again once the output starts.
    lfoWave(v.lfo3State, phase, e.lfo3Wave, 0.0f, m_random);
    const float delay = e.lfo3Delay * m_sampleRate;
    // The limit keeps the conversion within the range of int, as converting a larger float would
    // be undefined.
    v.lfo3Delay = delay < 2.0e9f ? static_cast<int>(delay) : 2000000000;
}

// Returns the key as a natural logarithm of the frequency ratio to key 60, with transpose, cents
// and tuning included. Key 72 without any of these gives ln 2, about 0.693. It also stores the
// voice's scale.
float KZStrata::keySource(int key, float cents, KZStrataVoice& v) const
{
    float tuningB = 0.0f;
    const float tuning = getTuningOffset(key, &tuningB);
    v.scale = tuningB / 100.0f;
    return ((static_cast<float>(key + m_transpose - 60)) * 100.0f + cents + tuning) * kLn2 / 1200.0f;
}

// Reads v.key and v.unisonIndex, so both must be set before the call. It draws fresh random
// numbers, so two calls for the same key can differ.
float KZStrata::pitchTarget(const KZStrataVoice& v, float cents)
{
    const KZStrataElementValues& e = v.element->values();
    const int u = e.unisonCount;
    const float r1 = randomUnit();
    const float r2 = randomUnit();
    // The difference of two draws lies around zero and makes small deviations more likely than
    // large ones.
    float target = (r1 - r2) * e.randomPitch + e.pitchKeytrack * v.key +
        unisonSpread(e, v.unisonIndex) * e.unisonDetune * static_cast<float>(u);
    if (std::fabs(cents) >= 100.0f && e.patchPitchBend != 0)
        target += cents * kLn2 / 1200.0f;
    return target;
}

float KZStrata::unisonSpread(const KZStrataElementValues& e, int j)
{
    // Index 0 means no spread. With a step of 0.5, indices 1, 2 and 3 give -0.5, 0 and 0.5.
    return j >= 1 ? static_cast<float>(j - 1) * e.unisonStep - 0.5f : 0.0f;
}

// Fills the entry at position p, which must already be in the list, and sets up its voice from the
// element and the part's current sources. A position or element out of range leaves everything as
// it was.
void KZStrata::startVoice(int k, float c, int velocity, float a, int e, int p, int j)
{
    if (p < 0 || p >= m_activeCount || e < 0 || e >= kElementCount)
        return;
    KZStrataElement& element = *m_elements[e];
    const KZStrataElementValues& values = element.values();
    KZStrataActiveEntry& entry = m_active[p];
    entry.element = static_cast<std::int8_t>(e);
    entry.group = values.muteCondition;
    entry.key = static_cast<std::int8_t>(k & 127);
    entry.held = static_cast<std::uint8_t>(k & 127);
    entry.released = false;

    KZStrataVoice& v = m_voices[entry.voice];
    // Comes before all other writes to the voice.
    v.reset(&element);
    v.basePitch = element.middleCPitch();
    v.stream = m_stream.get();
    v.streamCursor = v.stream;
    v.streamLast = v.stream + m_streamLength - 2;
    v.unisonIndex = j;

    startPartLfos();
    startLfo3(v);

    // Captured sources.
    v.random = randomBipolar();
    v.sustain = static_cast<float>(m_sustainDown);
    v.soft = m_sources.softPedal;
    v.noteLevel = a;
    v.age = m_noteSerial;
    v.captured[0] = m_sources.pitchBend;
    v.captured[1] = m_sources.modWheel;
    v.captured[2] = m_knobValue[5];

    v.key = keySource(k, c, v);
    // Velocity 1 maps to -1, 64 to 0 and 127 to 1. An element that ignores velocity gets the
    // middle value.
    const float vs = values.receiveVelocity != 0 ? static_cast<float>(velocity - 1) / 63.0f - 1.0f : 0.0f;
    v.velocity = vs;

    // Start delay.
    int delay = entry.startDelay;
    switch (values.noteDelayMode) {
    case 1: {
        const float t = timeCurve(values.delayTime);
        const float t2 = t + t * values.randomDelay * randomBipolar();
        // Adds to the wait for a stolen voice. A delay of 0.1 s with velocityToDelay at 0.5
        // becomes 0.05 s at full velocity, or 2400 samples at 48 kHz. Negative results count as no
        // delay.
        delay += std::max(0, strata::truncate((t2 - t2 * values.velocityToDelay * vs) * m_sampleRate));
        break;
    }
    case 2: {
        // This is the number of periods per sample, and its inverse is the delay. At 120 beats per
        // minute and 48 kHz, a factor of 1 gives 24000 samples. A stopped tempo adds no delay.
        const double step = static_cast<double>(syncFactor(1.0f - values.delayTime)) * m_beatsPerSample;
        delay += step > 0.0 ? strata::truncate(static_cast<float>(1.0 / step)) : 0;
        break;
    }
    case 3:
        delay = -1; // waits for the note-off
        break;
    default:
        break;
    }
    v.startDelay = delay;
    entry.startDelay = delay;

    // A pointer, not a copy: renderPiece renews both values in every block, so the voice follows
    // the wheel and the tuning while it sounds.
    v.pitchBend = values.patchPitchBend != 0 ? &m_sources.pitchOffset : &m_sources.fineTune;

    // Pitch and glide.
    v.targetPitch = pitchTarget(v, c);
    const int glide = glideMode(element);
    // Legato glides only if another key is still down. Without glide the voice begins right on its
    // target.
    if (glide == 3 || (glide == 2 && otherKeyHeld(k)))
        v.currentPitch = element.glideStartPitch();
    else
        v.currentPitch = v.targetPitch;
    // Set only after the old value has been read, or the voice would start its glide from its own
    // target.
    element.setGlideStartPitch(v.targetPitch);
    if (values.glideMode != 0) {
        const float b = values.velocityToBend;
        // With b at 0 the full bend applies at any velocity. With b at 0.5 it runs from nothing at
        // velocity 1 to the full bend at 127.
        v.currentPitch += values.attackBend * ((1.0f - std::fabs(b)) + b * vs);
    }
    v.key += static_cast<float>(m_transpose) * kLn2 / 12.0f;

    // Tone.
    v.waveOffset = values.velocityToWave * vs + values.keyToWave * v.key + values.randomWave * randomBipolar();
    v.resonanceOffset = values.velocityToResonance * vs;
    // Velocity can only lower the cutoff for a positive amount, since vs - 1 is zero at full
    // velocity. At velocity 1 an amount of 0.5 takes it down by ten octaves.
    v.cutoffOffset = 10.0f * kLn2 * ((vs - 1.0f) * values.velocityToCutoff + values.randomCutoff * randomBipolar());
    v.setupFilter(values.filterMode, values.resonance + v.resonanceOffset);

    // Pan and level.
    const float f = unisonSpread(values, j);
    // The lowest bit of the note counter turns into -0.5 or 0.5, so the alternating part changes
    // sides whenever the counter moves by one.
    v.panOffset = values.panKeytrack * v.key + values.randomPan * randomBipolar() +
        values.alternatingPan * (static_cast<float>(element.noteCounter() & 1) - 0.5f) + f * values.unisonPan;
    const int u = values.unisonCount;
    // Lowers the extra unison voices to offset their number: a count of 2 gives about 0.77 and 7
    // gives 0.6. Index 0 keeps its full level.
    v.levelFactor = u != 0 && j != 0 ? static_cast<float>((u - 7) * (u - 7)) * 0.0067f + 0.6f : 1.0f;
    v.applyPanLaw();

    v.setEnvelopePeaks(velocity, a);
    v.startEnvelopes();
    loadSlots(v);

    v.kind = element.type();
    // Kinds without a start function skip this step and use the common setup alone.
    if (const KZStrataVoiceStartFunction start = strataVoiceStartFunction(v.kind))
        start(v,
            KZStrataVoiceStart{element, m_sampleRate, m_transpose, values.monoMode != 0 && m_heldCount > 1,
                (k & 127) + m_transpose, velocity, this});
    v.itemId.store(element.playingItemId(), std::memory_order_relaxed);
    v.finishStart();
    // Wakes the part, as render returns early while m_idle is set.
    m_idle = false;
}

// ---- Retrigger ----

void KZStrata::retriggerVoice(int k, float c, int velocity, int p, int mode)
{
    if (p < 0 || p >= m_activeCount)
        return;
    // The voice is not reset, so it keeps its sound and any start delay still running.
    KZStrataActiveEntry& entry = m_active[p];
    entry.key = static_cast<std::int8_t>(k & 127);
    entry.held = static_cast<std::uint8_t>(k & 127);
    entry.released = false;
    KZStrataVoice& v = m_voices[entry.voice];
    KZStrataElement& element = *m_elements[entry.element];
    const KZStrataElementValues& values = element.values();

    // One transpose only: the key source of a retriggered voice.
    v.key = keySource(k, c, v);
    v.targetPitch = pitchTarget(v, c);
    const int glide = glideMode(element);
    // When gliding, the current pitch is left alone and the voice slides from wherever it is now.
    // Otherwise it jumps to the new target.
    if (!(glide == 3 || (glide == 2 && mode != 0)))
        v.currentPitch = v.targetPitch;
    element.setGlideStartPitch(v.targetPitch);

    const float vs = values.receiveVelocity != 0 ? static_cast<float>(velocity - 1) / 63.0f - 1.0f : 0.0f;
    // Only mode 0 treats this as a new stroke, with its own velocity, pedals and age. The other
    // modes keep those of the sounding note.
    if (mode == 0) {
        v.velocity = vs;
        v.sustain = static_cast<float>(m_sustainDown);
        v.soft = m_sources.softPedal;
        v.age = m_noteSerial;
        v.setEnvelopePeaks(velocity, v.noteLevel);
    }
    // The factor is 1 at velocity 64. With an amount of 1 and full velocity, a coefficient of 0.5
    // would grow to about 1.36 and is held at 1.
    if (values.glideMode != 0)
        v.glideCoefficient = std::min(1.0f, std::exp(values.velocityToGlide * vs) * values.glideCoefficient);

    // The higher the mode, the less restarts: 0 and 1 run all three envelopes, 2 leaves out the
    // modulation envelope, and 3 runs only the filter's.
    switch (mode) {
    case 0:
    case 1:
        if (values.lfo3Sync == 2)
            startLfo3(v);
        v.modEnv.value = values.modEnv.startLevel;
        v.runEnvelopes(kModEnvelope, 0);
        v.runEnvelopes(kAmpEnvelope, -1);
        if (mode == 0 && element.type() == kStrataElementAnalog)
            v.noteOnClick();
        v.runEnvelopes(kFilterEnvelope, -1);
        break;
    case 2:
        v.runEnvelopes(kAmpEnvelope, -1);
        v.runEnvelopes(kFilterEnvelope, -1);
        break;
    case 3:
        v.runEnvelopes(kFilterEnvelope, -1);
        break;
    default:
        break; // 4: the pitch only
    }
    m_idle = false;
}
