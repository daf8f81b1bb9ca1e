#include "ormel2-render/OfflineRender.h"

#include "kivPlugin/kzStreamInfo.h"
#include "parameters/kzDSP.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ormel2test::OfflineEvent;
using ormel2render::OfflineRenderSettings;

bool parse(std::vector<const char*> args, OfflineRenderSettings& s, std::string& error)
{
    args.insert(args.begin(), "ormel2-render");
    return ormel2render::parseOfflineRenderArguments(static_cast<int>(args.size()), args.data(), s, error);
}

TEST(OfflineRenderTest, ArgumentsAndDefaults)
{
    OfflineRenderSettings s;
    std::string error;
    ASSERT_TRUE(parse({"-o", "out.wav"}, s, error)) << error;
    EXPECT_EQ(s.outputPath, "out.wav");
    EXPECT_EQ(s.contentDir, "");
    EXPECT_EQ(s.midiPath, "");
    EXPECT_EQ(s.note, -1);
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.blockSize, 512);

    ASSERT_TRUE(parse({"--content", "/c", "--note", "60", "--rate", "44100", "--block", "64", "-o", "x.wav"}, s,
                      error))
        << error;
    EXPECT_EQ(s.contentDir, "/c");
    EXPECT_EQ(s.note, 60);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.blockSize, 64);
    ASSERT_TRUE(parse({"--midi", "song.mid", "--output", "y.wav"}, s, error)) << error;
    EXPECT_EQ(s.midiPath, "song.mid");
    EXPECT_EQ(s.outputPath, "y.wav");
}

