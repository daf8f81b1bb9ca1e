#pragma once

#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <array>

// The root DSP's 181 parameter rows: per part an edit block, a play block and
// a voice block, the master level and the two send effects (rows 0-147, the
// host parameters), then the internal rows the editor and the setup record
// use (148-180).
//
// Each root DSP owns one table: the rows it rewrites when asked for them
// (edit-knob defaults, depth-row types, live texts) and the three lists that
// the content replaces belong to that instance alone. Keys, names and the
// other type objects are shared constants of the process.
class gdl_ParameterTable {
public:
    static constexpr int kRowCount = 181;
    static constexpr int kHostRowCount = 148;
    static constexpr int kPartCount = 4;
    static constexpr int kPlayBlockSize = 25;
    static constexpr int kEditRowCount = 6;
    static constexpr int kVoiceRowCount = 4;

    // Offsets within a part's play block.
    enum PlayOffset {
        kKnob1 = 0, // six edit knobs, kKnob1 + j
        kLevel = 6,
        kPan,
        kOn,
        kFx1Send,
        kFx2Send,
        kTranspose,
        kFineTune,
        kLowKey,
        kHighKey,
        kMwWave,
        kMwRate,
        kMwDest,
        kMwDepth,
        kAtDest,
        kAtDepth,
        kArpOn,
        kArpLatch,
        kArpMode,
        kArpRate,
    };
    // Offsets within a part's edit rows.
    enum EditOffset { kAttack = 0, kDecay, kRelease, kCutoff, kEnvDepth, kEditFineTune };
    // Offsets within a part's voice rows.
    enum VoiceOffset { kVoiceMode = 0, kMonoMode, kPolyphony, kBendRange };

    enum Row {
        kMasterLevel = 6,
        kFx1On = 107,
        kFx1Knob1,
        kFx1Knob2,
        kFx2On,
        kFx2Knob1,
        kFx2Knob2,
        kFx2ToFx1,
        kCurrentPart = 148,
        kCurrentEdit,
        kCurrentPage,
        kErrorState,
        kCopyPart,
        kPastePart,
        kDragDropPart,
        kKeyRangeLearn,
        kFx1Preset,
        kFx2Preset,
        kChannel = 158, // + part
        kCategory = 162, // + part
        kPatch = 166, // + part
        kComment = 170, // + part
        kGlobalComment = 174,
        kLevelMeters,
        kGuiUpdate,
        kMidiCcTable,
        kMidiLearn,
        kPartList,
        kDroppedFile,
    };

    static constexpr int playRow(int part, int offset) { return 7 + kPlayBlockSize * part + offset; }
    static constexpr int editRow(int part, int offset) { return part == 0 ? offset : 118 + 10 * (part - 1) + offset; }
    static constexpr int voiceRow(int part, int offset)
    {
        return part == 0 ? 114 + offset : 124 + 10 * (part - 1) + offset;
    }
    // The part whose settings the row holds (0-3), -1 for the master, effect
    // and internal rows.
    static int owningPart(int row);
    // The part whose edit knob (0-5) the row is, or -1; knob receives the knob.
    static int editKnobPart(int row, int* knob);

    gdl_ParameterTable();
    gdl_ParameterTable(const gdl_ParameterTable&) = delete;
    gdl_ParameterTable& operator=(const gdl_ParameterTable&) = delete;

    const kzParameterDescriptor* rows() const { return m_rows.data(); }
    kzParameterDescriptor& row(int index) { return m_rows[static_cast<std::size_t>(index)]; }
    const kzParameterDescriptor& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }

    // The lists the content lists replace; shared by the rows that show them.
    kzParameterTypeString& categoryList() { return m_categoryList; }
    kzParameterTypeString& fxPresetList() { return m_fxPresetList; }
    kzParameterTypeString& arpModeList() { return m_arpModeList; }
    // The texts the root DSP fills for the mod-wheel rate rows and the effect knobs.
    kzParameterTypeLiveText& mwRateText(int part) { return m_mwRateText[static_cast<std::size_t>(part & 3)]; }
    kzParameterTypeLiveText& fxKnobText(int fx, int knob)
    {
        return m_fxKnobText[static_cast<std::size_t>(((fx & 1) << 1) | (knob & 1))];
    }

    // The two laws of the depth rows: percent, or semitones while the
    // destination is "Pitch".
    static const kzParameterType& depthType();
    static const kzParameterType& semitoneDepthType();

private:
    std::array<kzParameterDescriptor, kRowCount> m_rows;
    kzParameterTypeString m_categoryList;
    kzParameterTypeString m_fxPresetList;
    kzParameterTypeString m_arpModeList;
    std::array<kzParameterTypeLiveText, kPartCount> m_mwRateText;
    std::array<kzParameterTypeLiveText, 4> m_fxKnobText;
};
