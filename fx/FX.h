#pragma once

#include "kiv/Factory.h"

#include <cstddef>
#include <cstdint>

// The kind of an effect parameter: decides its base name and display text.
// Kinds above kFxParamHFDamp behave like kFxParamNone.
enum FX_ParamType : std::uint32_t {
    kFxParamNone = 0,
    kFxParamMix = 1,
    kFxParamSync = 2,
    kFxParamRate = 3,
    kFxParamDepth = 4,
    kFxParamDelay = 5,
    kFxParamGain = 6,
    kFxParamFeedback = 7,
    kFxParamPhase = 8,
    kFxParamHFDamp = 9,
};

// Effect type numbers (FX::create). Numbers not listed make no effect.
enum FX_Type : int {
    kFxTypeReverb = 0,
    kFxTypeHallRev = 1,
    kFxTypePlateRev = 2,
    kFxTypeMarnverb = 3,
    kFxTypeReverseVerb = 4,
    kFxTypeNonLinRev = 5,
    kFxTypeEarlyRef = 6,
    kFxTypeResonators = 7,
    kFxTypeOverheads = 8,
    kFxTypeNuVerb = 9,
    kFxTypeDelay = 10,
    kFxTypeStereoDel = 11,
    kFxTypeLongDel = 12,
    kFxTypeTapeDel = 13,
    kFxTypeDuckDelay = 14,
    kFxTypeGrainDel = 15,
    kFxTypeDiffuserDel = 16,
    kFxTypeChoRev = 19,
    kFxTypeChorus = 20,
    kFxTypeQuadChorus = 21,
    kFxTypeSpaceChorus = 22,
    kFxTypeEnsemble = 23,
    kFxTypeFlanger = 30,
    kFxTypeStepFlange = 31,
    kFxTypePhaser = 40,
    kFxTypeDeepPhaser = 41,
    kFxTypeBiPhaser = 42,
    kFxTypePanTrem = 50,
    kFxTypeStereo = 51,
    kFxTypeStereoEnh = 52,
    kFxTypeScannerVib = 54,
    kFxTypeRotary = 55,
    kFxTypeRotary2 = 56,
    kFxTypePitch = 60,
    kFxTypeDetune = 61,
    kFxTypeFilter = 70,
    kFxTypeWah = 71,
    kFxTypeTalkBox = 72,
    kFxTypeShelfEQ = 80,
    kFxTypeParaEQ = 81,
    kFxTypeHiLoFilter = 82,
    kFxTypeEnhancer = 85,
    kFxTypeLimiter = 90,
    kFxTypeCompressor = 91,
    kFxTypeMultiBand = 92,
    kFxTypePunch = 93,
    kFxTypeMaximizer = 94,
    kFxTypeGate = 95,
    kFxTypeDistort = 100,
    kFxTypeOverdrive = 101,
    kFxTypeDegrade = 102,
    kFxTypeAmpSim = 103,
    kFxTypeTubeDrive = 104,
    kFxTypeWaveshaper = 105,
    kFxTypeModLR = 110,
};

// One row of the factory table.
struct FX_TypeInfo {
    int type;
    const char* className;
    const char* displayName; // the name at parameter index -1
    const char* baseClassName; // null when the class derives from FX directly
    bool tempo; // overrides setTempo
    bool key; // overrides setControlInput
    bool position; // process reads the song position
    std::uint8_t kinds[12];
    float defaults[12];
};

// An effect: processes one interleaved stereo buffer (left, right) in place,
// block by block, on the audio thread. Twelve parameters travel as normalised
// floats. Effects are made by FX::create from their type number; a class
// joins the factory by registering its creator under its class name while
// the library loads:
//
//     static const FX_Registration registration("FX_Delay", &fxCreate<FX_Delay>);
//
// Calling order: create, setTempo, setControlInput (when the part has a key
// input), prepare(sample rate), setParameter(i, stored value) for i = 0..11;
// then process once per block, setTempo on tempo updates, setParameter on
// edits; prepare again on a sample-rate change. One thread at a time; no
// locks, no allocation outside prepare.
class FX {
public:
    static constexpr int kParameterCount = 12;
    static constexpr std::int32_t kDefaultTailLength = 200000;
    static constexpr float kDefaultSampleRate = 44100.0f;
    // An output frame is audible when |left| + |right| exceeds this.
    static constexpr float kAudibleLevel = 1e-5f;
    static constexpr int kTypeCount = 55;
    static constexpr int kHighestType = 110;

