/*
 * Converts between Standard MIDI File bytes and a flat list of events timed in seconds. Decoding
 * walks the chunks with a bounded reader, gathers the events and tempo changes of the tracks in
 * ticks, sorts both by tick and only then turns ticks into seconds, since a tempo change in one
 * track governs the others. Encoding goes the other way: it sorts by time, rounds to ticks at one
 * fixed tempo and writes a single track. Decoding failures return false and put a reason in the
 * error string if the caller gave one.
 */
#include "tools/common/MidiFile.h"

#include "tools/common/ReplacingFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

namespace ormel2test {

namespace {

// A bounded read position; every read fails past the end.
class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size)
        : m_bytes(bytes)
        , m_size(size)
    { }

    std::size_t position() const { return m_position; }
    // Does not wrap below zero, because the position only moves after a check that the bytes are
    // there.
    std::size_t remaining() const { return m_size - m_position; }
    bool atEnd() const { return m_position >= m_size; }

    bool u8(std::uint8_t& v)
    {
        if (remaining() < 1)
            return false;
        v = m_bytes[m_position++];
        return true;
    }
    bool peek(std::uint8_t& v) const
    {
        if (remaining() < 1)
            return false;
        v = m_bytes[m_position];
        return true;
    }
    bool u16(std::uint32_t& v)
    {
        if (remaining() < 2)
            return false;
        v = (std::uint32_t(m_bytes[m_position]) << 8) | m_bytes[m_position + 1];
        m_position += 2;
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        if (remaining() < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | m_bytes[m_position + static_cast<std::size_t>(i)];
        m_position += 4;
        return true;
    }
    // A variable-length number: at most four bytes of seven bits.
    bool number(std::uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!u8(b))
                return false;
            v = (v << 7) | (b & 0x7Fu);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool bytes(std::size_t count, const std::uint8_t*& at)
    {
        // Compares against what is left instead of adding count to the position, so a huge count
        // from the file cannot overflow the test.
        if (remaining() < count)
            return false;
        at = m_bytes + m_position;
        m_position += count;
        return true;
    }
    // Moves past the four bytes even when they do not match.
    bool tag(const char* name)
    {
        const std::uint8_t* at = nullptr;
        return bytes(4, at) && std::memcmp(at, name, 4) == 0;
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_size;
    std::size_t m_position = 0;
};

struct TickEvent {
    std::uint64_t tick;
    MidiFileEvent event;
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

bool fail(std::string* error, const std::string& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Appends one track's events and tempo changes to lists shared by all tracks, with ticks counted
// from the start of the track. The reader is passed by value and covers only this chunk, so a bad
// length cannot reach into the next one. On failure the lists may hold part of the track, and the
// caller drops them.
bool readTrack(Reader track, int number, std::vector<TickEvent>& events, std::vector<TempoChange>& tempos,
    std::uint64_t& lastTick, std::string* error)
{
    const std::string where = "track " + std::to_string(number) + ": ";
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!track.atEnd()) {
        std::uint32_t delta;
        if (!track.number(delta))
            return fail(error, where + "bad or cut-off delta time");
        tick += delta;
        // Taken before the event is looked at, so the delta time of an end-of-track event also
        // counts towards the length of the file.
        lastTick = std::max(lastTick, tick);
        std::uint8_t status;
        if (!track.peek(status))
            return fail(error, where + "event cut off");
        // A byte without its top bit is already the first data byte of a message that reuses the
        // last channel status. It is only peeked at, so that the channel branch below can still
        // read it: after 90 3C 40, the bytes 3E 40 following the next delta time are another 0x90
        // message.
        if (status & 0x80) {
            track.u8(status);
        } else if (running) {
            status = running;
        } else {
            return fail(error, where + "data byte without a status");
        }
        if (status == 0xFF) {
            // Meta events and system-exclusive messages end running status; a data byte after one
            // needs a new status first.
            running = 0;
            std::uint8_t type;
            std::uint32_t length;
            const std::uint8_t* data = nullptr;
            if (!track.u8(type) || !track.number(length) || !track.bytes(length, data))
                return fail(error, where + "meta event runs past the end of its track");
            // End of track: bytes left in the chunk after it are ignored.
            if (type == 0x2F)
                return true;
            if (type == 0x51 && length == 3) {
                const std::uint32_t us = (std::uint32_t(data[0]) << 16) | (std::uint32_t(data[1]) << 8) | data[2];
                // A tempo of zero would make time stand still and firstTempo divide by zero, so it
                // is dropped.
                if (us > 0)
                    tempos.push_back({tick, us});
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            running = 0;
            std::uint32_t length;
            const std::uint8_t* data = nullptr;
            if (!track.number(length) || !track.bytes(length, data))
                return fail(error, where + "system-exclusive message runs past the end of its track");
            if (status == 0xF7)
                continue; // a continuation packet: nothing the instrument reads
            MidiFileEvent e;
            // The length was checked against the chunk by bytes() above, so this cannot reserve
            // more than the file really holds, plus one byte for the 0xF0 that the length leaves
            // out.
            e.sysex.reserve(length + 1);
            e.sysex.push_back(0xF0);
            e.sysex.insert(e.sysex.end(), data, data + length);
            e.message.status = 0xF0;
            e.message.data1 = e.sysex.size() > 1 ? e.sysex[1] : 0;
            e.message.data2 = e.sysex.size() > 2 ? e.sysex[2] : 0;
            e.message.data3 = e.sysex.size() > 3 ? e.sysex[3] : 0;
            events.push_back({tick, std::move(e)});
        } else if (status >= 0xF0) {
            return fail(error, where + "unexpected status byte");
        } else {
            running = status;
            const int kind = status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel messages two.
            const int count = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
            std::uint8_t data[2] = {0, 0};
            for (int i = 0; i < count; ++i) {
                if (!track.u8(data[i]))
                    return fail(error, where + "channel message cut off");
                if (data[i] & 0x80)
                    return fail(error, where + "status byte inside a channel message");
            }
            MidiFileEvent e;
            e.message.status = status;
            e.message.data1 = data[0];
            e.message.data2 = data[1];
            events.push_back({tick, std::move(e)});
        }
        // The list is shared, so the limit holds for all tracks together. Exactly
        // kMidiFileMaxEvents events still pass.
        if (events.size() > kMidiFileMaxEvents)
            return fail(error, "more than " + std::to_string(kMidiFileMaxEvents) + " events");
    }
    return true; // a track without an end-of-track event ends with its chunk
}

// Writes what Reader::number reads. The groups come out lowest first and are then written in
// reverse, with the top bit on all but the last: 200 gives the groups 0x48, 0x01 and the bytes
// 0x81 0x48.
void putNumber(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0)
        out.push_back(static_cast<std::uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

} // namespace

bool decodeMidiFile(const std::uint8_t* bytes, std::size_t size, MidiFileData& out, std::string* error)
{
    // Cleared first and filled only at the very end, so a failed decode leaves out empty, not half
    // filled.
    out = MidiFileData();
    MidiFileData data;
    Reader file(bytes, bytes ? size : 0);
    std::uint32_t headerLength, format, trackCount, division;
    if (!file.tag("MThd") || !file.u32(headerLength))
        return fail(error, "not a standard MIDI file (no MThd header)");
    const std::size_t headerEnd = file.position() + headerLength;
    // The length is compared with what is left before the three fields are read, as reading them
    // moves the position.
    if (headerLength < 6 || headerLength > file.remaining() || !file.u16(format) || !file.u16(trackCount) ||
        !file.u16(division))
        return fail(error, "MIDI file header cut off");
    if (format > 1)
        return fail(error, "MIDI file format " + std::to_string(format) + " is not supported (only 0 and 1)");
    double secondsPerTickAtTempo = 0.0; // times microseconds per quarter note, for ticks per quarter
    double secondsPerTick = 0.0; // for time-code division
    if (division & 0x8000) {
        // The high byte is a negative frame rate: a division of 0xE728 gives -(-25) = 25 frames of
        // 40 ticks, so a tick lasts 1 ms. Tempo changes have no effect on such files.
        const int framesPerSecond = -static_cast<std::int8_t>(division >> 8);
        const int ticksPerFrame = static_cast<int>(division & 0xFF);
        if (framesPerSecond <= 0 || ticksPerFrame <= 0)
            return fail(error, "bad time-code division");
        const double fps = framesPerSecond == 29 ? 29.97 : framesPerSecond;
        secondsPerTick = 1.0 / (fps * ticksPerFrame);
    } else {
        if (division == 0)
            return fail(error, "division of 0 ticks per quarter note");
        // With 480 ticks per quarter and 500000 microseconds per quarter, a tick lasts 500000 *
        // 1e-6 / 480, about 1.04 ms.
        secondsPerTickAtTempo = 1e-6 / division;
    }
    // Headers may be longer than the six bytes read here; for a length of 8 this skips two.
    const std::uint8_t* skipped = nullptr;
    file.bytes(headerEnd - file.position(), skipped);

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    std::uint64_t lastTick = 0;
    int tracks = 0;
    // Stops at the track count of the header even if more chunks follow. A file with fewer tracks
    // than announced is accepted as long as it has one, and chunks with another id are skipped
    // without being counted.
    while (file.remaining() >= 8 && tracks < static_cast<int>(trackCount)) {
        const std::uint8_t* id = nullptr;
        std::uint32_t length = 0;
        file.bytes(4, id);
        file.u32(length);
        const std::uint8_t* body = nullptr;
        if (!file.bytes(length, body))
            return fail(error, "chunk runs past the end of the file");
        if (std::memcmp(id, "MTrk", 4) != 0)
            continue;
        if (!readTrack(Reader(body, length), tracks, events, tempos, lastTick, error))
            return false;
        ++tracks;
    }
    if (tracks == 0)
        return fail(error, "MIDI file holds no track");

    // Stable, so that events on one tick keep track order and their order within a track, such as
    // a note-off before the next note-on of the same key.
    std::stable_sort(
        events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
    std::stable_sort(
        tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    // Ticks to seconds through the tempo map (500000 us per quarter until the first change).
    std::uint32_t tempo = 500000;
    std::uint64_t segmentTick = 0;
    double segmentSeconds = 0.0;
    std::size_t nextTempo = 0;
    // The captured state only moves forward, so ticks must be asked for in ascending order; a
    // smaller one would make the unsigned tick - segmentTick wrap. With 480 ticks per quarter and
    // a change to 250000 at tick 960, tick 1440 gives 1.0 s for the first segment plus 0.25 s, so
    // 1.25 s.
    auto secondsAt = [&](std::uint64_t tick) {
        if (secondsPerTick > 0.0)
            return static_cast<double>(tick) * secondsPerTick;
        while (nextTempo < tempos.size() && tempos[nextTempo].tick <= tick) {
            segmentSeconds += static_cast<double>(tempos[nextTempo].tick - segmentTick) * tempo * secondsPerTickAtTempo;
            segmentTick = tempos[nextTempo].tick;
            tempo = tempos[nextTempo].microsecondsPerQuarter;
            ++nextTempo;
        }
        return segmentSeconds + static_cast<double>(tick - segmentTick) * tempo * secondsPerTickAtTempo;
    };
    if (!tempos.empty() && tempos.front().tick == 0)
        data.firstTempo = 60e6 / tempos.front().microsecondsPerQuarter;
    data.events.reserve(events.size());
    for (TickEvent& e : events) {
        e.event.seconds = secondsAt(e.tick);
        data.events.push_back(std::move(e.event));
    }
    // Must come after the loop: lastTick is at least as large as any event's tick.
    data.lengthSeconds = secondsAt(lastTick);
    // Written as a negated comparison, which refuses a NaN as well.
    if (!(data.lengthSeconds <= kMidiFileMaxSeconds))
        return fail(error, "MIDI file lasts longer than an hour");
    data.format = static_cast<int>(format);
    data.tracks = tracks;
    out = std::move(data);
    return true;
}

bool readMidiFile(const std::string& path, MidiFileData& data, std::string* error)
{
    // A folder opens as a stream whose reading throws; a FIFO waits for a writer.
    std::string notFile;
    if (!isRegularFileOrMissing(path, notFile))
        return fail(error, notFile);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail(error, "cannot open " + path);
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        return fail(error, "cannot read " + path + ": " + e.what());
    }
    if (in.bad())
        return fail(error, "cannot read " + path);
    // An empty file arrives here with size 0 and fails on the missing header.
    return decodeMidiFile(bytes.data(), bytes.size(), data, error);
}

// Adds both events at the end of the list, so the list is in general no longer in time order; call
// sortByTime before relying on that. Key and velocity are cast without a check and belong in 0 to
// 127.
void appendNote(std::vector<MidiFileEvent>& events, int channel, int key, int velocity, double start, double length)
{
    MidiFileEvent on;
    on.seconds = start;
    on.message.status = static_cast<std::uint8_t>(MidiMessage::NoteOn | (channel & 15));
    on.message.data1 = static_cast<std::uint8_t>(key);
    on.message.data2 = static_cast<std::uint8_t>(velocity);
    MidiFileEvent off = on;
    off.seconds = start + length;
    off.message.status = static_cast<std::uint8_t>(MidiMessage::NoteOff | (channel & 15));
    off.message.data2 = 64;
    events.push_back(on);
    events.push_back(off);
}

void sortByTime(std::vector<MidiFileEvent>& events)
{
    std::stable_sort(events.begin(), events.end(),
        [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.seconds < b.seconds; });
}

// Needs a tempo above zero, and one whose microseconds per quarter fit in three bytes: 120 bpm
// gives 500000, written as 07 A1 20.
std::vector<std::uint8_t> encodeMidiFile(const std::vector<MidiFileEvent>& input, int ticksPerQuarter, double tempo)
{
    std::vector<MidiFileEvent> events = input;
    sortByTime(events);
    std::vector<std::uint8_t> track;
    const auto us = static_cast<std::uint32_t>(std::lround(60e6 / tempo));
    track.insert(track.end(),
        {0x00, 0xFF, 0x51, 0x03, static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
            static_cast<std::uint8_t>(us)});
    std::uint64_t tick = 0;
    for (const MidiFileEvent& e : events) {
        // Rounds the absolute time, not the gap between events, so rounding errors do not add up.
        // At 480 ticks and 120 bpm, 0.5 s is tick 480. Times before zero go to tick 0.
        const auto at =
            static_cast<std::uint64_t>(std::llround(std::max(0.0, e.seconds) * ticksPerQuarter * tempo / 60.0));
        putNumber(track, static_cast<std::uint32_t>(at > tick ? at - tick : 0));
        tick = std::max(tick, at);
        if (!e.sysex.empty()) {
            track.push_back(0xF0);
            // The length leaves out the leading 0xF0, which is already written: F0 7E F7 becomes
            // F0 02 7E F7.
            putNumber(track, static_cast<std::uint32_t>(e.sysex.size() - 1));
            track.insert(track.end(), e.sysex.begin() + 1, e.sysex.end());
            continue;
        }
        // The status is written for every event; running status is not used.
        track.push_back(e.message.status);
        track.push_back(e.message.data1);
        const int kind = e.message.status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0)
            track.push_back(e.message.data2);
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    out.push_back(static_cast<std::uint8_t>(ticksPerQuarter >> 8));
    out.push_back(static_cast<std::uint8_t>(ticksPerQuarter));
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The chunk length comes before the data, which is why the track is built in a buffer of its
    // own.
    putU32(out, static_cast<std::uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

} // namespace ormel2test
