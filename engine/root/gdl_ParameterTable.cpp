/*
 * Builds the descriptor table of the root DSP's parameter rows: key, name, engine number, default,
 * value type and flags. types() holds the shared value types, rowTemplate() builds one
 * process-wide Template on top of them, and a gdl_ParameterTable copies its rows, then points some
 * at type objects of its own, so list contents and knob texts can differ between instances. The
 * key and name pointers keep leading into the template. The static helpers map a row number back
 * to its part.
 */
#include "engine/root/gdl_ParameterTable.h"

#include "engine/element/KZStrataElementParameters.h"
#include "engine/part/KZStrataPartControls.h"
#include "engine/part/KZStrataPatchParameters.h"

#include <string>

namespace {

using Table = gdl_ParameterTable;
// The rows' engine numbers: patch parameters, or element parameters where the
// row reaches elements.
using E = KZStrataElementParameters;
using P = KZStrataPatchParameters;

// The type objects every instance shares; built on first use, kept for the process.
struct SharedTypes {
    kzParameterTypeBiPercent offset{"%+.0f", "%", -100.0f, 100.0f};
    kzParameterTypeFloat cents{"%+.0f", "cent", -100.0f, 100.0f};
    kzParameterTypedB levelDb{"%+.1f", "dB", -100.0f, 6.0f, "-Inf", false};
    kzParameterTypePercent percent{"%.0f", "%", 0.0f, 100.0f};
    kzParameterTypePan pan{"LCR", nullptr, 200.0f};
    kzParameterTypeInt transpose{"%+d", "semi", -36, 72, 12};
    kzParameterTypeNote note{"%s%d", nullptr, 0, 127, 10};
    kzParameterTypeBiSquared depth{"%+.0f", "%", -100.0f, 100.0f};
    kzParameterTypeBiSquared semitoneDepth{"%+.2f", "semi", -12.0f, 12.0f};
    kzParameterTypeInt polyphony{"%d", nullptr, 1, 63, 10};
    kzParameterTypeInt bendRange{"%d", nullptr, 0, 12, 1};
    kzParameterTypeInt channel{"%d", nullptr, 1, 3, 1};
    kzParameterTypeInt dragIndex{"%d", nullptr, 0, 15, 1};
    kzParameterTypeInt patchNumber{"%d", nullptr, 0, 127, 10};
    // modWheelWave and modWheelWaveEntry work on the index, so the order is fixed: after Const,
    // plain waves sit on odd indices and each sync twin follows its wave. Random is index 11,
    // without a twin.
    kzParameterTypeString mwWave{"Const|Sine|Sine Sync|Tri|Tri Sync|Saw|Saw Sync|Square|Sqr Sync|S&H|S&H Sync|Random"};
    kzParameterTypeString destination{"Pitch|Wave|Filter|Volume|Pan"};
    // The 18 entries run in the order of the steps table in arpRateValue; inserting or moving one
    // would shift the rates of its neighbours.
    kzParameterTypeString arpRate{"1|2|4|8|16|32|1*|2*|4*|8*|16*|32*|1T|2T|4T|8T|16T|32T"};
    // Index 0 means no part, so parts A-D are 1-4 here, one above the 0-based part numbers that
    // owningPart returns.
    kzParameterTypeString partList{"None|A|B|C|D"};
    kzParameterTypeString editMode{"Part|Easy"};
    kzParameterTypeString page{"Main|Arp|Mod|FX"};
    kzParameterTypeString error{"ok|v2.x patch loaded|v3.x patch load failed"};
    // Index order matches the rows table of keyRangeLearnRow: Lo2 is index 3 and stands for row
    // 45, part B's low key.
    kzParameterTypeString keyRangeLearn{"OFF|Lo1|Hi1|Lo2|Hi2|Lo3|Hi3|Lo4|Hi4"};
    kzParameterTypeString voiceMode{"Poly|Mono"};
    kzParameterTypeString monoMode{"Last|First|High|Low"};
    const kzParameterType& onOff = *kzSharedOnOffType();
};

const SharedTypes& types()
{
    static const SharedTypes t;
    return t;
}

// Literals of the three lists until the content lists replace them.
constexpr const char* kCategoryList = "Ormel!.dat file not found|2|3|4";
constexpr const char* kFxPresetList = "FX|List|Is|Missing";
constexpr const char* kArpModeList = "Arp|Mode|List|Is|Missing";

// Marks the rows whose type the instance supplies.
enum InstanceType { kSharedType, kOwnCategory, kOwnFxPreset, kOwnArpMode, kOwnMwRateText, kOwnFxKnobText };

// One row of a play block, written once and repeated for each part. engine is a patch parameter,
// or an element parameter for the mod wheel and aftertouch rows. type is null where instance is
// not kSharedType, and the gdl_ParameterTable constructor fills it in.
struct PlayRow {
    const char* key;
    const char* name;
    int engine;
    float defaultA;
    float defaultOthers;
    const kzParameterType* type;
    InstanceType instance;
};

// Part A's keys and names are stored whole, while the other parts put a prefix before the suffix
// fields: "CUTOFF" for part A, "P2_CUTOFF" for part B. The spellings can differ beyond the prefix,
// as "Release" and "P2_RELEASE" do. Only part A's rows carry the description.
struct EditRow {
    const char* keyA;
    const char* nameA;
    const char* description;
    const char* keySuffix;
    const char* nameSuffix;
    int engine;
    const kzParameterType* type;
};

struct VoiceRow {
    const char* key;
    const char* name;
    int engine;
    float defaultValue;
    const kzParameterType* type;
};

// Keys and names live here for the whole process; rows point into them.
struct Template {
    std::array<std::string, Table::kRowCount> keys;
    std::array<std::string, Table::kRowCount> names;
    std::array<kzParameterDescriptor, Table::kRowCount> rows{};
    std::array<InstanceType, Table::kRowCount> instance{};

