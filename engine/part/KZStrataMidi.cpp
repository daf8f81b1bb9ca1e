// MIDI input of a part: held keys, note-on with mono priorities, legato and
// exclusive groups, note-off with the sustain pedal, mono fallback and
// release-triggered voices, the controllers with the learned controller map,
// pitch bend with its range modes, and the built-in pitch-class tuning.
// Everything here runs on the audio thread: no allocation, lock or log.

#include "engine/part/KZStrata.h"

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

using strata::kLn2;

// Stands in an entry's held field for a key the pedal holds. It lies above the key range 0 to 127,
// so a real note-off cannot match it, while noteOff called with this value finds exactly the
// entries left to the pedal.
constexpr std::uint8_t kPedalHeld = 255;

bool changeFlagSet(const KZStrataPartControls& controls)
{
    return controls.get(kControlChanged) > 0.5f;
}

} // namespace

// ---- Entry ----

void KZStrata::midiInput(const MidiMessage* message, bool fromArpeggiator)
{
    // Messages from the arpeggiator skip its own input stage. For the others a true return from
    // noteInput ends the handling here, so such a message does not advance the event counter
    // either.
    if (!message)
        return;
    m_idle = false;
    if (!fromArpeggiator && m_arp.noteInput(message))
        return;
    const int d1 = message->data1;
    const int d2 = message->data2;
    bool counts = true;
    switch (message->kind()) {
    case MidiMessage::NoteOn:
        if (d2 != 0) {
            if (d1 < 128 && d2 < 128)
                noteOn(d1, d2, static_cast<std::int8_t>(message->data3), fromArpeggiator);
            break;
        }
        [[fallthrough]];
    case MidiMessage::NoteOff: {
        // Key bytes that read as -2 and below are internal note-offs of the
        // key of that magnitude; 255 is the pedal's release.
        const int s = static_cast<std::int8_t>(message->data1);
        // Byte 196 reads as -60 and becomes key 60, and is not counted as an event. Byte 255 reads
        // as -1, stays 255 and so reaches noteOff as the pedal's release. Byte 128 gives key 128,
        // which the range test below drops.
        const int key = s < -1 ? -s : d1;
        counts = s >= -1;
        if (key < 128 || key == kPedalHeld)
            noteOff(key);
        break;
    }
    case MidiMessage::Controller:
        if (d2 < 128)
            controller(d1, d2, fromArpeggiator);
        break;
    case MidiMessage::ChannelPressure:
        if (d1 < 128)
            m_sources.aftertouchTarget = static_cast<float>(d1) / 127.0f + 1e-8f;
        break;
    case MidiMessage::PitchBend:
        if (d1 < 128 && d2 < 128)
            pitchBend(d1, d2);
        break;
    default:
        break;
    }
    if (counts)
        m_eventCounter = m_eventCounter + 1;
}

// ---- Held keys ----

void KZStrata::addHeldKey(int key)
{
    // Keeps two lists of equal length: m_heldOrder with the oldest key first and m_heldSorted
    // ascending. A key already held keeps its place, so with keys below 128 neither list grows
    // past 128 entries.
    for (int i = 0; i < m_heldCount; ++i)
        if (m_heldOrder[i] == key)
            return;
    m_heldOrder[m_heldCount] = static_cast<std::uint8_t>(key);
    int i = m_heldCount;
    // Insertion from the top: with 48, 60, 67 held, adding 64 moves 67 up one place and leaves
    // index 2 for 64.
    while (i > 0 && m_heldSorted[i - 1] > key) {
        m_heldSorted[i] = m_heldSorted[i - 1];
        --i;
    }
    m_heldSorted[i] = static_cast<std::uint8_t>(key);
    ++m_heldCount;
}

// Both lists are closed up against the old count, so the count drops only after the second
// removal. A key that is not held, such as the pedal's 255, changes nothing.
void KZStrata::removeHeldKey(int key)
{
    auto remove = [this, key](std::uint8_t* list) {
        for (int i = 0; i < m_heldCount; ++i) {
            if (list[i] == key) {
                std::memmove(list + i, list + i + 1, static_cast<std::size_t>(m_heldCount - i - 1));
                return true;
            }
        }
        return false;
    };
    if (remove(m_heldOrder)) {
        remove(m_heldSorted);
        --m_heldCount;
    }
}

