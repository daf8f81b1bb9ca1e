#pragma once

// The 256 parameters of a patch element by number. The common parameters
// (0 to 16 and 49 to 171) mean the same for every element type; 17 to 48
// mean what the element's type gives them (each type's names below share
// their numbers with the other types'); 172 to 251 are the sixteen
// modulation slots' five settings each; 252 to 255 are stored only.
struct KZStrataElementParameters {
    enum ElementParameter : int {
        kMute = 0,
        kType = 1,
        kReceiveOffsets = 2, // "Receive CC/EE"
        kEcoMode = 3,
        kKnobAMode = 4,
        kKnobBMode = 5,
        // The knob destinations and their depths: A1, A2, B1, B2.
        kKnobA1Destination = 6,
        kKnobA1Depth = 7,
        kKnobA2Destination = 8,
        kKnobA2Depth = 9,
        kKnobB1Destination = 10,
        kKnobB1Depth = 11,
        kKnobB2Destination = 12,
        kKnobB2Depth = 13,
        kKnobAInput = 14,
        kKnobBInput = 15,
        kNoDestination = 16, // "OFF": the destination that means none
        // The type-specific places that clear an element's selection: its
        // bank and its item, or its effect (1.0 selects none).
        kSelectionBank = 18,
        kSelectionItem = 19,

        kKeyLow = 49,
        kKeyHigh = 50,
        kKeyFade = 51,
        kVelocityLow = 52,
        kVelocityHigh = 53,
        kVelocityFade = 54,
        kTriggerCondition = 55,
        kMuteCondition = 56,
        kMonoMode = 57,
        kMaxVoices = 58,
        kEnvelopeMode = 59,
        kUnisonVoices = 60,
        kUnisonDetune = 61,
        kUnisonPan = 62,
        kNoteDelay = 63,
        kDelayTime = 64,
        kVelocityToDelay = 65,
        kRandomDelay = 66,
        kStartPoint = 67,
        kVelocityToStart = 68,
        kRandomStart = 69,
        kOctave = 70,
        kSemitones = 71,
        kCents = 72,
        kPitchKeytrack = 73,
        kRandomPitch = 74,
        kPatchPitchBend = 75,
        kGlideMode = 76,
        kGlideType = 77,
        kGlideTime = 78,
        kVelocityToGlide = 79,
        kAttackBend = 80,
        kVelocityToBend = 81,
        kReleaseBend = 82,
        kLegatoRetrigger = 83,
        kReleaseRetrigger = 84,
        kLfo3Wave = 85,
        kLfo3Sync = 86,
        kLfo3Rate = 87,
        kLfo3Phase = 88,
        // Mod Env: "Level 1" is its start level, "Level 5" its release level.
        kModEnvStartLevel = 89,
        kModEnvTime1 = 90,
        kModEnvLevel1 = 91,
        kModEnvTime2 = 92,
        kModEnvLevel2 = 93,
        kModEnvTime3 = 94,
        kModEnvSustain = 95,
        kModEnvReleaseTime = 96,
        kModEnvReleaseLevel = 97,
        kWave = 98,
        kKeyToWave = 99,
        kVelocityToWave = 100,
        kRandomWave = 101,
        kSpare = 102,
        kFilterMode = 103,
        kResonance = 104,
        kVelocityToResonance = 105,
        kCutoff = 106,
        kKeyToCutoff = 107,
        kVelocityToCutoff = 108,
        kRandomCutoff = 109,
        kFilterEnvAmount = 110, // "Env2"
        kFilterAttack = 111,
        kFilterDecay = 112,
        kFilterSustain = 113,
        kFilterFade = 114,
        kFilterRelease = 115,
        kFilterDecayCurve = 116,
        kFilterVelocityToLevel = 117,
        kFilterVelocityToAttack = 118,
        kFilterVelocityToDecay = 119,
        kFilterKeyToDecay = 120, // "F. Dec/Rel Keytrack"
        kFilterVelocityToRelease = 121,
        kFilterKeyToRelease = 122,
        kTempoToEnvRates = 123,
        kMuteFadeTime = 124,
        kNoteOnClick = 125,
        kAttack = 126,
        kDecay = 127,
        kSustain = 128,
        kFade = 129,
        kRelease = 130,
        kDecayCurve = 131,
        kVelocityToLevel = 132,
        kVelocityToAttack = 133,
        kVelocityToDecay = 134,
        kDecayKeytrack = 135,
        kReleaseKeytrack = 137,
        kReceiveVelocity = 138,
        kOutputLevel = 139,
        kOutputPan = 140,
        kPanKeytrack = 141,
        kRandomPan = 142,
        kAlternatingPan = 143,
        kPriority = 144,
        kKnobASource = 145,
        kKnobBSource = 146,
        kReceiveAftertouch = 147,
        kUndampedKey = 148, // "Undamped >"
        kReceiveModWheel = 149,
        kLfo3Depth = 150,
        kLfo3Delay = 151,
        kUserSamples = 152, // the sample bank type: user samples from one half

