#pragma once

#include "tools/common/AudioMeasures.h"
#include "tools/common/TestSignal.h"
#include "tools/common/WavFile.h"

#include <string>
#include <utility>
#include <vector>

class FX;

namespace ormel2test {

// One effect on a test signal, as the fxrender tool runs it.
struct FxRenderSettings {
    int type = -1;
    std::vector<std::pair<int, float>> values; // parameter index and value, over the defaults
    TestSignalSettings signal;
    float sampleRate = 44100.0f;
    int blockSize = 256;
    double seconds = 2.0; // signal, input marked audible
    double tailSeconds = 1.0; // then silence, input marked idle
    float tempo = 120.0f;
    float keyPitch = -10.0f; // ln(frequency * 0.061156098); -10: no key held
    WavSampleFormat format = WavSampleFormat::Float32;
    std::string outputPath; // empty: figures only
};

// Command-line options (argv[0] is skipped):
//   --type N  --param I=V (repeatable)  --signal silence|impulse|noise|sine[:HZ]
//   --level L  --rate HZ  --block N  --seconds S  --tail S  --tempo BPM
//   --key NOTE|off  --format float|pcm16  --out FILE.wav
// Answers false with a message for anything it cannot use.
bool parseFxRenderArguments(int argc, const char* const* argv, FxRenderSettings& settings, std::string& error);
const char* fxRenderUsage();

struct FxRenderResult {
    std::vector<float> input; // interleaved stereo
    std::vector<float> output; // interleaved stereo
    ChannelLevels inputLevels[2];
    ChannelLevels outputLevels[2];
};

// Runs the engine's calling order on fx (setTempo, key input, prepare, the
// twelve values with the settings' ones applied, then blocks of signal and
// of idle silence).
FxRenderResult renderEffect(FX& fx, const FxRenderSettings& settings);

} // namespace ormel2test
