/*
 * Parses the command line of a one-effect render and runs an effect over a generated stereo signal
 * followed by silence. The parser checks ranges that renderEffect relies on, above all the
 * parameter indexes, which are used there without a check. renderEffect does not create the effect
 * or read settings.type: the caller passes in an effect whose current parameters serve as the
 * defaults. Input and output are both kept whole, so they can be compared and measured after the
 * run.
 */
#include "tools/common/FxRender.h"

#include "fx/FX.h"
#include "kiv/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ormel2test {

namespace {

bool scanInt(const char* text, int& value)
{
    char rest = 0;
    // The trailing %c catches leftovers: "12" converts one item and passes, while "12x" and "12.5"
    // convert two and are refused.
    return kiv::scanText(text, "%d%c", &value, &rest) == 1;
}

bool scanFloat(const char* text, float& value)
{
    char rest = 0;
    // %f also reads "inf" and "nan", hence the finite check.
    return kiv::scanText(text, "%f%c", &value, &rest) == 1 && std::isfinite(value);
}

bool scanDouble(const char* text, double& value)
{
    char rest = 0;
    return kiv::scanText(text, "%lf%c", &value, &rest) == 1 && std::isfinite(value);
}

} // namespace

const char* fxRenderUsage()
{
    return "usage: fxrender --type N [--param INDEX=VALUE]... [--signal silence|impulse|noise|sine[:HZ]]\n"
           "                [--level L] [--rate HZ] [--block FRAMES] [--seconds S] [--tail S]\n"
           "                [--tempo BPM] [--key NOTE|off] [--format float|pcm16] [--out FILE.wav]\n";
}

bool parseFxRenderArguments(int argc, const char* const* argv, FxRenderSettings& settings, std::string& error)
{
    // Options are gathered in a copy, so a failure at any argument leaves the caller's settings as
    // they were.
    FxRenderSettings parsed = settings;
    bool haveType = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Each option takes exactly one value, so a last argument on its own is an error even
        // before its name is looked at.
        if (i + 1 >= argc) {
            error = "missing value after " + option;
            return false;
        }
        const char* value = argv[++i];
        bool ok = true;
        if (option == "--type") {
            ok = scanInt(value, parsed.type);
            haveType = ok;
        } else if (option == "--param") {
            int index = 0;
            float v = 0.0f;
            char rest = 0;
            // "3=0.5" converts two items; "3=0.5x" converts three and is refused. The index limit
            // keeps renderEffect's write inside its twelve values.
            ok =
                kiv::scanText(value, "%d=%f%c", &index, &v, &rest) == 2 && index >= 0 && index < 12 && std::isfinite(v);
            if (ok)
                parsed.values.emplace_back(index, v);
        } else if (option == "--signal") {
            ok = parseTestSignal(value, parsed.signal);
        } else if (option == "--level") {
            ok = scanFloat(value, parsed.signal.level);
        } else if (option == "--rate") {
            ok = scanFloat(value, parsed.sampleRate) && parsed.sampleRate >= 1000.0f && parsed.sampleRate <= 768000.0f;
        } else if (option == "--block") {
            ok = scanInt(value, parsed.blockSize) && parsed.blockSize >= 1 && parsed.blockSize <= 65536;
        } else if (option == "--seconds") {
            ok = scanDouble(value, parsed.seconds) && parsed.seconds >= 0.0 && parsed.seconds <= 600.0;
        } else if (option == "--tail") {
            ok = scanDouble(value, parsed.tailSeconds) && parsed.tailSeconds >= 0.0 && parsed.tailSeconds <= 600.0;
        } else if (option == "--tempo") {
            ok = scanFloat(value, parsed.tempo);
        } else if (option == "--key") {
            int note = 0;
            if (std::strcmp(value, "off") == 0) {
                parsed.keyPitch = -10.0f;
            } else if ((ok = scanInt(value, note) && note >= 0 && note <= 127)) {
                const double hertz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                // Note 69 is 440 Hz and gives about 3.292; an octave adds ln 2, about 0.693. Note
                // 0 gives about -0.693, so -10 for "off" cannot be mistaken for a note.
                parsed.keyPitch = static_cast<float>(std::log(hertz * 0.061156098));
            }
        } else if (option == "--format") {
            if (std::strcmp(value, "float") == 0)
                parsed.format = WavSampleFormat::Float32;
            else if (std::strcmp(value, "pcm16") == 0)
                parsed.format = WavSampleFormat::Pcm16;
            else
                ok = false;
        } else if (option == "--out") {
            parsed.outputPath = value;
        } else {
            error = "unknown option " + option;
            return false;
        }
        if (!ok) {
            error = "cannot use " + option + " " + value;
            return false;
        }
    }
    if (!haveType) {
        error = "--type is required";
        return false;
    }
    settings = parsed;
    return true;
}

