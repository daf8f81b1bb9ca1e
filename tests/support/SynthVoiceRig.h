#pragma once

#include "support/StrataPartRig.h"
#include "tools/common/AudioMeasures.h"
#include "tools/common/PatchRecord.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// A part whose element 1 is a synthesised element (Wavetable, FM, Analog or
// Drawbar) with its filter off and a held, full-level envelope, playing the
// wavetable and drawbar items of bank 0 of a small content: for the voice
// tests and benchmarks.
namespace synthtest {

using ormel2test::Bytes;
using PartRig = ormel2test::StrataPartRig;

inline float choice(int c, int n)
{
    return ormel2test::choiceValue(c, n);
}

// Element parameters by name, for the tests' settings.
enum : int {
    kParamMute = 0,
    kParamType = 1,
    kParamItemBank = 18,
    kParamItem = 19,
    kParamSemitones = 71,
    kParamCents = 72,
    kParamWave = 98,
    kParamFilterMode = 103,
    kParamResonance = 104,
    kParamCutoff = 106,
    kParamAttack = 126,
    kParamSustain = 128,
    kParamRelease = 130,
    kParamNoteOnClick = 125,
};

// Wavetable: sine at wave 0 to saw at wave 63, as the demo content's.
inline Bytes sineToSawTable(int levels = ormel2test::kWavetableLevels)
{
    return ormel2test::wavetableItem(
        [](int wave, int h) { return h == 1 ? 1.0 : wave / double(ormel2test::kWavetableWaves - 1) / h; }, levels);
}

// "Semi" of the Wavetable and Analog elements for s semitones.
inline float semiValue(int semitones)
{
    return (static_cast<float>(semitones) + 24.0f) / 48.0f;
}

inline double cents(double frequency, double reference)
{
    return 1200.0 * std::log2(frequency / reference);
}

class SynthRig {
public:
    using Items = std::function<void(ormel2test::ContentWriter&)>;

    // items fills the content (by default: the wavetable above as item 0 of
    // wavetable bank 0, the demo tonewheels as item 0 of drawbar bank 0).
    SynthRig(float rate, int type, const Items& items = {}, int maximumBlock = 1024)
        : rig(rate, maximumBlock)
    {
        if (items) {
            items(rig.writer());
        } else {
            rig.writer().addBank(kStrataWavetableBank, 0, "Tables").addItem("Sine To Saw", sineToSawTable());
            rig.writer().addBank(kStrataDrawbarBank, 0, "Organs").addItem("Tonewheels", ormel2test::drawbarItem());
        }
        rig.open();
        set(kParamType, choice(type, 16));
        set(kParamMute, 0.0f);
        set(kParamFilterMode, 0.0f);
        set(kParamAttack, 0.0f);
        set(kParamSustain, 1.0f);
        set(kParamRelease, 0.1f);
        set(kParamNoteOnClick, 0.0f);
        set(kParamSemitones, 0.5f);
        set(kParamCents, 0.5f);
        switch (type) {
        case kStrataElementWavetable:
            set(21, 0.0f); // no sync
            set(22, semiValue(0));
            set(23, 0.5f);
            set(24, 0.0f); // no aliasing mask
            set(28, 0.0f);
            set(29, 0.0f); // the table alone
            set(kParamWave, 0.0f);
            selectItem(0);
            break;
        case kStrataElementFm:
            for (int op : {17, 25}) {
                set(op, 2.5f / 24.0f); // ratio 1
                set(op + 1, 0.0f); // no fine
                set(op + 3, 0.0f); // no depth
                set(op + 4, 0.0f); // no velocity sensitivity
                set(op + 5, 0.75f); // no key scaling below...
                set(op + 7, 1.0f - std::sqrt(0.5f)); // ...nor above the breakpoint
            }
            set(19, 0.0f); // operator 1 not heard
            set(27, 1.0f); // operator 2 without key tracking
            set(35, 0.0f); // no fixed carrier
            set(kParamWave, 1.0f); // full modulation index
            break;
        case kStrataElementAnalog:
            set(17, 0.0f); // digital filter model
            set(18, 0.0f);
            set(19, choice(3, 8)); // "Saw Pitch"
            set(20, 0.0f);
            set(21, 1.0f); // oscillator 1 at full level
            set(22, semiValue(0));
            set(23, 0.5f);
            set(24, 0.0f);
            set(25, semiValue(0));
            set(26, 0.5f);
            set(27, 0.0f);
            set(28, 0.0f);
            set(29, 0.0f); // oscillator 3, sub, noise, osc 2 and extras off
            set(30, 0.0f);
            set(31, 0.0f);
            set(32, 0.0f);
            set(33, 0.0f);
            set(35, 0.0f);
            set(37, 0.0f);
            set(kParamWave, 0.5f); // no pitch bend of the waveform
            break;
        case kStrataElementDrawbar:
            set(20, 0.0f);
            set(21, 0.0f); // no percussion
            set(34, 0.0f); // no key click
            set(36, 0.0f);
            for (int d = 25; d <= 33; ++d)
                set(d, 0.0f);
            set(27, 1.0f); // the 8' drawbar alone
            selectItem(0);
            break;
        default:
            break;
        }
    }

    void set(int index, float value) { rig.set(1, index, value); }
    void selectItem(int item)
    {
        set(kParamItemBank, choice(0, ormel2test::kNumberChoices));
        set(kParamItem, choice(item, ormel2test::kNumberChoices));
        rig.settle();
    }
    void noteOn(int key, int velocity = 127) { rig.noteOn(key, velocity); }
    void noteOff(int key) { rig.noteOff(key); }
    KZStrataVoice& voice(int position = 0) { return rig.part->voice(rig.part->activeEntry(position).voice); }
    int mode(int position = 0) { return voice(position).renderMode(); }
    std::vector<float> render(int frames, int block = 64) { return rig.render(frames, block); }

    // The pitch of the left channel after a settling time: 32768 frames,
    // a few hundred cycles of any note in the test range.
    double pitch(int key)
    {
        noteOn(key);
        const int settle = static_cast<int>(rig.rate / 10);
        const std::vector<float> out = render(settle + 32768);
        return ormel2test::dominantFrequency(out.data() + 2 * settle, 32768, 2, 0, rig.rate, 50.0, 10000.0);
    }

    // The filter's input of every sample (renders one sample per call).
    std::vector<float> filterInputs(int frames)
    {
        std::vector<float> x;
        for (int i = 0; i < frames; ++i) {
            render(1, 1);
            x.push_back(voice().filterInput);
        }
        return x;
    }

    PartRig rig;
};

inline double keyHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// Power within the spectrum's harmonics of f (each +-width Hz) and the rest
// (above 20 Hz), in the units of averagedSpectrum.
struct HarmonicSplit {
    double harmonic = 0.0;
    double other = 0.0;
    double otherDecibels() const { return 10.0 * std::log10(other / (harmonic + other)); }
};

inline HarmonicSplit splitHarmonics(const std::vector<double>& spectrum, double rate, double f, double width)
{
    HarmonicSplit split;
    const double binHz = rate / (2.0 * static_cast<double>(spectrum.size() - 1));
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        const double hz = static_cast<double>(i) * binHz;
        if (hz < 20.0)
            continue;
        const double h = std::round(hz / f);
        if (h >= 1.0 && std::fabs(hz - h * f) <= width)
            split.harmonic += spectrum[i];
        else
            split.other += spectrum[i];
    }
    return split;
}

} // namespace synthtest