    FX() = default;
    FX(const FX&) = delete;
    FX& operator=(const FX&) = delete;

    virtual ~FX();
    // Stores the rate and its inverse (a rate that is not positive and finite
    // is refused and the previous one kept). Subclasses call this first, then
    // (re)allocate and clear their buffers and re-apply the stored values
    // (applyStoredValues).
    virtual void prepare(float sampleRate);
    // Two floats owned by the part: the key pitch as a natural logarithm
    // (-9 or below: no key held), and a float the rotary speakers write.
    virtual void setControlInput(float* keyInput);
    virtual void setTempo(float bpm, float beatsPerSample);
    // count interleaved frames in place. idle is in and out: the caller sets
    // it when the input is silent, the effect clears it when its output holds
    // sound (beginTail / endTail).
    virtual void process(float* frames, int count, double songPosition, bool* idle);
    // Stores the value; subclasses then recompute what depends on it. Indices
    // outside 0..11 are ignored.
    virtual void setParameter(int index, float value);
    // 0 outside 0..11.
    float getParameter(int index) const;
    // Index -1 writes the display name of the effect type; the base writes
    // the base name of the parameter's kind, an empty text outside -1..11.
    virtual void getParameterName(int index, char* text, std::size_t size) const;
    // The base writes the base text of the kind for the current value, an
    // empty text outside 0..11. Subclasses override single indices and defer
    // to the base for the others.
    virtual void getParameterText(int index, char* text, std::size_t size) const;

    // A new effect that the caller owns, with the type's kinds and default
    // values; null for numbers the table does not list and for types whose
    // class is not registered.
    static FX* create(int type);
    // The row of a listed type, else null.
    static const FX_TypeInfo* findType(int type);
    // All kTypeCount rows in type order.
    static const FX_TypeInfo* types();

    // The row this effect was made from; null for one constructed directly.
    const FX_TypeInfo* typeInfo() const { return m_info; }
    FX_ParamType kind(int index) const;
    float sampleRate() const { return m_sampleRate; }
    float inverseSampleRate() const { return m_inverseSampleRate; }
    std::int32_t tailCounter() const { return m_tailCounter; }
    std::int32_t tailLength() const { return m_tailLength; }

    static void kindName(std::uint32_t kind, char* text, std::size_t size);
    static void kindText(std::uint32_t kind, float v, char* text, std::size_t size);

protected:
    // The idle and tail protocol, around the block's processing:
    //     if (!beginTail(count, idle)) return;   ... process ...   endTail(frames, count, idle);
    // beginTail answers false when the input is marked silent and the tail has
    // run out: the buffer must stay untouched. Otherwise it counts the tail
    // down (silent input) or reloads it (input with sound).
    bool beginTail(int count, bool* idle);
    // With a silent input, the first audible output frame reloads the tail
    // and clears *idle.
    void endTail(const float* frames, int count, bool* idle);
    void reloadTail() { m_tailCounter = m_tailLength; }
    // setParameter(i, value[i]) for i = 0..11, so every coefficient follows a
    // new sample rate.
    void applyStoredValues();
    // Kinds and defaults of a factory row (FX::create does this).
    void applyTypeDefaults(const FX_TypeInfo& info);

    std::int32_t m_tailCounter = 0;
    std::int32_t m_tailLength = kDefaultTailLength;
    float m_sampleRate = kDefaultSampleRate;
    float m_inverseSampleRate = 1.0f / kDefaultSampleRate;
    std::uint32_t m_kind[kParameterCount] = {};
    float m_value[kParameterCount] = {};

private:
    const FX_TypeInfo* m_info = nullptr;
};

using FX_Factory = kiv::CFactory<FX>;
using FX_Registration = kiv::CFactoryRegistration<FX_Factory>;

template <class T> FX* fxCreate()
{
    return new T();
}
