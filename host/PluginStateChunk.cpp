#include "host/PluginStateChunk.h"

#include "host/HostParameters.h"
#include "kiv/FourCC.h"
#include "kivPlugin/contracts/DataIds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace vst3;

namespace {

using kivPlugin::kMidiChunkId;
using kivPlugin::kRestoreEndId;
using kivPlugin::kSessionId;
constexpr std::uint32_t kPluginChunkId = kivPlugin::kSetupChunkId;
constexpr std::uint32_t kPluginChunkRestoreId = kivPlugin::kSetupRestoreId;

// Blocks and value lists are taken in pieces of this size, so that a length
// the stream does not back costs no more memory than the bytes it has.
constexpr std::int64_t kPieceBytes = 64 * 1024;

std::int32_t decodeInt32(const unsigned char* b)
{
    const std::uint32_t u = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
        (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    std::int32_t value;
    std::memcpy(&value, &u, sizeof value);
    return value;
}

void encodeInt32(std::int32_t value, unsigned char* b)
{
    std::uint32_t u;
    std::memcpy(&u, &value, sizeof u);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(u >> (8 * i));
}

float decodeFloat(const unsigned char* b)
{
    const std::int32_t bits = decodeInt32(b);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

class StreamReader {
public:
    enum class Status { Ok, End, Corrupt };

    explicit StreamReader(IBStream* stream)
        : m_stream(stream)
    { }

    // End: the stream had no byte left. Corrupt: it stopped inside the number.
    Status readInt32(std::int32_t& value)
    {
        unsigned char bytes[4];
        const std::int64_t got = readUpTo(bytes, 4);
        if (got == 0)
            return Status::End;
        if (got < 4)
            return Status::Corrupt;
        value = decodeInt32(bytes);
        return Status::Ok;
    }

    // A length-prefixed block: a missing length is an absent block, a
    // negative one or one the stream cannot fill refuses the record.
    Status readBlock(std::vector<char>& out)
    {
        out.clear();
        std::int32_t length = 0;
        const Status status = readInt32(length);
        if (status != Status::Ok)
            return status;
        if (length < 0)
            return Status::Corrupt;
        return readBytes(length, out) ? Status::Ok : Status::Corrupt;
    }

    bool readBytes(std::int64_t count, std::vector<char>& out)
    {
        while (count > 0) {
            const std::int64_t piece = std::min(count, kPieceBytes);
            const std::size_t at = out.size();
            out.resize(at + static_cast<std::size_t>(piece));
            if (readUpTo(out.data() + at, piece) != piece)
                return false;
            count -= piece;
        }
        return true;
    }

    bool seekTo(std::int64_t position)
    {
        std::int64_t reached = -1;
        return m_stream->seek(position, IBStream::kIBSeekSet, &reached) == kResultOk && reached == position;
    }

    bool tell(std::int64_t& position) { return m_stream->tell(&position) == kResultOk; }

private:
    // Streams may deliver less than asked; asks again until nothing comes.
    std::int64_t readUpTo(void* buffer, std::int64_t count)
    {
        std::int64_t total = 0;
        while (total < count) {
            int32 got = 0;
            const tresult result =
                m_stream->read(static_cast<char*>(buffer) + total, static_cast<int32>(count - total), &got);
            if (got <= 0 || got > count - total)
                break;
            total += got;
            if (result != kResultOk)
                break;
        }
        return total;
    }

    IBStream* m_stream;
};

using Status = StreamReader::Status;

class StreamWriter {
public:
    explicit StreamWriter(IBStream* stream)
        : m_stream(stream)
    { }

    void writeInt32(std::int32_t value)
    {
        unsigned char bytes[4];
        encodeInt32(value, bytes);
        writeBytes(bytes, 4);
    }

    // The length, then the bytes; no data counts as length 0.
    void writeBlock(const void* data, int size)
    {
        if (!data || size <= 0) {
            writeInt32(0);
            return;
        }
        writeInt32(size);
        writeBytes(data, size);
    }

    bool ok() const { return m_ok; }

    void writeBytes(const void* data, int32 size)
    {
        if (!m_ok)
            return;
        int32 written = 0;
        // The stream interface takes a mutable buffer but only reads it.
        const tresult result = m_stream->write(const_cast<void*>(data), size, &written);
        m_ok = result == kResultOk && written == size;
    }

private:
    IBStream* m_stream;
    bool m_ok = true;
};

// A chunk of the instance, freed when the holder goes.
struct OwnedChunk {
    void* data = nullptr;
    int size = 0;

    OwnedChunk(kivPlugin::CPlugin* instance, std::uint32_t id)
    {
        if (instance)
            data = instance->getChunk(id, &size);
        if (!data)
            size = 0;
    }
    ~OwnedChunk() { std::free(data); }
    OwnedChunk(const OwnedChunk&) = delete;
    OwnedChunk& operator=(const OwnedChunk&) = delete;
};

// A non-positive count reads no value; NaN is no normalised value.
bool readValues(StreamReader& reader, std::int32_t count, std::vector<float>& values)
{
    if (count <= 0)
        return true;
    std::vector<char> bytes;
    if (!reader.readBytes(static_cast<std::int64_t>(count) * 4, bytes))
        return false;
    values.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = decodeFloat(reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i);
        if (std::isnan(values[i]))
            return false;
    }
    return true;
}

void setChunk(kivPlugin::CPlugin* instance, std::uint32_t id, const std::vector<char>& bytes)
{
    if (instance && !bytes.empty())
        instance->setChunk(id, bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

std::vector<std::uint32_t> PluginStateChunk::dataIdsOf(kivPlugin::IDSPInterface* dsp)
{
    std::vector<std::uint32_t> ids;
    if (!dsp)
        return ids;
    for (int n = 0; n < kMaxDataIds; ++n) {
        const std::uint32_t id = dsp->getDataId(n);
        if (id == 0)
            break;
        ids.push_back(id);
    }
    return ids;
}

tresult PluginStateChunk::write(IBStream* stream, const Parties& parties)
{
    if (!stream)
        return kInvalidArgument;
    StreamWriter writer(stream);
    kivPlugin::IDSPInterface* const dsp = parties.dsp;
    const int count = kivvst::hostParameterCount(dsp);
    writer.writeInt32(count);
    // One write for all values: a host's stream may pay for every call.
    std::vector<unsigned char> values(static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        const float value = dsp->getParameter(i);
        std::int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        encodeInt32(bits, values.data() + 4 * static_cast<std::size_t>(i));
    }
    if (count > 0)
        writer.writeBytes(values.data(), static_cast<int32>(values.size()));

    for (const std::uint32_t id : {kPluginChunkId, kMidiChunkId}) {
        const OwnedChunk chunk(parties.instance, id);
        writer.writeBlock(chunk.data, chunk.size);
    }

    int editorSize = 0;
    const char* const editorState = parties.editor ? parties.editor->saveState(&editorSize) : nullptr;
    writer.writeBlock(editorState, editorSize);

    for (const std::uint32_t id : dataIdsOf(dsp)) {
        const OwnedChunk chunk(parties.instance, id);
        writer.writeBlock(chunk.data, chunk.size);
    }
    return writer.ok() ? kResultOk : kResultFalse;
}

bool PluginStateChunk::parse(
    IBStream* stream, Reader reader, const std::vector<std::uint32_t>& dataIds, Contents& contents)
{
    contents = Contents();
    if (!stream)
        return false;
    StreamReader in(stream);

    std::int64_t start = 0;
    if (!in.tell(start))
        return false;
    // The int32 at a position: the count, or the header before it.
    auto readAt = [&in](std::int64_t position, std::int32_t& out) {
        return in.seekTo(position) ? in.readInt32(out) : Status::Corrupt;
    };
    std::int32_t value = 0;
    Status status = in.readInt32(value);
    std::int64_t headerAt = start;
    if (status == Status::Ok && value == kWrapperMagic) {
        headerAt = start + (reader == Reader::Processor ? kProcessorWrapperOffset : kControllerWrapperOffset);
        status = readAt(headerAt, value);
    }
    // Offsets from the preset header, wherever it stands.
    if (status == Status::Ok && value == kPresetMagic)
        status = readAt(headerAt + kPresetCountOffset, value);
    if (status != Status::Ok)
        return status == Status::End; // no count: an empty record, nothing to apply
    if (!readValues(in, value, contents.values))
        return false;

    // Once a length is missing every later block is missing too.
    bool ended = false;
    auto block = [&](std::vector<char>& out) {
        if (ended)
            return true;
        const Status read = in.readBlock(out);
        ended = read == Status::End;
        return read != Status::Corrupt;
    };
    if (!block(contents.pluginChunk) || !block(contents.midiChunk) || !block(contents.editorState))
        return false;
    for (const std::uint32_t id : dataIds) {
        contents.dataBlocks.emplace_back(id, std::vector<char>());
        if (!block(contents.dataBlocks.back().second))
            return false;
    }
    return true;
}

std::uint64_t PluginStateChunk::digestOf(const Contents& contents)
{
    // FNV-1a over every field with its length, so that moved bytes differ.
    std::uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    const auto addBlock = [&add](const void* data, std::size_t size) {
        const std::uint64_t length = size;
        add(&length, sizeof length);
        add(data, size);
    };
    addBlock(contents.values.data(), contents.values.size() * sizeof(float));
    addBlock(contents.pluginChunk.data(), contents.pluginChunk.size());
    addBlock(contents.midiChunk.data(), contents.midiChunk.size());
    addBlock(contents.editorState.data(), contents.editorState.size());
    for (const auto& [id, bytes] : contents.dataBlocks) {
        add(&id, sizeof id);
        addBlock(bytes.data(), bytes.size());
    }
    return hash;
}

void PluginStateChunk::restoreEditor(const Contents& contents, const Parties& parties, bool isPreset)
{
    if (parties.editor && !contents.editorState.empty())
        parties.editor->restoreState(
            contents.editorState.data(), static_cast<long>(contents.editorState.size()), isPreset);
}

void PluginStateChunk::apply(const Contents& contents, const Parties& parties, Reader reader, bool isPreset)
{
    // Chunks that may load patches go first, so that the stored values win.
    setChunk(parties.instance, kPluginChunkRestoreId, contents.pluginChunk);
    setChunk(parties.instance, kMidiChunkId, contents.midiChunk);
    if (reader == Reader::Processor)
        restoreEditor(contents, parties, isPreset);
    for (const auto& [id, bytes] : contents.dataBlocks)
        setChunk(parties.instance, id, bytes);

    kivPlugin::IDSPInterface* const dsp = parties.dsp;
    if (!dsp)
        return;
    // Values beyond the host-visible parameters are not the host's to set.
    const std::size_t count =
        std::min(contents.values.size(), static_cast<std::size_t>(kivvst::hostParameterCount(dsp)));
    for (std::size_t i = 0; i < count; ++i)
        dsp->setParameter(static_cast<int>(i), std::clamp(contents.values[i], 0.0f, 1.0f));
}

tresult PluginStateChunk::read(IBStream* stream, const Parties& parties, Reader reader, bool isPreset)
{
    if (!stream)
        return kInvalidArgument;
    if (reader == Reader::Processor && parties.dsp)
        parties.dsp->setData(kSessionId, nullptr, 0);
    Contents contents;
    const bool accepted = parse(stream, reader, dataIdsOf(parties.dsp), contents);
    if (accepted) {
        const std::uint64_t digest = digestOf(contents);
        if (!parties.instance || !parties.instance->isRepeatedRestore(digest))
            apply(contents, parties, reader, isPreset);
        else if (reader == Reader::Processor)
            restoreEditor(contents, parties, isPreset); // the controller's copy had no editor block
        if (parties.instance) {
            parties.instance->noteRestore(digest);
            // What waits for an idle tick plays at once: a host may run none.
            parties.instance->settle();
        }
    }
    // The end of a restore is announced even for a refused record.
    if (parties.instance)
        parties.instance->setChunk(kRestoreEndId, nullptr, 0);
    return accepted ? kResultOk : kResultFalse;
}

tresult PluginStateChunk::readForProcessor(IBStream* stream, const Parties& parties, bool isPreset)
{
    return read(stream, parties, Reader::Processor, isPreset);
}

tresult PluginStateChunk::readForController(IBStream* stream, const Parties& parties)
{
    return read(stream, parties, Reader::Controller, false);
}