    Template()
    {
        // Calling types() here completes the shared types before the template that points at them.
        // Statics are destroyed in reverse order of completion, so the types also outlive it.
        const SharedTypes& t = types();
        // The position in this array is the row's offset in the block: LEVEL is element 6, so part
        // A's level is row 7 + 6 = 13, as PlayOffset numbers it. ON carries the number of the mute
        // parameter, whose sense is the opposite of the row's.
        const PlayRow play[Table::kPlayBlockSize] = {
            {"KNOB1", "Edit 1", P::kKnob1Value, 0.67f, 0.5f, &t.percent, kSharedType},
            {"KNOB2", "Edit 2", P::kKnob2Value, 0.21f, 0.5f, &t.percent, kSharedType},
            {"KNOB3", "Edit 3", P::kKnob3Value, 0.74f, 0.5f, &t.percent, kSharedType},
            {"KNOB4", "Edit 4", P::kKnob4Value, 0.54f, 0.5f, &t.percent, kSharedType},
            {"KNOB5", "Edit 5", P::kKnob5Value, 0.22f, 0.5f, &t.percent, kSharedType},
            {"KNOB6", "Edit 6", P::kKnob6Value, 0.49f, 0.5f, &t.percent, kSharedType},
            {"LEVEL", "Level", P::kPartLevel, 0.707f, 0.707f, &t.levelDb, kSharedType},
            {"PAN", "Pan", P::kPan, 0.5f, 0.5f, &t.pan, kSharedType},
            {"ON", "On", P::kMute, 1.0f, 1.0f, &t.onOff, kSharedType},
            {"FX1", "FX1 Send", P::kSend1, 0.0f, 0.0f, &t.levelDb, kSharedType},
            {"FX2", "FX2 Send", P::kSend3, 0.0f, 0.0f, &t.levelDb, kSharedType},
            {"SEMI", "Transpose", P::kTranspose, 0.5f, 0.5f, &t.transpose, kSharedType},
            {"CENT", "Fine Tune", P::kFineTune, 0.5f, 0.5f, &t.cents, kSharedType},
            {"LO_KEY", "Low Key", P::kKeyLow, 0.0f, 0.0f, &t.note, kSharedType},
            {"HI_KEY", "High Key", P::kKeyHigh, 1.0f, 1.0f, &t.note, kSharedType},
            {"MW_WAVE", "MW Wave", P::kLfo2Wave, 0.09f, 0.0f, &t.mwWave, kSharedType},
            {"MW_RATE", "MW Rate", P::kLfo2Rate, 0.71f, 0.5f, nullptr, kOwnMwRateText},
            {"MW_DEST", "MW Dest", E::slotParameter(0, E::kSlotDestination), 0.0f, 0.0f, &t.destination, kSharedType},
            {"MW_DEPTH", "MW Depth", E::slotParameter(0, E::kSlotDepth), 0.6f, 0.5f, &t.depth, kSharedType},
            {"AT_DEST", "AT Dest", E::slotParameter(1, E::kSlotDestination), 0.5f, 0.0f, &t.destination, kSharedType},
            {"AT_DEPTH", "AT Depth", E::slotParameter(1, E::kSlotDepth), 0.82f, 0.5f, &t.depth, kSharedType},
            {"ARP_ON", "Arp On", P::kArpOn, 0.0f, 0.0f, &t.onOff, kSharedType},
            {"ARP_LATCH", "Arp Latch", P::kArpLatch, 0.0f, 0.0f, &t.onOff, kSharedType},
            {"ARP_MODE", "Arp Mode", P::kArpMode, 0.0f, 0.0f, nullptr, kOwnArpMode},
            {"ARP_RATE", "Arp Rate", P::kArpRate, 0.25f, 0.25f, &t.arpRate, kSharedType},
        };
        const EditRow edit[Table::kEditRowCount] = {
            {"ATTACK", "Attack", "Attack Offset", "ATTACK", "Attack", P::kOffsetAmountFirst + kOffsetAttack, &t.offset},
            {"DECAY", "Decay", "Decay Offset", "DECAY", "Decay", P::kOffsetAmountFirst + kOffsetDecay, &t.offset},
            {"Release", "Release", "Release Offset", "RELEASE", "Release", P::kOffsetAmountFirst + kOffsetRelease,
                &t.offset},
            {"CUTOFF", "Cutoff", "Filter Cutoff", "CUTOFF", "Cutoff", P::kOffsetAmountFirst + kOffsetCutoff, &t.offset},
            {"ENV_DEPTH", "Env Depth", "Filter Env Depth", "ENV_DEPTH", "Env Depth",
                P::kOffsetAmountFirst + kOffsetFilterEnv, &t.offset},
            {"FINE_TUNE", "Fine Tune", "Fine Tune (cents)", "FINE_TUNE", "Fine-Tune", P::kFineTune2, &t.cents},
        };
        // The order follows VoiceOffset. The bend range default 2/12 is the row value that
        // bendRangeRow gives for a range of 2.
        const VoiceRow voice[Table::kVoiceRowCount] = {
            {"VOICEMODE", "Voice Mode", P::kVoiceMode, 0.0f, &t.voiceMode},
            {"MONOMODE", "Mono Mode", P::kMonoMode, 0.0f, &t.monoMode},
            {"POLYPHONY", "Polyphony", P::kPolyphony, 0.49f, &t.polyphony},
            {"BEND_RANGE", "PB Range", P::kBendUp, 2.0f / 12.0f, &t.bendRange},
        };

        // Writes one row into the four parallel arrays. The key and name pointers stay null until
        // the last loop of the constructor; kind is passed only for rows whose type the instance
        // owns.
        const auto set = [this](int i, std::string key, std::string name, int engine, float value,
                             const kzParameterType* type, const char* description, int flags,
                             InstanceType kind = kSharedType) {
            keys[static_cast<std::size_t>(i)] = std::move(key);
            names[static_cast<std::size_t>(i)] = std::move(name);
            instance[static_cast<std::size_t>(i)] = kind;
            rows[static_cast<std::size_t>(i)] = {i, nullptr, engine, value, nullptr, type, description, flags, nullptr};
        };

        for (int p = 0; p < Table::kPartCount; ++p) {
            // Keys count parts from 1 and names use letters: p = 2 gives "P3_" and "Part C ".
            const std::string keyPrefix = "P" + std::to_string(p + 1) + "_";
            const std::string namePrefix = std::string("Part ") + static_cast<char>('A' + p) + " ";
            for (int k = 0; k < Table::kPlayBlockSize; ++k) {
                const PlayRow& r = play[k];
                set(Table::playRow(p, k), keyPrefix + r.key, namePrefix + r.name, r.engine,
                    p == 0 ? r.defaultA : r.defaultOthers, r.type, nullptr, 0, r.instance);
            }
            for (int k = 0; k < Table::kEditRowCount; ++k) {
                const EditRow& r = edit[k];
                // Every edit row starts at 0.5, the middle of the 0..1 row range, since these
                // types run both ways from their centre.
                if (p == 0)
                    set(Table::editRow(p, k), r.keyA, r.nameA, r.engine, 0.5f, r.type, r.description, 0);
                else
                    set(Table::editRow(p, k), keyPrefix + r.keySuffix, namePrefix + r.nameSuffix, r.engine, 0.5f,
                        r.type, nullptr, 0);
            }
            for (int k = 0; k < Table::kVoiceRowCount; ++k) {
                const VoiceRow& r = voice[k];
                set(Table::voiceRow(p, k), keyPrefix + r.key, namePrefix + r.name, r.engine, r.defaultValue, r.type,
                    nullptr, kzParameterDescriptor::kNotAutomatable | kzParameterDescriptor::kReservedFlag);
            }
        }

        set(Table::kMasterLevel, "MASTER_LEVEL", "Master Level", -1, 0.707f, &t.levelDb, "Output Level", 0);
        set(Table::kFx1On, "FX1_ON", "FX1 On", E::kMute, 0.0f, &t.onOff, nullptr, 0);
        set(Table::kFx1Knob1, "FX1_KNOB1", "FX1 Edit 1", E::kKnobAInput, 0.5f, nullptr, nullptr, 0, kOwnFxKnobText);
        set(Table::kFx1Knob2, "FX1_KNOB2", "FX1 Edit 2", E::kKnobBInput, 0.5f, nullptr, nullptr, 0, kOwnFxKnobText);
        set(Table::kFx2On, "FX2_ON", "FX2 On", E::kMute, 0.0f, &t.onOff, nullptr, 0);
        set(Table::kFx2Knob1, "FX2_KNOB1", "FX2 Edit 1", E::kKnobAInput, 0.5f, nullptr, nullptr, 0, kOwnFxKnobText);
        set(Table::kFx2Knob2, "FX2_KNOB2", "FX2 Edit 2", E::kKnobBInput, 0.5f, nullptr, nullptr, 0, kOwnFxKnobText);
        set(Table::kFx2ToFx1, "FX2_TO_FX1", "FX2 To FX1", E::kFxSend1, 0.0f, &t.percent, nullptr, 0);

        set(Table::kCurrentPart, "CUR_PART", "Current Part", -1, 0.0f, &t.partList, nullptr, 0);
        set(Table::kCurrentEdit, "CUR_EDIT", "Current Edit Mode", -1, 0.0f, &t.editMode, nullptr, 0);
        set(Table::kCurrentPage, "CUR_PAGE", "Current Page", -1, 0.0f, &t.page, nullptr, 0);
        set(Table::kErrorState, "CUR_ERROR", "Error State", -1, 0.0f, &t.error, nullptr, 0);
        set(Table::kCopyPart, "COPY_PART", "Copy Part", -1, 0.0f, &t.partList, nullptr, 0);
        set(Table::kPastePart, "PASTE_PART", "Paste Part", -1, 0.0f, &t.partList, nullptr, 0);
        set(Table::kDragDropPart, "DRAG_DROP_PART", "Drag & Drop Part", -1, 0.0f, &t.dragIndex, nullptr, 0);
        set(Table::kKeyRangeLearn, "KEYRANGE_LEARN", "Keyrange Learn", -1, 0.0f, &t.keyRangeLearn, nullptr, 0);
        set(Table::kFx1Preset, "FX1_PRESET", "FX1 Preset", -1, 0.0f, nullptr, nullptr, 0, kOwnFxPreset);
        set(Table::kFx2Preset, "FX2_PRESET", "FX2 Preset", -1, 0.62f, nullptr, nullptr, 0, kOwnFxPreset);
        // Part A has category and patch defaults of its own. The comment rows name neither a type
        // nor an instance kind, so their type stays null in the finished table too, as it does for
        // the rows from kGlobalComment on; code that reads a row's type has to allow for that.
        for (int p = 0; p < Table::kPartCount; ++p) {
            const std::string n = std::to_string(p + 1);
            const std::string part = std::string("Part ") + static_cast<char>('A' + p) + " ";
            set(Table::kChannel + p, "P" + n + "_CHANNEL", part + "MIDI Channel", -1, 0.0f, &t.channel, nullptr, 0);
            set(Table::kCategory + p, "P" + n + "_CATEGORY", part + "Category", -1, p == 0 ? 0.213f : 0.0f, nullptr,
                nullptr, 0, kOwnCategory);
            set(Table::kPatch + p, "P" + n + "_PART", part + "Name", -1, p == 0 ? 0.0f : 1.0f, &t.patchNumber, nullptr,
                0);
            set(Table::kComment + p, "P" + n + "_COMMENT", part + "Comment", -1, 0.0f, nullptr, nullptr, 0);
        }
        set(Table::kGlobalComment, "GLOBAL_COMMENT", "Global Comment", -1, 0.0f, nullptr, nullptr, 0);
        set(Table::kLevelMeters, "LEVEL_METERS", "Level Meters", -1, 0.0f, nullptr, nullptr, 0);
        set(Table::kGuiUpdate, "GUI_UPDATE", "GUI Update Counter", -1, 0.0f, nullptr, nullptr, 0);
        set(Table::kMidiCcTable, "MIDI_CC_TABLE", "MIDI CC Table", -1, 0.0f, nullptr, nullptr, 0);
        set(Table::kMidiLearn, "MIDI_LEARN", "MIDI Learn", -1, 0.0f, nullptr, nullptr, 0);
        set(Table::kPartList, "PART_LIST", "Part List", -1, 0.0f, nullptr, nullptr, 0);
        set(Table::kDroppedFile, "DROPPED_FILE", "Dropped File", -1, 0.0f, nullptr, nullptr, 0);

        // Runs last, because reassigning a string can invalidate its c_str() pointer. Short
        // strings may keep their characters inside the string object, so the rows of a copied or
        // moved Template would still point into the old one; the static in rowTemplate() stays in
        // place.
        for (int i = 0; i < Table::kRowCount; ++i) {
            rows[static_cast<std::size_t>(i)].key = keys[static_cast<std::size_t>(i)].c_str();
            rows[static_cast<std::size_t>(i)].name = names[static_cast<std::size_t>(i)].c_str();
        }
    }
};

const Template& rowTemplate()
{
    static const Template t;
    return t;
}

} // namespace

