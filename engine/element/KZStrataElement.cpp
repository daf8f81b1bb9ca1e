/*
 * Keeps one element's parameters and turns them into the derived values, content items and effect
 * that playback uses. setParameter stores the plain value, adds the knob routes and passes the
 * result to one of three handlers chosen by index range. Changes of sample rate, knob or type
 * replay stored values through reapply, which is why m_parameters must hold them without any knob
 * offset. Items and effects are published only when counted or prepared, and the old ones are let
 * go only after they have been withdrawn. Effect parameters reach the audio thread through
 * m_effectValues and a mask of pending bits.
 */
#include "engine/element/KZStrataElement.h"

#include "engine/content/KZStrataContent.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"
#include "fx/FX.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

using strata::choice;
using strata::clamp01;
using strata::isOn;

namespace {

using strata::kLn2;

// An id names an item when its bank and item bytes are both below 128.
bool namesItem(int id)
{
    // The variant flag in bit 16 is not looked at: 0x10305 names bank 3, item 5 as a variant. -1
    // has all bits set and so names nothing, which lets callers pass it for "no old item".
    return (id & 0xFF00) < 0x8000 && (id & 0xFF) < 0x80;
}

} // namespace

KZStrataElement::KZStrataElement(KZStrataContent* content, KZS* parent, KZStrataPartControls& controls, int outputLimit)
    : m_controls(controls)
    , m_content(content)
    , m_parent(parent)
    , m_outputLimit(outputLimit > 0 ? outputLimit : 0)
{
    // Only stores values; nothing is derived from them until setSampleRate at the end of the
    // constructor reapplies every parameter.
    auto set = [this](std::initializer_list<int> indices, float v) {
        for (int i : indices)
            m_parameters[i] = v;
    };
    set({kMute, kReceiveOffsets, kEcoMode, kSelectionItem, kKeyHigh, kVelocityHigh, kMaxVoices, kPatchPitchBend,
            kLegatoRetrigger, kReleaseRetrigger, kModEnvLevel2, kCutoff, kSustain, kReceiveVelocity, kReceiveAftertouch,
            kReceiveModWheel},
        1.0f);
    set({kKnobAMode, kKnobBMode}, 0.67f);
    set({kKnobA1Depth, kKnobA2Depth, kKnobB1Depth, kKnobB2Depth, kKnobAInput, kKnobBInput, kUnisonDetune, kUnisonPan,
            kVelocityToDelay, kVelocityToStart, kOctave, kSemitones, kCents, kPitchKeytrack, kVelocityToGlide,
            kAttackBend, kVelocityToBend, kReleaseBend, kLfo3Sync, kModEnvStartLevel, kModEnvLevel1, kModEnvTime3,
            kModEnvSustain, kModEnvReleaseTime, kModEnvReleaseLevel, kKeyToWave, kVelocityToWave, kVelocityToResonance,
            kKeyToCutoff, kVelocityToCutoff, kFilterEnvAmount, kFilterDecay, kFilterFade, kFilterRelease,
            kFilterVelocityToLevel, kFilterVelocityToAttack, kFilterVelocityToDecay, kFilterKeyToDecay,
            kFilterVelocityToRelease, kFilterKeyToRelease, kDecay, kFade, kVelocityToAttack, kVelocityToDecay,
            kDecayKeytrack, kReleaseKeytrack, kOutputLevel, kOutputPan, kPanKeytrack, kAlternatingPan, kPriority},
        0.5f);
    // Type-specific places, whatever the type makes of them.
    set({27, 29, 34}, 1.0f);
    set({25, 26, 33}, 0.5f);
    set({kGlideTime, kModEnvTime2, kFilterSustain}, 0.25f);
    set({kLfo3Wave, kFilterMode}, 0.16f);
    set({kLfo3Rate}, 0.75f);
    set({kResonance}, 0.12f);
    set({kRelease}, 0.1f);
    set({kVelocityToLevel}, 0.875f);
    for (int k = 0; k < kSlotCount; ++k) {
        m_parameters[slotParameter(k, kSlotParameter)] = 0.5f;
        m_parameters[slotParameter(k, kSlotDepth)] = 0.5f;
    }
    m_values.levelFactor = 1.0f;
    m_values.sampleBankType = kStrataSampleBank;
    setSampleRate(44100.0f);
}

KZStrataElement::~KZStrataElement()
{
    // The pointer is withdrawn before the effect is disposed of, so a later audioEffect call finds
    // null.
    disposeEffect(m_effect.exchange(nullptr, std::memory_order_acq_rel));
    m_effectType = kNoEffect;
    // Both selections are cleared before the counts go back, the same order setSampleItem and
    // setSourceItem keep: a reader must not find an item whose count has already been returned.
    m_sampleSelection.store(0);
    m_sourceSelection.store(0);
    releaseItem(m_values.sampleBankType, m_sampleItemId.exchange(kNoItem));
    releaseItem(m_sourceItemType, m_sourceItemId.exchange(kNoItem));
}

