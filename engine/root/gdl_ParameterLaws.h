#pragma once

#include <cstdint>

// The conversions behind the root DSP's rows: how a list entry or a value of
// the master table becomes part-engine parameters, and how a loaded patch's
// own settings become row values again. Pure functions of their arguments.
namespace gdl_laws {

constexpr int kRowCount = 181;
constexpr int kPlayBlockFirst = 7;
constexpr int kPlayBlockSize = 25;
constexpr int kPlayBlockLast = 106;

// Rows of the master table.
enum Row : int {
    kMasterLevel = 6,
    kFx1On = 107,
    kFx1Knob1 = 108,
    kFx1Knob2 = 109,
    kFx2On = 110,
    kFx2Knob1 = 111,
    kFx2Knob2 = 112,
    kFx2ToFx1 = 113,
    kVoiceBlockFirst = 114, // part A; B-D at 124, 134, 144
    kCurrentPart = 148,
    kCurrentEdit = 149,
    kCurrentPage = 150,
    kErrorState = 151,
    kCopyPart = 152,
    kPastePart = 153,
    kDragDropPart = 154,
    kKeyRangeLearn = 155,
    kFx1Preset = 156,
    kFx2Preset = 157,
    kChannelFirst = 158,
    kCategoryFirst = 162,
    kPatchFirst = 166,
    kCommentFirst = 170,
    kGlobalComment = 174,
    kLevelMeters = 175,
    kGuiUpdate = 176,
    kMidiCcTable = 177,
    kMidiLearn = 178,
    kPartList = 179,
    kDroppedFile = 180,
};

// Offsets within a play block, as part A's rows 7-31 number them.
enum PlayOffset : int {
    kKnob1 = 7,
    kLevel = 13,
    kPan = 14,
    kOn = 15,
    kFx1Send = 16,
    kFx2Send = 17,
    kTranspose = 18,
    kFineTune = 19,
    kLowKey = 20,
    kHighKey = 21,
    kMwWave = 22,
    kMwRate = 23,
    kMwDest = 24,
    kMwDepth = 25,
    kAtDest = 26,
    kAtDepth = 27,
    kArpOn = 28,
    kArpLatch = 29,
    kArpMode = 30,
    kArpRate = 31,
};

// Offsets within a voice block (row 114 + 10p + offset).
enum VoiceOffset : int { kVoiceMode = 0, kMonoMode = 1, kPolyphony = 2, kBendRange = 3 };

// The send-bus elements of the master engine.
constexpr int kFx1Bus = 65;
constexpr int kFx2Bus = 67;

// The patch part A receives when the content lists are built.
constexpr int kFirstPatchBank = 0;
constexpr int kFirstPatchItem = 1;

// Arpeggiator mode list: 27 phrases and the final " " entry.
constexpr int kArpModeEntries = 28;
constexpr int kArpModePhrases = 27;

// The part of a play-block row (7-106), -1 for other rows; offset receives
// part A's row number of the same place.
inline int playBlockPart(int row, int* offset = nullptr)
{
    if (row < kPlayBlockFirst || row > kPlayBlockLast)
        return -1;
    const int p = (row - kPlayBlockFirst) / kPlayBlockSize;
    if (offset)
        *offset = row - kPlayBlockSize * p;
    return p;
}
inline int playRow(int part, int offset)
{
    return offset + kPlayBlockSize * part;
}

// Edit rows: part A 0-5, B 118-123, C 128-133, D 138-143.
inline int editBase(int part)
{
    return part == 0 ? 0 : 108 + 10 * part;
}
// The part of an edit row, -1 for other rows; offset receives 0-5.
int editRowPart(int row, int* offset = nullptr);

// Voice rows: part A 114-117, B 124-127, C 134-137, D 144-147.
inline int voiceRow(int part, int offset)
{
    return kVoiceBlockFirst + 10 * part + offset;
}
// The part of a voice row, -1 for other rows; offset receives 0-3.
int voiceRowPart(int row, int* offset = nullptr);

// On row: the engine's mute parameter (patch parameter 0) is 1 - on; a
// change counts only when it moves it by more than 0.01.
inline bool muteChanges(float muteParameter, float on)
{
    const float d = muteParameter + on - 1.0f;
    return d > 0.01f || d < -0.01f;
}

// MW wave list entry n (Const, Sine, Sine Sync, ... Random): patch
// parameters 89 (wave) and 90 (sync).
struct ModWheelWave {
    float wave;
    float sync;
};
ModWheelWave modWheelWave(int n);
// The list entry that a patch's own parameters 89 and 90 show.
int modWheelWaveEntry(float wave, float sync);

// Destination list entry n (Pitch, Wave, Filter, Volume, Pan): the element
// parameter's value (175 mod wheel, 180 aftertouch).
inline float modDestinationValue(int n)
{
    return static_cast<float>(n + 1 + (n > 2 ? 1 : 0)) / 15.0f;
}
// The list entry that an element's stored destination shows.
int modDestinationEntry(float value);

// Arp rate list entry n (1, 2, ... 32T): patch parameter 23.
float arpRateValue(int n);
// The list entry that a patch's own parameter 23 shows.
int arpRateEntry(float rate);

// The master gain from the master level row and the last controller 7 value.
inline float masterGain(float level, int volume)
{
    const float v = static_cast<float>(volume) / 127.0f;
    return 2.0f * level * level * v * v;
}

// Mono mode row value: patch parameter 152.
inline float monoModeValue(float value)
{
    return 1.0f - 0.75f * value;
}
// Bend range index (0-12): patch parameters 73 and 74.
inline float bendRangeValue(int n)
{
    return static_cast<float>(n) / 15.0f;
}

// Key-range learn list entry n (OFF, Lo1, Hi1, ... Hi4): the row that the
// next note-on sets, 0 for none.
int keyRangeLearnRow(int n);

// Drag and drop index n (0-15): source part n mod 4 onto target part n / 4.
inline int dragSource(int n)
{
    return n & 3;
}
inline int dragTarget(int n)
{
    return (n >> 2) & 3;
}

// Rows a patch load reports for the voice block, from the patch's own values.
// Voice mode: 0 (Poly) or 1 (Mono) from patch parameter 57 and element 1's
// parameter 57.
float voiceModeRow(float patchVoiceMode, float elementVoiceMode);
inline float polyphonyRow(float patchPolyphony)
{
    return static_cast<float>(static_cast<int>(patchPolyphony * 63.9f)) / 63.0f;
}
float bendRangeRow(float patchBendUp);

// The edit knob of a play block (offset 7-11) that takes the mod wheel for
// the patch at bank and item, or -1.
int modWheelKnob(int bank, int item);

// The names of the two effect knobs of an effect preset; empty for presets
// above 50.
const char* fxKnobName(int preset, int knob);

// Part meter (0..1 in steps of 1/37) from a part's output peak, and how the
// displayed value follows it.
float partMeterTarget(float peak);
float followPartMeter(float displayed, float target);
// Output meter (about 0..1) from a channel's output peak, and how the
// displayed value follows it.
float outputMeterTarget(float peak);
float followOutputMeter(float displayed, float target);

// trunc(v * (n - 0.1)): the choice of n that a stored value selects.
inline int choice(float v, int n)
{
    return static_cast<int>(v * (static_cast<float>(n) - 0.1f));
}

} // namespace gdl_laws