// Gives -1 for rows that belong to no single part, such as the master level (6) and the effect
// rows 107-113. Row 31 is still part 0 (24 / 25 = 0), and row 32 is part 1.
int gdl_ParameterTable::owningPart(int row)
{
    if (row >= 0 && row < 7 + kPlayBlockSize * kPartCount && row != kMasterLevel)
        return row < 7 ? 0 : (row - 7) / kPlayBlockSize;
    if (row >= 114 && row < 118)
        return 0;
    // From 118 on, a part's six edit rows and four voice rows form one run of ten, so a single
    // division covers both: voice row 126 gives 1 + 8 / 10 = 1, part B.
    if (row >= 118 && row < kHostRowCount)
        return 1 + (row - 118) / 10;
    return -1;
}

// Finds the part and the 0-based knob of an Edit 1-6 row; on -1, knob is left untouched. Row 60
// gives 53, so part 53 / 25 = 2 and knob 53 % 25 = 3.
int gdl_ParameterTable::editKnobPart(int row, int* knob)
{
    if (row < 7 || row >= 7 + kPlayBlockSize * kPartCount)
        return -1;
    const int offset = (row - 7) % kPlayBlockSize;
    if (offset >= 6)
        return -1;
    if (knob)
        *knob = offset;
    return (row - 7) / kPlayBlockSize;
}

