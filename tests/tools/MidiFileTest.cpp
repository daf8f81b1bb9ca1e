/*
 * Checks the reading and writing of standard MIDI files. The tests put files together in memory
 * from header and addTrack, or with encodeMidiFile, and pass them to the decoder, which merges the
 * tracks into one list of events timed in seconds. They cover the tempo map, time-code division,
 * running status, and how damaged input is refused with a reason and no events. The last test goes
 * through a file on disk.
 */
#include "tools/common/MidiFile.h"

#include "tools/common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using ormel2test::MidiFileData;
using ormel2test::MidiFileEvent;
using Bytes = std::vector<std::uint8_t>;

MidiFileEvent message(double seconds, std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0)
{
    MidiFileEvent e;
    e.seconds = seconds;
    e.message.status = status;
    e.message.data1 = d1;
    e.message.data2 = d2;
    return e;
}

Bytes header(int format, int tracks, int division)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks),
        static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
}

// Writes the body's length high byte first, as MIDI files require, and adds no end-of-track event;
// a body that needs one must bring it along.
void addTrack(Bytes& file, const Bytes& body)
{
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    const auto n = static_cast<std::uint32_t>(body.size());
    file.insert(file.end(),
        {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)});
    file.insert(file.end(), body.begin(), body.end());
}

bool decode(const Bytes& file, MidiFileData& data, std::string* error = nullptr)
{
    return ormel2test::decodeMidiFile(file.data(), file.size(), data, error);
}

TEST(MidiFileTest, ReadsBackWhatItWrites)
{
    MidiFileEvent sysex;
    sysex.seconds = 0.25;
    sysex.sysex = {0xF0, 0x7F, 0x7F, 0x08, 0x08, 0xF7};
    // The system-exclusive event at 0.25 s stands after the two at 0.5 s but must come back before
    // them, while those two keep their order. At 100 bpm and 480 ticks a tick lasts 1.25 ms, so
    // these times fall on whole ticks.
    const std::vector<MidiFileEvent> events = {message(0.0, 0x90, 60, 100), message(0.5, 0x81, 60, 64),
        message(0.5, 0xC2, 5), sysex, message(1.25, 0xE0, 0, 64)};
    const Bytes file = ormel2test::encodeMidiFile(events, 480, 100.0);
    MidiFileData data;
    ASSERT_TRUE(decode(file, data));
    EXPECT_EQ(data.format, 0);
    EXPECT_EQ(data.tracks, 1);
    EXPECT_NEAR(data.firstTempo, 100.0, 1e-3);
    ASSERT_EQ(data.events.size(), 5u);
    const double seconds[] = {0.0, 0.25, 0.5, 0.5, 1.25};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(data.events[i].seconds, seconds[i], 1e-3) << i;
    EXPECT_EQ(data.events[0].message.status, 0x90);
    EXPECT_EQ(data.events[0].message.data2, 100);
    EXPECT_EQ(data.events[1].sysex, sysex.sysex);
    // A system-exclusive event also fills the short message with its first two bytes, so a reader
    // that looks at the status alone can tell it apart.
    EXPECT_EQ(data.events[1].message.status, 0xF0);
    EXPECT_EQ(data.events[1].message.data1, 0x7F);
    EXPECT_EQ(data.events[2].message.status, 0x81);
    EXPECT_EQ(data.events[3].message.status, 0xC2);
    EXPECT_EQ(data.events[3].message.data1, 5);
    EXPECT_EQ(data.events[4].message.data2, 64);
}

TEST(MidiFileTest, TracksMergeThroughTheTempoMap)
{
    // Format 1, 96 ticks per quarter: track 0 holds the tempo map (120 bpm,
    // then 60 bpm from tick 192), track 1 notes with running status.
    Bytes file = header(1, 2, 96);
    addTrack(file,
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, // 500000 us
            0x81, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, // +192: 1000000 us
            0x00, 0xFF, 0x2F, 0x00});
    addTrack(file,
        {0x00, 0x90, 60, 100, // 0 s
            0x81, 0x40, 62, 100, // tick 192: 1 s, running status
            0x60, 60, 0, // tick 288: 1 + 1 s
            0x00, 0xFF, 0x2F, 0x00});
    MidiFileData data;
    std::string error;
    ASSERT_TRUE(decode(file, data, &error)) << error;
    EXPECT_EQ(data.tracks, 2);
    ASSERT_EQ(data.events.size(), 3u);
    EXPECT_NEAR(data.events[0].seconds, 0.0, 1e-9);
    EXPECT_NEAR(data.events[1].seconds, 1.0, 1e-9);
    EXPECT_EQ(data.events[1].message.data1, 62);
    // The tempo change in track 0 must reach the notes of track 1: at 120 bpm throughout, tick 288
    // would fall at 1.5 s instead of 2 s.
    EXPECT_NEAR(data.events[2].seconds, 2.0, 1e-9);
    // A note-on with velocity 0 is passed on as it stands and not turned into a note-off.
    EXPECT_EQ(data.events[2].message.status, 0x90);
    EXPECT_EQ(data.events[2].message.data2, 0);
    EXPECT_NEAR(data.lengthSeconds, 2.0, 1e-9);
    EXPECT_NEAR(data.firstTempo, 120.0, 1e-9);
}