// Pitch is kept as a natural logarithm of frequency: one semitone is ln 2 / 12 and an octave about
// 0.693. The fine tune is added unscaled, so it must already be in that unit.
float KZStrata::totalPitchOffset() const
{
    return m_sources.bendSemitones * kLn2 / 12.0f + m_fineTune;
}

// The key pitch control follows the highest held key, whatever the elements' mono modes are. With
// no key held it is left alone here; noteOff decides when it falls to its rest value.
void KZStrata::updateKeyPitch()
{
    if (m_heldCount > 0)
        m_controls.set(kControlKeyPitch,
            static_cast<float>(m_heldSorted[m_heldCount - 1] + m_transpose) * kLn2 / 12.0f + totalPitchOffset());
}

// Walks the held keys in the order of the mono priority and returns the first one that would
// sound, or -1. With 60, 67, 64 pressed in that order, mode 2 tries 67 first, mode 3 tries 60,
// mode 4 tries 64 and the remaining modes try 60.
int KZStrata::pickHeldNote(const KZStrataElement& element, int mode) const
{
    const int n = m_heldCount;
    for (int t = 0; t < n; ++t) {
        int key;
        switch (mode) {
        case 2:
            key = m_heldSorted[n - 1 - t];
            break;
        case 3:
            key = m_heldOrder[t];
            break;
        case 4:
            key = m_heldOrder[n - 1 - t];
            break;
        default:
            key = m_heldSorted[t];
            break;
        }
        // A key silenced by the key table or without gain in this element is passed over, so the
        // next one in priority order gets its chance.
        if (m_keyTable[key] != 0 && element.keyGain(key + m_transpose) != 0)
            return key;
    }
    return -1;
}

// ---- Note-on ----

void KZStrata::noteOn(int k, int velocity, int offset, bool fromArpeggiator)
{
    if (m_voiceCount == 0)
        return; // the master sounds no notes
    // The key is recorded before the gain and mute tests, so a silent key still counts for the key
    // pitch and for later mono decisions.
    addHeldKey(k);
    // The signed offset counts semitones: -1 from the arpeggiator gives -100 cents. For played
    // notes it is ignored.
    const float cents = fromArpeggiator ? 100.0f * static_cast<float>(offset) : 0.0f;
    m_peakVelocity = std::max(m_peakVelocity, velocity);
    // A zero in either table silences the note for all elements. The product is scaled by 1e-16
    // only after the element's own gain has been multiplied in; monoFallback must use the same
    // scale.
    const std::uint32_t gain = static_cast<std::uint32_t>(m_velocityTable[velocity]) * m_keyTable[k];
    updateKeyPitch();
    // Voices read the control stream, which exists once the rate is set.
    if (gain == 0 || m_mute != 0 || !m_prepared)
        return;

    // The flags are taken once, so all elements judge the note alike. The serial advances only for
    // notes that get this far, so silent notes do not disturb the alternation.
    const int flags = ((m_noteSerial & 1u) ? kNoteAlternate : 0) | (m_sources.modWheel > 0.5f ? kNoteModWheelUp : 0) |
        (m_sustainDown != 0 ? kNoteSustainDown : 0);
    ++m_noteSerial;

    const int count = m_elementCount;
    for (int e = 0; e < count; ++e) {
        KZStrataElement& element = *m_elements[e];
        const KZStrataElementValues& values = element.values();
        const bool mono = values.monoMode != 0;
        // Tells a mono element whether it already has a voice in the active list. For a poly
        // element it stays 0.
        int found = 0;
        for (int i = 0; mono && i < m_activeCount && found == 0; ++i)
            found = m_active[i].element == e;

        // A zero gain means the element has nothing for this note. The first call passes true; the
        // calls for further zones at the end of the loop pass false.
        for (std::uint32_t g = element.noteOn(k + m_transpose, velocity, flags, found, true); g != 0;) {
            const float amplitude = static_cast<float>(gain) * static_cast<float>(g) * 1e-16f;
            const int group = values.muteCondition;
            // Muting comes before this pass starts its voice, because group 3 matches every entry
            // and would release the new voice too.
            if (group != 0)
                muteGroup(group, k, e);
            if (mono) {
                monoNoteOn(e, k, cents, velocity, amplitude);
                break;
            }
            // Moving the stamp to the present serial bars voices with an older age from the reuse
            // below, so after a change the note gets a fresh voice. Clearing the flag makes this
            // happen once per change.
            if (changeFlagSet(m_controls)) {
                m_controls.set(kControlChanged, 0.0f);
                m_changeStamp = m_noteSerial;
            }
            int reuse = -1;
            // Reuse needs the same element and key, and the last match in the list wins. The
            // signed difference survives a wrap of the serial: age 5 against stamp 0xFFFFFFFE
            // gives 7, which still counts as newer.
            if (values.envelopeMode != 0) {
                for (int i = 0; i < m_activeCount; ++i) {
                    const KZStrataActiveEntry& entry = m_active[i];
                    if (entry.element == e && entry.key == k &&
                        static_cast<std::int32_t>(m_voices[entry.voice].age - m_changeStamp) >= 0)
                        reuse = i;
                }
            }
            if (reuse >= 0)
                retriggerVoice(k, cents, velocity, reuse, 0);
            else
                startVoice(k, cents, velocity, amplitude, e, allocateVoice(e), 0);

            // A range-mode keymap may layer further zones on the note.
            const KZStrataZone* zone = element.zone();
            if (element.type() != kStrataElementSample || !zone ||
                std::memcmp(zone->marker, kStrataRangeMarker, sizeof kStrataRangeMarker) != 0)
                break;
            g = element.noteOn(k + m_transpose, velocity, flags, found, false);
        }
        // Its voices hold the item's id now.
        element.endNoteRead();
    }
}

