// The bank file reader: reads the input as one bank, takes a use count on
// every item and variant, schedules until the bank is done, walks its
// keymaps, then releases everything: the memory total must come back to 0.
#include "common/FuzzTarget.h"

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "platform/win/DebugOutput.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"

#include <cstdlib>

namespace {

void quiet(const char*, void*) { }
const platform::win::DebugSink g_quiet{&quiet, nullptr};

constexpr int kItems = 16;
constexpr int kSteps = 200;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::win::setDebugSink(&g_quiet);
    ormel2test::MemoryStrataFile file(data, size);
    KZStrataBank bank;
    if (!bank.read(3, "003 Fuzz", "", 0, &file))
        return 0;

    char text[40];
    std::atomic<std::uint32_t> changes{0};
    std::uint32_t tick = 0;
    const int items = bank.itemCount() < kItems ? bank.itemCount() : kItems;
    for (int item = -1; item < items; ++item) {
        bank.getItemName(item, text, sizeof text);
        bank.getItemDescription(item, text, sizeof text);
        bank.acquireItem(item, false, tick, &changes);
        bank.acquireItem(item, true, tick, &changes);
        std::free(bank.loadItem(static_cast<std::uint32_t>(item) | KZStrataBank::kVariantBit));
        std::free(bank.loadItem(static_cast<std::uint32_t>(item + 1) | KZStrataBank::kSampleBit));
    }
    std::int64_t total = 0;
    for (int step = 0; step < kSteps && bank.schedule(++tick, &total, false) != 0; ++step) {
    }

    // Only sample banks hold keymaps.
    KZStrataContent zones;
    const bool keymaps = bank.type() == 2 || bank.type() == 7;
    for (int item = 0; keymaps && item < items; ++item)
        for (const KZStrataDataSlot* slot : {&bank.item(item)->data, &bank.item(item)->variantData})
            if (const auto* map = reinterpret_cast<const KZStrataZone*>(slot->load()))
                for (int key = 0; key < 128; key += 11)
                    if (const KZStrataZone* zone = zones.findZone(0, 0, key, 64, map))
                        if (const std::uint8_t* sample = bank.sampleData(static_cast<int>(zone->sample)))
                            (void)*static_cast<const volatile std::uint8_t*>(sample);

    for (int item = 0; item < items; ++item) {
        bank.releaseItem(item, false, tick, &changes);
        bank.releaseItem(item, true, tick, &changes);
    }
    for (int step = 0; step < 4 * kSteps && bank.schedule(++tick, &total, false) != 0; ++step) {
    }
    // Items past the first kItems were never taken: nothing may stay loaded.
    if (bank.schedule(++tick, &total, false) == 0 && total != 0)
        std::abort();
    return 0;
}

void ormel2WriteSeeds(const std::string& dir)
{
    ormel2test::ContentWriter compact;
    ormel2test::addCompactContent(compact);
    int n = 0;
    for (const ormel2test::ArchiveEntry& entry : compact.entries())
        ormel2WriteSeed(dir, "bank" + std::to_string(n++), entry.data);
}
