// The factory table: every effect type number with its class, display name,
// base class, what it overrides, and the kinds and defaults of its twelve
// parameters.
#include "fx/FX.h"

#include <algorithm>
#include <iterator>

namespace {

// These short names are bytes because FX_TypeInfo::kinds holds bytes; applyTypeDefaults widens
// them when it copies a row. N is also what the unlisted slots of a kinds row become, since
// aggregate initialisation zeroes the rest. Its base name is empty, so such a parameter has a name
// only if the effect supplies one.
constexpr std::uint8_t N = kFxParamNone;
constexpr std::uint8_t M = kFxParamMix;
// Reads "ON" above 0.5. The defaults rows all hold 0 at index 1, the only place S is used, so
// these effects start with "OFF".
constexpr std::uint8_t S = kFxParamSync;
// The usual default of 0.5 reads "1.00 s"; a slot left at 0 reads "20.00 s".
constexpr std::uint8_t R = kFxParamRate;
constexpr std::uint8_t D = kFxParamDepth;
// A time in milliseconds, not to be mixed up with D, which prints a percentage.
constexpr std::uint8_t DL = kFxParamDelay;
// Gain is the one kind without a short name here, as no row uses it.
constexpr std::uint8_t F = kFxParamFeedback;
constexpr std::uint8_t P = kFxParamPhase;
// The text runs against the value: 1.0 reads "0 %" and 0 reads "100 %". A default left out of a
// row therefore shows full damping.
constexpr std::uint8_t H = kFxParamHFDamp;

// The three flags of a row are positional: tempo, key, position. T, o, T for FX_StepFlange means
// that it takes the tempo and reads the song position but has no key input.
constexpr bool T = true;
constexpr bool o = false;

// Kind rows shared by several types.
#define FX_KINDS_REVERB                                                                                                \
    {                                                                                                                  \
        M, N, R, D, H                                                                                                  \
    }
// Has a second HF Damp at index 6. FX_DEFAULTS_REVERB stops at index 4, so with it the first
// damping reads "25 %" (0.75) and the second "100 %" (0). The plate row brings its own defaults,
// and its 0.25 at index 6 reads "75 %".
#define FX_KINDS_HALL                                                                                                  \
    {                                                                                                                  \
        M, N, R, D, H, N, H                                                                                            \
    }
// Indices 4 to 11 are N, but defaults may still reach them: FX_DEFAULTS_EQ sets values up to index
// 7, which the base prints as plain percentages.
#define FX_KINDS_MOD                                                                                                   \
    {                                                                                                                  \
        M, N, R, D                                                                                                     \
    }
// Sync at index 1 does not imply the tempo flag. FX_Maximizer has S with the flag off, and
// FX_Pitch has the flag on without S, so each must be set for itself.
#define FX_KINDS_SYNCMOD                                                                                               \
    {                                                                                                                  \
        M, S, R, D                                                                                                     \
    }
// HF Damp sits at index 5, where FX_DEFAULTS_DELAY holds its 1.0. FX_DuckDelay has it at index 6
// and so spells out both of its rows.
#define FX_KINDS_DELAY                                                                                                 \
    {                                                                                                                  \
        M, S, R, F, N, H                                                                                               \
    }
// Three slots share the base name "Depth", so only names from the effect itself can tell them
// apart.
#define FX_KINDS_DRIVE                                                                                                 \
    {                                                                                                                  \
        M, N, D, D, D                                                                                                  \
    }
// Feedback at index 4 and Phase at index 5 must stay in line with FX_DEFAULTS_PHASER.
#define FX_KINDS_PHASER                                                                                                \
    {                                                                                                                  \
        M, N, R, D, F, P                                                                                               \
    }
// Index 3 is a delay here where FX_KINDS_MOD has a depth, so the 0.5 of FX_DEFAULTS_MOD reads
// "10.0 ms" instead of "50 %".
#define FX_KINDS_PITCH                                                                                                 \
    {                                                                                                                  \
        M, N, R, DL                                                                                                    \
    }

// Defaults are normalised values matched to the kinds by position alone; slots after the last one
// listed start at 0.
#define FX_DEFAULTS_REVERB                                                                                             \
    {                                                                                                                  \
        0.5f, 0, 0.5f, 0.5f, 0.75f                                                                                     \
    }
// Also paired with longer kinds rows. In FX_Resonators the feedback at index 6 and the damping at
// index 8 then start at 0.
#define FX_DEFAULTS_MOD                                                                                                \
    {                                                                                                                  \
        0.5f, 0, 0.5f, 0.5f                                                                                            \
    }
// The 1.0 at index 5 means no damping in the base text. Index 6 gets 0.5 although the kinds row
// leaves it N; the stereo delay's own row ends at index 5, so its index 6 starts at 0.
#define FX_DEFAULTS_DELAY                                                                                              \
    {                                                                                                                  \
        0.5f, 0, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f                                                                          \
    }
// Feedback starts at 0 and Phase at 0.5, which reads as 180 degrees.
#define FX_DEFAULTS_PHASER                                                                                             \
    {                                                                                                                  \
        0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f                                                                             \
    }
// Holds 0.5 through index 7. FX_ParaEQ uses FX_DEFAULTS_MOD instead, so its indices 4 to 7 start
// at 0.
#define FX_DEFAULTS_EQ                                                                                                 \
    {                                                                                                                  \
        0.5f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f                                                                    \
    }
// Drive and bias at the middle and the output gain ("Out", 4) too: at 0 the
// shapers would be silent.
#define FX_DEFAULTS_SHAPER                                                                                             \
    {                                                                                                                  \
        0.5f, 0, 0.5f, 0.5f, 0.5f                                                                                      \
    }

// clang-format off
constexpr FX_TypeInfo g_types[] = {
    {0, "FX_Reverb", "Reverb", nullptr, o, o, o, FX_KINDS_REVERB, FX_DEFAULTS_REVERB},
    {1, "FX_HallRev", "Hall Reverb", nullptr, o, o, o, FX_KINDS_HALL, FX_DEFAULTS_REVERB},
    {2, "FX_PlateRev", "Plate Reverb", nullptr, o, o, o, FX_KINDS_HALL, {0.5f, 0, 0.5f, 0.25f, 0.75f, 0, 0.25f}},
    {3, "FX_Marnverb", "Marnverb", nullptr, o, o, o, FX_KINDS_HALL, {0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.75f}},
    {4, "FX_ReverseVerb", "Reverse Reverb", nullptr, T, o, o, FX_KINDS_SYNCMOD, FX_DEFAULTS_MOD},
    {5, "FX_NonLinRev", "Non-Linear Reverb", nullptr, o, o, o, FX_KINDS_REVERB, FX_DEFAULTS_REVERB},
    {6, "FX_EarlyRef", "Early Reflections", nullptr, o, o, o, FX_KINDS_REVERB, FX_DEFAULTS_REVERB},
    {7, "FX_Resonators", "Tuned Resonators", nullptr, o, T, o, {M, N, R, D, N, N, F, N, H}, FX_DEFAULTS_MOD},
    {8, "FX_Overheads", "Overheads", nullptr, o, o, o, FX_KINDS_REVERB, FX_DEFAULTS_REVERB},
    {9, "FX_NuVerb", "NuVerb", nullptr, o, o, o, FX_KINDS_REVERB, FX_DEFAULTS_REVERB},
    {10, "FX_Delay", "Delay", nullptr, T, o, o, FX_KINDS_DELAY, FX_DEFAULTS_DELAY},
    {11, "FX_StereoDel", "Stereo Delay", nullptr, T, o, o, FX_KINDS_DELAY, {0.5f, 0, 0.5f, 0.75f, 0.5f, 1.0f}},
    {12, "FX_LongDel", "Long Delay", "FX_Delay", T, o, o, FX_KINDS_DELAY, FX_DEFAULTS_DELAY},
    {13, "FX_TapeDel", "Tape Delay", nullptr, T, o, o, {M, S, DL, F}, FX_DEFAULTS_MOD},
    {14, "FX_DuckDelay", "Ducking Delay", nullptr, T, T, o, {M, S, R, F, N, N, H}, {0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 1.0f}},
    {15, "FX_GrainDel", "Grain Delay", nullptr, T, T, o, {M, S, DL, F, N, N, N, N, R},
        {0.5f, 0, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {16, "FX_DiffuserDel", "Diffuser Delay", "FX_Delay", T, o, o, FX_KINDS_DELAY, FX_DEFAULTS_DELAY},
    {19, "FX_ChoRev", "Cho+Rev", nullptr, o, o, o, {M, N, R, D, N, N, N, H, N, H}, FX_DEFAULTS_MOD},
    {20, "FX_Chorus", "Chorus", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {21, "FX_QuadChorus", "Quad Chorus", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {22, "FX_SpaceChorus", "Space Chorus", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {23, "FX_Ensemble", "Ensemble", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {30, "FX_Flanger", "Flanger", nullptr, o, o, o, {M, N, R, D, F}, {0.5f, 0, 0.5f, 0.5f, 0.75f, 0.5f}},
    {31, "FX_StepFlange", "Step Flanger", nullptr, T, o, T, {M, S, R, D, F, N, R, M}, {0.5f, 0, 0.5f, 0.5f, 0.75f, 0.5f}},
    {40, "FX_Phaser", "Phaser", nullptr, o, o, o, FX_KINDS_PHASER, FX_DEFAULTS_PHASER},
    {41, "FX_DeepPhaser", "Deep Phaser", nullptr, o, o, o, FX_KINDS_PHASER, FX_DEFAULTS_PHASER},
    {42, "FX_BiPhaser", "Bi-Phaser", "FX_Phaser", o, o, o, FX_KINDS_PHASER, FX_DEFAULTS_PHASER},
    {50, "FX_PanTrem", "Pan / Tremolo", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {51, "FX_Stereo", "Stereo Width", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {52, "FX_StereoEnh", "Stereo Enhancer", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {54, "FX_ScannerVib", "Scanner Vibrato", nullptr, o, o, o, FX_KINDS_MOD, {0.5f, 0, 0.5f, 0.5f, 0, 0.5f}},
    {55, "FX_Rotary", "Rotary", nullptr, o, T, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {56, "FX_Rotary2", "Rotary Speaker 2", nullptr, o, T, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {60, "FX_Pitch", "Pitch Shift", "FX_Detune", T, o, o, FX_KINDS_PITCH, FX_DEFAULTS_MOD},
    {61, "FX_Detune", "Detune", nullptr, o, o, o, FX_KINDS_PITCH, FX_DEFAULTS_MOD},
    {70, "FX_Filter", "Vintage Filter", nullptr, o, T, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {71, "FX_Wah", "Wah Pedal", nullptr, T, o, T, FX_KINDS_SYNCMOD, FX_DEFAULTS_MOD},
    {72, "FX_TalkBox", "TalkBox", nullptr, T, o, T, FX_KINDS_SYNCMOD, FX_DEFAULTS_MOD},
    {80, "FX_ShelfEQ", "Shelf EQ", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_EQ},
    {81, "FX_ParaEQ", "Parametric EQ", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {82, "FX_HiLoFilter", "Hi/Lo Filter", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_EQ},
    {85, "FX_Enhancer", "Enhancer", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {90, "FX_Limiter", "Limiter", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {91, "FX_Compressor", "Compressor", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {92, "FX_MultiBand", "Multiband Comp", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {93, "FX_Punch", "Punch", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {94, "FX_Maximizer", "Maximizer", nullptr, o, o, o, FX_KINDS_SYNCMOD, FX_DEFAULTS_MOD},
    {95, "FX_Gate", "Gate", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {100, "FX_Distort", "Distortion", nullptr, o, o, o, FX_KINDS_DRIVE, FX_DEFAULTS_SHAPER},
    {101, "FX_Overdrive", "Overdrive", nullptr, o, o, o, FX_KINDS_DRIVE, FX_DEFAULTS_SHAPER},
    {102, "FX_Degrade", "Bit Reduction", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_MOD},
    {103, "FX_AmpSim", "Amp Simulator", nullptr, o, T, o, FX_KINDS_DRIVE, FX_DEFAULTS_MOD},
    {104, "FX_TubeDrive", "Tube Drive", nullptr, o, o, o, {M, N, D, D, D, D, D}, {1.0f, 0, 0, 0, 0.5f, 0.5f, 0.5f}},
    {105, "FX_Waveshaper", "Waveshaper", nullptr, o, o, o, FX_KINDS_DRIVE, FX_DEFAULTS_SHAPER},
    {110, "FX_Mod_L_R", "Modulate L->R", nullptr, o, o, o, FX_KINDS_MOD, FX_DEFAULTS_EQ},
};
// clang-format on

static_assert(std::size(g_types) == FX::kTypeCount, "the table lists every effect type");

// Type number -> row index + 1 (0: not listed), built from the table while the
// library loads.
struct TypeIndex {
    // One byte for each number from 0 to 110. Storing the index plus one leaves the zero fill free
    // to mean "not listed", and a byte has room for up to 255 rows.
    std::uint8_t row[FX::kHighestType + 1] = {};
    constexpr TypeIndex()
    {
        // The type number is the array index, so it must lie in 0..kHighestType; a higher one
        // needs that constant raised first. Were a number listed twice, the later row would win,
        // and the count check on the table would not notice. Type 19 is at row index 17, so its
        // entry becomes 18, while entries 17 and 18 stay 0.
        for (std::size_t i = 0; i < std::size(g_types); ++i)
            row[g_types[i].type] = static_cast<std::uint8_t>(i + 1);
    }
};

} // namespace

// Finds a row in one step, without a search. The rows live as long as the program, which is why
// FX::create can hand one on for the effect to keep.
const FX_TypeInfo* FX::findType(int type)
{
    // The constexpr constructor reads only constant data, so the index is ready before the first
    // call and needs no set-up on the audio thread.
    static const TypeIndex index;
    // Must come before the array access, since callers may pass a number outside the array.
    if (type < 0 || type > kHighestType)
        return nullptr;
    // Undoes the offset: 110 holds 55 and leads to g_types[54], the last row, while 17 holds 0 and
    // gives null.
    const int row = index.row[type];
    return row ? &g_types[row - 1] : nullptr;
}

// The array is indexed by row, not by type number: types()[19] is FX_QuadChorus, type 21. The
// pointer carries no length, so callers must stop at kTypeCount, which the static_assert ties to
// the table.
const FX_TypeInfo* FX::types()
{
    return g_types;
}
