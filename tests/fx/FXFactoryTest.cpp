#include "TestEffects.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace {

struct Listed {
    int type;
    const char* className;
    const char* displayName;
};

// The 55 effect types.
const Listed kListed[] = {
    {0, "FX_Reverb", "Reverb"},
    {1, "FX_HallRev", "Hall Reverb"},
    {2, "FX_PlateRev", "Plate Reverb"},
    {3, "FX_Marnverb", "Marnverb"},
    {4, "FX_ReverseVerb", "Reverse Reverb"},
    {5, "FX_NonLinRev", "Non-Linear Reverb"},
    {6, "FX_EarlyRef", "Early Reflections"},
    {7, "FX_Resonators", "Tuned Resonators"},
    {8, "FX_Overheads", "Overheads"},
    {9, "FX_NuVerb", "NuVerb"},
    {10, "FX_Delay", "Delay"},
    {11, "FX_StereoDel", "Stereo Delay"},
    {12, "FX_LongDel", "Long Delay"},
    {13, "FX_TapeDel", "Tape Delay"},
    {14, "FX_DuckDelay", "Ducking Delay"},
    {15, "FX_GrainDel", "Grain Delay"},
    {16, "FX_DiffuserDel", "Diffuser Delay"},
    {19, "FX_ChoRev", "Cho+Rev"},
    {20, "FX_Chorus", "Chorus"},
    {21, "FX_QuadChorus", "Quad Chorus"},
    {22, "FX_SpaceChorus", "Space Chorus"},
    {23, "FX_Ensemble", "Ensemble"},
    {30, "FX_Flanger", "Flanger"},
    {31, "FX_StepFlange", "Step Flanger"},
    {40, "FX_Phaser", "Phaser"},
    {41, "FX_DeepPhaser", "Deep Phaser"},
    {42, "FX_BiPhaser", "Bi-Phaser"},
    {50, "FX_PanTrem", "Pan / Tremolo"},
    {51, "FX_Stereo", "Stereo Width"},
    {52, "FX_StereoEnh", "Stereo Enhancer"},
    {54, "FX_ScannerVib", "Scanner Vibrato"},
    {55, "FX_Rotary", "Rotary"},
    {56, "FX_Rotary2", "Rotary Speaker 2"},
    {60, "FX_Pitch", "Pitch Shift"},
    {61, "FX_Detune", "Detune"},
    {70, "FX_Filter", "Vintage Filter"},
    {71, "FX_Wah", "Wah Pedal"},
    {72, "FX_TalkBox", "TalkBox"},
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
    {103, "FX_AmpSim", "Amp Simulator"},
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
    EXPECT_EQ(fx.typeInfo(), &info);
    char text[64];
    fx.getParameterName(-1, text, sizeof text);
    EXPECT_STREQ(text, info.displayName);
    for (int i = 0; i < FX::kParameterCount; ++i) {
        EXPECT_EQ(fx.kind(i), info.kinds[i]) << info.type << " kind " << i;
        EXPECT_EQ(fx.getParameter(i), info.defaults[i]) << info.type << " value " << i;
    }
    EXPECT_EQ(fx.tailCounter(), 0);
    EXPECT_EQ(fx.sampleRate(), 44100.0f);
}

TEST(FXFactory, CreateKnowsExactlyTheListedTypes)
{
    EXPECT_EQ(std::size(kListed), static_cast<std::size_t>(FX::kTypeCount));
    for (int type = -1; type <= 111; ++type) {
        const Listed* row = listed(type);
        const FX_TypeInfo* info = FX::findType(type);
        ASSERT_EQ(info != nullptr, row != nullptr) << type;
        std::unique_ptr<FX> fx(FX::create(type));
        if (!row) {
            EXPECT_EQ(fx, nullptr) << type;
            continue;
        }
        EXPECT_EQ(info->type, type);
        EXPECT_STREQ(info->className, row->className);
        EXPECT_STREQ(info->displayName, row->displayName);
        EXPECT_LE(std::strlen(info->displayName), 17u);
        EXPECT_EQ(fx != nullptr, kBuilt.count(type) == 1) << type << " " << row->className;
        if (fx)
            expectMadeFromRow(*fx, *info);
    }
    for (const int type : {INT_MIN, -1000, 200, INT_MAX}) {
        EXPECT_EQ(FX::findType(type), nullptr) << type;
        EXPECT_EQ(FX::create(type), nullptr) << type;
    }

    // The row list is the same table in type order.
    const FX_TypeInfo* rows = FX::types();
    for (int i = 0; i < FX::kTypeCount; ++i) {
        EXPECT_EQ(rows[i].type, kListed[i].type);
        EXPECT_EQ(FX::findType(rows[i].type), &rows[i]);
    }
}

