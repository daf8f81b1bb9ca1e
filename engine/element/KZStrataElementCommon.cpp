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
    case 0:
        m_mute = isOn(v);
        updateSilent();
        break;
    case 1:
        changeType(choice(v, 16));
        break;
    case 2: {
        const int receive = isOn(v);
        if (m_receiveOffsets.exchange(receive) != receive)
            for (int p : {98, 106, 104, 126, 127, 130, 110, 111, 112, 57, 3})
                reapply(p);
        break;
    }
    case 3: {
        const int quality = choice(m_controls.get(kControlQuality), 3);
        const int variant = quality == 0 ? 1 : quality == 2 ? 0 : 1 - isOn(v);
        if (m_variant.exchange(variant) != variant)
            setSampleItem((m_sampleItemId & 0xFFFF) | (variant << 16));
        break;
    }
    case 4:
    case 5:
        m_knobMode[index - 4] = choice(v, 4);
        break;
    case 6:
    case 8:
    case 10:
    case 12:
        setKnobDestination((index - 6) / 2, v);
        break;
    case 14:
    case 15:
        setKnobInput(index - 14, v);
        break;

    case 49:
    case 50:
    case 51:
        m_keyFade[index - 49] = v;
        makeCrossfadeTable(m_keyTable, m_keyFade);
        break;
    case 52:
    case 53:
    case 54:
        m_velocityFade[index - 52] = v;
        makeCrossfadeTable(m_velocityTable, m_velocityFade);
        break;
    case 55:
        e.triggerCondition = choice(v, 16);
        break;
    case 56:
        e.muteCondition = choice(v, 16);
        break;
    case 57: {
        int mode = choice(v, 5);
        if (m_controlMask[57] == 0 && m_receiveOffsets != 0) {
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
    case 58:
        e.maxVoices = 1 + choice(v, 64);
        break;
    case 59:
        e.envelopeMode = isOn(v);
        break;
    case 60: {
        const int u = choice(v, 8);
        e.unisonCount = u;
        e.unisonStep = u == 0 ? 0.0f : 1.0f / static_cast<float>(u);
        break;
    }
    case 61:
        e.unisonDetune = v * v * v * kLn2 / 12.0f;
        break;
    case 62:
        e.unisonPan = 2.0f * v;
        break;
    case 63:
        e.noteDelayMode = choice(v, 8);
        break;
    case 64:
        e.delayTime = v;
        break;
    case 65:
        e.velocityToDelay = 3.0f * v - 1.5f;
        break;
    case 66:
        e.randomDelay = v;
        break;
    case 67:
        e.startPoint = offset(kOffsetStart, v);
        break;
    case 68:
        e.velocityToStart = 2.0f * v - 1.0f;
        break;
    case 69:
        e.randomStart = v;
        break;
    case 70:
        e.octave = 12 * (truncate(8.0f * v + 0.5f) - 4);
        updatePitch();
        break;
    case 71:
        e.semitones = truncate(24.0f * v + 0.5f) - 12;
        updatePitch();
        break;
    case 72:
        e.cents = 2.0f * centredSquare(v);
        updatePitch();
        break;
    case 73:
        e.pitchKeytrack = 4.0f * v - 1.0f;
        break;
    case 74:
        e.randomPitch = v * v * v * v * kLn2;
        break;
    case 75:
        e.patchPitchBend = isOn(v);
        break;
    case 76:
        e.glideMode = choice(v, 4);
        break;
    case 77:
        e.glideType = isOn(v);
        break;
    case 78:
        e.glideCoefficient = envRateCoefficient(time(offset(kOffsetGlide, v)), m_controlPeriod);
        bumpStamp();
        break;
    case 79:
        e.velocityToGlide = (v - 0.5f) * kLn1024;
        break;
    case 80:
        e.attackBend = centredSquare(v) * 12.0f * kLn2;
        break;
    case 81:
        e.velocityToBend = 2.0f * v - 1.0f;
        break;
    case 82:
        e.releaseBend = centredSquare(v) * 12.0f * kLn2;
        break;
    case 83:
        e.legatoRetrigger = choice(v, 5);
        break;
    case 84:
        e.releaseRetrigger = choice(v, 5);
        break;
    case 85:
        e.lfo3Wave = choice(v, 16);
        break;
    case 86:
        e.lfo3Sync = choice(v, 5);
        break;
    case 87: {
        const float w = m_controls.get(kControlLfoRateSwitch) > 0.5f ? offset(kOffsetLfoRate, v) : v;
        e.lfo3Rate = std::exp(6.8024f * w - 2.70805f) * m_controlPeriod;
        e.lfo3SyncedRate = syncFactor(w) * m_controlPeriod / 30.0f;
        bumpStamp();
        break;
    }
    case 88:
        e.lfo3Phase = v;
        break;

    case 89:
        e.modEnv.startLevel = 2.0f * v - 1.0f;
        break;
    case 90:
        e.modEnv.time1 = ticks(v);
        break;
    case 91:
        e.modEnv.level1 = 2.0f * v - 1.0f;
        break;
    case 92:
        e.modEnv.time2 = ticks(v);
        break;
    case 93:
        e.modEnv.level2 = 2.0f * v - 1.0f;
        break;
    case 94:
        e.modEnv.time3 = ticks(v);
        break;
    case 95:
        e.modEnv.sustainLevel = 2.0f * v - 1.0f;
        break;
    case 96:
        e.modEnv.releaseTime = ticks(v);
        break;
    case 97:
        e.modEnv.releaseLevel = 2.0f * v - 1.0f;
        break;

    case 98:
        e.wave = m_type == kStrataElementSample ? v : offset(kOffsetWave, v);
        bumpStamp();
        break;
    case 99:
        e.keyToWave = 2.0f * v - 1.0f;
        break;
    case 100:
        e.velocityToWave = 3.0f * v - 1.5f;
        break;
    case 101:
        e.randomWave = v;
        break;
    case 102:
        e.spare = v;
        bumpStamp();
        break;
    case 103:
        e.filterMode = choice(v, 16);
        markChanged();
        break;
    case 104:
        e.resonance = offset(kOffsetResonance, v);
        bumpStamp();
        break;
    case 105:
        e.velocityToResonance = 2.0f * v - 1.0f;
        break;
    case 106:
        e.cutoff = offset(kOffsetCutoff, v) * kLn1024 + m_middleCPitch;
        bumpStamp();
        break;
    case 107:
        e.keyToCutoff = 4.0f * v - 1.0f;
        bumpStamp();
        break;
    case 108:
        e.velocityToCutoff = v - 0.5f;
        break;
    case 109:
        e.randomCutoff = v * v / 2.0f;
        break;
    case 110:
        e.filterEnvAmount = (2.0f * offset(kOffsetFilterEnv, v) - 1.0f) * kLn1024;
        bumpStamp();
        break;

    case 111:
        e.filtEnv.attack = time(offset(kOffsetFilterAttack, v));
        break;
    case 112:
        e.filtEnv.decay = time(offset(kOffsetFilterDecay, v));
        break;
    case 113:
        e.filtEnv.sustain = sustainLevel(offset(kOffsetFilterSustain, v));
        break;
    case 114:
        e.filtEnv.fade = fadeTime(v);
        break;
    case 115:
        e.filtEnv.release = time(offset(kOffsetFilterDecay, v));
        break;
    case 116:
        e.filtEnv.decayCurve = std::exp(9.0f * v - 7.0f);
        break;
    case 117:
        e.filtEnv.velocityToLevel = 4.0f * v - 2.0f;
        break;
    case 118:
        e.filtEnv.velocityToAttack = 4.0f - 8.0f * v;
        break;
    case 119:
        e.filtEnv.velocityToDecay = 4.0f - 8.0f * v;
        setParameter(121, 0.5f * v + 0.25f);
        break;
    case 120:
        e.filtEnv.keyToDecay = 2.0f - 4.0f * v;
        setParameter(122, 0.3f * v + 0.35f);
        break;
    case 121:
        e.filtEnv.velocityToRelease = 4.0f - 8.0f * v;
        break;
    case 122:
        e.filtEnv.keyToRelease = 2.0f - 4.0f * v;
        break;
    case 123:
        e.tempoToEnvRates = v;
        break;
    case 124:
        e.muteFadeTime = v * v;
        break;
    case 125:
        e.noteOnClick = v;
        break;

    case 126:
        e.ampEnv.attack = time(offset(kOffsetAttack, v));
        break;
    case 127:
        e.ampEnv.decay = time(offset(kOffsetDecay, v));
        break;
    case 128:
        e.ampEnv.sustain = sustainLevel(offset(kOffsetSustain, v));
        break;
    case 129:
        e.ampEnv.fade = fadeTime(v);
        break;
    case 130:
        e.ampEnv.release = time(offset(kOffsetRelease, v));
        break;
    case 131:
        e.ampEnv.decayCurve = std::exp(9.0f * v - 7.0f);
        break;
    case 132:
        e.ampEnv.velocityToLevel = 4.0f * v - 2.0f;
        break;
    case 133:
        e.ampEnv.velocityToAttack = 4.0f - 8.0f * v;
        break;
    case 134:
        e.ampEnv.velocityToDecay = 4.0f - 8.0f * v;
        e.ampEnv.velocityToRelease = 2.0f - 4.0f * v;
        break;
    case 135:
        e.ampEnv.keyToDecay = 2.0f - 4.0f * v;
        break;
    case 137:
        e.ampEnv.keyToRelease = v > 0.01f ? 2.0f - 4.0f * v : 0.3f * e.ampEnv.keyToDecay;
        break;
    case 138:
        e.receiveVelocity = isOn(v);
        break;
    case 139:
        e.levelFactor = 2.0f * v * v;
        e.outputLevel = e.levelFactor * m_controls.get(kControlExpression);
        updateSilent();
        bumpStamp();
        break;
    case 140:
        e.outputPan = v;
        bumpStamp();
        break;
    case 141:
        e.panKeytrack = 2.0f * v - 1.0f;
        break;
    case 142:
        e.randomPan = v / 2.0f;
        break;
    case 143:
        e.alternatingPan = 2.0f * v - 1.0f;
        break;
    case 144: {
        static const int kPriorities[3] = {0, 1, 6};
        e.priority = kPriorities[choice(v, 3)];
        break;
    }
    case 145:
    case 146:
        m_knobSource[index - 145] = choice(v, 8);
        break;
    case 147:
        e.receiveAftertouch = isOn(v);
        break;
    case 148: {
        const int key = choice(v, 129);
        e.undampedKey = key == 0 ? kNoUndampedKey : key;
        break;
    }
    case 149:
        e.receiveModWheel = isOn(v);
        break;
    case 150:
        e.lfo3Depth = 1.0f - v;
        bumpStamp();
        break;
    case 151:
        e.lfo3Delay = time(v);
        break;
    case 152: {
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
