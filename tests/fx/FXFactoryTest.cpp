#include "TestEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Listed {
    int type;
    const char* className;
    const char* displayName;
    // Null means that the table must name no base class either; it is not a wildcard.
    const char* base = nullptr;
    bool tempo = false;
    bool key = false;
    bool position = false;
};

// One-letter flags keep the columns of kListed narrow. They fill tempo, key and position in that
// order and may be left off at the end: "nullptr, T, o, T" on type 31 sets tempo and position but
// not key.
constexpr bool T = true;
constexpr bool o = false;

// The 55 effect types: class, display name, base class and what each
// overrides (setTempo, setControlInput, the song position).
const Listed kListed[] = {
    {0, "FX_Reverb", "Reverb"},
    {1, "FX_HallRev", "Hall Reverb"},
    {2, "FX_PlateRev", "Plate Reverb"},
    {3, "FX_Marnverb", "Marnverb"},
    {4, "FX_ReverseVerb", "Reverse Reverb", nullptr, T},
    {5, "FX_NonLinRev", "Non-Linear Reverb"},
    {6, "FX_EarlyRef", "Early Reflections"},
    {7, "FX_Resonators", "Tuned Resonators", nullptr, o, T},
    {8, "FX_Overheads", "Overheads"},
    {9, "FX_NuVerb", "NuVerb"},
    {10, "FX_Delay", "Delay", nullptr, T},
    {11, "FX_StereoDel", "Stereo Delay", nullptr, T},
    {12, "FX_LongDel", "Long Delay", "FX_Delay", T},
    {13, "FX_TapeDel", "Tape Delay", nullptr, T},
    {14, "FX_DuckDelay", "Ducking Delay", nullptr, T, T},
    {15, "FX_GrainDel", "Grain Delay", nullptr, T, T},
    {16, "FX_DiffuserDel", "Diffuser Delay", "FX_Delay", T},
    {19, "FX_ChoRev", "Cho+Rev"},
    {20, "FX_Chorus", "Chorus"},
    {21, "FX_QuadChorus", "Quad Chorus"},
    {22, "FX_SpaceChorus", "Space Chorus"},
    {23, "FX_Ensemble", "Ensemble"},
    {30, "FX_Flanger", "Flanger"},
    {31, "FX_StepFlange", "Step Flanger", nullptr, T, o, T},
    {40, "FX_Phaser", "Phaser"},
    {41, "FX_DeepPhaser", "Deep Phaser"},
    {42, "FX_BiPhaser", "Bi-Phaser", "FX_Phaser"},
    {50, "FX_PanTrem", "Pan / Tremolo"},
    {51, "FX_Stereo", "Stereo Width"},
    {52, "FX_StereoEnh", "Stereo Enhancer"},
    {54, "FX_ScannerVib", "Scanner Vibrato"},
    {55, "FX_Rotary", "Rotary", nullptr, o, T},
    {56, "FX_Rotary2", "Rotary Speaker 2", nullptr, o, T},
    {60, "FX_Pitch", "Pitch Shift", "FX_Detune", T},
    {61, "FX_Detune", "Detune"},
    {70, "FX_Filter", "Vintage Filter", nullptr, o, T},
    {71, "FX_Wah", "Wah Pedal", nullptr, T, o, T},
    {72, "FX_TalkBox", "TalkBox", nullptr, T, o, T},
    {80, "FX_ShelfEQ", "Shelf EQ"},
    {81, "FX_ParaEQ", "Parametric EQ"},
    {82, "FX_HiLoFilter", "Hi/Lo Filter"},
    {85, "FX_Enhancer", "Enhancer"},
    {90, "FX_Limiter", "Limiter"},
    {91, "FX_Compressor", "Compressor"},
    {92, "FX_MultiBand", "Multiband Comp"},
    {93, "FX_Punch", "Punch"},
    {94, "FX_Maximizer", "Maximizer"},
    {95, "FX_Gate", "Gate"},
    {100, "FX_Distort", "Distortion"},
    {101, "FX_Overdrive", "Overdrive"},
    {102, "FX_Degrade", "Bit Reduction"},
    {103, "FX_AmpSim", "Amp Simulator", nullptr, o, T},
    {104, "FX_TubeDrive", "Tube Drive"},
    {105, "FX_Waveshaper", "Waveshaper"},
    {110, "FX_Mod_L_R", "Modulate L->R"},
};

