/*
 * Builds a playable part around content written in memory, along with test signals to feed it.
 * add() gathers samples and keymaps in a writer, open() turns them into an archive and creates the
 * master and the part, and settle() then carries out the loads that parameter changes ask for.
 * render() returns interleaved stereo. Items have to be added before open(), and the part does not
 * exist until it has run.
 */
#include "PartRig.h"

#include "support/ContentWriter.h"
#include "support/MemoryStrataFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace parttest {

// Lands in the middle of choice c, so a reader that multiplies by n - 0.1 and truncates gets c
// back: 3 of 16 gives 3.5 / 15.9 = 0.2201, which scales back to 3.5.
float choice(int c, int n)
{
    return (static_cast<float>(c) + 0.5f) / (static_cast<float>(n) - 0.1f);
}

std::vector<float> sine(double frequency, double rate, int count, int channels, float level)
{
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(count * channels));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(level * static_cast<float>(std::sin(2.0 * 3.14159265358979 * frequency * i / rate)));
    return out;
}

std::vector<float> noise(int count, float level, unsigned seed)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    unsigned state = seed;
    for (float& x : out) {
        // Unsigned wrap-around is part of the generator. Its upper 24 bits fit a float exactly and
        // map onto -1 up to just below 1.
        state = state * 1664525u + 1013904223u;
        x = level * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

Zone zoneFor(int sample, int rootKey, std::uint32_t loopFrames)
{
    Zone z;
    z.sample = static_cast<std::uint32_t>(sample);
    z.rootKey = rootKey;
    z.loopLength = loopFrames;
    return z;
}

PartRig::PartRig(float r, int block)
    : rate(r), maximumBlock(block), m_writer(new ormel2test::ContentWriter),
      m_bank(&m_writer->addBank(kStrataSampleBank, kSampleBank, "Test"))
{
}

PartRig::~PartRig()
{
    // The part goes first because it was built with a pointer to the master.
    part.reset();
    master.reset();
    delete m_writer;
}

int PartRig::add(Bytes block, Zone zone)
{
    // The bank assigns the sample index, whatever the caller's zone held.
    zone.sample = static_cast<std::uint32_t>(m_bank->addSample(std::move(block)));
    return m_bank->addItem("Keymap " + std::to_string(m_bank->itemCount()), ormel2test::keymapItem({zone}));
}

void PartRig::open()
{
    if (m_writer->entryCount() > 1 || m_bank->itemCount() > 0) {
        // A failed assertion returns from here with master and part still null.
        ASSERT_TRUE(content.open(new ormel2test::MemoryStrataFile(m_writer->archive())));
    }
    content.allocMixBuffers(maximumBlock);
    master = std::make_unique<KZStrata>(&content, nullptr);
    part = std::make_unique<KZStrata>(&content, master.get());
    master->setSampleRate(rate, maximumBlock);
    part->setSampleRate(rate, maximumBlock);
}

KZStrataElement& PartRig::sampleElement(int n, int item)
{
    set(n, 1, choice(kStrataElementSample, 16));
    set(n, 0, 0.0f);
    set(n, 18, choice(kSampleBank, 129));
    set(n, 19, choice(item, 129));
    set(n, 103, 0.0f); // filter off
    settle();
    return part->element(n);
}

void PartRig::settle()
{
    for (int tick = 0; tick < 1000; ++tick) {
        const std::uint32_t before = content.tick();
        content.manageMemory();
        // A pass that leaves the tick unchanged ends the wait; the loop bound turns endless work
        // into a test failure.
        if (content.tick() == before)
            return;
    }
    ADD_FAILURE() << "the content scheduler did not settle";
}

std::vector<float> PartRig::render(int frames, int block)
{
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 0.0f);
    std::vector<float> left(static_cast<std::size_t>(maximumBlock));
    std::vector<float> right(static_cast<std::size_t>(maximumBlock));
    for (int done = 0; done < frames; done += block) {
        // block must lie between 1 and maximumBlock, the size of the buffers. 1000 frames in
        // blocks of 256 end with one of 232.
        const int n = std::min(block, frames - done);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        part->render(outputs, n, 0.0, 0);
        master->mixMaster(outputs, n, 0.0, 0);
        for (int i = 0; i < n; ++i) {
            out[2 * static_cast<std::size_t>(done + i)] = left[static_cast<std::size_t>(i)];
            out[2 * static_cast<std::size_t>(done + i) + 1] = right[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

} // namespace parttest
