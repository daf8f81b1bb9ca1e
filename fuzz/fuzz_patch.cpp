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
#include "tools/common/ContentItems.h"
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
// A sixteenth of a beat at 48 kHz and 120 bpm: the first events of a
// phrase at the fastest rate.
constexpr int kArpeggiatorBlocks = 24;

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
        // Blocks as the root DSP renders them, up to each arpeggiator event;
        // a patch without the arpeggiator needs one block to use what it set.
        const int blocks = part.arpeggiator().on() ? kArpeggiatorBlocks : 1;
        for (int b = 0; b < blocks; ++b) {
            const double position = b * kBlock * part.beatsPerSample();
            int offset = 0;
            MidiMessage event;
            for (int events = 0; events < 256; ++events) {
                const int n =
                    part.arpeggiator().processBlock(kBlock - offset, position + offset * part.beatsPerSample(), &event);
                if (n >= kBlock - offset)
                    break;
                offset += n;
                part.midiInput(&event, true);
            }
            part.render(outputs, kBlock, position, 0);
            e.master.mixMaster(outputs, kBlock, position, 0);
        }
        const MidiMessage notesOff{MidiMessage::Controller, 123, 0, 0};
        part.midiInput(&notesOff);
        MidiMessage event;
        part.arpeggiator().processBlock(kBlock, 0.0, &event);
    }
    // The empty patch again, and what the loads handed to the dispose list
    // goes before the next input (each entry waits its ticks at the front):
    // an input frees what it made, so libFuzzer sees no growth to re-run.
    part.midiInput(&soundOff);
    part.loadPatch(nullptr, 0);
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

    // The arpeggiator's phrase player on phrases of every note source and
    // on records that do not fit their block.
    auto phrasePatch = [](const char* name, ormel2test::Bytes userBlock) {
        PatchRecord patch(name);
        patch.addElement("Sine", ormel2test::kElementSample).item(12, 0);
        patch.set(KZStrata::kArpOn, 1.0f).choice(KZStrata::kArpMode, 9, 16).set(KZStrata::kArpRate, 1.0f);
        patch.setUserBlock(0, std::move(userBlock));
        return patch.bytes();
    };
    std::vector<ormel2test::PhraseEvent> events;
    const std::uint8_t statuses[] = {0x90, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0xB0};
    for (int k = 0; k < 9; ++k)
        events.push_back({0.0625 * k, 0.5, statuses[k], static_cast<std::uint8_t>(56 + 3 * k), 76, 0});
    seed(phrasePatch("Phrase", ormel2test::phraseItem(1.0f, events)));
    ormel2test::Bytes overlong = ormel2test::phraseItem(1.0f, events);
    ormel2test::putU32(overlong, 500, 40); // a count past the block
    seed(phrasePatch("Overlong", overlong));
    seed(phrasePatch("Zero", ormel2test::phraseItem(0.0f, events)));

    std::vector<char> headed(60, 0);
    const std::vector<char> plain = PatchRecord("Plain").bytes();
    headed.insert(headed.end(), plain.begin(), plain.end());
    seed(headed);
    seed(PatchRecord("Swapped").setMagic(0x53745353).setVersion(200000000).bytes());
    seed(PatchRecord("Mark").setEndMark(7).bytes());
}