TEST(FXFactory, KindsDefaultsAndOverrides)
{
    struct Expected {
        int type;
        std::uint8_t kinds[12];
        float defaults[12];
        const char* base;
        bool tempo, key, position;
    };
    const Expected cases[] = {
        {2, {1, 0, 3, 4, 9, 0, 9}, {0.5f, 0, 0.5f, 0.25f, 0.75f, 0, 0.25f}, nullptr, false, false, false},
        {3, {1, 0, 3, 4, 9, 0, 9}, {0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.75f}, nullptr, false, false, false},
        {12, {1, 2, 3, 7, 0, 9}, {0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f}, "FX_Delay", true, false, false},
        {14, {1, 2, 3, 7, 0, 0, 9}, {0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 1.0f}, nullptr, true, true, false},
        {15, {1, 2, 5, 7, 0, 0, 0, 0, 3}, {0.5f, 0, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, nullptr,
            true, true, false},
        {19, {1, 0, 3, 4, 0, 0, 0, 9, 0, 9}, {0.5f, 0, 0.5f, 0.5f}, nullptr, false, false, false},
        {31, {1, 2, 3, 4, 7, 0, 3, 1}, {0.5f, 0, 0.5f, 0.5f, 0.75f, 0.5f}, nullptr, true, false, true},
        {42, {1, 0, 3, 4, 7, 8}, {0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f}, "FX_Phaser", false, false, false},
        {54, {1, 0, 3, 4}, {0.5f, 0, 0.5f, 0.5f, 0, 0.5f}, nullptr, false, false, false},
        {60, {1, 0, 3, 5}, {0.5f, 0, 0.5f, 0.5f}, "FX_Detune", true, false, false},
        {72, {1, 2, 3, 4}, {0.5f, 0, 0.5f, 0.5f}, nullptr, true, false, true},
        {103, {1, 0, 4, 4, 4}, {0.5f, 0, 0.5f, 0.5f}, nullptr, false, true, false},
        // The shapers' output gain starts at the middle, not at silence.
        {100, {1, 0, 4, 4, 4}, {0.5f, 0, 0.5f, 0.5f, 0.5f}, nullptr, false, false, false},
        {101, {1, 0, 4, 4, 4}, {0.5f, 0, 0.5f, 0.5f, 0.5f}, nullptr, false, false, false},
        {105, {1, 0, 4, 4, 4}, {0.5f, 0, 0.5f, 0.5f, 0.5f}, nullptr, false, false, false},
        {104, {1, 0, 4, 4, 4, 4, 4}, {1.0f, 0, 0, 0, 0.5f, 0.5f, 0.5f}, nullptr, false, false, false},
        {110, {1, 0, 3, 4}, {0.5f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, nullptr, false, false, false},
    };
    for (const Expected& c : cases) {
        const FX_TypeInfo* info = FX::findType(c.type);
        ASSERT_NE(info, nullptr) << c.type;
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(info->kinds[i], c.kinds[i]) << c.type << " kind " << i;
            EXPECT_EQ(info->defaults[i], c.defaults[i]) << c.type << " default " << i;
        }
        EXPECT_EQ(info->baseClassName == nullptr, c.base == nullptr) << c.type;
        if (c.base && info->baseClassName) {
            EXPECT_STREQ(info->baseClassName, c.base);
        }
        EXPECT_EQ(info->tempo, c.tempo) << c.type;
        EXPECT_EQ(info->key, c.key) << c.type;
        EXPECT_EQ(info->position, c.position) << c.type;
    }

    // Across the table: 12 tempo, 7 key and 3 position classes, 4 derived ones.
    int tempo = 0, key = 0, position = 0, derived = 0;
    for (int i = 0; i < FX::kTypeCount; ++i) {
        const FX_TypeInfo& row = FX::types()[i];
        tempo += row.tempo;
        key += row.key;
        position += row.position;
        derived += row.baseClassName != nullptr;
        for (int k = 0; k < 12; ++k) {
            EXPECT_LE(row.kinds[k], kFxParamHFDamp);
            EXPECT_TRUE(row.defaults[k] >= 0.0f && row.defaults[k] <= 1.0f);
        }
    }
    EXPECT_EQ(tempo, 12);
    EXPECT_EQ(key, 7);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(derived, 4);
}

// A class joins the factory by registering under its class name; create then
// gives it the row's kinds, defaults and display name.
class StandIn : public TestEcho { };

TEST(FXFactory, ARegisteredClassGetsItsRow)
{
    const FX_TypeInfo* info = FX::findType(kFxTypeModLR);
    ASSERT_NE(info, nullptr);
    std::unique_ptr<FX> existing(FX::create(kFxTypeModLR));
    if (existing)
        GTEST_SKIP() << "the real class is registered; CreateKnowsExactlyTheListedTypes checks it";

    {
        const FX_Registration registration(info->className, &fxCreate<StandIn>);
        std::unique_ptr<FX> fx(FX::create(kFxTypeModLR));
        ASSERT_NE(fx, nullptr);
        EXPECT_NE(dynamic_cast<StandIn*>(fx.get()), nullptr);
        expectMadeFromRow(*fx, *info);

        char text[64];
        fx->getParameterName(-1, text, sizeof text);
        EXPECT_STREQ(text, "Modulate L->R");
        fx->getParameterName(2, text, sizeof text);
        EXPECT_STREQ(text, "Rate");
        fx->getParameterText(2, text, sizeof text);
        EXPECT_STREQ(text, "1.00 s");
        fx->getParameterName(1, text, sizeof text);
        EXPECT_STREQ(text, "");

        // A name the table does not hold is never reached by a type number.
        const FX_Registration stray("FX_NoSuchEffect", &fxCreate<StandIn>);
        for (int type = -1; type <= 111; ++type) {
            std::unique_ptr<FX> other(FX::create(type));
            EXPECT_EQ(other != nullptr, type == kFxTypeModLR || kBuilt.count(type) == 1) << type;
        }
    }
    EXPECT_EQ(FX::create(kFxTypeModLR), nullptr);
}

} // namespace
