// The parameters whose meaning is the same for every element type: 0 to 16
// and 49 to 171.

#include "engine/element/KZStrataElement.h"
#include "engine/util/KZStrataCurves.h"
#include "engine/util/KZStrataLaws.h"
#include "engine/util/KZStrataValueDisplay.h"

#include <cmath>
#include <initializer_list>

using strata::centredSquare;
using strata::choice;
using strata::isOn;
using strata::truncate;

namespace {

using strata::kLn1024;
using strata::kLn2;

// "Undamped >" at its lowest: no key is undamped.
constexpr int kNoUndampedKey = 128;

// A signed fade time: positive rises to the peak, negative falls to 0.
float fadeTime(float v)
{
    if (v >= 0.52f)
        return std::exp(15.0f - 20.0f * v);
    if (v > 0.48f)
        return 0.0f;
    return -std::exp(20.0f * v - 5.0f);
}

float sustainLevel(float v)
{
    if (!(v >= 0.00000001f))
        return 0.00000001f;
    return v > 0.99f ? 0.99f : v;
}

} // namespace

void KZStrataElement::applyCommon(int index, float v)
{
    KZStrataElementValues& e = m_values;
    auto time = [](float x) { return timeCurve(x); };
    // Control ticks, never below one.
    auto ticks = [this](float x) {
        return timeCurve(x) * m_sampleRate / static_cast<float>(kControlPeriodSamples) + 1.0f;
    };
    auto offset = [this](int code, float x) { return applyControls(code, x); };

    switch (index) {
    case kMute:
        m_mute = isOn(v);
        updateSilent();
        break;
    case kType:
        changeType(choice(v, 16));
        break;
    case kReceiveOffsets: {
        const int receive = isOn(v);
        if (m_receiveOffsets.exchange(receive) != receive)
            for (int p : {kWave, kCutoff, kResonance, kAttack, kDecay, kRelease, kFilterEnvAmount, kFilterAttack,
                     kFilterDecay, kMonoMode, kEcoMode})
                reapply(p);
        break;
    }
    case kEcoMode: {
        const int quality = choice(m_controls.get(kControlQuality), 3);
        const int variant = quality == 0 ? 1 : quality == 2 ? 0 : 1 - isOn(v);
        if (m_variant.exchange(variant) != variant)
            setSampleItem((m_sampleItemId & 0xFFFF) | (variant << 16));
        break;
    }
    case kKnobAMode:
    case kKnobBMode:
        m_knobMode[index - kKnobAMode] = choice(v, 4);
        break;
    case kKnobA1Destination:
    case kKnobA2Destination:
    case kKnobB1Destination:
    case kKnobB2Destination:
        setKnobDestination((index - kKnobA1Destination) / 2, v);
        break;
    case kKnobAInput:
    case kKnobBInput:
        setKnobInput(index - kKnobAInput, v);
        break;

    case kKeyLow:
    case kKeyHigh:
    case kKeyFade:
        m_keyFade[index - kKeyLow] = v;
        makeCrossfadeTable(m_keyTable, m_keyFade);
        break;
    case kVelocityLow:
    case kVelocityHigh:
    case kVelocityFade:
        m_velocityFade[index - kVelocityLow] = v;
        makeCrossfadeTable(m_velocityTable, m_velocityFade);
        break;
    case kTriggerCondition:
        e.triggerCondition = choice(v, 16);
        break;
    case kMuteCondition:
        e.muteCondition = choice(v, 16);
        break;
    case kMonoMode: {
        int mode = choice(v, 5);
        if (m_controlMask[kMonoMode] == 0 && m_receiveOffsets != 0) {
            const int voiceMode = choice(m_controls.get(kControlVoiceMode), 3);
            if (voiceMode == 0)
                mode = 0;
            else if (voiceMode == 2 && mode == 0)
                mode = 4;
        }
        if (mode != 0 && m_monoOverride != 0)
            mode = m_monoOverride;
        e.monoMode = mode;
        break;
    }
    case kMaxVoices:
        e.maxVoices = 1 + choice(v, 64);
        break;
    case kEnvelopeMode:
        e.envelopeMode = isOn(v);
        break;
    case kUnisonVoices: {
        const int u = choice(v, 8);
        e.unisonCount = u;
        e.unisonStep = u == 0 ? 0.0f : 1.0f / static_cast<float>(u);
        break;
    }
    case kUnisonDetune:
        e.unisonDetune = v * v * v * kLn2 / 12.0f;
        break;
    case kUnisonPan:
        e.unisonPan = 2.0f * v;
        break;
    case kNoteDelay:
        e.noteDelayMode = choice(v, 8);
        break;
    case kDelayTime:
        e.delayTime = v;
        break;
    case kVelocityToDelay:
        e.velocityToDelay = 3.0f * v - 1.5f;
        break;
    case kRandomDelay:
        e.randomDelay = v;
        break;
    case kStartPoint:
        e.startPoint = offset(kOffsetStart, v);
        break;
    case kVelocityToStart:
        e.velocityToStart = 2.0f * v - 1.0f;
        break;
    case kRandomStart:
        e.randomStart = v;
        break;
    case kOctave:
        e.octave = 12 * (truncate(8.0f * v + 0.5f) - 4);
        updatePitch();
        break;
    case kSemitones:
        e.semitones = truncate(24.0f * v + 0.5f) - 12;
        updatePitch();
        break;
    case kCents:
        e.cents = 2.0f * centredSquare(v);
        updatePitch();
        break;
    case kPitchKeytrack:
        e.pitchKeytrack = 4.0f * v - 1.0f;
        break;
    case kRandomPitch:
        e.randomPitch = v * v * v * v * kLn2;
        break;
    case kPatchPitchBend:
        e.patchPitchBend = isOn(v);
        break;
    case kGlideMode:
        e.glideMode = choice(v, 4);
        break;
    case kGlideType:
        e.glideType = isOn(v);
        break;
    case kGlideTime:
        e.glideCoefficient = envRateCoefficient(time(offset(kOffsetGlide, v)), m_controlPeriod);
        bumpStamp();
        break;
    case kVelocityToGlide:
        e.velocityToGlide = (v - 0.5f) * kLn1024;
        break;
    case kAttackBend:
        e.attackBend = centredSquare(v) * 12.0f * kLn2;
        break;
    case kVelocityToBend:
        e.velocityToBend = 2.0f * v - 1.0f;
        break;
    case kReleaseBend:
        e.releaseBend = centredSquare(v) * 12.0f * kLn2;
        break;
    case kLegatoRetrigger:
        e.legatoRetrigger = choice(v, 5);
        break;
    case kReleaseRetrigger:
        e.releaseRetrigger = choice(v, 5);
        break;
    case kLfo3Wave:
        e.lfo3Wave = choice(v, 16);
        break;
    case kLfo3Sync:
        e.lfo3Sync = choice(v, 5);
        break;
    case kLfo3Rate: {
        const float w = m_controls.get(kControlLfoRateSwitch) > 0.5f ? offset(kOffsetLfoRate, v) : v;
        e.lfo3Rate = std::exp(6.8024f * w - 2.70805f) * m_controlPeriod;
        e.lfo3SyncedRate = syncFactor(w) * m_controlPeriod / 30.0f;
        bumpStamp();
        break;
    }
    case kLfo3Phase:
        e.lfo3Phase = v;
        break;

    case kModEnvStartLevel:
        e.modEnv.startLevel = 2.0f * v - 1.0f;
        break;
    case kModEnvTime1:
        e.modEnv.time1 = ticks(v);
        break;
    case kModEnvLevel1:
        e.modEnv.level1 = 2.0f * v - 1.0f;
        break;
    case kModEnvTime2:
        e.modEnv.time2 = ticks(v);
        break;
    case kModEnvLevel2:
        e.modEnv.level2 = 2.0f * v - 1.0f;
        break;
    case kModEnvTime3:
        e.modEnv.time3 = ticks(v);
        break;
    case kModEnvSustain:
        e.modEnv.sustainLevel = 2.0f * v - 1.0f;
        break;
    case kModEnvReleaseTime:
        e.modEnv.releaseTime = ticks(v);
        break;
    case kModEnvReleaseLevel:
        e.modEnv.releaseLevel = 2.0f * v - 1.0f;
        break;

    case kWave:
        e.wave = m_type == kStrataElementSample ? v : offset(kOffsetWave, v);
        bumpStamp();
        break;
    case kKeyToWave:
        e.keyToWave = 2.0f * v - 1.0f;
        break;
    case kVelocityToWave:
        e.velocityToWave = 3.0f * v - 1.5f;
        break;
    case kRandomWave:
        e.randomWave = v;
        break;
    case kSpare:
        e.spare = v;
        bumpStamp();
        break;
    case kFilterMode:
        e.filterMode = choice(v, 16);
        markChanged();
        break;
    case kResonance:
        e.resonance = offset(kOffsetResonance, v);
        bumpStamp();
        break;
    case kVelocityToResonance:
        e.velocityToResonance = 2.0f * v - 1.0f;
        break;
    case kCutoff:
        e.cutoff = offset(kOffsetCutoff, v) * kLn1024 + m_middleCPitch;
        bumpStamp();
        break;
    case kKeyToCutoff:
        e.keyToCutoff = 4.0f * v - 1.0f;
        bumpStamp();
        break;
    case kVelocityToCutoff:
        e.velocityToCutoff = v - 0.5f;
        break;
    case kRandomCutoff:
        e.randomCutoff = v * v / 2.0f;
        break;
    case kFilterEnvAmount:
        e.filterEnvAmount = (2.0f * offset(kOffsetFilterEnv, v) - 1.0f) * kLn1024;
        bumpStamp();
        break;

    case kFilterAttack:
        e.filtEnv.attack = time(offset(kOffsetFilterAttack, v));
        break;
    case kFilterDecay:
        e.filtEnv.decay = time(offset(kOffsetFilterDecay, v));
        break;
    case kFilterSustain:
        e.filtEnv.sustain = sustainLevel(offset(kOffsetFilterSustain, v));
        break;
    case kFilterFade:
        e.filtEnv.fade = fadeTime(v);
        break;
    case kFilterRelease:
        e.filtEnv.release = time(offset(kOffsetFilterDecay, v));
        break;
    case kFilterDecayCurve:
        e.filtEnv.decayCurve = std::exp(9.0f * v - 7.0f);
        break;
    case kFilterVelocityToLevel:
        e.filtEnv.velocityToLevel = 4.0f * v - 2.0f;
        break;
    case kFilterVelocityToAttack:
        e.filtEnv.velocityToAttack = 4.0f - 8.0f * v;
        break;
    case kFilterVelocityToDecay:
        e.filtEnv.velocityToDecay = 4.0f - 8.0f * v;
        setParameter(kFilterVelocityToRelease, 0.5f * v + 0.25f);
        break;
    case kFilterKeyToDecay:
        e.filtEnv.keyToDecay = 2.0f - 4.0f * v;
        setParameter(kFilterKeyToRelease, 0.3f * v + 0.35f);
        break;
    case kFilterVelocityToRelease:
        e.filtEnv.velocityToRelease = 4.0f - 8.0f * v;
        break;
    case kFilterKeyToRelease:
        e.filtEnv.keyToRelease = 2.0f - 4.0f * v;
        break;
    case kTempoToEnvRates:
        e.tempoToEnvRates = v;
        break;
    case kMuteFadeTime:
        e.muteFadeTime = v * v;
        break;
    case kNoteOnClick:
        e.noteOnClick = v;
        break;

    case kAttack:
        e.ampEnv.attack = time(offset(kOffsetAttack, v));
        break;
    case kDecay:
        e.ampEnv.decay = time(offset(kOffsetDecay, v));
        break;
    case kSustain:
        e.ampEnv.sustain = sustainLevel(offset(kOffsetSustain, v));
        break;
    case kFade:
        e.ampEnv.fade = fadeTime(v);
        break;
    case kRelease:
        e.ampEnv.release = time(offset(kOffsetRelease, v));
        break;
    case kDecayCurve:
        e.ampEnv.decayCurve = std::exp(9.0f * v - 7.0f);
        break;
    case kVelocityToLevel:
        e.ampEnv.velocityToLevel = 4.0f * v - 2.0f;
        break;
    case kVelocityToAttack:
        e.ampEnv.velocityToAttack = 4.0f - 8.0f * v;
        break;
    case kVelocityToDecay:
        e.ampEnv.velocityToDecay = 4.0f - 8.0f * v;
        e.ampEnv.velocityToRelease = 2.0f - 4.0f * v;
        break;
    case kDecayKeytrack:
        e.ampEnv.keyToDecay = 2.0f - 4.0f * v;
        break;
    case kReleaseKeytrack:
        e.ampEnv.keyToRelease = v > 0.01f ? 2.0f - 4.0f * v : 0.3f * e.ampEnv.keyToDecay;
        break;
    case kReceiveVelocity:
        e.receiveVelocity = isOn(v);
        break;
    case kOutputLevel:
        e.levelFactor = 2.0f * v * v;
        e.outputLevel = e.levelFactor * m_controls.get(kControlExpression);
        updateSilent();
        bumpStamp();
        break;
    case kOutputPan:
        e.outputPan = v;
        bumpStamp();
        break;
    case kPanKeytrack:
        e.panKeytrack = 2.0f * v - 1.0f;
        break;
    case kRandomPan:
        e.randomPan = v / 2.0f;
        break;
    case kAlternatingPan:
        e.alternatingPan = 2.0f * v - 1.0f;
        break;
    case kPriority: {
        static const int kPriorities[3] = {0, 1, 6};
        e.priority = kPriorities[choice(v, 3)];
        break;
    }
    case kKnobASource:
    case kKnobBSource:
        m_knobSource[index - kKnobASource] = choice(v, 8);
        break;
    case kReceiveAftertouch:
        e.receiveAftertouch = isOn(v);
        break;
    case kUndampedKey: {
        const int key = choice(v, 129);
        e.undampedKey = key == 0 ? kNoUndampedKey : key;
        break;
    }
    case kReceiveModWheel:
        e.receiveModWheel = isOn(v);
        break;
    case kLfo3Depth:
        e.lfo3Depth = 1.0f - v;
        bumpStamp();
        break;
    case kLfo3Delay:
        e.lfo3Delay = time(v);
        break;
    case kUserSamples: {
        const int type = v >= 0.5f ? kStrataUserSampleBank : kStrataSampleBank;
        const int old = e.sampleBankType.exchange(type);
        if (type != old) {
            const int id = m_sampleItemId;
            requestItem(type, id, -1);
            m_sampleSelection.store(selection(type, id), std::memory_order_seq_cst);
            releaseItem(old, id);
        }
        break;
    }
    default:
        // 16, 136, 153 to 171 (and 7, 9, 11, 13, the knob depths): stored only.
        break;
    }
}