TEST(OfflineRenderTest, BadArgumentsSayWhatIsWrong)
{
    struct Case {
        std::vector<const char*> args;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{}, "no output file"},
        {{"--note", "60"}, "no output file"},
        {{"-o"}, "-o needs a value"},
        {{"-o", ""}, "-o needs a value"},
        {{"--bogus", "-o", "x.wav"}, "unknown argument '--bogus'"},
        {{"x.wav"}, "unknown argument 'x.wav'"},
        {{"--note", "128", "-o", "x.wav"}, "--note wants"},
        {{"--note", "C3", "-o", "x.wav"}, "--note wants"},
        {{"--note", "-1", "-o", "x.wav"}, "--note wants"},
        {{"--rate", "44100.5", "-o", "x.wav"}, "--rate wants"},
        {{"--rate", "0", "-o", "x.wav"}, "--rate wants"},
        {{"--rate", "99999999999", "-o", "x.wav"}, "--rate wants"},
        {{"--block", "0", "-o", "x.wav"}, "--block wants"},
        {{"--block", "9000", "-o", "x.wav"}, "--block wants"},
        {{"--midi", "a.mid", "--note", "60", "-o", "x.wav"}, "exclude each other"},
    };
    for (const Case& c : cases) {
        OfflineRenderSettings s;
        std::string error;
        EXPECT_FALSE(parse(c.args, s, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(OfflineRenderTest, DemoPhrasePlaysEveryPartOnItsOwnChannel)
{
    const ormel2test::OfflinePart* parts = ormel2test::demoPhraseParts();
    const std::vector<ormel2test::MidiFileEvent> events = ormel2test::demoPhraseEvents();
    int notesPerChannel[4] = {};
    int open[4][128] = {};
    double last = 0.0;
    for (const auto& e : events) {
        EXPECT_GE(e.seconds, last); // in time order
        last = e.seconds;
        const int c = e.message.channel();
        ASSERT_LT(c, 4);
        if (e.message.kind() == MidiMessage::NoteOn) {
            ++notesPerChannel[c];
            ++open[c][e.message.data1];
        } else {
            ASSERT_EQ(e.message.kind(), MidiMessage::NoteOff);
            --open[c][e.message.data1];
        }
    }
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(parts[p].channel, p);
        EXPECT_GT(notesPerChannel[p], 1) << p;
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ(open[p][k], 0) << "every note ends, part " << p << " key " << k;
    }
    // Each solo is the only note between its start and end.
    for (const ormel2test::DemoSolo& solo : ormel2test::demoPhraseSolos()) {
        for (const ormel2test::DemoPhraseNote& n : ormel2test::demoPhraseNotes()) {
            const bool overlaps = n.start < solo.end && n.start + n.length > solo.start;
            if (overlaps) {
                EXPECT_TRUE(n.part == solo.part && n.key == solo.key) << solo.part;
            }
        }
    }
}

TEST(OfflineRenderTest, SingleNoteLastsTwoSecondsAtVelocityHundred)
{
    const auto events = ormel2test::singleNoteEvents(64, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message.status, 0x92);
    EXPECT_EQ(events[0].message.data1, 64);
    EXPECT_EQ(events[0].message.data2, 100);
    EXPECT_EQ(events[1].message.status, 0x82);
    EXPECT_DOUBLE_EQ(events[1].seconds - events[0].seconds, 2.0);
}

// Plays the number of messages it has received so far as its output, left
// and negated right, and counts its idle calls and pieces.
class CountingDsp : public kzDSP {
public:
    explicit CountingDsp(kzStreamInfo* info)
        : kzDSP(nullptr, info)
    {
    }

    void process(float**, float** out, int frames, std::uint32_t* flags, int offset) override
    {
        EXPECT_EQ(*flags & kClearOutputs, kClearOutputs);
        EXPECT_GT(frames, 0);
        for (int i = 0; i < frames; ++i) {
            out[0][offset + i] = static_cast<float>(messages);
            out[1][offset + i] = -static_cast<float>(messages);
        }
        ++pieces;
    }
    bool midiEvent(const MidiMessage* m) override
    {
        ++messages;
        lastStatus = m->status;
        return true;
    }
    void idle() override { ++idles; }
    void updateTimeInfo(std::uint32_t flags, double) override { timeFlags = flags; }

    int messages = 0;
    int pieces = 0;
    int idles = 0;
    int lastStatus = 0;
    std::uint32_t timeFlags = 0;
};

TEST(OfflineRenderTest, EventsArriveAtTheirFrames)
{
    kzStreamInfo info;
    info.setSampleRate(1000.0f);
    info.setMaxBlockSize(64);
    CountingDsp dsp(&info);
    std::vector<ormel2test::MidiFileEvent> timed;
    for (double s : {0.0, 0.010, 0.064, 0.0645, 0.100, 0.100, 0.250}) {
        ormel2test::MidiFileEvent e;
        e.seconds = s;
        e.message.status = 0x90;
        timed.push_back(e);
    }
    const std::vector<OfflineEvent> events = ormel2test::toFrames(timed, 1000.0);
    std::vector<std::int64_t> progress;
    const std::vector<float> out =
        ormel2render::renderOffline(dsp, info, events, 200, [&](std::int64_t done, std::int64_t total) {
            EXPECT_EQ(total, 200);
            progress.push_back(done);
        });
    ASSERT_EQ(out.size(), 400u);
    // Frames 0, 10, 64, 65 (0.0645 s rounds up), 100 twice; 250 lies past the end.
    for (int f = 0; f < 200; ++f) {
        const int expected = f >= 100 ? 6 : f >= 65 ? 4 : f >= 64 ? 3 : f >= 10 ? 2 : 1;
        ASSERT_EQ(out[2 * static_cast<std::size_t>(f)], static_cast<float>(expected)) << f;
        ASSERT_EQ(out[2 * static_cast<std::size_t>(f) + 1], -static_cast<float>(expected)) << f;
    }
    EXPECT_EQ(dsp.messages, 6);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{64, 128, 192, 200}));
    EXPECT_EQ(dsp.idles, 4);
    // Blocks 0-63 (split at 10), 64-127 (at 65 and 100), 128-191, 192-199.
    EXPECT_EQ(dsp.pieces, 2 + 3 + 1 + 1);
    EXPECT_NE(dsp.timeFlags & kivPlugin::IDSPInterface::kTransportStarted, 0u);
    EXPECT_TRUE(info.isPlaying());
    EXPECT_NEAR(info.getSongPosition(), 200 * info.getBeatsPerSample(), 1e-9);
}

TEST(OfflineRenderTest, SysexTravelsPaddedInOneBuffer)
{
    ormel2test::MidiFileEvent e;
    e.sysex = {0xF0, 0x7F, 0x7F, 0x08, 0x08, 0xF7};
    const std::vector<OfflineEvent> events = ormel2test::toFrames({e}, 48000.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_GE(events[0].bytes.size(), 6u + 8u + 24u);
    EXPECT_EQ(events[0].message()->status, 0xF0);
    EXPECT_EQ(events[0].message()->data1, 0x7F);
    EXPECT_EQ(events[0].bytes[4], 0x08);
    EXPECT_EQ(events[0].bytes.back(), 0);
}

} // namespace
