#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ormel2test {

// RIFF WAVE files for tools and tests: written as 32-bit float or 16-bit PCM;
// read from 16-, 24- or 32-bit PCM and 32-bit float, plain or extensible
// format, any channel count. Samples are interleaved floats in -1..1.
enum class WavSampleFormat { Float32, Pcm16 };

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool isFloat = false;
    std::vector<float> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// PCM values are clamped to -1..1 and rounded to the nearest step.
std::vector<std::uint8_t> encodeWav(
    const float* samples, std::size_t frames, int channels, int sampleRate, WavSampleFormat format);
bool writeWav(const std::string& path, const float* samples, std::size_t frames, int channels, int sampleRate,
    WavSampleFormat format);

// False with a reason for anything that is not a readable WAVE file. A data
// chunk cut short yields the whole frames that are there.
bool decodeWav(const std::uint8_t* bytes, std::size_t size, WavData& data, std::string* error = nullptr);
bool readWav(const std::string& path, WavData& data, std::string* error = nullptr);

} // namespace ormel2test
