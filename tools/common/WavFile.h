#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ormel2test {

class ReplacingFile;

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

// Bytes of sample data for that many frames (saturating, never wrapping).
std::uint64_t wavDataBytes(std::uint64_t frames, int channels, WavSampleFormat format);
// Whether a WAV file can hold them: its sizes are 32-bit, so a file ends
// before 4 GiB.
bool wavFits(std::uint64_t frames, int channels, WavSampleFormat format);

// PCM values are clamped to -1..1 and rounded to the nearest step. Empty
// when the file would not fit.
std::vector<std::uint8_t> encodeWav(
    const float* samples, std::size_t frames, int channels, int sampleRate, WavSampleFormat format);
// Writes the file into file, converting a piece at a time (no copy of the
// whole); false when it would not fit or a write failed. The caller commits.
bool writeWav(ReplacingFile& file, const float* samples, std::size_t frames, int channels, int sampleRate,
    WavSampleFormat format);
// The same into a new file that replaces path when complete; false with a
// reason, path then as it was.
bool writeWav(const std::string& path, const float* samples, std::size_t frames, int channels, int sampleRate,
    WavSampleFormat format, std::string* error = nullptr);

// False with a reason for anything that is not a readable WAVE file. A data
// chunk cut short yields the whole frames that are there.
bool decodeWav(const std::uint8_t* bytes, std::size_t size, WavData& data, std::string* error = nullptr);
bool readWav(const std::string& path, WavData& data, std::string* error = nullptr);

} // namespace ormel2test