void KZStrataElement::setName(const char* name)
{
    kiv::copyText(m_name, sizeof m_name, name);
}

void KZStrataElement::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || !(rate > 0.0f))
        return;
    m_sampleRate = rate;
    m_sampleTime = 1.0f / rate;
    m_controlPeriod = static_cast<float>(kControlPeriodSamples) / rate;
    m_controlRate = rate / static_cast<float>(kControlPeriodSamples);
    // Natural log of middle C in cycles per sample, about -5.127 at 44100 Hz. Pitches in this form
    // are transposed by adding, as updatePitch prepares them.
    m_middleCPitch = std::log(261.62558f / rate);
    for (int i = 0; i < kParameterCount; ++i)
        reapply(i);
    if (FX* fx = effect()) {
        fx->setTempo(m_controls.get(kControlTempo), m_controls.get(kControlBeatsPerSample));
        fx->prepare(rate);
    }
}

int KZStrataElement::foldIndex(int index)
{
    if (index < 0)
        return -1;
    // Indices past the end wrap into the first 32 parameters, shifted by 15: a remainder of 20
    // lands on (20 + 15) % 32 = 3.
    if (index >= kParameterCount)
        return (index % 32 + 15) % 32;
    return index;
}

void KZStrataElement::setParameter(int index, float value)
{
    index = foldIndex(index);
    if (index < 0)
        return;
    // The value is stored before the knobs are added. Storing the adjusted one would add the knob
    // offset again at each reapply.
    m_parameters[index] = value;
    const int mask = m_controlMask[index];
    // The mask is passed negated because applyControls reads codes from 0 up as part offsets. A
    // zero mask must therefore be skipped here, or it would be taken for offset code 0.
    const float v = mask != 0 ? applyControls(-mask, value) : value;
    if (index >= kFirstSlotParameter)
        applySlotSetting(index, v);
    else if (index >= kFirstTypeParameter && index <= kLastTypeParameter)
        applyTypeParameter(index, v);
    else
        applyCommon(index, v);
}

float KZStrataElement::getParameter(int index) const
{
    index = foldIndex(index);
    return index < 0 ? 0.0f : m_parameters[index].get();
}

void KZStrataElement::storeParameter(int index, float value)
{
    index = foldIndex(index);
    if (index >= 0)
        m_parameters[index] = value;
}

void KZStrataElement::reapply(int index)
{
    setParameter(index, m_parameters[index]);
}

void KZStrataElement::bumpStamp()
{
    // The release order lets a thread that acquires the new stamp also see the values written
    // before it.
    m_parameterStamp.fetch_add(1, std::memory_order_release);
}

void KZStrataElement::updateOutputLevel()
{
    m_values.outputLevel = m_values.levelFactor * m_controls.get(kControlExpression);
    bumpStamp();
}

void KZStrataElement::markChanged()
{
    m_controls.set(kControlChanged, 1.0f);
}

void KZStrataElement::updateSilent()
{
    // A level near zero silences the other types, but an effect element falls silent only through
    // mute.
    m_silent = m_mute != 0 || (m_values.levelFactor < 0.0001f && m_type != kStrataElementEffect);
}

void KZStrataElement::updatePitch()
{
    const auto& v = m_values;
    // All three terms count in semitones, so a sum of 12 gives ln 2, one octave in the natural log
    // scale.
    m_values.pitch = (static_cast<float>(v.octave + v.semitones) + v.cents) * kLn2 / 12.0f;
    bumpStamp();
}

void KZStrataElement::setMonoOverride(int mode)
{
    m_monoOverride = mode < 0 ? 0 : mode > 4 ? 4 : mode;
}

// ---- Knob controls and part offsets ----

float KZStrataElement::applyControls(int code, float v) const
{
    if (code < 0) {
        // Recovers the route mask: bits 0 and 1 belong to knob A, bits 2 and 3 to knob B. A depth
        // of 0.5 is neutral; a depth of 0.75 with a control of 0.5 adds (1.5 - 1) * 0.5 = 0.25.
        // Several routes to one parameter add up before the sum is limited.
        const unsigned mask = 0u - static_cast<unsigned>(code);
        float result = v;
        for (int j = 0; j < 4; ++j)
            if (mask & (1u << j))
                result += (2.0f * m_parameters[kKnobA1Depth + 2 * j] - 1.0f) * m_knobControl[j >> 1];
        // Written as a negated comparison so that NaN also ends as 0.
        if (!(result > 0.0f))
            return 0.0f;
        return result < 1.0f ? result : 1.0f;
    }
    if (code >= kOffsetCodeCount || m_receiveOffsets == 0)
        return v;
    const float a = m_controls.get(kControlOffsetAmount + code);
    const float o = m_controls.get(kControlOffsetValue + code);
    // The amount pulls the offset value towards 1 when positive and towards 0 when negative, by
    // its square. With v + o = 0.5, an amount of 0.5 gives 0.75 * 0.5 + 0.25 = 0.625, and -0.5
    // gives 0.375.
    return (1.0f - a * a) * clamp01(v + o) + (a > 0.0f ? a * a : 0.0f);
}

