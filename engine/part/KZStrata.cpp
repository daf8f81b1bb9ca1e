// The part engine: construction, the common parameter path, rate and tempo,
// the deferred unload queue and the voices' modulation sources.

#include "engine/part/KZStrata.h"

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataLog.h"
#include "fx/FX.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

using strata::kLn2;

constexpr int kOutputPairs = 1;

} // namespace

// The master role has no voice array, so loops by voice number must run to m_voiceCount, which is
// 0 there, and not to kVoiceCount.
KZStrata::KZStrata(KZStrataContent* content, KZStrata* parent, Role role)
    : m_content(content)
    , m_parent(parent)
    , m_voiceCount(role == kMasterRole ? 0 : kVoiceCount)
    , m_voices(role == kMasterRole ? nullptr : new KZStrataVoice[kVoiceCount])
{
    // content may be null; the gain and tune pointers are then left as they were.
    if (content) {
        m_masterGain = &content->masterGain();
        m_masterTune = &content->masterTune();
    }
    m_outputPairs = kOutputPairs;

    // The built-in tuning: 12 notes, all offsets 0.
    const std::int32_t notes = 12;
    std::memcpy(m_builtInTuning, &notes, sizeof notes);
    // The tuning is reached in two steps, from the record to this slot and from the slot to the
    // bytes.
    m_builtInSlot.store(m_builtInTuning);
    m_tuning[0].record.store(&m_builtInSlot);

    // The defaults go straight into m_patch without their effects. setSampleRate later applies
    // every one of them.
    for (auto& p : m_patch)
        p = 0.0f;
    auto set = [this](std::initializer_list<int> indices, float v) {
        for (int i : indices)
            m_patch[i] = v;
    };
    set({kQuality, kKnob1Value, kKnob2Value, kArpGate, kArpTranspose, kTranspose, kFineTune, kVoiceMode, kPolyphony,
            kPan, kTuningAShift, kTuningBShift, kTuningBAmount, kKnob3Value, kKnob4Value, kKnob5Value, kKnob6Value,
            kGlideAmount, kFineTune2, kSpareLevel},
        0.5f);
    for (int i = kOffsetAmountFirst; i <= kOffsetAmountLast; ++i)
        m_patch[i] = 0.5f;
    for (int i = kArpStepFirst; i < kParametersInUse; ++i)
        m_patch[i] = 0.5f;
    set({kGlideMode}, 0.4f);
    set({kArpRate}, 0.8f);
    set({kArpSplitKey}, 0.415f);
    set({kArpStored, kKeyHigh, kVelocityHigh, kTuningAItem, kTuningBItem, kLfo2Rate, kSpareKey}, 1.0f);
    set({kPatchLevel}, 0.7071f);
    set({kOutputPair}, 0.05f);
    set({kLfoRateSwitches}, 0.18f);
    set({kBendUp, kBendDown}, 0.15f);
    set({kLfo1Wave}, 0.16f);
    set({kLfo1Rate}, 0.67f);
    set({kLfo2Wave}, 0.28f);

    resetControllerMap(0);
    for (auto& d : m_knobDestination)
        d = -1;
    for (auto& k : m_knobValue)
        k = 0.0f;
    for (auto& l : m_sendLevel)
        l = 0.0f;
    for (int i = 0; i < 128; ++i) {
        m_keyTable[i] = 0;
        m_velocityTable[i] = 0;
    }

    // The entries start as a list of all voice numbers, each once. setSampleRate restores the same
    // state.
    for (int i = 0; i < kVoiceCount; ++i)
        m_active[i].voice = static_cast<std::int8_t>(i);
    // Each voice draws its own random numbers.
    for (int i = 0; i < m_voiceCount; ++i)
        m_voices[i].rng.seed(0x9E3779B9u * static_cast<std::uint32_t>(i + 1));

    for (int n = 0; n < kElementCount; ++n) {
        // On the master the layer positions all point to element 0, and their owned pointers stay
        // null. Loops over m_elements therefore visit that element several times.
        if (role == kMasterRole && n > 0 && n < kLayerCount) {
            m_elements[n] = m_elements[0];
            continue;
        }
        m_ownedElements[n] = std::make_unique<KZStrataElement>(content, this, m_controls, m_outputPairs);
        m_elements[n] = m_ownedElements[n].get();
    }

    // One sounding element: an Analog one (type choice 0.35).
    setParameter(0, kPartLevel, 0.7071f);
    // Element numbers start at 1 here, as 0 stands for the patch itself.
    setParameter(1, KZStrataElement::kMute, 0.0f);
    setParameter(1, KZStrataElement::kType, 0.35f);
    m_elementCount = 1;
    m_hasElements = 1;
    m_rampReset = 1;
    reapplyPatch(kFineTune);
}

