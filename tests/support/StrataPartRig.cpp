/*
 * Builds a small sample content in memory and plays it through a part engine and its master.
 * Samples and keymaps are collected in a writer, opening turns them into an archive and creates
 * both engines, and rendering advances a beat position that persists between calls. The engines do
 * not exist before open, so parameters, MIDI and rendering must come after it.
 */
#include "support/StrataPartRig.h"

#include "tools/common/ContentWriter.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/PatchRecord.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace ormel2test {

std::vector<float> sineFrames(double frequency, double rate, int count, int channels, float level)
{
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(count * channels));
    // Both channels of a frame use the same i. At a quarter of the rate and level 0.5, the frames
    // run 0, 0.5, 0, -0.5, apart from rounding.
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(level * static_cast<float>(std::sin(2.0 * 3.14159265358979 * frequency * i / rate)));
    return out;
}

std::vector<float> noiseFrames(int count, float level, unsigned seed)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    unsigned state = seed;
    for (float& x : out) {
        // The state wraps modulo 2^32, so a seed always gives the same sequence. Its upper 24
        // bits, 0 to 16777215, are scaled to -1 up to just below 1; 8388608 gives 0.
        state = state * 1664525u + 1013904223u;
        x = level * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

Zone fullZone(int sample, int rootKey, std::uint32_t loopFrames)
{
    Zone z;
    z.sample = static_cast<std::uint32_t>(sample);
    z.rootKey = rootKey;
    z.loopLength = loopFrames;
    return z;
}

StrataPartRig::StrataPartRig(float r, int block)
    : rate(r)
    , maximumBlock(block)
    , m_writer(new ContentWriter)
    , m_bank(&m_writer->addBank(kStrataSampleBank, kPartRigSampleBank, "Test"))
{ }

StrataPartRig::~StrataPartRig()
{
    // The part was built with a pointer to the master, so it goes first.
    part.reset();
    master.reset();
}

int StrataPartRig::add(Bytes block, Zone zone)
{
    // Any sample number the caller put in the zone is overwritten with the one the bank assigns.
    zone.sample = static_cast<std::uint32_t>(m_bank->addSample(std::move(block)));
    return m_bank->addItem("Keymap " + std::to_string(m_bank->itemCount()), keymapItem({zone}));
}

bool StrataPartRig::open()
{
    if (m_writer->entryCount() > 1 || m_bank->itemCount() > 0)
        return open(m_writer->archive());
    // With nothing added, empty bytes skip opening the content, yet the engines are still created.
    return open(Bytes{});
}

bool StrataPartRig::open(Bytes archive)
{
    // An empty archive counts as success. After a refusal the setup below still runs, so the
    // engines exist even when the answer is false.
    const bool opened = archive.empty() || content.open(new MemoryStrataFile(std::move(archive)));
    content.allocMixBuffers(maximumBlock);
    // The master comes first because the part's constructor takes its pointer.
    master = std::make_unique<KZStrata>(&content, nullptr);
    part = std::make_unique<KZStrata>(&content, master.get());
    master->setSampleRate(rate, maximumBlock);
    part->setSampleRate(rate, maximumBlock);
    return opened;
}

KZStrataElement& StrataPartRig::sampleElement(int n, int item)
{
    set(n, 1, choiceValue(kStrataElementSample, 16));
    set(n, 0, 0.0f);
    set(n, 18, choiceValue(kPartRigSampleBank, kNumberChoices));
    set(n, 19, choiceValue(item, kNumberChoices));
    set(n, 103, 0.0f); // filter off
    // The settings above ask for the keymap, so loading has to finish before a note can sound. The
    // result is not passed on.
    settle();
    return part->element(n);
}

void StrataPartRig::midi(int status, int data1, int data2)
{
    const MidiMessage message{
        static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data1), static_cast<std::uint8_t>(data2), 0};
    part->midiInput(&message);
}

bool StrataPartRig::settle()
{
    for (int tick = 0; tick < 1000; ++tick) {
        const std::uint32_t before = content.tick();
        content.manageMemory();
        if (content.tick() == before)
            return true;
    }
    return false;
}

// block must lie between 1 and maximumBlock: zero would never advance the loop, and a larger one
// would overrun the channel buffers.
std::vector<float> StrataPartRig::render(int frames, int block)
{
    std::vector<float> out(2 * static_cast<std::size_t>(frames), 0.0f);
    std::vector<float> left(static_cast<std::size_t>(maximumBlock));
    std::vector<float> right(static_cast<std::size_t>(maximumBlock));
    for (int done = 0; done < frames; done += block) {
        // The last block may be short: 100 frames in blocks of 64 render as 64 and 36.
        const int n = std::min(block, frames - done);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        // As the root DSP runs a part: rendered up to each arpeggiator event,
        // which the part then receives.
        const double beatsPerSample = part->beatsPerSample();
        int offset = 0;
        MidiMessage event;
        for (int events = 0; events < 256; ++events) {
            // k counts frames from offset to the next event; a value reaching the end of the block
            // means none is left in it. With n = 64 and events after 10 and then 20 frames, the
            // part renders 10, 20 and finally 34 frames.
            const int k = part->arpeggiator().processBlock(n - offset, position + offset * beatsPerSample, &event);
            if (k >= n - offset)
                break;
            // Events on the same frame give k = 0 and are delivered without rendering between
            // them.
            if (k > 0)
                part->render(outputs, k, position + offset * beatsPerSample, offset);
            offset += k;
            part->midiInput(&event, true);
        }
        // At least one frame remains here, since each event taken lies before the block's end.
        // This also holds when the limit of 256 events stops the loop.
        part->render(outputs, n - offset, position + offset * beatsPerSample, offset);
        // The master runs once over the whole block, after all pieces of the part are in the
        // buffers.
        master->mixMaster(outputs, n, position, 0);
        // Uses the tempo read at the start of the block, matching the positions given to the part.
        position += n * beatsPerSample;
        for (int i = 0; i < n; ++i) {
            out[2 * static_cast<std::size_t>(done + i)] = left[static_cast<std::size_t>(i)];
            out[2 * static_cast<std::size_t>(done + i) + 1] = right[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

} // namespace ormel2test