// Group 1 releases voices of the same key, 2 those of other elements, 3 all of them. Any other
// number releases entries with that group number, sparing the same key unless the entry's element
// is mono. The index advances on every pass, so releaseVoice must not shift the list.
void KZStrata::muteGroup(int group, int key, int e)
{
    for (int i = 0; i < m_activeCount; ++i) {
        const KZStrataActiveEntry& entry = m_active[i];
        bool match;
        switch (group) {
        case 1:
            match = entry.key == key;
            break;
        case 2:
            match = entry.element != e;
            break;
        case 3:
            match = true;
            break;
        default:
            match = entry.group == group && (m_elements[entry.element]->values().monoMode != 0 || entry.key != key);
            break;
        }
        if (match)
            releaseVoice(i);
    }
}

void KZStrata::monoNoteOn(int e, int k, float cents, int velocity, float amplitude)
{
    KZStrataElement& element = *m_elements[e];
    const KZStrataElementValues& values = element.values();
    const int m = values.monoMode;
    // Oldest-key priority: the new key is already in the held list, so a count above 1 means an
    // earlier key keeps the voice.
    if (m == 3 && m_heldCount > 1)
        return;
    // For lowest and highest priority the new key sounds only if it wins: in mode 2 with 67 held,
    // pressing 60 picks 67 and returns.
    if ((m == 1 || m == 2) && pickHeldNote(element, m) != k)
        return;

    const int u = values.unisonCount;
    const int needed = u + 1;
    // Saved once and set again before each voice, so that all voices of the unison stack glide
    // from the same pitch, whatever starting the previous one did to it.
    const float glideStart = element.glideStartPitch();
    // Marks the unison indexes taken by voices that are carried over, so the voices started
    // afterwards fill the gaps.
    bool used[kVoiceCount + 1] = {};
    int done = 0;

    if (values.legatoRetrigger == 0 || changeFlagSet(m_controls)) {
        m_controls.set(kControlChanged, 0.0f);
        for (int i = 0; i < m_activeCount; ++i)
            if (m_active[i].element == e)
                releaseVoice(i);
    } else {
        // Legato: the element's newest voices move to the new key.
        for (int i = m_activeCount - 1; i >= 0 && done < needed; --i) {
            const KZStrataActiveEntry& entry = m_active[i];
            if (entry.element != e)
                continue;
            // Voices no longer held by a key are carried over only when envelopeMode is set, and
            // then with retrigger mode 0. Otherwise they are released, and the loop at the end
            // starts replacements.
            const bool held = !entry.released && entry.held != kPedalHeld;
            if (!held && values.envelopeMode == 0) {
                releaseVoice(i);
                continue;
            }
            element.setGlideStartPitch(glideStart);
            retriggerVoice(k, cents, velocity, i, held ? static_cast<int>(values.legatoRetrigger) : 0);
            used[std::clamp(m_voices[entry.voice].unisonIndex, 0, kVoiceCount)] = true;
            ++done;
        }
    }

    // A single voice has index 0; a unison stack counts from 1. With unisonCount 2 three voices
    // are needed: if those with indexes 1 and 3 were carried over, one voice is started with index
    // 2. The bound on j keeps the search inside the array.
    for (int j = u == 0 ? 0 : 1; done < needed; ++done) {
        if (u != 0)
            while (j < kVoiceCount && used[j])
                ++j;
        used[j] = true;
        element.setGlideStartPitch(glideStart);
        startVoice(k, cents, velocity, amplitude, e, allocateVoice(e), j);
    }
}