void KZStrataElement::setKnobInput(int knob, float v)
{
    float control;
    // For an input from 0 to 1 the modes give 0 to 1, -1 to 0, -0.5 to 0.5, and a switch of 0 or
    // 1.
    switch (m_knobMode[knob]) {
    case 0:
        control = v;
        break;
    case 1:
        control = v - 1.0f;
        break;
    case 2:
        control = v - 0.5f;
        break;
    default:
        control = isOn(v) ? 1.0f : 0.0f;
        break;
    }
    m_knobControl[knob] = control;
    // Each knob has two routes, and both destinations must be computed again from their stored
    // values with the new control.
    reapply(m_knobDestination[2 * knob]);
    reapply(m_knobDestination[2 * knob + 1]);
}

void KZStrataElement::setKnobDestination(int j, float v)
{
    const int input = kKnobAInput + (j >> 1);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << j);
    const int old = m_knobDestination[j];
    // The bit is cleared while m_knobDestination[j] still names the old destination, so that
    // reapplying the knob input reaches that parameter and computes it without this route. With
    // the new destination entered first, the old one would keep its last knob offset. Bits of
    // other routes to the same parameter stay set.
    m_controlMask[old] = static_cast<std::uint8_t>(m_controlMask[old] & ~bit);
    // The old destination returns to its plain value.
    reapply(input);
    const int destination = kNoneDestination + choice(v, kSlotParameterEnd - kNoneDestination);
    m_knobDestination[j] = destination;
    m_controlMask[destination] = static_cast<std::uint8_t>(m_controlMask[destination] | bit);
    reapply(input);
}

// ---- Items ----

KZStrataDataSlot* KZStrataElement::requestItem(int bankType, int newId, int oldId)
{
    KZStrataDataSlot* record = nullptr;
    // The new item is requested before the old one is released, so an item that is both never
    // drops to a count of zero in between. setSampleItem and setSourceItem pass -1 as the old id
    // because they must publish the selection before they release.
    if (namesItem(newId) && m_content)
        record = m_content->requestLoad(bankType, (newId >> 8) & 0xFF, newId & 0xFF, (newId >> 16) != 0);
    releaseItem(bankType, oldId);
    return record;
}

void KZStrataElement::releaseItem(int bankType, int id)
{
    if (!namesItem(id) || bankType <= 0)
        return;
    if (m_parent) {
        // The type goes in the top byte above the id with its variant flag: type 2 and id 0x10305
        // become 0x02010305.
        m_parent->queueUnload((static_cast<std::uint32_t>(bankType) << 24) + static_cast<std::uint32_t>(id));
    } else if (m_content) {
        m_content->requestUnload(bankType, (id >> 8) & 0xFF, id & 0xFF, (id >> 16) != 0);
    }
}

KZStrataItemId KZStrataElement::selection(int bankType, int id)
{
    return (static_cast<std::uint32_t>(bankType) << 24) + static_cast<std::uint32_t>(id);
}

const KZStrataDataSlot* KZStrataElement::selectionSlot(KZStrataItemId word) const
{
    return m_content ? m_content->itemSlot(word) : nullptr;
}

// The new item is counted before note-ons can see it, and the old one let go
// only after they no longer can.
void KZStrataElement::setSampleItem(int id)
{
    const int old = m_sampleItemId.exchange(id);
    if (id == old)
        return;
    // The old item is released under the current bank type, so this type must not change while an
    // item is held. Returning early for an unchanged id keeps requests and releases paired.
    const int type = m_values.sampleBankType;
    requestItem(type, id, -1);
    m_sampleSelection.store(selection(type, id), std::memory_order_seq_cst);
    releaseItem(type, old);
}

void KZStrataElement::setSourceItem(int bankType, int id)
{
    const int old = m_sourceItemId;
    const int oldType = m_sourceItemType;
    // The same id under another bank type is a different item, so both must match before the call
    // can be skipped.
    if (id == old && bankType == oldType)
        return;
    // The old item goes back under the type it was requested as: Drawbar and
    // Analog elements keep their source item across type changes.
    m_sourceItemId = id;
    m_sourceItemType = bankType;
    requestItem(bankType, id, -1);
    m_sourceSelection.store(selection(bankType, id), std::memory_order_seq_cst);
    releaseItem(oldType, old);
}

