/*
 * Converts between interleaved float samples and RIFF WAVE bytes. On the way out, the size is
 * checked first, then a 44-byte header with final sizes is built and the samples are appended,
 * either into one buffer or piece by piece into a ReplacingFile. On the way in, the chunks are
 * walked in order until the data chunk, which is converted using the format chunk seen before it.
 * Size arithmetic is done in 64 bits, and narrowed to the file's 32-bit fields only after
 * wavFits() has accepted it.
 */
#include "tools/common/WavFile.h"

#include "tools/common/Bytes.h"
#include "tools/common/ReplacingFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ormel2test {

namespace {

// Format codes as stored in the format chunk. The extensible code says that the real one is stored
// further on in the same chunk.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped, which
// put32() uses to write its two halves.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Assembled from single bytes, so the pointer needs no alignment and the machine's own byte order
// does not matter. The caller guarantees that the bytes exist.
std::uint32_t get16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t get32(const std::uint8_t* p)
{
    return get16(p) | get16(p + 2) << 16;
}

// The result is false in every case, so decoding code can report and return in one statement; a
// null error just drops the reason.
bool fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

namespace {

// The RIFF size field counts everything after itself: 36 bytes of header
// and the data, padded to an even size.
constexpr std::uint64_t kHeaderAfterRiffSize = 36;
constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFFFu;
// Samples converted per write.
constexpr std::size_t kSamplesPerPiece = 16384;

std::uint32_t bytesPerSample(WavSampleFormat format)
{
    return format == WavSampleFormat::Float32 ? 4 : 2;
}

// Needs a dataSize that wavFits() accepted, otherwise the RIFF size would wrap. For 100 stereo
// frames of 16-bit samples at 48000 Hz, the data size is 400, the RIFF size 436, the byte rate
// 192000 and the frame size 4.
std::vector<std::uint8_t> headerOf(std::uint32_t dataSize, int channels, int sampleRate, WavSampleFormat format)
{
    const bool isFloat = format == WavSampleFormat::Float32;
    const std::uint32_t sampleBytes = bytesPerSample(format);
    std::vector<std::uint8_t> out;
    out.reserve(44);
    putTag(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(kHeaderAfterRiffSize) + dataSize + (dataSize & 1));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, isFloat ? kFormatFloat : kFormatPcm);
    put16(out, static_cast<std::uint32_t>(channels));
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * static_cast<std::uint32_t>(channels) * sampleBytes);
    put16(out, static_cast<std::uint32_t>(channels) * sampleBytes);
    put16(out, sampleBytes * 8);
    putTag(out, "data");
    put32(out, dataSize);
    return out;
}

void appendSamples(std::vector<std::uint8_t>& out, const float* samples, std::size_t count, WavSampleFormat format)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (format == WavSampleFormat::Float32) {
            std::uint32_t bits;
            // Copies the bit pattern, so float files keep values beyond -1..1 and NaN as they are;
            // only the PCM branch clamps.
            std::memcpy(&bits, &samples[i], 4);
            put32(out, bits);
        } else {
            float x = samples[i];
            // Written as a negation so that NaN, which fails every comparison, lands here and
            // becomes 0 instead of reaching lround().
            if (!(x > -1.0f))
                x = std::isnan(x) ? 0.0f : -1.0f;
            else if (x > 1.0f)
                x = 1.0f;
            // Scaling by 32767 keeps both ends within 16 bits: 1.0 gives 32767, -1.0 gives -32767,
            // and 0.5 gives 16383.5, rounded away from zero to 16384.
            const long v = std::lround(static_cast<double>(x) * 32767.0);
            put16(out, static_cast<std::uint32_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))));
        }
    }
}

} // namespace

std::uint64_t wavDataBytes(std::uint64_t frames, int channels, WavSampleFormat format)
{
    // Also keeps the division below from dividing by zero.
    if (channels <= 0)
        return 0;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(channels) * bytesPerSample(format);
    // Saturates instead of wrapping: every such size is too large anyway.
    if (frames > UINT64_MAX / frameBytes)
        return UINT64_MAX;
    return frames * frameBytes;
}