// ---- Note-off ----

void KZStrata::noteOff(int k)
{
    // The key must leave the lists first, or pickHeldNote could choose the very key being
    // released.
    removeHeldKey(k);
    if (m_heldCount == 0) {
        // With the pedal down the last key pitch stays, since notes may still sound. The pedal's
        // release comes through here again with m_sustainDown at 0 and then writes the rest value.
        if (m_sustainDown == 0)
            m_controls.set(kControlKeyPitch, -10.0f);
    } else {
        updateKeyPitch();
    }

    // While the arpeggiator plays, the pedal does not hold its notes, except in the controller
    // sequence mode.
    const bool pedalHolds =
        m_sustainDown != 0 && !(m_arp.plays() && m_arp.mode() != KZStrataArp::kModeControllerSequence);
    for (int i = 0; i < m_activeCount;) {
        KZStrataActiveEntry& entry = m_active[i];
        if (entry.held != k || entry.released) {
            ++i;
            continue;
        }
        // The entry changes owner from the key to the pedal. Its voice goes on untouched until
        // noteOff is called with kPedalHeld.
        if (pedalHolds) {
            entry.held = kPedalHeld;
            ++i;
            continue;
        }
        const KZStrataElement& element = *m_elements[entry.element];
        const int m = element.values().monoMode;
        if (m != 0 && m_heldCount > 0 && !m_arp.plays()) {
            const int k2 = pickHeldNote(element, m);
            if (k2 >= 0) {
                // The list may have changed shape: walk it again (the voice
                // handled here no longer matches).
                monoFallback(i, k, k2);
                i = 0;
                continue;
            }
        }
        releaseEntry(i);
        ++i;
    }
}

// Moves a mono voice from the released key k to the still held key k2, either by retriggering the
// same voice or by starting a new one and releasing the old.
void KZStrata::monoFallback(int position, int k, int k2)
{
    KZStrataActiveEntry& entry = m_active[position];
    const int e = entry.element;
    KZStrataElement& element = *m_elements[e];
    const KZStrataElementValues& values = element.values();
    KZStrataVoice& old = m_voices[entry.voice];
    // Turns the voice's stored velocity, centred on 0, back into a MIDI value: 0.5 gives 31.5 +
    // 64.5 = 96, and -1 and 1 give 1 and 127.
    const int w = std::clamp(strata::truncate(63.0f * old.velocity + 64.5f), 1, 127);
    if (values.releaseRetrigger != 0) {
        // Key and holder are rewritten so that k2's note-off finds this entry, and noteOff's
        // repeated walk for k no longer does.
        entry.key = static_cast<std::int8_t>(k2);
        entry.held = static_cast<std::uint8_t>(k2);
        retriggerVoice(k2, 0.0f, w, position, values.releaseRetrigger);
        return;
    }

    // Copied before allocateVoice, which may reshape the list or hand out this very voice; after
    // that the entry reference can no longer be relied on.
    const std::int8_t oldVoice = entry.voice;
    const int unison = old.unisonIndex;
    const std::uint32_t g = element.noteOn(k2 + m_transpose, w, 0, 1, true);
    int started = -1;
    if (g != 0) {
        // The released key counts as held while the new voice starts.
        m_heldOrder[m_heldCount] = static_cast<std::uint8_t>(k);
        m_heldSorted[m_heldCount] = static_cast<std::uint8_t>(k);
        ++m_heldCount;
        const float gain = static_cast<float>(m_velocityTable[w]) * static_cast<float>(m_keyTable[k2]);
        const int p = allocateVoice(e);
        started = m_active[p].voice;
        startVoice(k2, 0.0f, w, gain * static_cast<float>(g) * 1e-16f, e, p, unison);
        // The extra key was appended at the end of both lists, so lowering the count takes it out
        // of both again.
        --m_heldCount;
    }
    element.endNoteRead();
    // The allocator took the old voice itself, which now plays k2 and must not be released.
    if (started == oldVoice)
        return;
    // The old voice is looked up by number because its position may have changed. If the element
    // had no gain for k2, nothing was started and the old voice is simply released.
    for (int i = 0; i < m_activeCount; ++i)
        if (m_active[i].voice == oldVoice)
            releaseVoice(i);
}

