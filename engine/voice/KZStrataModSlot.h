#pragma once

#include "dsp/Random.h"

// One of a voice's 16 modulation slots, evaluated once per control tick. The
// three pointers always point at a valid float (a voice cell, a part value or
// the voice's zero cell; unassigned destinations at its sink cell).
struct KZStrataModSlot {
    const float* sourceA = nullptr;
    float parameter = 0.0f; // P
    float depth = 0.0f; // D
    const float* sourceB = nullptr;
    float output = 0.0f; // Y, readable by later slots as a source
    float* destination = nullptr;
    float state = 0.0f; // S, the running state of the time-based operators
    int op = 0;
};

// Modulation source numbers of the element's slot settings; the voice
// resolves them to pointers. Every number not listed reads the zero cell.
enum KZStrataModSource {
    kModSourceNone = 0,
    kModSourceConstant = 1,
    kModSourceRandom = 2, // uniform -1..1 drawn at note start
    kModSourceVelocity = 3, // (velocity - 1) / 63 - 1
    kModSourceKey = 4, // log pitch against middle C
    kModSourcePitch = 5, // the modulated pitch of the last control update
    kModSourceModWheel = 6, // 6..11: the part's controllers
    kModSourceAftertouch = 7,
    kModSourcePitchBend = 8,
    kModSourceBreath = 9,
    kModSourceWheel3 = 10,
    kModSourceFoot = 11,
    kModSourceSustainPedal = 12, // at note start
    kModSourceSoftPedal = 13, // at note start
    kModSourceKnob1 = 14, // 14..19: the part's edit knobs
    kModSourceKnob6 = 19,
    kModSourceScale2 = 20,
    kModSourceSeq1 = 21,
    kModSourceSeq2 = 22,
    kModSourceLfo1 = 23,
    kModSourceLfo2 = 24,
    kModSourceLfo3 = 25,
    kModSourceModEnv = 26,
    kModSourceFiltEnv = 27,
    kModSourceAmpEnv = 28,
    kModSourceRow1 = 29, // 29..43: output of slot 0..14
    kModSourceRow15 = 43,
    kModSourceNoteBend = 59, // 59..61: part values captured at note start
    kModSourceNoteModWheel = 60,
    kModSourceNoteKnob6 = 61,
    kModSourceFilterInput = 99, // the voice's last filter input sample
};

// Destination numbers; the pointer aims at the voice's per-tick targets.
// Every other number aims at the sink cell.
enum KZStrataModDestination {
    kModDestinationNone = 0,
    kModDestinationPitch = 1, // log pitch
    kModDestinationWave = 2,
    kModDestinationCutoff = 3, // log frequency
    kModDestinationResonance = 4,
    kModDestinationAmplitude = 5, // multiplicative
    kModDestinationPan = 6,
    kModDestinationLfo3Rate = 7,
    kModDestinationModEnvRate = 8,
    kModDestinationWave2 = 9,
    kModDestinationLfo3Depth = 10,
};

// Operator numbers. 1..29 follow the second-source setting minus 28; the
// others are chosen by the slot set-up.
enum KZStrataModOperator {
    kModOpStandard = 0,
    kModOpAdd = 1,
    kModOpMultiply = 2,
    kModOpDrive = 3,
    kModOpClipPlus = 4,
    kModOpClipMinus = 5,
    kModOpRectPlus = 6,
    kModOpRectMinus = 7,
    kModOpCurve = 8,
    kModOpSine = 9,
    kModOpExp = 10,
    kModOpLog = 11,
    kModOpSwitch = 12,
    kModOpQuant1 = 13,
    kModOpQuant2 = 14,
    kModOpSampleHold = 15,
    kModOpDrift = 16,
    kModOpSineAmp = 17,
    kModOpSineFreq = 18,
    kModOpLinRamp = 19,
    kModOpDelayRamp = 20,
    kModOpExpRamp = 21,
    kModOpLogRamp = 22,
    kModOpTriEnv = 23,
    kModOpGateEnv = 24,
    kModOpLogLag = 25,
    kModOpLinLag = 26,
    kModOpPeakHold = 27,
    kModOpDiffHold = 28,
    kModOpCrossfade = 29,
    kModOpClipPlusNegative = 97, // "Clip +" with a negative amount
    kModOpClipMinusPositive = 98, // "Clip -" with a positive amount
    kModOpAmplitude = 99, // standard slot on the amplitude
    kModOpAmplitudeUnipolar = 100, // controller or knob on the amplitude, no source B
    kModOpLinRampReversed = 119,
    kModOpDelayRampReversed = 120,
    kModOpExpRampReversed = 121,
    kModOpLogRampReversed = 122,
    kModOpTriEnvReversed = 123,
    kModOpGateEnvReversed = 124,
};

// The second-source settings 29 to 58 select operators 1 to 30 (30, the
// unnamed last one, runs as the standard operator).
constexpr int kModOpSecondOffset = 28;

// Added to a ramp or envelope operator for its reversed form.
constexpr int kModOpReversedOffset = 100;

// Evaluates a slot whose operator is not 0 (0 works too): updates its output
// and state and adds to (operators 99 and 100: multiplies) its destination.
void evalModSlot(KZStrataModSlot& slot, dsp::Random15& random);

// One slot as the voice's control update runs it: the standard operator
// inline, every other one through evalModSlot.
inline void runModSlot(KZStrataModSlot& slot, dsp::Random15& random)
{
    if (slot.op == kModOpStandard) {
        slot.output = *slot.sourceA * (slot.parameter + *slot.sourceB * slot.depth);
        *slot.destination += slot.output;
    } else {
        evalModSlot(slot, random);
    }
}

// The slots in use, in index order, so a slot reads the outputs of earlier
// slots of this tick and those of later slots from the tick before.
inline void runModSlots(KZStrataModSlot* slots, int count, dsp::Random15& random)
{
    for (int i = 0; i < count; ++i)
        runModSlot(slots[i], random);
}
