#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class FX;

namespace ormel2test {

// The robustness sweep every effect runs: each combination of parameter
// value (all twelve set to it), sample rate, block size and tempo makes a
// fresh effect the way the engine does (setTempo, key input, prepare, the
// twelve values), feeds it noise with a key held and then released, then
// silence marked idle so that the tail protocol runs, with a tempo update and
// an edit in between. Each combination must finish, produce only finite
// samples and allocate nothing in process, setTempo or setParameter after
// prepare.
struct FxSweepOptions {
    std::vector<float> values{0.0f, 0.5f, 1.0f};
    std::vector<float> sampleRates{22050.0f, 44100.0f, 96000.0f, 192000.0f};
    std::vector<int> blockSizes{1, 7, 256, 1536};
    std::vector<float> tempos{0.0f, 120.0f, 999.0f};
    double signalSeconds = 0.05;
    double silenceSeconds = 0.05;
    // A combination that runs longer is taken as a hang: its name goes to
    // standard error and the process aborts (a hung call cannot be left).
    double hangSeconds = 120.0;
};

struct FxSweepReport {
    int combinations = 0;
    // One line per faulty combination, naming it and the first fault seen.
    std::vector<std::string> failures;

    bool clean() const { return combinations > 0 && failures.empty(); }
};

std::ostream& operator<<(std::ostream& out, const FxSweepReport& report);

// make answers a new effect with its defaults (as FX::create does) or null.
FxSweepReport sweepEffect(const std::function<FX*()>& make, const FxSweepOptions& options = {});
// The sweep of a type that FX::create builds.
FxSweepReport sweepEffectType(int type, const FxSweepOptions& options = {});

} // namespace ormel2test