// The sign of startDelay decides: at 0 the voice is running and enters its release, below 0 it was
// waiting for this note-off to start, above 0 it has not begun yet and is silenced.
void KZStrata::releaseEntry(int position)
{
    KZStrataActiveEntry& entry = m_active[position];
    // Zero is also a valid key, so the released flag is what keeps a later note-off of key 0 from
    // matching this entry.
    entry.held = 0;
    entry.released = true;
    KZStrataVoice& v = m_voices[entry.voice];
    KZStrataElement& element = *m_elements[entry.element];
    const KZStrataElementValues& values = element.values();
    if (v.startDelay == 0) {
        if (values.glideType != 0) {
            // A running glide stops where it is.
            v.targetPitch = v.currentPitch;
            element.setGlideStartPitch(v.currentPitch);
        }
        // Added after the glide was stopped, so the release bend starts from the pitch just
        // reached and is not overwritten.
        if (values.glideMode > 0)
            v.targetPitch += values.releaseBend;
        // The voice's own key: a pedal release names no key.
        v.release(entry.key);
    } else if (v.startDelay < 0) {
        // Released by its note-off: the longer the key was held, the quieter.
        if (values.delayTime > 0.01f) {
            const float t = timeCurve(values.delayTime);
            // If the key was held for exactly the curve's time, the exponent is -3.45 and the
            // level falls to about 0.032, roughly -30 dB. Scaling peak, ceiling and target alike
            // keeps the envelope's proportions.
            const float f = std::exp(static_cast<float>(v.startDelay) * 3.45f / (m_sampleRate * t));
            v.ampEnv.peak *= f;
            v.ampEnv.ceiling *= f;
            v.ampEnv.target *= f;
        }
        v.startDelay = 0;
    } else {
        v.silence();
    }
}

// ---- Controllers ----

bool KZStrata::allocatingTarget(int target, const KZStrataElement* element)
{
    // A target packs the parameter index in the low byte and the element above it; element 0 is
    // the part itself and elements count from 1.
    const int index = target & 255;
    if ((target >> 8) == 0)
        return index == kPhraseItem; // the phrase is read from the content and copied
    // A type or effect change builds an effect.
    return index == KZStrataElement::kType ||
        (index == KZStrataElement::kFxType && element && element->type() == kStrataElementEffect);
}

// Stores the value at once but leaves the allocating work to whoever collects the marks, since the
// audio thread may not allocate. Marks are or-ed together, so several changes can wait on one
// element.
void KZStrata::deferParameter(int element, int index, float value)
{
    m_learnArmed = 0;
    m_lastChanged = (element << 8) + index;
    std::uint8_t mark = kDeferredPhrase;
    if (element == 0) {
        m_patch[index] = value;
    } else {
        m_elements[element - 1]->storeParameter(index, value);
        mark = index == KZStrataElement::kType ? kDeferredType : kDeferredEffect;
    }
    m_deferred[element].fetch_or(mark, std::memory_order_release);
    // Set after the element's mark, with release order, so a thread that sees this flag with
    // acquire order also finds the mark.
    m_deferredAny.store(true, std::memory_order_release);
}

