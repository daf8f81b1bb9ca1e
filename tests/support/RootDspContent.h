#pragma once

class gdl_DSP;

// The generated demo content in a root DSP, for tests and benchmarks that
// play its parts as the host would.
namespace ormel2test {

// Opens the demo archive in the root DSP's content; false when it is refused.
bool openDemoContent(gdl_DSP& dsp);
// Loads demo patch patch (a DemoPatch) into part, as read from its bank.
bool loadDemoPatch(gdl_DSP& dsp, int part, int patch);
// Idle ticks until the content has loaded what was asked for; false when
// it does not come to rest.
bool settle(gdl_DSP& dsp);

} // namespace ormel2test
