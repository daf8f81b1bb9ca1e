// The render function of each render mode (the voice kind + 4). Each voice
// type brings the functions of its own modes; a mode without one runs the
// voice's control updates without output, so that its envelopes still end it.

#include "engine/voice/KZStrataVoice.h"

#include <algorithm>

namespace {

void renderSilent(KZStrataVoice& v, float*, int frames)
{
    const int mode = v.renderMode();
    while (frames > 0) {
        if (v.countdown <= 0)
            v.controlUpdate(mode);
        const int run = std::min(frames, v.countdown);
        v.countdown -= run;
        frames -= run;
    }
}

struct RenderTable {
    KZStrataRenderFunction functions[kRenderModeCount];

    RenderTable()
    {
        for (int mode = 0; mode < kRenderModeCount; ++mode) {
            KZStrataRenderFunction f = strataSampleRenderFunction(mode);
            functions[mode] = f ? f : &renderSilent;
        }
    }
};

const RenderTable& table()
{
    static const RenderTable kTable;
    return kTable;
}

// Built while the library loads, before any audio thread asks.
const RenderTable& kBuiltAtLoad = table();

} // namespace

KZStrataRenderFunction strataRenderFunction(int mode)
{
    return mode >= 0 && mode < kRenderModeCount ? table().functions[mode] : &renderSilent;
}