void KZStrata::controller(int c, int value, bool fromArpeggiator)
{
    const float x = static_cast<float>(value) / 127.0f + 1e-8f;
    KZStrataPartSources& s = m_sources;
    // Taken before the map is consulted, so modWheel2 follows controller 1 even when that
    // controller is mapped elsewhere; modWheel does not.
    if (c == 1)
        s.modWheel2 = x;
    if (c < 128) {
        // Learning comes before the lookup, so the message that teaches a controller already moves
        // its new target. A refused controller leaves learning armed for the next one.
        if (m_learnArmed != 0 && assignController(c, m_lastChanged))
            m_learnArmed = 0;
        const int target = m_controllerMap[c];
        // A mapped controller acts on its target alone and never reaches the built-in meanings
        // below.
        if (target != kNoTarget) {
            const int element = target >> 8;
            const KZStrataElement* e = element >= 1 && element <= kElementCount ? m_elements[element - 1] : nullptr;
            if (allocatingTarget(target, e))
                deferParameter(element, target & 255, x);
            else
                setParameter(element, target & 255, x);
            return;
        }
    } else if (!fromArpeggiator) {
        return;
    }

    switch (c) {
    case 1:
        s.modWheel = x;
        break;
    case 2:
    case 3:
    case 4:
        s.controller[c - 2] = x;
        break;
    case 11:
        // Squared for a softer start of the travel: value 64 gives about 0.25 rather than 0.5.
        setExpression(x * x + 1e-8f);
        break;
    case 64:
        for (int i = 0; i < m_activeCount; ++i)
            m_voices[m_active[i].voice].sustain = x;
        s.sustainPedal = x;
        // Values from 64 up count as down. This must be updated before the release message is
        // sent, or noteOff would hand the voices straight back to the pedal.
        m_sustainDown = value >> 6;
        if (m_sustainDown == 0) {
            const MidiMessage release{MidiMessage::NoteOff, kPedalHeld, 0, 0};
            midiInput(&release, false);
        } else if (m_sustainDamping != 0) {
            // Released notes are caught again, decaying faster.
            const float damping = std::exp(-0.03f * static_cast<float>(m_sustainDamping));
            for (int i = 0; i < m_activeCount; ++i) {
                KZStrataActiveEntry& entry = m_active[i];
                KZStrataVoice& v = m_voices[entry.voice];
                if (!entry.released || v.releaseState == kVoiceMuted)
                    continue;
                entry.held = kPedalHeld;
                entry.released = false;
                v.ampEnv.coefficient *= damping;
            }
        }
        break;
    case 67:
        s.softPedal = static_cast<float>(value >> 6);
        break;
    case 84:
        // The glide start is measured from key 60: value 72 gives ln 2, one octave up.
        for (int n = 0; n < kLayerCount; ++n)
            m_elements[n]->setGlideStartPitch(static_cast<float>(value - 60) * kLn2 / 12.0f);
        break;
    case 120:
        allSoundOff();
        m_eventCounter = m_eventCounter + 1;
        break;
    case 121:
        resetControllers();
        break;
    case 123:
        // The arpeggiator's own all-notes-off (when it is switched on) must
        // not clear the keys it has just taken.
        for (int key = 0; key < 128; ++key) {
            // A note-on with velocity 0 falls through to the note-off branch of midiInput.
            const MidiMessage off{MidiMessage::NoteOn, static_cast<std::uint8_t>(key), 0, 0};
            midiInput(&off, fromArpeggiator);
        }
        m_eventCounter = m_eventCounter + 1;
        break;
    case 126:
        setParameter(0, kVoiceMode, value != 0 ? 1.0f : 0.0f);
        break;
    case 127:
        setParameter(0, kVoiceMode, 0.0f);
        break;
    case 128:
    case 129:
        // 63 is the centre: 0 gives -1, 63 gives 0 and 126 gives 1.
        s.arpController[c - 128] = static_cast<float>(value - 63) / 63.0f;
        break;
    case 130:
        m_controls.set(kControlVelocity, static_cast<float>(value) + 0.5f);
        break;
    default:
        break;
    }
}

void KZStrata::setExpression(float level)
{
    m_controls.set(kControlExpression, level);
    for (auto& element : m_elements)
        if (element->type() != kStrataElementEffect)
            element->updateOutputLevel();
}

