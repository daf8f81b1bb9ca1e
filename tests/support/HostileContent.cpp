#include "support/HostileContent.h"

#include "tools/common/ContentItems.h"
#include "tools/common/DemoContent.h"
#include "tools/common/PatchRecord.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ormel2test {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPatchLevelParameter = 59;
constexpr float kSinePatchLevel = 0.42f;
constexpr int kCycle = 100; // frames of one 441 Hz cycle at 44.1 kHz
constexpr int kCycles = 44;

std::vector<float> sineCycles(int cycle, int cycles)
{
    std::vector<float> frames(static_cast<std::size_t>(cycle * cycles));
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(0.6 * std::sin(2 * kPi * double(i % cycle) / cycle));
    return frames;
}

PatchRecord samplePatch(const std::string& name, int keymap)
{
    PatchRecord patch(name);
    patch.addElement(name, kElementSample)
        .item(kDamagedSampleBank, keymap)
        .set(126, 0.05f) // attack
        .set(127, 0.5f) // decay
        .set(128, 0.6f) // sustain
        .set(130, 0.35f) // release
        .set(139, 0.7071f);
    patch.set(kPatchLevelParameter, kSinePatchLevel);
    return patch;
}

} // namespace

Bytes cutUserBlockPatch()
{
    // Block 0 of 600 bytes, then the record ends two bytes into block 1's
    // size word: enough for the loader's count check (a size word per
    // block), not for that word once block 0 has moved on by its size. The
    // two bytes are 0, so a loader that reads on finds an empty block in
    // whatever follows.
    Bytes bytes = PatchRecord("Cut").setUserBlock(0, Bytes(600, 0)).setUserBlock(1, Bytes(4, 0)).bytes();
    bytes.resize(bytes.size() - 2);
    bytes[bytes.size() - 2] = 0;
    bytes[bytes.size() - 1] = 0;
    return bytes;
}

Bytes cutUserBlockArchive()
{
    ContentWriter content;
    BankWriter& patches = content.addBank(1, 0, "Damaged");
    patches.addItem("Plain", PatchRecord("Plain").bytes());
    patches.addItem("Cut", cutUserBlockPatch());
    return content.archive();
}

Bytes damagedSampleArchive()
{
    ContentWriter content;
    BankWriter& samples = content.addBank(2, kDamagedSampleBank, "Damaged");
    const std::vector<float> sine = sineCycles(kCycle, kCycles);
    auto addLooped = [&samples](Bytes block, const std::string& name, std::uint32_t frames) {
        Zone zone;
        zone.sample = static_cast<std::uint32_t>(samples.addSample(std::move(block)));
        zone.rootKey = 69;
        zone.loopLength = frames;
        samples.addItem(name, keymapItem({zone}));
    };
    addLooped(sample16Item(toPcm16(sine), 1, 44100), "Sine", static_cast<std::uint32_t>(sine.size()));

    std::vector<float> nan = sine;
    for (std::size_t i = 0; i < nan.size(); i += 10)
        nan[i] = std::numeric_limits<float>::quiet_NaN();
    nan[5] = std::numeric_limits<float>::infinity();
    nan[15] = -std::numeric_limits<float>::infinity();
    addLooped(sampleFloatItem(nan, 1, 44100), "NaN", static_cast<std::uint32_t>(nan.size()));

    std::vector<float> huge(sine.size());
    for (std::size_t i = 0; i < huge.size(); ++i)
        huge[i] = (i % kCycle) < kCycle / 2 ? 1e30f : -1e30f;
    addLooped(sampleFloatItem(huge, 1, 44100), "Huge", static_cast<std::uint32_t>(huge.size()));

    // A delta block of the sine at 8820 Hz (20 frames a cycle) whose data
    // bytes, after the header and the decoder-state table, are random.
    const int deltaFrames = 4420;
    Bytes deltas = sampleDelta8Item(sineCycles(20, deltaFrames / 20), 1, 8820, 0);
    std::uint32_t state = 12345;
    for (std::size_t i = 16 + 256; i < deltas.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        deltas[i] = static_cast<char>(state >> 24);
    }
    addLooped(std::move(deltas), "Random", deltaFrames);

    BankWriter& patches = content.addBank(1, 0, "Damaged");
    const char* const names[] = {"Good Sine", "NaN Floats", "Huge Floats", "Random Deltas"};
    for (int p = 0; p < kDamagedSamplePatchCount; ++p)
        patches.addItem(names[p], samplePatch(names[p], p).bytes());
    return content.archive();
}

Bytes demoWithFlippedSampleOffset(int bit)
{
    ContentWriter demo;
    addDemoContent(demo);
    std::vector<ArchiveEntry> entries = demo.entries();
    const std::string name = bankFolder(2) + "/012 Demo";
    for (ArchiveEntry& entry : entries) {
        if (entry.name != name)
            continue;
        // The sample table's place in the directory, which follows the
        // 88-byte header; each record's offset word is at byte 8.
        constexpr std::size_t kHeader = 88;
        const std::size_t record = kHeader + getU32(entry.data, kHeader + 8) + 32 * 1 + 8;
        putU32(entry.data, record, getU32(entry.data, record) ^ (1u << bit));
        return storedZip(entries);
    }
    throw std::logic_error("the demo has no sample bank 12");
}

} // namespace ormel2test
