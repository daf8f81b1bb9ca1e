#pragma once

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrataPartControls.h"
#include "engine/util/KZS.h"
#include "fx/FX.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Content, part controls and a parent that records its unload queue: what a
// part engine gives its elements.
namespace elementtest {

// Sample bank 12 ("Keys"): the keymaps below; samples 1..3 are small PCM
// blocks. Drawbar banks 0 and 12 hold one organ each, wavetable bank 0 one
// wavetable; user-sample slot 3 (bank 3, item 0) one keymap.
enum Keymap : int {
    kSplit = 0, // keys 0..59 sample 1, 60..127 sample 2
    kLayers = 1, // range mode: two layered zones, samples 1 and 3, then a silent final zone
    kChromatic = 2, // one zone per key, sample 1; the zone's low key shows the zone key
    kVelocityLadder = 3, // one zone per velocity, sample 1; the zone's low velocity shows the zone velocity
    kFixed = 4, // one zone per key with the fixed-pitch bit
    kReplaced = 5, // one zone per velocity with the velocity-replacement bit
    kLayerTwo = 6, // named "Layer 2": the second set of velocity layers
    kVariantFirst = 7, // items 7..14 for the variant modes
    kKeymapCount = 15,
};
constexpr int kSampleBank = 12;
constexpr int kUserSampleSlot = 3;

constexpr float kLn2 = 0.693147180559945f;
constexpr float kLn1024 = 6.93147180559945f;

// The value that selects choice c of n (read back as trunc(v (n - 0.1))).
float choice(int c, int n);
// Parameter value of a knob destination parameter p (16..251).
float destination(int parameter);

class RecordingParent : public KZS {
public:
    void queueUnload(std::uint32_t itemId) override { unloads.push_back(itemId); }
    std::vector<std::uint32_t> unloads;
};

// An effect that records what the element does to it. Counts and values are
// read by the thread that owns the effect at that moment.
class RecordingEffect : public FX {
public:
    RecordingEffect();
    ~RecordingEffect() override;

    void prepare(float sampleRate) override;
    void setControlInput(float* keyInput) override;
    void setTempo(float bpm, float beatsPerSample) override;
    void process(float* frames, int count, double, bool* idle) override;

    static std::atomic<int> alive;
    float preparedRate = 0.0f;
    float tempo = 0.0f;
    float beatsPerSample = 0.0f;
    float* keyInput = nullptr;
    int blocks = 0;
    // The order of the calls: 't'empo, 'k'ey input, 'p'repare.
    char calls[8] = {};
    int callCount = 0;
};

// Registers RecordingEffect under the class name of an effect type while it
// lives and restores whatever was registered before.
class ScopedEffectClass {
public:
    explicit ScopedEffectClass(int type);
    ~ScopedEffectClass();
    ScopedEffectClass(const ScopedEffectClass&) = delete;
    ScopedEffectClass& operator=(const ScopedEffectClass&) = delete;

private:
    const char* m_name = nullptr;
    void (*m_previous)() = nullptr;
};

struct Rig {
    // loadContent: open the test archive (items load on settle()).
    explicit Rig(bool loadContent = true, int outputLimit = 4);

    // A fresh element of the given type, sounding (not muted).
    KZStrataElement& make(int type);
    KZStrataElement& element() { return *m_element; }
    void destroyElement() { m_element.reset(); }

    // Idle ticks until the scheduler has loaded what was requested.
    void settle();
    // Use count of an item (first or second variant).
    std::uint32_t useCount(int type, int bank, int item, bool variant = false) const;
    std::uint32_t totalUseCount(int type) const;

    KZStrataContent content;
    RecordingParent parent;
    KZStrataPartControls controls;

private:
    int m_outputLimit;
    std::unique_ptr<KZStrataElement> m_element;
};

} // namespace elementtest