// The header's 36 counted bytes share the 32-bit RIFF size with the data, so the data may take at
// most 4294967295 - 36 = 4294967259 bytes. A saturated size from wavDataBytes() fails this test as
// well.
bool wavFits(std::uint64_t frames, int channels, WavSampleFormat format)
{
    const std::uint64_t data = wavDataBytes(frames, channels, format);
    return channels > 0 && data <= kMaxRiffSize - kHeaderAfterRiffSize - (data & 1);
}

std::vector<std::uint8_t> encodeWav(
    const float* samples, std::size_t frames, int channels, int sampleRate, WavSampleFormat format)
{
    if (!wavFits(frames, channels, format))
        return {};
    // The narrowing loses nothing, because wavFits() has just bounded the size.
    const auto dataSize = static_cast<std::uint32_t>(wavDataBytes(frames, channels, format));
    std::vector<std::uint8_t> out = headerOf(dataSize, channels, sampleRate, format);
    out.reserve(out.size() + dataSize + 1);
    appendSamples(out, samples, frames * static_cast<std::size_t>(channels), format);
    if (dataSize & 1)
        out.push_back(0);
    return out;
}

bool writeWav(
    ReplacingFile& file, const float* samples, std::size_t frames, int channels, int sampleRate, WavSampleFormat format)
{
    if (!wavFits(frames, channels, format))
        return false;
    const auto dataSize = static_cast<std::uint32_t>(wavDataBytes(frames, channels, format));
    // The sizes are known before any sample is converted, so the header goes out complete and the
    // file is written strictly front to back.
    const std::vector<std::uint8_t> header = headerOf(dataSize, channels, sampleRate, format);
    bool ok = file.write(header.data(), header.size());
    // Converted a piece at a time: the samples are the only whole copy.
    std::vector<std::uint8_t> piece;
    // One buffer serves the whole loop: clear() keeps its capacity, so no piece needs a new
    // allocation.
    piece.reserve(kSamplesPerPiece * bytesPerSample(format));
    const std::size_t count = frames * static_cast<std::size_t>(channels);
    // Stops at the first failed write. With 40000 samples the pieces hold 16384, 16384 and 7232; a
    // piece may end in the middle of a frame, which does not matter since samples are converted
    // one by one.
    for (std::size_t done = 0; ok && done < count; done += kSamplesPerPiece) {
        piece.clear();
        appendSamples(piece, samples + done, std::min(kSamplesPerPiece, count - done), format);
        ok = file.write(piece.data(), piece.size());
    }
    if (ok && (dataSize & 1)) {
        const std::uint8_t pad = 0;
        ok = file.write(&pad, 1);
    }
    return ok;
}

bool writeWav(const std::string& path, const float* samples, std::size_t frames, int channels, int sampleRate,
    WavSampleFormat format, std::string* error)
{
    // Collects the reason from whichever step failed: the size check, open(), a write or commit().
    // Only a successful commit leaves early with true; the other paths fall through to the shared
    // error report.
    std::string reason;
    if (!wavFits(frames, channels, format)) {
        reason = "more samples than a WAV file holds (4 GiB)";
    } else {
        ReplacingFile file;
        if (file.open(path, reason)) {
            if (!writeWav(file, samples, frames, channels, sampleRate, format))
                reason = file.failure();
            else if (file.commit(reason))
                return true;
        }
    }
    if (error)
        *error = reason;
    return false;
}

