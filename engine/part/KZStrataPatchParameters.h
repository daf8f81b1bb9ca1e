#pragma once

// The 252 patch parameters of a part engine by number (252 to 255 read as
// 0). The numbers without a name here (4 to 13, 16, 31, 32, 34 to 48, 79, 97
// to 102, 104, 106, 108, 110, 111, 121, 122, 136, 137, 144 to 147, 155 to
// 171) and the spare ones are stored only.
struct KZStrataPatchParameters {
    enum PatchParameter : int {
        kMute = 0,
        kQuality = 1,
        kSwitch = 2, // a flag shown as "ON" or "OFF"
        kGlideMode = 3,

        // The six edit knobs: value, destination, offset and scale.
        kKnob1Value = 14,
        kKnob2Value = 15,
        kKnob3Value = 103,
        kKnob4Value = 105,
        kKnob5Value = 107,
        kKnob6Value = 109,
        kKnob1Destination = 112,
        kKnob1Offset = 113,
        kKnob1Scale = 114,
        kKnob2Destination = 115,
        kKnob2Offset = 116,
        kKnob2Scale = 117,
        kKnob3Destination = 118,
        kKnob3Offset = 119,
        kKnob3Scale = 120,
        kKnob6Destination = 123,
        kKnob6Offset = 124,
        kKnob6Scale = 125,
        kKnob4Destination = 138,
        kKnob4Offset = 139,
        kKnob4Scale = 140,
        kKnob5Destination = 141,
        kKnob5Offset = 142,
        kKnob5Scale = 143,

        // The arpeggiator's parameters 0 to 8 and 11 to 16 (26 and 27 are
        // the phrase's, which the arpeggiator's 9 and 10 do not read).
        kArpOn = 17,
        kArpLatch = 18,
        kArpMode = 19,
        kArpOctaves = 20,
        kArpSteps = 21,
        kArpTrigger = 22,
        kArpRate = 23,
        kArpGate = 24,
        kArpSwing = 25,
        kPhraseBank = 26,
        kPhraseItem = 27,
        kArpTranspose = 28,
        kArpSplitKey = 29,
        kArpStored = 30, // the arpeggiator stores it and reads it not
        kArpScaleRoot = 33,
        kArpLast = 33,

        kKeyLow = 49,
        kKeyHigh = 50,
        kKeyFade = 51,
        kVelocityLow = 52,
        kVelocityHigh = 53,
        kVelocityFade = 54,
        kTranspose = 55,
        kFineTune = 56,
        kVoiceMode = 57,
        kPolyphony = 58,
        kPatchLevel = 59,
        kPan = 60,
        kOutputPair = 61,
        kEffectMode = 62,
        kSend1 = 63, // the global FX1 send
        kSend2 = 64,
        kSend3 = 65, // the global FX2 send
        kSend4 = 66,
        kPartLevel = 67,
        kControllerMapMode = 68,
        kSustainDamping = 69,
        kLfoRateSwitches = 70,
        kLayerControl = 71,
        kModel = 72,
        kBendUp = 73,
        kBendDown = 74,
        kSustainMode = 75, // "Off", "Sustain", "Always"
        kTuningABank = 76,
        kTuningAItem = 77,
        kTuningAShift = 78,
        kTuningBBank = 80,
        kTuningBItem = 81,
        kTuningBShift = 82,
        kTuningBAmount = 83,
        kQualityLevel = 84, // "ECO", "MID", "XXL"
        kLfo1Wave = 85,
        kLfo1Sync = 86,
        kLfo1Rate = 87,
        kLfo1Phase = 88,
        kLfo2Wave = 89,
        kLfo2Sync = 90,
        kLfo2Rate = 91,
        kLfo2Phase = 92,
        kLfo1Amount = 93,
        kLfo2Amount = 94,
        kLfo1Delay = 95,
        kLfo2Delay = 96,
        // The amounts of offset codes 0 to 9, and of code 11 ("Glide").
        kOffsetAmountFirst = 126,
        kOffsetAmountLast = 135,
        kGlideAmount = 148,
        // Stored settings that the patch texts show: a count (0 "-"), an
        // "ON"/"OFF" switch, a key.
        kSpareCount = 149,
        kSpareSwitch = 150,
        kSpareKey = 151,
        kMonoMode = 152,
        kFineTune2 = 153,
        kSpareLevel = 154,

        // The arpeggiator's 16 steps of five fields each.
        kArpStepFirst = 172,
    };

    // The fields of an arpeggiator step: step k's field f is parameter
    // kArpStepFirst + 5 k + f.
    enum ArpStepField : int {
        kStepPitch = 0,
        kStepVelocity = 1,
        kStepGate = 2,
        kStepControllerA = 3,
        kStepControllerB = 4,
        kStepFieldCount = 5,
    };
};