// Types whose classes are built, in type order.
const std::set<int> kBuilt = {
    kFxTypeReverb,
    kFxTypeHallRev,
    kFxTypePlateRev,
    kFxTypeMarnverb,
    kFxTypeReverseVerb,
    kFxTypeNonLinRev,
    kFxTypeEarlyRef,
    kFxTypeResonators,
    kFxTypeOverheads,
    kFxTypeNuVerb,
    kFxTypeDelay,
    kFxTypeStereoDel,
    kFxTypeLongDel,
    kFxTypeTapeDel,
    kFxTypeDuckDelay,
    kFxTypeGrainDel,
    kFxTypeDiffuserDel,
    kFxTypeChoRev,
    kFxTypeChorus,
    kFxTypeQuadChorus,
    kFxTypeSpaceChorus,
    kFxTypeEnsemble,
    kFxTypeFlanger,
    kFxTypeStepFlange,
    kFxTypePhaser,
    kFxTypeDeepPhaser,
    kFxTypeBiPhaser,
    kFxTypePanTrem,
    kFxTypeStereo,
    kFxTypeStereoEnh,
    kFxTypeScannerVib,
    kFxTypeRotary,
    kFxTypeRotary2,
    kFxTypePitch,
    kFxTypeDetune,
    kFxTypeFilter,
    kFxTypeWah,
    kFxTypeTalkBox,
    kFxTypeShelfEQ,
    kFxTypeParaEQ,
    kFxTypeHiLoFilter,
    kFxTypeEnhancer,
    kFxTypeLimiter,
    kFxTypeCompressor,
    kFxTypeMultiBand,
    kFxTypePunch,
    kFxTypeMaximizer,
    kFxTypeGate,
    kFxTypeDistort,
    kFxTypeOverdrive,
    kFxTypeDegrade,
    kFxTypeAmpSim,
    kFxTypeTubeDrive,
    kFxTypeWaveshaper,
    kFxTypeModLR,
};

// Returns the expected row, or null for a number that no effect uses, such as 17 in the gap after
// 16. The pointer refers to the static table and stays valid.
const Listed* listed(int type)
{
    for (const Listed& row : kListed) {
        if (row.type == type)
            return &row;
    }
    return nullptr;
}

// An object made by the factory carries exactly its row.
void expectMadeFromRow(const FX& fx, const FX_TypeInfo& info)
{
    // Compares addresses, so info must be the row that FX::findType returned and not a copy of it.
    EXPECT_EQ(fx.typeInfo(), &info);
    char text[64];
    // Index -1 asks for the display name of the effect itself instead of a parameter name.
    fx.getParameterName(-1, text, sizeof text);
    EXPECT_STREQ(text, info.displayName);
    // Reads the values straight after creation, before anything has set them, so they must equal
    // the row's defaults exactly.
    for (int i = 0; i < FX::kParameterCount; ++i) {
        EXPECT_EQ(fx.kind(i), info.kinds[i]) << info.type << " kind " << i;
        EXPECT_EQ(fx.getParameter(i), info.defaults[i]) << info.type << " value " << i;
    }
    // Nothing has called prepare or process yet: the tail is still empty and the rate is the
    // starting 44100.
    EXPECT_EQ(fx.tailCounter(), 0);
    EXPECT_EQ(fx.sampleRate(), 44100.0f);
}

TEST(FXFactory, CreateKnowsExactlyTheListedTypes)
{
    // Together with the walk below this catches a row added to only one of the two tables.
    EXPECT_EQ(std::size(kListed), static_cast<std::size_t>(FX::kTypeCount));
    // The listed numbers run from 0 to 110, so the walk takes one step beyond both ends and passes
    // through all the gaps between groups.
    for (int type = -1; type <= 111; ++type) {
        const Listed* row = listed(type);
        const FX_TypeInfo* info = FX::findType(type);
        // This has to be fatal, because info is dereferenced below whenever a row is listed.
        ASSERT_EQ(info != nullptr, row != nullptr) << type;
        std::unique_ptr<FX> fx(FX::create(type));
        if (!row) {
            EXPECT_EQ(fx, nullptr) << type;
            continue;
        }
        EXPECT_EQ(info->type, type);
        EXPECT_STREQ(info->className, row->className);
        EXPECT_STREQ(info->displayName, row->displayName);
        // The longest names, "Non-Linear Reverb" and "Early Reflections", have exactly 17
        // characters, so a longer new name fails here.
        EXPECT_LE(std::strlen(info->displayName), 17u);
        // Being in the table and having a class are separate matters: for a listed type without a
        // class, create must give null. kBuilt decides which result is expected.
        EXPECT_EQ(fx != nullptr, kBuilt.count(type) == 1) << type << " " << row->className;
        if (fx)
            expectMadeFromRow(*fx, *info);
    }
    // Numbers far outside the table, up to the limits of int, would expose a lookup that used the
    // type as an index or did arithmetic on it unchecked.
    for (const int type : {INT_MIN, -1000, 200, INT_MAX}) {
        EXPECT_EQ(FX::findType(type), nullptr) << type;
        EXPECT_EQ(FX::create(type), nullptr) << type;
    }

    // The row list is the same table in type order.
    const FX_TypeInfo* rows = FX::types();
    // The rows are compared by position, so kListed has to stay in ascending type order.
    for (int i = 0; i < FX::kTypeCount; ++i) {
        EXPECT_EQ(rows[i].type, kListed[i].type);
        // The lookup must return the row inside the table itself, which the address comparison in
        // expectMadeFromRow relies on.
        EXPECT_EQ(FX::findType(rows[i].type), &rows[i]);
    }
}