KZStrata::~KZStrata()
{
    // Elements queue their items on this engine while they go.
    for (auto& element : m_elements)
        element = nullptr;
    // m_elements is cleared first because a full unload queue makes queueUnload call heldByVoice,
    // which would otherwise look into elements already destroyed.
    for (auto& element : m_ownedElements)
        element.reset();
    // With no voice claiming an item the queue can drain. Otherwise the loop below would stop at
    // the first item still held and leave the rest loaded.
    for (int i = 0; i < m_voiceCount; ++i)
        m_voices[i].itemId.store(0, std::memory_order_release);
    m_activeCount = 0;
    while (processUnloadQueue()) {
    }
    // The blocks come from std::malloc and belong to this engine; null entries are fine for
    // std::free.
    for (std::uint8_t* block : m_userBlocks)
        std::free(block);
}

// ---- Parameters ----

float KZStrata::getParameter(int element, int index) const
{
    // Numbers out of range read as 0 instead of failing.
    if (element == 0)
        return index >= 0 && index < kParametersInUse ? m_patch[index].get() : 0.0f;
    if (element < 1 || element > kElementCount)
        return 0.0f;
    return m_elements[element - 1]->getParameter(index);
}

void KZStrata::setParameter(int element, int index, float value)
{
    m_learnArmed = 0;
    // Element in the upper bits, index in the low eight: element 1, index 5 gives 261. It is
    // recorded before the range checks, so a rejected edit shows up here too.
    m_lastChanged = (element << 8) + index;
    // Written as a negation so that NaN fails it as well: NaN and -0.2 become 0, 1.7 becomes 1.
    if (!(value >= 0.0f && value <= 1.0f))
        value = value > 0.5f ? 1.0f : 0.0f;
    if (element >= 1) {
        if (element > kElementCount)
            return;
        // The index is not checked here but passed to the element as it is.
        m_elements[element - 1]->setParameter(index, value);
        m_changeCounter = m_changeCounter + 1;
        return;
    }
    if (element < 0 || index < 0 || index >= kParametersInUse)
        return;
    // Stored before it is applied, so an effect that reads m_patch sees the new value.
    m_patch[index] = value;
    applyPatchParameter(index, value);
    m_changeCounter = m_changeCounter + 1;
}

void KZStrata::applyDeferredEdits()
{
    // The flag is cleared before the marks are taken, so an edit that marks its element and then
    // raises the flag during this pass is found by the next one.
    if (!m_deferredAny.exchange(false, std::memory_order_acquire))
        return;
    for (int n = 0; n <= kElementCount; ++n) {
        // Taking and clearing the marks in one step keeps a mark set at the same moment from being
        // lost.
        const std::uint8_t marks = m_deferred[n].exchange(0, std::memory_order_acquire);
        if (marks == 0)
            continue;
        // The stored value, whichever thread stored it last.
        if (n == 0) {
            // Any mark on the patch means the phrase item; the patch has no other deferred edit
            // here.
            reapplyPatch(kPhraseItem);
        } else {
            KZStrataElement& e = *m_elements[n - 1];
            // The type goes first, then the effect type. Both go to the element directly, so
            // m_lastChanged and the learn state stay untouched.
            if (marks & kDeferredType)
                e.setParameter(KZStrataElement::kType, e.getParameter(KZStrataElement::kType));
            if (marks & kDeferredEffect)
                e.setParameter(KZStrataElement::kFxType, e.getParameter(KZStrataElement::kFxType));
        }
        m_changeCounter = m_changeCounter + 1;
    }
}

void KZStrata::reapplyPatch(int index)
{
    applyPatchParameter(index, m_patch[index]);
}

void KZStrata::setElementCount(int count)
{
    // Limited to the layers; elements beyond kLayerCount do not count.
    count = std::clamp(count, 0, kLayerCount);
    m_elementCount = count;
    m_hasElements = count > 0;
}

// ---- Rate and tempo ----

