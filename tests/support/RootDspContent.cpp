/*
 * Fills a root DSP from a demo archive held in memory: the content is opened first, then a patch
 * is read from its bank, handed to one part and followed by idle passes until loading stops.
 */
#include "support/RootDspContent.h"

#include "engine/content/KZStrataBank.h"
#include "engine/content/KZStrataContent.h"
#include "engine/part/KZStrata.h"
#include "engine/root/gdl_DSP.h"
#include "tools/common/DemoContent.h"
#include "tools/common/MemoryStrataFile.h"

#include <cstdlib>

namespace ormel2test {

bool openDemoContent(gdl_DSP& dsp)
{
    return dsp.content().open(new MemoryStrataFile(demoArchive()));
}

bool loadDemoPatch(gdl_DSP& dsp, int part, int patch)
{
    KZStrataBank* bank = dsp.content().getBank(0, kStrataPatchBank);
    std::uint32_t length = 0;
    std::uint8_t* data = bank ? bank->loadItem(static_cast<std::uint32_t>(patch), &length) : nullptr;
    const bool loaded = data && dsp.part(part).loadPatch(data, length);
    // The loaded bytes are freed here whether or not the part accepted them; a null pointer from a
    // missing bank passes through free unharmed.
    std::free(data);
    return loaded && settle(dsp);
}

bool settle(gdl_DSP& dsp)
{
    for (int tick = 0; tick < 1000; ++tick) {
        // An idle pass that leaves this count unchanged means rest; after 1000 changing passes the
        // wait gives up.
        const std::uint32_t before = dsp.content().tick();
        dsp.idle();
        if (dsp.content().tick() == before)
            return true;
    }
    return false;
}

} // namespace ormel2test