FxRenderResult renderEffect(FX& fx, const FxRenderSettings& settings)
{
    FxRenderResult result;
    const float sampleRate = settings.sampleRate;
    // A block size of 0 would leave the processing loop without progress; settings filled in by
    // hand do not pass the parser's range check.
    const int block = std::max(1, settings.blockSize);
    // At 120 bpm and 44100 Hz this is 2 / 44100, about 0.0000454 beats per frame.
    const float beatsPerSample = settings.tempo / 60.0f / sampleRate;
    float key[2] = {settings.keyPitch, 0.0f};

    float values[12];
    // The defaults are read before the overrides go on top, in list order, so when an index is
    // given twice the later value wins.
    for (int i = 0; i < 12; ++i)
        values[i] = fx.getParameter(i);
    for (const auto& value : settings.values)
        values[value.first] = value.second;

    fx.setTempo(settings.tempo, beatsPerSample);
    fx.setControlInput(key);
    fx.prepare(sampleRate);
    for (int i = 0; i < 12; ++i)
        fx.setParameter(i, values[i]);

    // With the default 2 s and 1 s at 44100 Hz, the signal has 88200 frames and the total is
    // 132300.
    const std::size_t signalFrames = static_cast<std::size_t>(std::llround(settings.seconds * sampleRate));
    const std::size_t total = signalFrames + static_cast<std::size_t>(std::llround(settings.tailSeconds * sampleRate));
    // Zero filling the full length, two floats per frame, already provides the silent tail; the
    // generator overwrites just the signal part.
    result.input.assign(total * 2, 0.0f);
    TestSignalGenerator generator(settings.signal, sampleRate);
    for (std::size_t done = 0; done < signalFrames;) {
        const std::size_t count = std::min<std::size_t>(65536, signalFrames - done);
        generator.fill(result.input.data() + 2 * done, static_cast<int>(count));
        done += count;
    }
    // process works in place, so it gets a copy and the input stays intact for the result.
    result.output = result.input;

    double position = 0.0;
    for (std::size_t done = 0; done < total;) {
        // Blocks never straddle the end of the signal, so idle is exact.
        std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(block), total - done);
        if (done < signalFrames)
            count = std::min(count, signalFrames - done);
        // With 88200 signal frames and blocks of 256, the last signal block has 136 frames and the
        // next one starts the tail with idle set. The flag is passed by pointer, so it is set
        // afresh for each block.
        bool idle = done >= signalFrames;
        fx.process(result.output.data() + 2 * done, static_cast<int>(count), position, &idle);
        position += static_cast<double>(count) * static_cast<double>(beatsPerSample);
        done += count;
    }

    // The levels cover signal and tail together, so a longer tail is part of the measured stretch.
    for (int channel = 0; channel < 2; ++channel) {
        result.inputLevels[channel] = measureChannel(result.input.data(), total, 2, channel);
        result.outputLevels[channel] = measureChannel(result.output.data(), total, 2, channel);
    }
    return result;
}

} // namespace ormel2test
