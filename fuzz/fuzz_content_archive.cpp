// The content archive reader: opens the input as Ormel2.big, asks for every
// item, runs the idle scheduler, walks the loaded keymaps, then gives
// everything back; only tunings may stay loaded.
#include "common/FuzzTarget.h"

#include "engine/content/KZStrataContent.h"
#include "platform/win/DebugOutput.h"
#include "tools/common/ContentItems.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"

#include <cstdlib>
#include <vector>

namespace {

void quiet(const char*, void*) { }
const platform::win::DebugSink g_quiet{&quiet, nullptr};

constexpr int kTicks = 40;
constexpr int kItems = 8;

void walkKeymap(const KZStrataContent& content, int type, int bank, const std::uint8_t* data)
{
    const auto* zones = reinterpret_cast<const KZStrataZone*>(data);
    for (int key = 0; key < 128; key += 9)
        for (int velocity = 1; velocity < 128; velocity += 42)
            // Layered zones, as a sample element walks them: on from each zone
            // that plays, up to the first that does not.
            for (const KZStrataZone* zone = content.findZone(bank, 0, key, velocity, zones); zone;
                 zone = content.findZone(bank, 0, key, velocity, zone + 1)) {
                const std::uint8_t* sample = content.getSample(type, bank, static_cast<int>(zone->sample));
                if (!sample)
                    break;
                (void)*static_cast<const volatile std::uint8_t*>(sample);
            }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::win::setDebugSink(&g_quiet);
    KZStrataContent content;
    if (!content.open(new ormel2test::MemoryStrataFile(data, size)))
        return 0;

    struct Present {
        int type;
        int bank;
        KZStrataBank* b;
    };
    std::vector<Present> present;
    for (KZStrataBank* b : content.banks()) {
        if (content.getBank(b->number(), b->type()) != b)
            std::abort(); // the index lost track of its banks
        present.push_back({b->type(), b->number(), b});
    }

    char name[64];
    for (const auto& [type, bank, b] : present) {
        b->getItemName(-1, name, sizeof name);
        b->getItemDescription(-1, name, sizeof name);
        for (int item = 0; item < kItems && item < b->itemCount(); ++item) {
            content.getItemName(type, bank, item, name, sizeof name);
            b->getItemDescription(item, name, sizeof name);
            if (type == 7) {
                content.requestLoad(type, bank, 0, item & 1);
                continue;
            }
            content.requestLoad(type, bank, item, item & 1);
            if (type == 1 || type == 6) {
                std::uint32_t length = 0;
                std::free(b->loadItem(static_cast<std::uint32_t>(item), &length));
            }
        }
    }
    for (int tick = 0; tick < kTicks; ++tick)
        content.manageMemory();

    for (const auto& [type, bank, b] : present)
        if (type == 2 || type == 7)
            for (int item = 0; item < kItems && item < b->itemCount(); ++item) {
                walkKeymap(content, type, bank, b->item(item)->data.load());
                walkKeymap(content, type, bank, b->item(item)->variantData.load());
            }

    for (const auto& [type, bank, b] : present)
        for (int item = 0; item < kItems && item < b->itemCount(); ++item)
            content.requestUnload(type, bank, type == 7 ? 0 : item, item & 1);
    // Every pass frees at most one item or sample per bank: enough passes
    // for all of them, and the scheduler must then be idle.
    int passes = 2 * kTicks;
    for (const auto& [type, bank, b] : present)
        if (type >= 2)
            passes += 2 * kItems + b->sampleCount();
    for (int pass = 0; pass < passes; ++pass)
        content.manageMemory();
    const std::uint32_t tick = content.tick();
    content.manageMemory();
    if (content.tick() != tick)
        std::abort(); // work left after every release was done

    // Tunings stay loaded, second variants too.
    std::int64_t tunings = 0;
    for (const auto& [type, bank, b] : present)
        if (type == 4)
            for (int item = 0; item < b->itemCount(); ++item) {
                const KZStrataItemRecord& record = *b->item(item);
                if (record.data.load() && record.size > 4)
                    tunings += record.size;
                if (record.variantData.load() && record.variantSize > 4)
                    tunings += record.variantSize;
            }
    if (content.memoryTotal() != tunings)
        std::abort(); // the memory total lost track of what is loaded
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    ormel2test::ContentWriter compact;
    ormel2test::addCompactContent(compact);
    ormel2WriteSeed(dir, "compact.big", compact.archive());

    ormel2WriteSeed(dir, "empty.big", ormel2test::storedZip({}));

    // Entries the reader skips beside one it keeps.
    const std::vector<ormel2test::ArchiveEntry> entries = compact.entries();
    std::vector<ormel2test::ArchiveEntry> odd{entries.front(), {"noslash", entries.front().data},
        {"x/200 Far", entries.front().data}, {"Patches/", {}}, {"Patches/000 Again", entries.front().data}};
    ormel2WriteSeed(dir, "skipped.big", ormel2test::storedZip(odd));

    // Each bank alone.
    for (std::size_t i = 0; i < entries.size(); ++i)
        ormel2WriteSeed(dir, "entry" + std::to_string(i) + ".big", ormel2test::storedZip({entries[i]}));
}