const kzParameterType& gdl_ParameterTable::depthType()
{
    return types().depth;
}

// No template row uses this type. It belongs to the process-wide set, as depthType() does, so a
// pointer to it stays valid after a table is gone.
const kzParameterType& gdl_ParameterTable::semitoneDepthType()
{
    return types().semitoneDepth;
}

// The list members take their placeholder texts before the body links rows to them. Those rows
// then point into this object, so a copy of m_rows must not outlive it, and a memberwise copy of
// the table would still refer to the source's types.
gdl_ParameterTable::gdl_ParameterTable()
    : m_categoryList(kCategoryList)
    , m_fxPresetList(kFxPresetList)
    , m_arpModeList(kArpModeList)
{
    const Template& t = rowTemplate();
    m_rows = t.rows;
    // These counters hand out text objects in ascending row order, which fixes what an index
    // means: MW rate rows 23, 48, 73 and 98 take 0-3 for parts A-D, and knob rows 108, 109, 111
    // and 112 take 0-3 for FX1, then FX2.
    int mwRate = 0;
    int fxKnob = 0;
    for (int i = 0; i < kRowCount; ++i) {
        kzParameterDescriptor& r = m_rows[static_cast<std::size_t>(i)];
        switch (t.instance[static_cast<std::size_t>(i)]) {
        case kSharedType:
            break;
        case kOwnCategory:
            r.type = &m_categoryList;
            break;
        case kOwnFxPreset:
            // Both effect preset rows share this one list object, so new entries show in both.
            r.type = &m_fxPresetList;
            break;
        case kOwnArpMode:
            r.type = &m_arpModeList;
            break;
        case kOwnMwRateText:
            r.type = &m_mwRateText[static_cast<std::size_t>(mwRate++)];
            break;
        case kOwnFxKnobText:
            r.type = &m_fxKnobText[static_cast<std::size_t>(fxKnob++)];
            break;
        }
    }
}