TEST(MidiFileTest, TimeCodeDivision)
{
    Bytes file = header(0, 1, 0xE728); // 25 frames of 40 ticks: 1 ms per tick
    // The delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks. The division counts real time, so no
    // tempo enters into it.
    addTrack(file, {0x00, 0x90, 60, 100, 0x87, 0x68, 0x80, 60, 0}); // tick 1000
    MidiFileData data;
    ASSERT_TRUE(decode(file, data));
    ASSERT_EQ(data.events.size(), 2u);
    EXPECT_NEAR(data.events[1].seconds, 1.0, 1e-9);
}

TEST(MidiFileTest, DamagedFilesAreRefusedWithAReason)
{
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    auto withTrack = [](const Bytes& body, int format = 0, int division = 96) {
        Bytes f = header(format, 1, division);
        addTrack(f, body);
        return f;
    };
    Bytes longChunk = header(0, 1, 96);
    addTrack(longChunk, {0x00, 0x90, 60, 100});
    // Index 21 is the lowest length byte: 14 header bytes, 4 of the chunk's name, then the last of
    // 4 length bytes. The track claims 64 bytes but has 4.
    longChunk[21] = 0x40; // track length far past the end
    // A delta time may take four bytes at most, and a data byte must be below 0x80, which the
    // five-byte and status cases break. In the last case one tick is a quarter note and the delta
    // is 33554431 ticks, about 16.8 million seconds at the default 120 bpm.
    const std::vector<Case> cases = {
        {"empty", {}, "no MThd"},
        {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no MThd"},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header cut off"},
        {"format 2", withTrack({0x00, 0xFF, 0x2F, 0x00}, 2), "format 2"},
        {"division 0", withTrack({0x00, 0xFF, 0x2F, 0x00}, 0, 0), "division"},
        {"no track", header(0, 1, 96), "no track"},
        {"chunk past end", longChunk, "past the end of the file"},
        {"delta of five bytes", withTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}), "delta"},
        {"delta cut off", withTrack({0x81}), "delta"},
        {"running status first", withTrack({0x00, 60, 100}), "without a status"},
        {"message cut off", withTrack({0x00, 0x90, 60}), "cut off"},
        {"status as data", withTrack({0x00, 0x90, 60, 0x90}), "status byte inside"},
        {"meta past end", withTrack({0x00, 0xFF, 0x01, 0x10, 'a'}), "meta event"},
        {"sysex past end", withTrack({0x00, 0xF0, 0x7F, 0x01}), "system-exclusive"},
        {"system status", withTrack({0x00, 0xF2, 0x01, 0x01}), "unexpected status"},
        {"ten hours", withTrack({0x00, 0x90, 60, 100, 0x8F, 0xFF, 0xFF, 0x7F, 0x80, 60, 0}, 0, 1), "longer"},
    };
    for (const Case& c : cases) {
        MidiFileData data;
        std::string error;
        EXPECT_FALSE(decode(c.file, data, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // Some cases hold a good note before the damage, so a failed decode must not hand out what
        // it had read up to there.
        EXPECT_TRUE(data.events.empty()) << c.what;
    }
    MidiFileData data;
    EXPECT_FALSE(ormel2test::decodeMidiFile(nullptr, 10, data));
}

TEST(MidiFileTest, UnknownChunksAndMissingEndsAreTolerated)
{
    Bytes file = header(0, 1, 96);
    file.insert(file.end(), {'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2});
    // The packet 0xF7 0x01 0x00 has a length of 1 and is passed over with its one byte. The next
    // delta, 0x60, is 96 ticks, a quarter note, or 0.5 s at the default 120 bpm. The track ends
    // where its chunk does.
    addTrack(file, {0x00, 0x90, 60, 100, 0x00, 0xF7, 0x01, 0x00, 0x60, 0x80, 60, 0}); // no end of track
    MidiFileData data;
    ASSERT_TRUE(decode(file, data));
    ASSERT_EQ(data.events.size(), 2u); // the continuation packet is skipped
    EXPECT_NEAR(data.events[1].seconds, 0.5, 1e-9);
}

TEST(MidiFileTest, ReadsFromDisk)
{
    ormel2test::TempDir dir;
    const std::string path = dir.path() + "/song.mid";
    const Bytes file = ormel2test::encodeMidiFile({message(0.0, 0x90, 60, 100)});
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before readMidiFile opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    MidiFileData data;
    std::string error;
    ASSERT_TRUE(ormel2test::readMidiFile(path, data, &error)) << error;
    EXPECT_EQ(data.events.size(), 1u);
    EXPECT_FALSE(ormel2test::readMidiFile(dir.path() + "/missing.mid", data, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

} // namespace
