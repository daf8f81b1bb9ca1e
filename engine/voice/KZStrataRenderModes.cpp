// The render function of each render mode (the voice kind + 4) and the start
// function of each element type's voices. Each voice kind brings the
// functions of its own modes; a mode without one runs the voice's control
// updates without output, so that its envelopes still end it.

#include "engine/voice/KZStrataRenderModes.h"

#include "engine/voice/AnalogVoice.h"
#include "engine/voice/DrawbarVoice.h"
#include "engine/voice/FmVoice.h"
#include "engine/voice/KZStrataVoice.h"
#include "engine/voice/SampleVoice.h"
#include "engine/voice/WavetableVoice.h"

#include <algorithm>
#include <iterator>

namespace {

// The voice kinds, each in its own file beside this one.
using VoiceKindOf = const KZStrataVoiceKind& (*)();
constexpr VoiceKindOf kVoiceKinds[] = {
    &strataSampleVoiceKind,
    &strataWavetableVoiceKind,
    &strataFmVoiceKind,
    &strataAnalogVoiceKind,
    &strataDrawbarVoiceKind,
};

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
    KZStrataPairRenderFunction pairs[kRenderModeCount] = {};
    KZStrataVoiceStartFunction starts[kVoiceKindCount] = {};

    RenderTable()
    {
        std::fill(std::begin(functions), std::end(functions), &renderSilent);
        for (VoiceKindOf kindOf : kVoiceKinds) {
            const KZStrataVoiceKind& kind = kindOf();
            if (kind.elementType >= 0 && kind.elementType < kVoiceKindCount)
                starts[kind.elementType] = kind.start;
            for (int i = 0; i < kind.modeCount; ++i) {
                const KZStrataRenderModeEntry& entry = kind.modes[i];
                if (entry.mode >= 0 && entry.mode < kRenderModeCount) {
                    functions[entry.mode] = entry.render;
                    pairs[entry.mode] = entry.pair;
                }
            }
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

KZStrataPairRenderFunction strataPairRenderFunction(int mode)
{
    return mode >= 0 && mode < kRenderModeCount ? table().pairs[mode] : nullptr;
}

KZStrataVoiceStartFunction strataVoiceStartFunction(int elementType)
{
    return elementType >= 0 && elementType < kVoiceKindCount ? table().starts[elementType] : nullptr;
}