// The kinds and non-zero defaults each effect type is built with, one row per group of
// types that share them (values as index: value pairs).
struct KindRow {
    std::vector<int> types;
    // Kinds for the parameters from index 0 on. Entries left off the end count as zero, and there
    // may be at most FX::kParameterCount of them.
    std::vector<std::uint8_t> kinds;
    // An index that is not named here is expected to default to exactly 0, so a missing pair is a
    // claim too.
    std::vector<std::pair<int, float>> defaults;
};

// Short names so that a row of kinds reads as columns. There is none for kFxParamGain because no
// row uses that kind.
constexpr std::uint8_t N = kFxParamNone;
constexpr std::uint8_t M = kFxParamMix;
constexpr std::uint8_t S = kFxParamSync;
constexpr std::uint8_t R = kFxParamRate;
constexpr std::uint8_t D = kFxParamDepth;
constexpr std::uint8_t DL = kFxParamDelay;
constexpr std::uint8_t F = kFxParamFeedback;
constexpr std::uint8_t P = kFxParamPhase;
constexpr std::uint8_t H = kFxParamHFDamp;

// The commonest set of defaults: parameters 0, 2 and 3 at the middle, the rest at 0. It must be
// defined before kKindRows, which copies it while the file's globals are initialised in order.
const std::vector<std::pair<int, float>> kModDefaults = {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}};

// A sync kind at index 1 does not imply the tempo flag in kListed, or the reverse: type 94 has the
// kind without the flag, and type 60 the flag without the kind. Both tables have to be kept up
// separately. Type 104 shows how the pairs work: parameter 0 starts at 1.0, 4 to 6 at 0.5, and 2
// and 3 at 0 since they are not named.
const KindRow kKindRows[] = {
    {{0, 5, 6, 8, 9}, {M, N, R, D, H}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.75f}}},
    {{1}, {M, N, R, D, H, N, H}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.75f}}},
    {{2}, {M, N, R, D, H, N, H}, {{0, 0.5f}, {2, 0.5f}, {3, 0.25f}, {4, 0.75f}, {6, 0.25f}}},
    {{3}, {M, N, R, D, H, N, H}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {5, 0.5f}, {6, 0.75f}}},
    {{4}, {M, S, R, D}, kModDefaults},
    {{7}, {M, N, R, D, N, N, F, N, H}, kModDefaults},
    {{10, 12, 16}, {M, S, R, F, N, H}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 1.0f}, {6, 0.5f}}},
    {{11}, {M, S, R, F, N, H}, {{0, 0.5f}, {2, 0.5f}, {3, 0.75f}, {4, 0.5f}, {5, 1.0f}}},
    {{13}, {M, S, DL, F}, kModDefaults},
    {{14}, {M, S, R, F, N, N, H}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {6, 1.0f}}},
    {{15}, {M, S, DL, F, N, N, N, N, R},
        {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.75f}, {6, 0.5f}, {7, 0.5f}, {8, 0.5f}, {9, 0.5f},
            {10, 0.5f}}},
    {{19}, {M, N, R, D, N, N, N, H, N, H}, kModDefaults},
    {{20, 21, 22, 23, 50, 51, 52, 55, 56, 70, 81, 85, 90, 91, 92, 93, 95, 102}, {M, N, R, D}, kModDefaults},
    {{30}, {M, N, R, D, F}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.75f}, {5, 0.5f}}},
    {{31}, {M, S, R, D, F, N, R, M}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.75f}, {5, 0.5f}}},
    {{40, 41, 42}, {M, N, R, D, F, P}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {5, 0.5f}, {6, 0.5f}}},
    {{54}, {M, N, R, D}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {5, 0.5f}}},
    {{60, 61}, {M, N, R, DL}, kModDefaults},
    {{71, 72, 94}, {M, S, R, D}, kModDefaults},
    {{80, 82, 110}, {M, N, R, D}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}, {5, 0.5f}, {6, 0.5f}, {7, 0.5f}}},
    // The shapers' "Out" (4) starts at the middle, as their own table has it:
    // at 0 they would be silent.
    {{100, 101, 105}, {M, N, D, D, D}, {{0, 0.5f}, {2, 0.5f}, {3, 0.5f}, {4, 0.5f}}},
    {{103}, {M, N, D, D, D}, kModDefaults},
    {{104}, {M, N, D, D, D, D, D}, {{0, 1.0f}, {4, 0.5f}, {5, 0.5f}, {6, 0.5f}}},
};