bool decodeWav(const std::uint8_t* bytes, std::size_t size, WavData& data, std::string* error)
{
    // Twelve bytes are the RIFF tag, its size and the WAVE tag. The size field is not checked; the
    // walk below is bounded by the real buffer size instead.
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return fail(error, "not a RIFF WAVE file");
    std::uint16_t format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    bool haveFormat = false;
    std::size_t pos = 12;
    // The condition guarantees a full 8-byte chunk header, so the subtraction for available cannot
    // go below zero.
    while (pos + 8 <= size) {
        const std::uint8_t* chunk = bytes + pos;
        const std::size_t chunkSize = get32(chunk + 4);
        const std::size_t body = pos + 8;
        const std::size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16 || chunkSize > available)
                return fail(error, "format chunk too short");
            format = static_cast<std::uint16_t>(get16(bytes + body));
            channels = static_cast<int>(get16(bytes + body + 2));
            sampleRate = static_cast<int>(get32(bytes + body + 4));
            bits = static_cast<int>(get16(bytes + body + 14));
            if (format == kFormatExtensible) {
                // The extensible form needs 40 bytes, since its sub-format field starts at offset
                // 24 and is 16 bytes long. The first two bytes of that field hold the actual
                // format code.
                if (chunkSize < 40)
                    return fail(error, "extensible format chunk too short");
                format = static_cast<std::uint16_t>(get16(bytes + body + 24));
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The samples cannot be interpreted without the format, so the order of the two chunks
            // matters.
            if (!haveFormat)
                return fail(error, "data before the format chunk");
            const bool isFloat = format == kFormatFloat && bits == 32;
            const bool isPcm = format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32);
            if (!isFloat && !isPcm)
                return fail(error, "unsupported sample format");
            // A rate above 2147483647 turns negative in the int and is refused here too. Refusing
            // zero channels keeps frameBytes from being zero in the division below.
            if (channels <= 0 || sampleRate <= 0)
                return fail(error, "no channels or no sample rate");
            const std::size_t frameBytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
            const std::size_t dataBytes = chunkSize < available ? chunkSize : available;
            // Divides before multiplying to drop an incomplete last frame: 10 bytes of 16-bit
            // stereo give 10 / 4 = 2 frames, so 4 samples.
            const std::size_t count = dataBytes / frameBytes * static_cast<std::size_t>(channels);
            // The caller's data is first changed here, after the last check, so a failed decode
            // leaves it as it was.
            data.sampleRate = sampleRate;
            data.channels = channels;
            data.bitsPerSample = bits;
            data.isFloat = isFloat;
            data.samples.resize(count);
            const std::uint8_t* p = bytes + body;
            for (std::size_t i = 0; i < count; ++i) {
                float x = 0.0f;
                if (isFloat) {
                    const std::uint32_t raw = get32(p);
                    std::memcpy(&x, &raw, 4);
                    p += 4;
                } else if (bits == 16) {
                    // Dividing by 32768 maps -32768 to exactly -1. The encoder scales by 32767, so
                    // a written 1.0 reads back as about 0.99997.
                    x = static_cast<float>(static_cast<std::int16_t>(get16(p))) / 32768.0f;
                    p += 2;
                } else if (bits == 24) {
                    // Shifting the 24 bits to the top and back down extends the sign: FF FF FF
                    // becomes 0xFFFFFF00, which is -256, and then -1.
                    const std::int32_t v =
                        static_cast<std::int32_t>((get16(p) | static_cast<std::uint32_t>(p[2]) << 16) << 8) >> 8;
                    x = static_cast<float>(v) / 8388608.0f;
                    p += 3;
                } else {
                    x = static_cast<float>(static_cast<double>(static_cast<std::int32_t>(get32(p))) / 2147483648.0);
                    p += 4;
                }
                data.samples[i] = x;
            }
            return true;
        }
        // Chunks are padded to even sizes.
        const std::size_t step = chunkSize + (chunkSize & 1);
        // A chunk that claims more than is left ends the walk, so pos never passes the end of the
        // buffer. Other chunk types are skipped by their padded size, so one of 5 bytes moves on
        // by 6.
        if (step > available)
            break;
        pos = body + step;
    }
    return fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

bool readWav(const std::string& path, WavData& data, std::string* error)
{
    const std::vector<char> bytes = readFile(path);
    if (bytes.empty())
        return fail(error, "cannot read the file, or it is empty");
    return decodeWav(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), data, error);
}

} // namespace ormel2test