void KZStrata::allSoundOff()
{
    // The voices leave the list at once: their fades are never rendered.
    for (int i = 0; i < m_activeCount; ++i) {
        releaseVoice(i);
        // The id is cleared here because a voice outside the list is no longer rendered to the end
        // of its fade.
        m_voices[m_active[i].voice].itemId.store(0, std::memory_order_release);
    }
    m_activeCount = 0;
}

void KZStrata::resetControllers()
{
    KZStrataPartSources& s = m_sources;
    // The pedal goes up as if released, so that no voice stays held by it.
    if (m_sustainDown != 0) {
        m_sustainDown = 0;
        const MidiMessage release{MidiMessage::NoteOff, kPedalHeld, 0, 0};
        midiInput(&release, false);
    }
    s.sustainPedal = 0.0f;
    s.pitchBend = 0.0f;
    s.bendSemitones = 0.0f;
    s.softPedal = 0.0f;
    s.aftertouchTarget = 0.0f;
    s.aftertouch = 0.0f;
    s.modWheel = 0.0f;
    s.modWheel2 = 0.0f;
    s.modWheelBlock = 0.0f;
    setExpression(1.0f);
    // With the bend just zeroed, the fine tune is all that remains of the total offset.
    s.pitchOffset = m_fineTune;
}

// ---- Pitch bend ----

void KZStrata::pitchBend(int low, int high)
{
    // Joins both 7-bit halves around the centre 64, 0. The result runs from -1 to 8191/8192, so
    // full up falls just short of 1.
    const float b = static_cast<float>((high - 64) * 128 + low) / 8192.0f;
    const int range = b >= 0.0f ? m_bendUp : m_bendDown;
    float bend;
    switch (range) {
    case 13: // "12 Q": semitone steps
        bend = std::floor(12.0f * b + 0.5f);
        break;
    case 14: { // "Harm": the harmonics' intervals
        static const float kSteps[7] = {-11.55f, -6.72f, -3.0f, 0.0f, 4.87f, 8.84f, 11.55f};
        // The table gives the step and the 0.45 a slight slope within it. At b = 0.5 the index is
        // 5 and the bend 8.84 + 0.225, about 9.07 semitones; the two ends come to about 12 either
        // way.
        bend = 0.45f * b + kSteps[std::clamp(strata::truncate(3.0f * b + 3.5f), 0, 6)];
        break;
    }
    case 15:
        bend = 24.0f * b;
        break;
    default:
        bend = static_cast<float>(range) * b;
        break;
    }
    // Only with both bend ranges at 0, when the wheel does not move the pitch. Between -0.25 and
    // 0.25 the speed stays as it was.
    if (m_controllerMapMode == 3 && m_bendUp == 0 && m_bendDown == 0) {
        // The wheel switches the rotary speakers.
        if (b > 0.25f)
            setRotarySpeed(2, 1.0f);
        else if (b < -0.25f)
            setRotarySpeed(2, 0.0f);
    }
    m_sources.pitchBend = b;
    m_sources.bendSemitones = bend;
    // totalPitchOffset reads bendSemitones, so the new bend has to be stored first.
    m_sources.pitchOffset = totalPitchOffset();
    updateKeyPitch();
}

// ---- Controller map ----

bool KZStrata::assignController(int c, int target)
{
    // Bank select, data entry, parameter numbers and channel mode messages keep their MIDI meaning
    // and cannot be learned.
    static constexpr int kReserved[] = {0, 6, 32, 98, 99, 100, 101, 120, 123, 126, 127};
    if (c < 0 || c >= 128 || std::find(std::begin(kReserved), std::end(kReserved), c) != std::end(kReserved))
        return false;
    const int element = target >> 8;
    const int index = target & 255;
    if (target < 0 || element > kElementCount || (element == 0 && index >= kParametersInUse))
        return false;
    // A target has at most one controller: an earlier assignment to it is dropped. Whatever this
    // controller was mapped to before is overwritten.
    for (auto& entry : m_controllerMap)
        if (entry == target)
            entry = kNoTarget;
    m_controllerMap[c] = static_cast<std::uint16_t>(target);
    return true;
}

