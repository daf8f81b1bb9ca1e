#pragma once

#include "engine/content/KZStrataContent.h"
#include "engine/element/KZStrataElement.h"
#include "engine/part/KZStrata.h"
#include "tools/common/ContentItems.h"

#include <memory>
#include <vector>

// A content of test samples and a part engine (with its master) that plays
// them at a chosen output rate, rendered block by block into two output
// channels: for tests and benchmarks of the sound engine.
namespace ormel2test {

constexpr int kPartRigSampleBank = 12;

// count frames of a sine (frequency against rate) at level, interleaved when
// stereo (both channels alike).
std::vector<float> sineFrames(double frequency, double rate, int count, int channels = 1, float level = 0.5f);
// Uniform white noise in -level..level.
std::vector<float> noiseFrames(int count, float level = 0.5f, unsigned seed = 1);
// A zone over every key and velocity playing sample with the given root key;
// looped over its last loopFrames frames when loopFrames is not 0.
Zone fullZone(int sample, int rootKey, std::uint32_t loopFrames = 0);

class StrataPartRig {
public:
    explicit StrataPartRig(float rate = 48000.0f, int maximumBlock = 1024);
    ~StrataPartRig();
    StrataPartRig(const StrataPartRig&) = delete;
    StrataPartRig& operator=(const StrataPartRig&) = delete;

    // Before open(): a sample block and the keymap item of sample bank 12
    // that plays it with zone (its sample number is filled in). Answers the
    // keymap's item.
    int add(Bytes block, Zone zone);
    // Before open(): the archive, for other banks.
    ContentWriter& writer() { return *m_writer; }
    // Opens the content and prepares both engines for the rate; false when
    // the archive was refused.
    bool open();
    // Opens archive in place of the rig's own banks (the demo content, say).
    bool open(Bytes archive);

    // Element n of the part as a sounding Sample element of keymap item,
    // its filter off, loaded.
    KZStrataElement& sampleElement(int n, int item);
    // An element parameter or patch parameter (element 0) of the part.
    void set(int element, int index, float value) { part->setParameter(element, index, value); }
    // A MIDI message for the part, as the root DSP hands it on.
    void midi(int status, int data1, int data2);
    void noteOn(int key, int velocity = 100) { midi(0x90, key, velocity); }
    void noteOff(int key) { midi(0x80, key, 0); }
    void controller(int number, int value) { midi(0xB0, number, value); }
    // Idle ticks until the content has loaded what was asked for; false when
    // it does not come to rest.
    bool settle();

    // Renders frames in blocks of block frames, the part's arpeggiator
    // events at their frames; answers the interleaved stereo output.
    std::vector<float> render(int frames, int block = 64);
    // The work buffer of the last render call (interleaved).
    const float* work() const { return content.mixBuffer(0); }

    float rate;
    int maximumBlock;
    double position = 0.0; // beats, advanced by render
    KZStrataContent content;
    std::unique_ptr<KZStrata> master;
    std::unique_ptr<KZStrata> part;

private:
    std::unique_ptr<ContentWriter> m_writer;
    BankWriter* m_bank;
};

} // namespace ormel2test
