/*
 * Turns held keys into a timed stream of notes and controllers, worked out in beats and handed
 * over one event at a time with frame-exact positions. Key messages fill two parallel lists and
 * may start a run. Each block then handles due steps and note-offs, pushes what they produce into
 * an event ring, and returns how many frames to render before the event it writes out. Settings
 * are stored by one thread and take effect on the audio thread, at the start of a block or
 * message. Sounding notes are kept sorted by end time, so that the scheduler need only compare the
 * first of them with the next step.
 */
#include "engine/part/KZStrataArp.h"

#include "engine/util/KZStrataLaws.h"

#include <algorithm>
#include <cmath>

namespace {

// Defaults of the 17 settings (normalised).
constexpr float kDefaults[KZStrataArp::kParameterCount] = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.55f, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

// Beats per step of the rate choices; the thirds as single-precision values.
constexpr int kRateChoices = 21;
constexpr double kRates[kRateChoices] = {8.0, 7.0, 6.0, 5.0, 4.0, 3.0, double(8.0f / 3.0f), 2.0, 1.5,
    double(4.0f / 3.0f), 1.0, 0.75, double(2.0f / 3.0f), 0.5, 0.375, double(1.0f / 3.0f), 0.25, 0.1875,
    double(1.0f / 6.0f), 0.125, 0.0625};

// Semitones above the scale root that scale correction raises by one.
constexpr bool kOffScale[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

constexpr double kStartOffset = 0.001; // beats: the first step just after the note
// Keeps a note-off after its note-on even at gate 0, and at full gate puts it just past an unswung
// next step, so that a repeated pitch is still sounding there and can be tied.
constexpr double kGateExtra = 0.001;
// A run this far behind the song position resumes there.
constexpr double kCatchUpBeats = 4.0;
// Steps and note-offs one call may handle before it lets the part render.
constexpr int kMaxEventsPerCall = 64;
// A tiny positive tempo would otherwise give an infinite count and a beat advance of zero per
// sample.
constexpr double kMaxSamplesPerBeat = 1e9;

} // namespace

int KZStrataArp::strataChoice(float x, int count)
{
    return strata::choice(x, count);
}

KZStrataArp::KZStrataArp()
{
    // Index order matters: the rate comes before the gate, so the gate length is worked out from
    // the new step length. The same holds in setSampleRate and syncParameters.
    for (int i = 0; i < kParameterCount; ++i) {
        m_parameters[i] = kDefaults[i];
        m_applied[i] = kDefaults[i];
        applyParameter(i, kDefaults[i]);
    }
    // The middle value is neutral: in the sequences 0.5 means no pitch offset (24 - 24), a
    // velocity factor of 1 and the gate setting unchanged.
    for (int n = 0; n < kStepValues; ++n)
        m_steps[n] = 0.5f;
    // 255 is no MIDI note, so the first step of a run can never match it and be taken for a tie.
    std::fill_n(m_lastNote, kHeldCapacity, std::uint8_t{255});
}

void KZStrataArp::setParameter(int index, float x)
{
    if (index < 0 || index >= kParameterCount)
        return;
    // A NaN fails the comparison and is stored as 0.
    m_parameters[index] = x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
    m_parameterStamp.fetch_add(1, std::memory_order_release);
}

float KZStrataArp::getParameter(int index) const
{
    return index >= 0 && index < kParameterCount ? m_parameters[index].get() : 0.0f;
}

void KZStrataArp::setStep(int n, float v)
{
    // No stamp is raised here: the step functions read these values directly when a step plays, so
    // a change is heard the next time its step comes round.
    if (n >= 0 && n < kStepValues)
        m_steps[n] = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

void KZStrataArp::setSampleRate(float rate, double tempo)
{
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    m_sampleRate = rate;
    // An unusable tempo falls back to 120, which at 44100 Hz gives 44100 * 60 / 120 = 22050
    // samples per beat.
    const double t = tempo > 0.0 && std::isfinite(tempo) ? tempo : 120.0;
    m_samplesPerBeat = std::min(static_cast<double>(rate) * 60.0 / t, kMaxSamplesPerBeat);
    m_beatsPerSample = 1.0 / m_samplesPerBeat;
    // Cleared before the settings are applied, so that rate and swing take effect at once instead
    // of being fitted into a run in progress.
    m_running = false;
    m_restartPending = false;
    m_releasePending = false;
    for (int i = 0; i < kParameterCount; ++i) {
        m_applied[i] = m_parameters[i];
        applyParameter(i, m_applied[i]);
    }
    // Emptied after the settings are applied, because switching on may just have queued an event.
    // The sounding list is dropped without note-offs; the held keys stay.
    m_eventCount = 0;
    m_eventHead = 0;
    m_soundingCount = 0;
    m_nextKind = -256;
}

void KZStrataArp::setTempo(double tempo, double position, int flags)
{
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        return;
    m_transportRunning = (flags & 1) != 0;
    m_samplesPerBeat = std::min(static_cast<double>(m_sampleRate) * 60.0 / tempo, kMaxSamplesPerBeat);
    m_beatsPerSample = 1.0 / m_samplesPerBeat;
    // A stop ends the run at the next block, and so does a start with latch on. On any other start
    // or jump a run moves along with the song: at beat 10 with a step due at 10.5, a jump to beat
    // 2 makes that step due at 2.5.
    if ((flags & 2) || ((flags & 4) && m_latch)) {
        m_restartPending = true;
    } else if ((flags & 1) && (flags & (4 | 8)) && m_running) {
        const double d = position - m_position;
        if (std::isfinite(d))
            shiftTimes(d);
    }
    if (std::isfinite(position))
        m_position = position;
}

// ---- Settings ----

void KZStrataArp::syncParameters()
{
    // The acquire pairs with the release in setParameter, so a new stamp also shows the value
    // stored before it. The stamp is noted before the values are read; a change arriving during
    // the loop raises it again and is picked up by the next call.
    const std::uint32_t stamp = m_parameterStamp.load(std::memory_order_acquire);
    if (stamp == m_syncedStamp)
        return;
    m_syncedStamp = stamp;
    for (int i = 0; i < kParameterCount; ++i) {
        const float x = m_parameters[i];
        if (x != m_applied[i]) {
            m_applied[i] = x;
            applyParameter(i, x);
        }
    }
}

void KZStrataArp::applyParameter(int index, float x)
{
    switch (index) {
    case kOn: {
        const bool on = strataChoice(x, 2) != 0;
        if (on && !m_on)
            pushEvent(0xB0, 123, 0); // the part lets go of what it holds
        // Once off, note-offs are no longer tracked, so a key left in the lists would stay there
        // for good. The notes still sounding are ended by stopRun at the next block.
        if (!on && m_on) {
            m_restartPending = true;
            m_heldCount = 0;
            m_compactPending = false;
        }
        m_on = on;
        break;
    }
    case kLatch: {
        const bool latch = strataChoice(x, 2) != 0;
        // Keys already let go are still in the lists, marked as released; the next block of a run
        // removes them.
        if (!latch && m_latch)
            m_releasePending = true;
        m_latch = latch;
        break;
    }
    case kMode:
        m_mode = strataChoice(x, 16);
        if (m_running && m_mode == kModePhrase && m_phraseCount == 0)
            m_restartPending = true;
        break;
    case kOctaves:
        m_octaves = strataChoice(x, 4) + 1;
        break;
    case kSteps:
        m_stepCount = strataChoice(x, 17);
        // Below the phrase modes the index counts steps and must stay under a shorter count. In a
        // phrase it is an event number and is left alone.
        if (m_stepCount > 0 && m_stepIndex >= m_stepCount && m_mode < kModePhrase)
            m_stepIndex = 0;
        break;
    case kTrigger:
        m_trigger = strataChoice(x, 8);
        break;
    case kRate:
        applyRate(x);
        break;
    case kGate:
        m_gateLength = x * m_stepLength + kGateExtra;
        break;
    case kSwing:
        // During a run the new swing waits for schedule, which adopts it only where a pair of
        // steps begins. The two steps of a pair are shifted by opposite amounts, and changing the
        // swing between them would move the beat.
        if (x != m_swing) {
            if (m_running)
                m_pendingSwing = x;
            else
                m_swing = x;
        }
        break;
    case kTranspose:
        m_transpose = strataChoice(x, 49) - 24;
        break;
    case kSplitKey:
        // With 129 choices, 0 gives every key to the sequence and 128 leaves every key to the
        // part.
        m_splitKey = strataChoice(x, 129);
        break;
    case kStored:
        m_stored = strataChoice(x, 129);
        break;
    case kScaleRoot: {
        const int v = strataChoice(x, 13);
        // 12 stands for no scale correction; choices 1 to 12 become the roots 0 to 11.
        m_scaleRoot = v == 0 ? 12 : v - 1;
        break;
    }
    default:
        break;
    }
}

void KZStrataArp::applyRate(float x)
{
    const double r = kRates[strataChoice(x, kRateChoices)];
    const double old = m_stepLength;
    // Phrase times are multiplied by this, so a rate of 0.25 beats plays them unscaled.
    m_phraseSpeed = 4.0 * r;
    if (m_running && r != old) {
        if (m_mode >= kModePhrase) {
            // The next phrase event keeps its time.
            m_phraseStart = m_nextTime - (r / old) * (m_nextTime - m_phraseStart);
        } else {
            // The next step falls on the new grid from the run's start.
            const double d = m_position - m_phraseStart;
            // Finds the start of the current pair of steps, adds the swung half when an odd step
            // is due, then moves on by whole pairs until at least half an old step lies ahead.
            // Going from 0.5 to 0.25 at 1.1 beats with an even step due: 1.0 is too close to 1.35,
            // so the step falls at 1.5.
            double t = d - std::fmod(d, 2.0 * r);
            if (m_stepIndex & 1)
                t += (1.0 + m_swing / 3.0) * r;
            if (std::isfinite(t) && t < d + old / 2.0)
                t += 2.0 * r * std::ceil((d + old / 2.0 - t) / (2.0 * r));
            t += m_phraseStart;
            if (std::isfinite(t)) {
                // A note-off is next, so the step's time is parked for schedule. If the step comes
                // before that note-off, the note is ended 0.05 beats ahead of it; otherwise the
                // step would be held up until the old note-off time.
                if (m_nextKind == 1) {
                    m_pendingNext = t;
                    if (t < m_nextTime)
                        m_nextTime = t - 0.05;
                } else {
                    m_nextTime = m_lastStepTime = t;
                }
            }
        }
    }
    m_stepLength = r;
    m_gateLength = r * m_applied[kGate] + kGateExtra;
}

// ---- Note input ----

bool KZStrataArp::noteInput(const MidiMessage* message)
{
    if (!message)
        return false;
    syncParameters();
    takePendingPhrase(); // a key may come before the block that takes it
    const int d1 = message->data1;
    const int d2 = message->data2;
    switch (message->kind()) {
    case MidiMessage::Controller:
        // Pedal down is kept from the part and makes released keys stay in the lists. Pedal up is
        // passed on as well, and the next block of a run drops the keys let go meanwhile.
        if (d1 == 64) {
            if (!m_on || m_mode == kModeControllerSequence)
                return false;
            if (d2 < 64) {
                m_sustain = false;
                if (m_running)
                    m_releasePending = true;
                return false;
            }
            m_sustain = true;
            return true;
        }
        // All sound off and all notes off forget the keys and end the run, and still go on to the
        // part.
        if (d1 == 120 || d1 == 123) {
            m_restartPending = true;
            m_heldCount = 0;
            m_compactPending = false;
        }
        return false;
    case MidiMessage::NoteOn:
        // A note-on with velocity 0 is a note-off, as MIDI defines it.
        if (d2 > 0)
            return d1 < 128 && d2 < 128 && noteOnInput(d1, d2);
        return d1 < 128 && noteOffInput(d1);
    case MidiMessage::NoteOff:
        return d1 < 128 && noteOffInput(d1);
    default:
        return false;
    }
}

bool KZStrataArp::takes() const
{
    // In these cases the part plays the keys itself, while the lists and the run are still kept
    // up.
    if (!m_on || m_mode == kModeControllerSequence)
        return false;
    return !(m_mode == kModePhrase && m_phrase && m_passThrough);
}

bool KZStrataArp::noteOnInput(int key, int velocity)
{
    if (!m_on)
        return false;
    if (m_mode == kModeElementSequence && key < m_splitKey)
        return false;
    // The first new key drops those that only latch or pedal kept. With C, E and G latched and
    // released, pressing D leaves D alone.
    if (m_compactPending)
        compactNoteLists();
    bool present = false;
    for (int i = 0; i < m_heldCount; ++i)
        present = present || m_listB[i].note == key;
    // Both lists hold the same keys and share one count, so a key goes into both or neither: at
    // its sorted place in B and at the end of A. A repeated key or a 17th one changes nothing
    // here.
    if (!present && m_heldCount < kHeldCapacity) {
        const Held entry{static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity), 1};
        int at = 0;
        while (at < m_heldCount && m_listB[at].note < key)
            ++at;
        for (int i = m_heldCount; i > at; --i)
            m_listB[i] = m_listB[i - 1];
        m_listB[at] = entry;
        m_listA[m_heldCount] = entry;
        ++m_heldCount;
        if (m_mode == kModeControllerSequence && m_heldCount == 1)
            m_running = false; // the sequence starts again
        if (m_mode == kModePhrase)
            refreshPhraseIndex();
    }
    // Keys joining a run normally leave its timing alone. If a stop was pending, startRun cancels
    // it and begins afresh; notes still sounding then end at their own times.
    if (m_running && !m_restartPending && m_trigger != kEachNote)
        return takes();
    if (m_mode >= kModePhrase && !m_phrase)
        return true;
    startRun();
    return takes();
}

void KZStrataArp::startRun()
{
    m_running = true;
    m_restartPending = false;
    m_stepIndex = 0;
    const double x = m_position;
    const bool phrase = m_mode >= kModePhrase && m_phraseCount > 0;
    const double first = phrase ? m_phraseSpeed * eventStart(0) : 0.0;
    m_phraseStart = x + kStartOffset;
    if (m_trigger == kBeatSync && m_transportRunning) {
        // Beat Sync waits for the next line of the grid (steps below the
        // phrase modes, quarter beats for phrases).
        const double grid = m_mode < kModePhrase ? m_stepLength : 0.25;
        // At beat 5.3 with a grid of 0.5 the remainder is 0.3, so the run waits 0.2 beats. Before
        // beat 0 fmod gives a negative remainder, which is lifted into the grid. A remainder
        // within 1e-9 counts as on the line, so that rounding does not cost a whole grid step.
        double f = std::fmod(x, grid);
        if (f < 0.0)
            f += grid;
        const double wait = f > 1e-9 ? grid - f : 0.0;
        if (std::isfinite(wait))
            m_phraseStart = x + kStartOffset + wait;
    }
    m_nextTime = m_phraseStart + first;
    m_lastStepTime = m_nextTime;
    // Anything but 1 is handled as a step, so the new run begins with a step even if the last one
    // was waiting for a note-off.
    m_nextKind = -256;
    std::fill_n(m_lastNote, kHeldCapacity, std::uint8_t{255});
    m_pendingNext = -1.0;
    resetPhraseState();
}

bool KZStrataArp::removeKey(Held* list, int count, int key, bool latched)
{
    for (int i = 0; i < count; ++i) {
        if (list[i].note != key)
            continue;
        // A latched key keeps its place, so the order of the arpeggio does not change; it is only
        // marked for compactNoteLists.
        if (latched) {
            list[i].held = 0;
        } else {
            for (int j = i; j + 1 < count; ++j)
                list[j] = list[j + 1];
        }
        return true;
    }
    return false;
}

bool KZStrataArp::noteOffInput(int key)
{
    if (!m_on)
        return false;
    const bool latched = m_latch || m_sustain;
    // Both removals need the old count, so it is lowered only after them.
    const bool found = removeKey(m_listA, m_heldCount, key, latched);
    removeKey(m_listB, m_heldCount, key, latched);
    if (found) {
        if (latched)
            m_compactPending = true;
        else
            --m_heldCount; // only a key that was stored: a 17th key counts nothing
    }
    if (m_mode == kModePhrase && !latched && m_heldCount > 0)
        refreshPhraseIndex();
    // The run ends at the next block, unless a new key starts another one first.
    if (m_heldCount == 0)
        m_restartPending = true;
    if (m_mode == kModeElementSequence && key < m_splitKey)
        return false;
    return takes();
}

void KZStrataArp::compactNoteLists()
{
    // Packs in place: the write index never passes the read index, and the order of both lists is
    // kept.
    int a = 0;
    int b = 0;
    for (int i = 0; i < m_heldCount; ++i) {
        if (m_listA[i].held)
            m_listA[a++] = m_listA[i];
        if (m_listB[i].held)
            m_listB[b++] = m_listB[i];
    }
    m_heldCount = std::min(a, b);
    m_compactPending = false;
}

// ---- Blocks ----

int KZStrataArp::processBlock(int frames, double position, MidiMessage* event)
{
    syncParameters();
    takePendingPhrase();
    if (std::isfinite(position))
        m_position = position;
    // Nothing is handed out in an empty stretch: the caller would drop it.
    if (frames <= 0)
        return 0;
    const int n = frames;
    auto pass = [this, n] {
        m_position += n * m_beatsPerSample;
        return n;
    };
    // Queued events go out one per call at 0 frames before time moves on, so all events of a step
    // share its position. This comes before the check for a run, so that the note-offs of a
    // stopped run still get out.
    if (popEvent(event))
        return 0;
    if (!m_running)
        return pass();
    // Must come before the stop check, since dropping released keys can leave none and so ask for
    // a stop.
    if (m_releasePending) {
        compactNoteLists();
        m_releasePending = false;
        if (m_heldCount == 0)
            m_restartPending = true;
    }
    if (m_restartPending) {
        stopRun();
        return popEvent(event) ? 0 : pass();
    }
    catchUp(m_position);
    for (int handled = 0; handled < kMaxEventsPerCall; ++handled) {
        const double t = (m_nextTime - m_position) * m_samplesPerBeat;
        // Written this way so that a NaN also ends the search. An event is thus handed out only
        // with a result below frames; a result equal to frames means there was none.
        if (!(t < n))
            return pass();
        // An overdue event is played at frame 0.
        const int f = t > 0.0 ? static_cast<int>(t) : 0;
        if (m_nextKind == 1) {
            pushEvent(0x80, m_soundingNote[0], 0);
            removeSounding(0);
        } else {
            nextStep();
        }
        // A rest may queue nothing, so the next step or note-off is chosen and the loop goes on.
        // The position moves only once an event is found, because f counts from the start of the
        // call.
        schedule();
        if (popEvent(event)) {
            m_position += f * m_beatsPerSample;
            return f;
        }
    }
    return pass();
}

void KZStrataArp::stopRun()
{
    m_running = false;
    m_restartPending = false;
    releaseAllSounding();
    m_octaveShift = 0;
    // Expression goes back to full, queued behind the note-offs.
    pushEvent(0xB0, 11, 127);
}

void KZStrataArp::shiftTimes(double d)
{
    m_position += d;
    m_lastStepTime += d;
    m_phraseStart += d;
    m_nextTime += d;
    for (int i = 0; i < m_soundingCount; ++i)
        m_soundingOff[i] += d;
}

void KZStrataArp::catchUp(double position)
{
    if (!(m_nextTime < position - kCatchUpBeats))
        return;
    // Whole periods of the run keep the step parity and the phrase position.
    double period = 2.0 * m_stepLength;
    if (m_mode >= kModePhrase)
        period = m_phraseCount > 0 ? m_phraseSpeed * m_phraseLength : 1.0;
    if (!(period > 0.0))
        return;
    // Rounds up to whole periods. With steps of 0.5 the period is 1 beat: a step due at 10 with
    // the song at 17.3 moves by 8 to 18.
    const double d = period * std::ceil((position - m_nextTime) / period);
    if (!std::isfinite(d))
        return;
    m_lastStepTime += d;
    m_phraseStart += d;
    m_nextTime += d;
    if (m_pendingNext >= 0.0)
        m_pendingNext += d;
}

void KZStrataArp::schedule()
{
    double candidate;
    if (m_mode < kModePhrase) {
        // Odd steps come a third of the swing late and even ones make up for it. With steps of 0.5
        // and full swing they fall at 0, 0.667, 1.0 and 1.667.
        candidate = m_lastStepTime + m_stepLength;
        const bool odd = (m_stepIndex & 1) != 0;
        if (odd && m_pendingSwing >= 0.0) {
            m_swing = m_pendingSwing;
            m_pendingSwing = -1.0;
        }
        if (m_pendingNext >= 0.0)
            candidate = m_pendingNext;
        else
            candidate += (odd ? 1.0 / 3.0 : -1.0 / 3.0) * m_stepLength * m_swing;
    } else if (m_phrase && m_phraseCount > 0) {
        if (m_stepIndex >= m_phraseCount)
            m_stepIndex = 0;
        if (m_pendingSwing >= 0.0) {
            m_swing = m_pendingSwing;
            m_pendingSwing = -1.0;
        }
        // Counted from the phrase start rather than from the last event, so rounding does not add
        // up.
        const double s = eventStart(m_stepIndex);
        candidate = (s + swingOffset(s)) * m_phraseSpeed + m_phraseStart;
    } else {
        // With no phrase to play, the run only looks again a beat later.
        candidate = m_nextTime + 1.0;
    }
    scheduleAt(candidate);
}

void KZStrataArp::scheduleAt(double candidate)
{
    // On equal times the note-off goes first, so a repeated pitch ends before it starts again.
    // m_lastStepTime stays as it is in this branch, and the step is worked out again after the
    // note-off.
    if (m_soundingCount > 0 && !(m_soundingOff[0] > candidate)) {
        m_nextKind = 1;
        m_nextTime = m_soundingOff[0];
    } else {
        m_nextKind = 0;
        m_nextTime = m_lastStepTime = candidate;
        m_pendingNext = -1.0;
    }
}

// ---- Steps ----

int KZStrataArp::fold(int note) const
{
    // Moves by the fewest octaves that bring the note into 2..127: 1 becomes 13, -12 becomes 12
    // and 130 becomes 118.
    if (note < 2)
        note += 12 * ((2 - note + 11) / 12);
    if (note > 127)
        note -= 12 * ((note - 127 + 11) / 12);
    return note;
}

int KZStrataArp::scaleCorrect(int note) const
{
    if (m_scaleRoot >= 12)
        return note;
    const int d = ((note - m_scaleRoot) % 12 + 12) % 12;
    if (!kOffScale[d])
        return note;
    // With root 0, note 61 becomes 62. Above 127 the raised note is taken an octave lower, so 127
    // becomes 116.
    return note + 1 > 127 ? note - 11 : note + 1;
}

void KZStrataArp::pushControllers(int k)
{
    const int at = (k & (kStepCount - 1)) * kStepFields;
    // These numbers lie above the MIDI range of 0..127, so they cannot be confused with a player's
    // controllers.
    pushEvent(0xB0, kControllerStep, k);
    pushEvent(0xB0, kControllerA, strata::truncate(126.9f * m_steps[at + 3]));
    pushEvent(0xB0, kControllerB, strata::truncate(126.9f * m_steps[at + 4]));
}

void KZStrataArp::nextStep()
{
    switch (m_mode) {
    case kModeUp:
    case kModeDown:
    case kModeUpDown:
    case kModeAsPlayed:
    case kModeRandom:
        arpeggioStep();
        break;
    case kModeStepSequence:
    case kModeRandomSequence: {
        const int k = m_mode == kModeStepSequence ? (m_stepIndex & (kStepCount - 1))
                                                  : m_random.next() % (m_stepCount > 0 ? m_stepCount : kStepCount);
        // A step's own gate of 0.5 leaves the gate setting as it is, and larger values lengthen it
        // up to one full step before swing.
        const double g =
            std::min(2.0 * m_steps[k * kStepFields + 2] * m_applied[kGate], 1.0) * m_stepLength + kGateExtra;
        sequenceStep(k, g);
        break;
    }
    case kModeControllerSequence:
        pushControllers(m_stepIndex & (kStepCount - 1));
        break;
    case kModeElementSequence:
        elementStep(m_stepIndex & (kStepCount - 1));
        break;
    case kModePhrase:
        phraseStep();
        return;
    default:
        break;
    }
    ++m_stepIndex;
    if (m_mode < kModePhrase) {
        if (m_stepCount > 0 && m_stepIndex >= m_stepCount)
            m_stepIndex = 0;
        else if (m_stepIndex >= (1 << 30))
            m_stepIndex = 0; // parity kept: a long run never overflows
    } else if (m_phrase && m_phraseCount > 0 && m_stepIndex >= m_phraseCount) {
        m_stepIndex = 0;
        m_phraseStart += m_phraseSpeed * m_phraseLength;
    }
}

void KZStrataArp::arpeggioStep()
{
    const int count = m_heldCount;
    if (count <= 0)
        return;
    const int i = m_stepIndex;
    const int octaves = std::max(m_octaves, 1);
    const Held* entry;
    int octave;
    switch (m_mode) {
    case kModeDown:
        // Starts at the highest key in the top octave and works down.
        entry = &m_listB[count - 1 - i % count];
        octave = octaves - 1 - (i / count) % octaves;
        break;
    case kModeUpDown: {
        const int top = octaves * count;
        // The turning points are not repeated: three keys in one octave give a period of 4 and the
        // order 0, 1, 2, 1. A single key would give 0, hence the minimum of 1.
        const int period = std::max(2 * top - 2, 1);
        int j = i % period;
        if (j >= top)
            j = period - j;
        entry = &m_listB[j % count];
        octave = (j / count) % octaves;
        break;
    }
    case kModeAsPlayed:
        entry = &m_listA[i % count];
        octave = (i / count) % octaves;
        break;
    case kModeRandom:
        octave = m_random.next() % octaves;
        entry = &m_listB[m_random.next() % count];
        break;
    default:
        entry = &m_listB[i % count];
        octave = (i / count) % octaves;
        break;
    }
    // Folding comes first, because scaleCorrect expects a note in range and keeps it there.
    const int note = scaleCorrect(fold(entry->note + 12 * octave));
    if (m_stepCount > 0)
        pushControllers(i % m_stepCount);
    // The index has not moved on yet, so the sign matches the gap to the next step: the gate grows
    // before a long gap and shrinks before a short one.
    const double g = m_gateLength * swingSign() * m_swing;
    if (note == m_lastNote[0] && isSounding(note)) {
        extendNote(note, g + m_gateLength); // a tie
    } else {
        playNote(note, entry->velocity, m_nextTime + g + m_gateLength);
    }
    m_lastNote[0] = static_cast<std::uint8_t>(note);
}

namespace {

// A held velocity times a step's factor (0..2); a rest when the factor is 0.
int stepVelocity(int held, float factor)
{
    // A held velocity of 100 at factor 2 stops at 127. A small factor still gives 1, so only a
    // factor of exactly 0 is a rest.
    const int v = std::min(strata::truncate(static_cast<float>(held) * factor), 127);
    if (v >= 1)
        return v;
    return factor == 0.0f ? 0 : 1;
}

} // namespace

void KZStrataArp::sequenceStep(int k, double stepGate)
{
    pushControllers(k);
    const float pitch = m_steps[k * kStepFields];
    const float factor = 2.0f * m_steps[k * kStepFields + 1];
    const double g = stepGate * swingSign() * m_swing + stepGate;
    for (int j = 0; j < m_heldCount; ++j) {
        const int velocity = stepVelocity(m_listA[j].velocity, factor);
        const int note =
            scaleCorrect(fold(m_transpose - 24 + strata::truncate(pitch * 48.0f + 0.5f) + m_listA[j].note));
        if (note == m_lastNote[j] && isSounding(note))
            extendNote(note, g);
        else if (velocity > 0)
            playNote(note, velocity, m_nextTime + g);
        m_lastNote[j] = static_cast<std::uint8_t>(note);
    }
}

void KZStrataArp::elementStep(int k)
{
    pushControllers(k);
    const float pitch = m_steps[k * kStepFields];
    const float factor = 2.0f * m_steps[k * kStepFields + 1];
    // The step picks a note from 35 upwards, the same for all held keys. The key itself goes along
    // as a semitone offset from 60.
    const int note = fold(strata::truncate(pitch * 16.0f + 0.5f) + 35);
    const double g = m_gateLength * swingSign() * m_swing;
    for (int j = 0; j < m_heldCount; ++j) {
        const int velocity = stepVelocity(m_listA[j].velocity, factor);
        if (m_lastNote[j] != 255 && isSounding(m_lastNote[j]))
            extendNote(note, g + m_gateLength);
        else if (velocity > 0)
            playNote(note, velocity, m_nextTime + g + m_gateLength, m_transpose + m_listA[j].note - 60);
        m_lastNote[j] = static_cast<std::uint8_t>(note);
    }
}

// ---- Rings ----

bool KZStrataArp::pushEvent(int status, int data1, int data2, int data3)
{
    // A full ring refuses the new event and keeps the older ones.
    if (m_eventCount >= kEventCapacity)
        return false;
    KZStrataArpEvent& e = m_events[(m_eventHead + m_eventCount) % kEventCapacity];
    e.status = static_cast<std::uint8_t>(status);
    e.data1 = static_cast<std::uint8_t>(data1);
    e.data2 = static_cast<std::uint8_t>(data2);
    // A negative offset is stored modulo 256: -12 becomes 244.
    e.data3 = static_cast<std::uint8_t>(data3);
    ++m_eventCount;
    return true;
}

bool KZStrataArp::popEvent(MidiMessage* event)
{
    if (m_eventCount == 0)
        return false;
    const KZStrataArpEvent& e = m_events[m_eventHead];
    // Without a target the event is still removed from the ring.
    if (event) {
        event->status = e.status;
        event->data1 = e.data1;
        event->data2 = e.data2;
        event->data3 = e.data3;
    }
    m_eventHead = (m_eventHead + 1) % kEventCapacity;
    --m_eventCount;
    return true;
}

void KZStrataArp::playNote(int note, int velocity, double off, int data3)
{
    // Room for the note-on and for the note-off a full list sends first;
    // a note-on that finds none is not played, so no note-off goes missing.
    if (freeEvents() < 2 || velocity <= 0)
        return;
    if (m_soundingCount >= kSoundingCapacity) {
        pushEvent(0x80, m_soundingNote[0], 0);
        removeSounding(0);
    }
    pushEvent(0x90, note, velocity, data3);
    pushNote(note, off);
}

void KZStrataArp::pushNote(int note, double off)
{
    if (m_soundingCount >= kSoundingCapacity)
        return;
    // A time that is not finite would break the sorting, so the note is made due at once.
    if (!std::isfinite(off))
        off = m_position;
    int at = m_soundingCount;
    // Keeps the earliest end at index 0, which scheduleAt and processBlock rely on. Equal times
    // stay in the order they were added.
    while (at > 0 && m_soundingOff[at - 1] > off) {
        m_soundingOff[at] = m_soundingOff[at - 1];
        m_soundingNote[at] = m_soundingNote[at - 1];
        --at;
    }
    m_soundingOff[at] = off;
    m_soundingNote[at] = static_cast<std::uint8_t>(note);
    ++m_soundingCount;
}

void KZStrataArp::removeSounding(int i)
{
    if (i < 0 || i >= m_soundingCount)
        return;
    for (int j = i; j + 1 < m_soundingCount; ++j) {
        m_soundingOff[j] = m_soundingOff[j + 1];
        m_soundingNote[j] = m_soundingNote[j + 1];
    }
    --m_soundingCount;
}

bool KZStrataArp::isSounding(int note) const
{
    for (int i = 0; i < m_soundingCount; ++i)
        if (m_soundingNote[i] == note)
            return true;
    return false;
}

void KZStrataArp::extendNote(int note, double beats)
{
    for (int i = 0; i < m_soundingCount; ++i) {
        if (m_soundingNote[i] != note)
            continue;
        // Read before the entry is removed, then inserted again, since the later time may belong
        // further back in the list.
        const double off = m_soundingOff[i] + beats;
        removeSounding(i);
        pushNote(note, off);
        return;
    }
}

void KZStrataArp::releaseAllSounding()
{
    // processBlock stops a run only when the ring is empty, so up to 32 note-offs and the
    // controller after them fit.
    for (int i = 0; i < m_soundingCount; ++i)
        pushEvent(0x80, m_soundingNote[i], 0);
    m_soundingCount = 0;
}