void KZStrata::resetControllerMap(int mode)
{
    for (auto& entry : m_controllerMap)
        entry = kNoTarget;
    auto map = [this](int c, int element, int index) {
        m_controllerMap[c] = static_cast<std::uint16_t>((element << 8) | index);
    };
    struct Assignment {
        int controller, target;
    };
    static constexpr Assignment kPlain[] = {
        {5, kGlideAmount},
        {7, kPartLevel},
        {9, kMute},
        {10, kPan},
        {16, kKnob1Value},
        {17, kKnob2Value},
        {18, kKnob3Value},
        {19, kKnob4Value},
        {65, kGlideMode},
        {69, kArpOn},
        {70, kOffsetAmountFirst + kOffsetWave},
        {71, kOffsetAmountFirst + kOffsetResonance},
        {72, kOffsetAmountFirst + kOffsetRelease},
        {73, kOffsetAmountFirst + kOffsetAttack},
        {74, kOffsetAmountFirst + kOffsetCutoff},
        {75, kOffsetAmountFirst + kOffsetDecay},
        {76, kOffsetAmountFirst + kOffsetLfoRate},
        {77, kOffsetAmountFirst + kOffsetFilterAttack},
        {78, kOffsetAmountFirst + kOffsetFilterDecay},
        {79, kOffsetAmountFirst + kOffsetFilterEnv},
        {80, kKnob5Value},
        {81, kKnob6Value},
        {91, kSend1},
        {92, kSend2},
        {93, kSend3},
        {94, kSend4},
        {95, kPatchLevel},
    };
    for (const Assignment& a : kPlain)
        map(a.controller, 0, a.target);
    using E = KZStrataElementParameters;
    // Runs after the plain table, so a mode's entries replace it where they meet: mode 3 takes 70,
    // 71 and 72 away from the sound offsets.
    switch (mode) {
    case 1: {
        // Controllers 20 to 30 on element 1's oscillators, filter and level.
        static constexpr int kTargets[] = {E::kOsc1Mix, E::kWave, E::kOsc2Mix, E::kSpare, E::kSecondMix, E::kSubOsc,
            E::kNoise, E::kCutoff, E::kResonance, E::kFilterDrive, E::kOutputLevel};
        for (int i = 0; i < 11; ++i)
            map(20 + i, 1, kTargets[i]);
        break;
    }
    case 2:
        map(70, 0, kLayerControl);
        break;
    case 3:
        // Element 1's drawbars and percussion, element 2's effect.
        for (int i = 0; i <= E::kDrawbarLast - E::kDrawbarFirst; ++i)
            map(12 + i, 1, E::kDrawbarFirst + i);
        map(31, 2, E::kFxParameter1);
        map(66, 1, E::kPercussion);
        map(70, 1, E::kPercussionLevel);
        map(71, 1, E::kPercussionDecay);
        map(72, 1, E::kPercussionHarmonic);
        break;
    case 4:
        map(77, 1, E::slotParameter(0, E::kSlotDepth));
        map(78, 1, E::slotParameter(0, E::kSlotParameter));
        break;
    default:
        break;
    }
}

// ---- Tuning ----

void KZStrata::setPitchClassTuning(int pitchClass, float cents)
{
    // A non-finite value would enter the pitch of sounding voices and also spoil the next change,
    // which is computed from the stored one.
    if (pitchClass < 0 || pitchClass > 11 || !std::isfinite(cents))
        return;
    // The table is raw bytes with one float per pitch class after the first four bytes, so class 3
    // starts at byte 16. The copies through memcpy avoid any alignment demand.
    std::uint8_t* cell = m_builtInTuning + 4 + 4 * pitchClass;
    float old;
    std::memcpy(&old, cell, sizeof old);
    std::memcpy(cell, &cents, sizeof cents);
    // Sounding voices receive only the difference, which keeps everything else in their base
    // pitch: 100 cents more adds about 0.0578.
    const float change = (cents - old) * kLn2 / 1200.0f;
    for (int i = 0; i < m_activeCount; ++i)
        if (m_active[i].key % 12 == pitchClass)
            m_voices[m_active[i].voice].basePitch += change;
    // Published with release order after the bytes are written, so a reader that loads the pointer
    // with acquire order sees the new value. This also makes the built-in tuning the one in slot
    // 0.
    m_tuning[0].record.store(&m_builtInSlot, std::memory_order_release);
}