// ---- Type change ----

void KZStrataElement::changeType(int type)
{
    // The type it has already: its settings stay.
    const int old = m_type;
    if (type == old)
        return;
    // Sample settings the new type's parameters 17 to 48 do not set again.
    m_values.sample.variantMode = 0;
    m_values.sample.legatoAttack = 0.0f;
    m_values.sample.legatoFilterAttack = 0.0f;
    // Release the effect or main item under the old meaning; the stored
    // value of 19 is kept for the new meaning.
    if (old == kStrataElementEffect || old == kStrataElementSample || old == kStrataElementWavetable)
        applyTypeParameter(kSelectionItem, 1.0f);
    m_type = type;
    updateSilent();
    for (int i = kFirstTypeParameter; i <= kLastTypeParameter; ++i)
        reapply(i);
}

// ---- The effect ----

float KZStrataElement::effectValue(int i) const
{
    const int index = kFxParameter1 + i;
    const int mask = m_controlMask[index];
    const float stored = m_parameters[index];
    return mask != 0 ? applyControls(-mask, stored) : stored;
}

void KZStrataElement::selectEffect(int type)
{
    // Choosing the type already in place keeps the running effect and its state.
    if (type == m_effectType)
        return;
    // An audio block may still be using the old effect, so it is withdrawn here and handed to the
    // dispose queue. Until the store at the end, audioEffect answers null.
    disposeEffect(m_effect.exchange(nullptr, std::memory_order_acq_rel));
    m_effectType = type;
    FX* fx = type < kNoEffect ? FX::create(type) : nullptr;
    if (!fx)
        return;
    fx->setTempo(m_controls.get(kControlTempo), m_controls.get(kControlBeatsPerSample));
    if (m_controls.get(kControlKeyInputSwitch) < 0.5f)
        fx->setControlInput(m_controls.keyInput());
    fx->prepare(m_sampleRate);
    for (int i = 0; i < FX::kParameterCount; ++i) {
        const float v = effectValue(i);
        // Pending bits may remain from the former effect. As m_effectValues now holds the new
        // value, such a bit merely sends the same value again. Calling setParameter from this
        // thread is allowed only because the effect is not published yet.
        m_effectValues[i] = v;
        fx->setParameter(i, v);
    }
    // Published only once it is fully prepared.
    m_effect.store(fx, std::memory_order_release);
}

void KZStrataElement::disposeEffect(FX* effect)
{
    if (!effect)
        return;
    // Without content there is no queue to wait in and the effect is deleted at once, so no audio
    // block may be using it then.
    if (m_content)
        m_content->queueDispose(nullptr, effect);
    else
        delete effect;
}

FX* KZStrataElement::audioEffect()
{
    FX* fx = m_effect.load(std::memory_order_acquire);
    if (!fx)
        return nullptr;
    // Takes all pending bits in one step, so a bit set afterwards waits for the next call. The
    // acquire pairs with the release in applyEffectParameter and makes the values written before
    // the bits visible. A mask of binary 101 sends parameters 0 and 2. With no effect present the
    // function has already returned, and the bits stay pending.
    std::uint32_t pending = m_effectPending.exchange(0, std::memory_order_acquire);
    for (int i = 0; pending != 0; ++i, pending >>= 1)
        if (pending & 1u)
            fx->setParameter(i, m_effectValues[i]);
    return fx;
}

void KZStrataElement::applyEffectParameter(int index, float v)
{
    switch (index) {
    case kFxType:
        selectEffect(choice(v, 129));
        break;
    case kFxAuxOut:
        m_values.effect.auxMode = choice(v, 16);
        // Buses above the outputs this element was given fall back to the last allowed one; a
        // limit of 0 leaves only bus 0.
        m_values.effect.auxBus = std::min(choice(v, 33), m_outputLimit);
        break;
    case kFxSend1:
    case kFxSend1 + 1:
    case kFxSend1 + 2:
    case kFxSend1 + 3:
        // A square law: 0.5 gives a gain of 1 and 1.0 gives 4.
        m_values.effect.send[index - kFxSend1] = 4.0f * v * v;
        break;
    default:
        if (index >= kFxParameter1 && index < kFxParameter1 + FX::kParameterCount) {
            // The effect belongs to the audio thread: it takes the value at
            // its next block (audioEffect).
            const int i = index - kFxParameter1;
            // The value must be written before its bit is set, or the audio thread could take the
            // bit and read the old value. Several changes before the next block collapse into the
            // last one.
            m_effectValues[i] = v;
            m_effectPending.fetch_or(1u << i, std::memory_order_release);
        }
        break;
    }
}
