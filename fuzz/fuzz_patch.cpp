// The patch loader: the input is one patch record (or a preset file's header
// and a record) handed to a part engine with the record's size; a record
// that loads is then played for a block, so that whatever it set is used.
// The engines live across inputs (building them costs more than a load);
// each input starts from the empty patch with no voice sounding.
#include "common/FuzzTarget.h"

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/part/KZStrata.h"
#include "kiv/MidiMessage.h"
#include "platform/win/DebugOutput.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"
#include "tools/common/PatchRecord.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void quiet(const char*, void*) { }
const platform::win::DebugSink g_quiet{&quiet, nullptr};

constexpr int kBlock = 64;

struct Engines {
    Engines()
        : master(&content, nullptr)
        , part(&content, &master)
    {
        content.allocMixBuffers(kBlock);
        master.setSampleRate(48000.0f, kBlock);
        part.setSampleRate(48000.0f, kBlock);
    }
    KZStrataContent content;
    KZStrata master;
    KZStrata part;
};

Engines& engines()
{
    static Engines* e = new Engines;
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::win::setDebugSink(&g_quiet);
    Engines& e = engines();
    KZStrata& part = e.part;
    const MidiMessage soundOff{MidiMessage::Controller, 120, 0, 0};
    part.midiInput(&soundOff);
    part.loadPatch(nullptr, 0);

    // A block of exactly the record's size: a read past it is a finding.
    std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[size]);
    if (size > 0)
        std::memcpy(record.get(), data, size);
    if (part.loadPatch(record.get(), size)) {
        record.reset();
        float left[kBlock] = {};
        float right[kBlock] = {};
        float* outputs[2] = {left, right};
        for (std::uint8_t key : {36, 60, 61, 96}) {
            const MidiMessage note{MidiMessage::NoteOn, key, 100, 0};
            part.midiInput(&note);
        }
        const MidiMessage wheel{MidiMessage::Controller, 20, 90, 0};
        part.midiInput(&wheel);
        part.render(outputs, kBlock, 0.0, 0);
        e.master.mixMaster(outputs, kBlock, 0.0, 0);
    }
    // What the loads handed to the dispose list goes before the next input
    // (each entry waits its ticks at the front): an input frees what it made.
    for (int tick = 0; tick < 8 || (e.content.disposePending() > 0 && tick < 4096); ++tick)
        e.content.manageMemory();
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    using ormel2test::PatchRecord;
    int n = 0;
    auto seed = [&dir, &n](
                    const std::vector<char>& bytes) { ormel2WriteSeed(dir, "patch" + std::to_string(n++), bytes); };

    // Every patch of the demo content.
    KZStrataContent demo;
    if (demo.open(new ormel2test::MemoryStrataFile(ormel2test::demoArchive()))) {
        if (KZStrataBank* bank = demo.getBank(0, kStrataPatchBank)) {
            for (int i = 0; i < bank->itemCount(); ++i) {
                std::uint32_t length = 0;
                std::uint8_t* bytes = bank->loadItem(static_cast<std::uint32_t>(i), &length);
                if (bytes)
                    seed(std::vector<char>(bytes, bytes + length));
                std::free(bytes);
            }
        }
    }

    // The record's optional parts: effect slots of both flags, a controller
    // map, user blocks with knob and arpeggiator values and a phrase.
    PatchRecord full("Full");
    full.addElement("Sine", ormel2test::kElementSample).item(12, 0);
    full.addElement("Bass", ormel2test::kElementAnalog);
    full.setEffectSlot(65, 1, "Reverb").choice(19, 0, ormel2test::kNumberChoices);
    full.setEffectSlot(67, 2, "GM Chorus").choice(19, 2, ormel2test::kNumberChoices);
    std::array<std::uint16_t, 128> map;
    map.fill(KZStrata::kNoTarget);
    map[20] = (1 << 8) | 106;
    map[21] = 67;
    full.setControllerMap(map);
    std::vector<char> block(600, 0);
    ormel2test::putU32(block, 40, 3);
    ormel2test::putU32(block, 500, 1);
    full.setUserBlock(0, block);
    full.setUserBlock(2, std::vector<char>(8, 0));
    seed(full.bytes());

    std::vector<char> headed(60, 0);
    const std::vector<char> plain = PatchRecord("Plain").bytes();
    headed.insert(headed.end(), plain.begin(), plain.end());
    seed(headed);
    seed(PatchRecord("Swapped").setMagic(0x53745353).setVersion(200000000).bytes());
    seed(PatchRecord("Mark").setEndMark(7).bytes());
}