TEST(FXFactory, EveryTypeGetsTheKindsDefaultsAndOverridesOfItsRow)
{
    // Collects the types seen, to prove that the groups neither overlap nor leave a type out.
    std::set<int> covered;
    for (const KindRow& row : kKindRows) {
        for (const int type : row.types) {
            SCOPED_TRACE(type);
            // insert reports false for a type already present, so one that stands in two groups
            // fails here.
            EXPECT_TRUE(covered.insert(type).second);
            const FX_TypeInfo* info = FX::findType(type);
            ASSERT_NE(info, nullptr);
            // Both arrays start as zeros and the row is laid over them, which turns the short
            // lists into full sets of twelve. For type 4 that gives M, S, R, D and eight zeros.
            std::uint8_t kinds[FX::kParameterCount] = {};
            float defaults[FX::kParameterCount] = {};
            std::copy(row.kinds.begin(), row.kinds.end(), kinds);
            for (const auto& [index, value] : row.defaults)
                defaults[index] = value;
            // What the factory makes carries the row (CreateKnowsExactlyTheListedTypes).
            for (int i = 0; i < FX::kParameterCount; ++i) {
                EXPECT_EQ(info->kinds[i], kinds[i]) << "kind " << i;
                EXPECT_EQ(info->defaults[i], defaults[i]) << "default " << i;
            }
        }
    }
    // Each type counted here was found in the factory's table and counted once, so an equal size
    // means that no listed type lacks a group.
    EXPECT_EQ(covered.size(), std::size(kListed));

    for (const Listed& row : kListed) {
        SCOPED_TRACE(row.type);
        const FX_TypeInfo* info = FX::findType(row.type);
        ASSERT_NE(info, nullptr);
        // Compares only whether a base is named. The names themselves are compared below when both
        // sides have one, so a missing base is reported once.
        EXPECT_EQ(info->baseClassName == nullptr, row.base == nullptr);
        if (row.base && info->baseClassName) {
            EXPECT_STREQ(info->baseClassName, row.base);
        }
        EXPECT_EQ(info->tempo, row.tempo);
        EXPECT_EQ(info->key, row.key);
        EXPECT_EQ(info->position, row.position);
    }
}

// A class joins the factory by registering under its class name; create then
// gives it the row's kinds, defaults and display name.
class StandIn : public TestEcho { };

TEST(FXFactory, ARegisteredClassGetsItsRow)
{
    // Type 110 is the example because its row has both a named parameter and one without a name.
    const FX_TypeInfo* info = FX::findType(kFxTypeModLR);
    ASSERT_NE(info, nullptr);
    std::unique_ptr<FX> existing(FX::create(kFxTypeModLR));
    if (existing)
        GTEST_SKIP() << "the real class is registered; CreateKnowsExactlyTheListedTypes checks it";

    {
        // Registration is by class name, not by type number: create finds the row by type and
        // reaches the class through the row's name. The object must stay alive while the class is
        // in use, so it is declared before fx and destroyed after it.
        const FX_Registration registration(info->className, &fxCreate<StandIn>);
        std::unique_ptr<FX> fx(FX::create(kFxTypeModLR));
        ASSERT_NE(fx, nullptr);
        // Shows that the factory called the registered function, since the name and defaults
        // checked next come from the row and not from the class.
        EXPECT_NE(dynamic_cast<StandIn*>(fx.get()), nullptr);
        expectMadeFromRow(*fx, *info);

        char text[64];
        fx->getParameterName(-1, text, sizeof text);
        EXPECT_STREQ(text, "Modulate L->R");
        // The row's kinds are M, N, R, D, so index 2 is a rate. Its default of 0.5 reads "1.00 s",
        // while index 1 has no kind and therefore an empty name.
        fx->getParameterName(2, text, sizeof text);
        EXPECT_STREQ(text, "Rate");
        fx->getParameterText(2, text, sizeof text);
        EXPECT_STREQ(text, "1.00 s");
        fx->getParameterName(1, text, sizeof text);
        EXPECT_STREQ(text, "");

        // A name the table does not hold is never reached by a type number.
        const FX_Registration stray("FX_NoSuchEffect", &fxCreate<StandIn>);
        // Creates every number again while both registrations are alive: only type 110 may have
        // been added to the built types, and the stray name must not turn up under any number.
        for (int type = -1; type <= 111; ++type) {
            std::unique_ptr<FX> other(FX::create(type));
            EXPECT_EQ(other != nullptr, type == kFxTypeModLR || kBuilt.count(type) == 1) << type;
        }
    }
    // Both registrations ended with the block, so the class must be gone again. Otherwise later
    // tests in the same binary would find a type that kBuilt does not expect.
    EXPECT_EQ(FX::create(kFxTypeModLR), nullptr);
}

} // namespace