void KZStrata::setSampleRate(float rate, int maximumBlock)
{
    // An unusable rate or block size leaves the engine as it was, including the earlier prepared
    // state.
    if (!std::isfinite(rate) || !(rate > 0.0f) || maximumBlock < 1)
        return;
    m_sampleRate = rate;
    m_sampleTime = 1.0f / rate;
    m_controlPeriod = static_cast<float>(KZStrataVoice::kControlPeriod) / rate;
    m_aftertouchStep = 10.0f / rate;

    // Effects may hold values worked out for the old rate, so all are applied again now that the
    // new rate and periods are set.
    for (int i = 0; i < kParametersInUse; ++i)
        reapplyPatch(i);
    for (auto& element : m_elements)
        element->setSampleRate(rate);
    // The knobs were applied above while the elements still had the old rate, so they are applied
    // once more.
    for (int p : {kKnob1Value, kKnob2Value, kKnob3Value, kKnob4Value, kKnob5Value, kKnob6Value})
        reapplyPatch(p);

    // A block of 512 gives 36 floats: 16 pairs, one per 32 frames, plus 4 spare.
    m_streamLength = (maximumBlock >> 4) + 4;
    m_stream.reset(new float[static_cast<std::size_t>(m_streamLength)]());

    // A rate change drops held notes and sounding voices. Clearing the voices' item ids below also
    // lets queued unloads go ahead.
    m_heldCount = 0;
    m_activeCount = 0;
    for (int i = 0; i < kVoiceCount; ++i) {
        m_active[i] = KZStrataActiveEntry{};
        m_active[i].voice = static_cast<std::int8_t>(i);
    }
    for (int i = 0; i < m_voiceCount; ++i)
        m_voices[i].itemId.store(0, std::memory_order_release);

    // Everything is cleared first, so without content or mix buffers the engine ends up with
    // m_prepared false and no stale pointers.
    m_maxFrames = 0;
    for (auto& buffer : m_mix)
        buffer = nullptr;
    m_busUsed = nullptr;
    m_outputUsed = nullptr;
    if (m_content && m_content->mixBufferLength() > 0) {
        static_assert(kMixBuffers == KZStrataContent::kMixBufferCount, "one pointer per mix buffer");
        for (int i = 0; i < kMixBuffers; ++i)
            m_mix[i] = m_content->mixBuffer(i);
        m_busUsed = m_content->mixBufferMarks();
        m_outputUsed = m_content->mixScratch();
        m_outputChannels = KZStrataContent::kMixScratchSize;
        // The stream holds one LFO pair per 32 frames of the longest block.
        m_maxFrames = std::min(m_content->mixBufferLength() / 2, maximumBlock);
    }
    m_prepared = m_maxFrames > 0;
    m_rampReset = 1;
    m_arp.setSampleRate(rate, m_tempo);
}

void KZStrata::setTempo(double tempo, double beatsPerSample, double position, double barStart, int flags)
{
    // Also turns away NaN, and keeps the division below from meeting zero.
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        return;
    m_tempo = tempo;
    m_beatsPerSample = beatsPerSample;
    // 1 at 120 BPM, 2 at 60 and 0.5 at 240, so it multiplies times. setupModSlot reads it for the
    // slots' ramps and lags.
    m_controls.set(kControlTempoRatio, static_cast<float>(120.0 / tempo));
    m_controls.set(kControlTempo, static_cast<float>(tempo));
    m_controls.set(kControlBeatsPerSample, static_cast<float>(beatsPerSample));

    for (auto& element : m_elements)
        if (element->type() == kStrataElementEffect)
            if (FX* fx = element->effect())
                fx->setTempo(static_cast<float>(tempo), static_cast<float>(beatsPerSample));

    for (int n = 0; n < 2; ++n) {
        PartLfo& lfo = m_lfo[n];
        // Modes up to 2 do not follow the tempo and keep their step.
        if (lfo.syncMode <= 2)
            continue;
        lfo.step = static_cast<float>(tempo) * lfo.syncedStep;
        // Mode 4 also takes its phase from the song position, provided flag 64 is set.
        if (lfo.syncMode == 4 && (flags & 64)) {
            const double phase = std::fmod((position - barStart) * lfo.syncFactor + lfo.startPhase * 1.1111, 1.0);
            // std::fmod keeps the sign of its first argument, so a position before the bar start
            // gives a negative phase: -0.25 becomes 0.75.
            lfoWave(lfo.state, static_cast<float>(phase < 0.0 ? phase + 1.0 : phase), lfo.wave,
                static_cast<float>(strata::truncate(lfo.delay * m_sampleRate)), m_random);
            // Counts restarts requested so far as done, so that they do not move the phase just
            // set.
            lfo.restartsSeen = lfo.restarts;
        }
    }

    for (int i = 0; i < m_activeCount; ++i) {
        KZStrataVoice& v = m_voices[m_active[i].voice];
        const KZStrataElementValues& e = v.element->values();
        // Sounding voices hold their own copy of the rate and would otherwise keep the old tempo
        // until the next note.
        if (e.lfo3Sync > 2)
            v.lfo3Rate = static_cast<float>(tempo) * e.lfo3SyncedRate;
    }
    m_arp.setTempo(tempo, position, flags);
}