        // Effect elements.
        kFxType = 19, // "FX"
        kFxAuxOut = 20,
        kFxSend1 = 21, // to kFxSend4 = 24
        kFxParameter1 = 25, // the effect's twelve parameters, to 36

        // Drawbar elements.
        kDrawbarBank = 18,
        kDrawbarItem = 19,
        kPercussionTrigger = 20,
        kPercussion = 21,
        kPercussionLevel = 22,
        kPercussionDecay = 23,
        kPercussionHarmonic = 24,
        // The nine drawbars in the order their parameters list them:
        // 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'.
        kDrawbarFirst = 25,
        kDrawbarLast = 33,
        kKeyClick = 34,
        kClickLength = 35,
        kOffClick = 36,

        // Sample elements.
        kSampleVariantMode = 17,
        kSampleBank = 18,
        kSampleWave = 19,
        kForceMono = 20,
        kFormant = 22,
        kVelocityToFormant = 23,
        kRandomFormant = 24,
        kLegatoStart = 28,
        kLegatoAttack = 29,
        kLegatoFilterAttack = 30,
        kVelocityOffset = 33,
        kVelocityScale = 34,
        kVelocityRandom = 35,

        // Wavetable elements (the Analog elements share 22, 23, 28 and 29).
        kWavetableBank = 18,
        kWavetableWave = 19,
        kSync = 21,
        kOscSemitones = 22,
        kOscCents = 23,
        kWavetableAliasing = 24,
        kSecondWave = 28, // the Wavetable's "Osc2 Wave", the Analog's "Osc3 Wave"
        kSecondMix = 29, // the Wavetable's "Osc2 Mix", the Analog's "Osc3 Mix"

        // FM elements: operator 1 at 17 to 24, operator 2 at 25 to 32.
        kFmOperator1 = 17,
        kFmOperator2 = 25,
        kFmThruMix = 19, // operator 1's third setting
        kFmKeytrack = 27, // operator 2's third setting
        kFmEnvRate = 33,
        kFmEnvLevel = 34,
        kFmLfCarrier = 35,
        kFmVelocityToDecay = 36,

        // Analog elements.
        kAnalogFilter = 17,
        kOsc1Phase = 18,
        kAnalogWave = 19,
        kHighpass = 20,
        kOsc1Mix = 21,
        kPulseWidth = 24, // "Minimum Pulse Width"
        kOsc2Semitones = 25,
        kOsc2Cents = 26,
        kOsc2Wave = 27,
        kSubOsc = 30,
        kNoise = 31,
        kOsc3FilterMod = 32,
        kOsc2Mix = 33,
        kAnalogWavetable = 34,
        kFilterDrive = 35,
        kAnalogAliasing = 36,
        kOsc3Mute = 37,
    };

    static constexpr int kFirstTypeParameter = 17;
    static constexpr int kLastTypeParameter = 48;
    static constexpr int kFirstSlotParameter = 172;
    static constexpr int kSlotParameterEnd = 252;

    // The offsets of one FM operator's settings from its first parameter
    // (the third is the operator's own: "Thru Mix" or "Keytrack").
    enum FmOperatorSetting : int {
        kFmCoarse = 0,
        kFmFine = 1,
        kFmOwn = 2,
        kFmDepth = 3,
        kFmVelocitySensitivity = 4,
        kFmLowScale = 5,
        kFmBreakpoint = 6,
        kFmHighScale = 7,
        kFmOperatorSize = 8,
    };

    // A modulation slot's five settings: slot k's setting f is parameter
    // kFirstSlotParameter + 5 k + f.
    enum SlotSetting : int {
        kSlotSource = 0,
        kSlotSecond = 1, // " %ld Mod": a second source or an operator
        kSlotParameter = 2,
        kSlotDestination = 3,
        kSlotDepth = 4,
        kSlotSettingCount = 5,
    };

    static constexpr int slotParameter(int slot, int setting)
    {
        return kFirstSlotParameter + kSlotSettingCount * slot + setting;
    }
};
