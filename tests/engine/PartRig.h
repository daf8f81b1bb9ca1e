#pragma once

#include "engine/KZStrata.h"
#include "engine/KZStrataContent.h"
#include "engine/KZStrataElement.h"
#include "support/ContentItems.h"

#include <memory>
#include <vector>

// A content of test samples and a part engine (with its master) that plays
// them at a chosen output rate, rendered block by block into two output
// channels.
namespace parttest {

using ormel2test::Bytes;
using ormel2test::Zone;

constexpr int kSampleBank = 12;
constexpr float kLn2 = 0.693147180559945f;

// The value that selects choice c of n.
float choice(int c, int n);

// count frames of a sine (cycles per frame = frequency / rate) at level,
// interleaved when stereo (both channels alike).
std::vector<float> sine(double frequency, double rate, int count, int channels = 1, float level = 0.5f);
// Uniform white noise in -level..level.
std::vector<float> noise(int count, float level = 0.5f, unsigned seed = 1);
// A zone over every key and velocity playing sample with the given root key;
// looped over its last loopFrames frames when loopFrames is not 0.
Zone zoneFor(int sample, int rootKey, std::uint32_t loopFrames = 0);

class PartRig {
public:
    explicit PartRig(float rate = 48000.0f, int maximumBlock = 1024);
    ~PartRig();

    // Before open(): a sample block and the keymap item that plays it with
    // zone (its sample number is filled in). Answers the keymap's item.
    int add(Bytes block, Zone zone);
    // Before open(): the archive, for other banks.
    ormel2test::ContentWriter& writer() { return *m_writer; }
    // Opens the content and prepares both engines for the rate.
    void open();

    // Element n of the part as a sounding Sample element of keymap item,
    // its filter off, loaded.
    KZStrataElement& sampleElement(int n, int item);
    // An element parameter or patch parameter (element 0) of the part.
    void set(int element, int index, float value) { part->setParameter(element, index, value); }
    // Idle ticks until the content has loaded what was asked for.
    void settle();

    // Renders frames in blocks of block frames; answers the interleaved
    // stereo output.
    std::vector<float> render(int frames, int block = 64);
    // The work buffer of the last render call (interleaved).
    const float* work() const { return content.mixBuffer(0); }

    float rate;
    int maximumBlock;
    KZStrataContent content;
    std::unique_ptr<KZStrata> master;
    std::unique_ptr<KZStrata> part;

private:
    ormel2test::ContentWriter* m_writer;
    ormel2test::BankWriter* m_bank;
};

} // namespace parttest