// ---- Deferred unloading ----

void KZStrata::queueUnload(std::uint32_t itemId)
{
    if (m_unloads.tryPush(itemId)) {
        // Counted after the push, so while another thread drains the queue the figure can be off
        // for a moment.
        m_unloadsPending.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A full queue: release at once what no voice plays; an item a voice
    // still plays stays loaded (its use count is kept) rather than go while
    // it sounds. This may be the audio thread (a controller's edit), so the
    // release is not logged.
    if (!heldByVoice(itemId))
        releaseItem(itemId);
}

int KZStrata::unloadsPending() const
{
    return m_unloadsPending.load(std::memory_order_relaxed);
}

bool KZStrata::heldByVoice(KZStrataItemId id) const
{
    // Note-ons under way first: a read that has ended has stored its voice's
    // id before, and the voices are looked at after.
    for (const auto& element : m_elements)
        if (element && element->readingItemId() == id)
            return true;
    for (int i = 0; i < m_voiceCount; ++i)
        if (m_voices[i].itemId.load(std::memory_order_acquire) == id)
            return true;
    return false;
}

bool KZStrata::processUnloadQueue()
{
    KZStrataItemId id = 0;
    // An empty queue and an item still held both return false. A held item stays at the head and
    // keeps those behind it waiting, so items leave in the order they came.
    if (!m_unloads.peek(id) || heldByVoice(id))
        return false;
    m_unloads.pop();
    m_unloadsPending.fetch_sub(1, std::memory_order_relaxed);
    // releaseItem returns false without content, so m_content is not touched in that case.
    if (releaseItem(id) && m_content->debug())
        logUnload(id);
    // True means an item left the queue, even if its type is one that is not unloaded.
    return true;
}

bool KZStrata::releaseItem(KZStrataItemId id)
{
    const int type = static_cast<int>(id >> 24);
    // The id holds the type in bits 24 to 31, a flag in 16 to 23, the bank in 8 to 15 and the item
    // in 0 to 7. 0x03010205 is type 3, flag set, bank 2, item 5.
    if (type == kStrataTuningBank || type == kStrataDrawbarBank || !m_content)
        return false;
    m_content->requestUnload(
        type, static_cast<int>((id >> 8) & 0xFF), static_cast<int>(id & 0xFF), ((id >> 16) & 0xFF) != 0);
    return true;
}

void KZStrata::logUnload(KZStrataItemId id) const
{
    const int type = static_cast<int>(id >> 24);
    const int bank = static_cast<int>((id >> 8) & 0xFF);
    const int item = static_cast<int>(id & 0xFF);
    char bankName[32] = {};
    char itemName[64] = {};
    // User sample banks are looked up by bank and item together, and the name is then that of item
    // 0. If no bank is found the names stay empty and the numbers are still logged.
    const int slot = type == kStrataUserSampleBank ? bank + KZStrataContent::kBankCount * item : bank;
    if (const KZStrataBank* b = m_content->getBank(slot, type)) {
        kiv::copyText(bankName, sizeof bankName, b->name());
        b->getItemName(type == kStrataUserSampleBank ? 0 : item, itemName, sizeof itemName);
    }
    strataLog("unload %d.%d.%d%s %s: %s", type, bank, item, ((id >> 16) & 0xFF) != 0 ? "e" : "", bankName, itemName);
}

// ---- Modulation sources and slots ----

const float* KZStrata::modSourcePointer(int source, KZStrataVoice& v)
{
    // Gives the address and not the value, so a loaded slot follows its source without being
    // loaded again. Part-wide sources lie in s and are shared by the voices; the others belong to
    // the voice.
    KZStrataPartSources& s = m_sources;
    switch (source) {
    case kModSourceConstant:
        return &v.one;
    case kModSourceRandom:
        return &v.random;
    case kModSourceVelocity:
        return &v.velocity;
    case kModSourceKey:
        return &v.key;
    case kModSourcePitch:
        return &v.modulatedPitch;
    case kModSourceModWheel:
        return &s.modWheelBlock;
    case kModSourceAftertouch:
        return &s.aftertouch;
    case kModSourcePitchBend:
        return &s.pitchBend;
    case kModSourceBreath:
    case kModSourceWheel3:
    case kModSourceFoot:
        // Relies on the three source numbers being consecutive and in the order of the array.
        return &s.controller[source - kModSourceBreath];
    case kModSourceSustainPedal:
        return &v.sustain;
    case kModSourceSoftPedal:
        return &v.soft;
    case kModSourceScale2:
        return &v.scale;
    case kModSourceSeq1:
    case kModSourceSeq2:
        return &s.arpController[source - kModSourceSeq1];
    case kModSourceLfo1:
        return &v.lfo1;
    case kModSourceLfo2:
        return &v.lfo2;
    case kModSourceLfo3:
        return &v.lfo3;
    case kModSourceModEnv:
        return &v.modEnv.value;
    case kModSourceFiltEnv:
        return &v.filtEnv.value;
    case kModSourceAmpEnv:
        return &v.ampEnv.value;
    case kModSourceNoteBend:
    case kModSourceNoteModWheel:
    case kModSourceNoteKnob6:
        return &v.captured[source - kModSourceNoteBend];
    case kModSourceFilterInput:
        return &v.filterInput;
    default:
        if (source >= kModSourceKnob1 && source <= kModSourceKnob6)
            return &s.knobs[source - kModSourceKnob1];
        // Output of one of the voice's own slots: row 1 reads slots[0].
        if (source >= kModSourceRow1 && source <= kModSourceRow15)
            return &v.slots[source - kModSourceRow1].output;
        // Never null: no source, or an unknown number, reads the voice's zero.
        return &v.zero;
    }
}

float* KZStrata::modDestinationOffset(int destination, KZStrataVoice& v)
{
    switch (destination) {
    case kModDestinationPitch:
        return &v.pitch;
    case kModDestinationWave:
        return &v.wave;
    case kModDestinationCutoff:
        return &v.cutoff;
    case kModDestinationResonance:
        return &v.resonance;
    case kModDestinationAmplitude:
        return &v.amplitude;
    case kModDestinationPan:
        return &v.pan;
    case kModDestinationLfo3Rate:
        return &v.lfo3RateMultiplier;
    case kModDestinationModEnvRate:
        return &v.modEnv.rate;
    case kModDestinationWave2:
        return &v.wave2;
    case kModDestinationLfo3Depth:
        return &v.lfo3Depth;
    default:
        // An unknown destination still gets a valid place to write, apart from the real targets.
        return &v.sink;
    }
}

void KZStrata::loadSlot(KZStrataVoice& v, int k)
{
    if (k < 0 || k >= KZStrataVoice::kSlotCount)
        return;
    const KZStrataSlotSettings& s = v.element->slot(k);
    KZStrataModSlot& slot = v.slots[k];
    slot.sourceA = modSourcePointer(s.sourceA, v);
    slot.sourceB = modSourcePointer(s.sourceB, v);
    slot.parameter = s.derivedParameter;
    slot.depth = s.derivedDepth;
    // Loading restarts the slot: a ramp begins again from its start state and the output from 0.
    slot.state = s.startState;
    slot.op = s.op;
    slot.output = 0.0f;
    slot.destination = modDestinationOffset(s.destination, v);
}

void KZStrata::loadSlots(KZStrataVoice& v)
{
    // The stamp first: a change after it is picked up at the next refresh.
    v.slotStamp = v.element->slotStamp();
    v.slotsInUse = std::clamp(v.element->slotsInUse(), 0, KZStrataVoice::kSlotCount);
    // Slots past the count keep their old contents, so slotsInUse has to limit every pass over
    // them.
    for (int k = 0; k < v.slotsInUse; ++k)
        loadSlot(v, k);
}
