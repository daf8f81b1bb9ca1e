/*
 * Exercises the renderer's building blocks inside the test process, from the command line to the
 * events and state that the instrument module receives. Many tests are tables of inputs that a
 * loop passes to one function, with refusals matched by a fragment of their error text. Timed MIDI
 * events become frame-stamped byte buffers in toFrames, and moduleEvents then translates those
 * into what a host would send. The part setup is checked by unwrapping it layer by layer with the
 * instrument's own readers. Fixtures on disk live in temporary folders that must outlast the calls
 * using them.
 */
#include "ormel2-render/OfflineRender.h"

#include "engine/root/gdl_Setup.h"
#include "fx/FX.h"
#include "host/PluginStateChunk.h"
#include "kiv/FourCC.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"
#include "platform/vst3/MemoryStream.h"
#include "tools/common/Bytes.h"
#include "tools/common/DemoContent.h"
#include "tools/common/TempDir.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using ormel2render::OfflineRenderSettings;
using ormel2test::OfflineEvent;

// Takes the list by value so that the program name can be put in front, where argv[0] belongs. No
// null pointer follows the last argument, so the parser has to stop by the count it is given.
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
    // -1 is the value when no --note was given. It cannot be asked for on the command line, since
    // "--note -1" is refused as out of range.
    EXPECT_EQ(s.note, -1);
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.blockSize, 512);

    ASSERT_TRUE(parse({"--content", "/c", "--note", "60", "--rate", "44100", "--block", "64", "-o", "x.wav"}, s, error))
        << error;
    EXPECT_EQ(s.contentDir, "/c");
    EXPECT_EQ(s.note, 60);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.blockSize, 64);
    // s still holds note 60 from the parse above, and --midi and --note exclude each other. This
    // call succeeds only if results left from an earlier parse do not count as arguments of the
    // new one.
    ASSERT_TRUE(parse({"--midi", "song.mid", "--output", "y.wav"}, s, error)) << error;
    EXPECT_EQ(s.midiPath, "song.mid");
    EXPECT_EQ(s.outputPath, "y.wav");
    EXPECT_EQ(s.patch, "");
    ASSERT_TRUE(parse({"--patch", "Wave Pad", "--note", "60", "-o", "z.wav"}, s, error)) << error;
    EXPECT_EQ(s.patch, "Wave Pad");
    // If --patch took "-o" as its value, z.wav would be a stray argument and no output would be
    // named, so the line has to fail either way.
    EXPECT_FALSE(parse({"--patch", "-o", "z.wav"}, s, error));
}

TEST(OfflineRenderTest, APatchIsFoundByItsNameOrItsBankAndItem)
{
    ormel2test::TempDir content;
    // findPatch is given the folder, not the archive, and looks for Ormel2.big inside it.
    ormel2test::writeFile(content.file("Ormel2.big"), ormel2test::demoArchive());
    struct Case {
        const char* asked;
        int bank;
        int item;
    };
    // Names match without regard to case or spaces: "fm bell" and "FmBell" both reach the patch
    // listed as "FM Bell". A part of a name is enough if one patch alone holds it, as "Organ" does
    // in "Tonewheel Organ". A pair such as "0:4" is read as bank and item, and 127:127 shows that
    // the highest place is reachable.
    const Case found[] = {
        {"Wave Pad", 0, ormel2test::kDemoWavePad},
        {"WavePad", 0, ormel2test::kDemoWavePad},
        {"fm bell", 0, ormel2test::kDemoFmBell},
        {"FmBell", 0, ormel2test::kDemoFmBell},
        {"AnalogBass", 0, ormel2test::kDemoAnalogBass},
        {"Organ", 0, ormel2test::kDemoOrgan}, // the one name that holds it
        {"0:4", 0, ormel2test::kDemoAnalogBass},
        {"127:127", 127, 127},
    };
    for (const Case& c : found) {
        ormel2render::PatchChoice patch;
        std::string error;
        ASSERT_TRUE(ormel2render::findPatch(content.path(), c.asked, patch, error)) << c.asked << ": " << error;
        EXPECT_EQ(patch.bank, c.bank) << c.asked;
        EXPECT_EQ(patch.item, c.item) << c.asked;
    }
    struct Refused {
        const char* asked;
        std::vector<const char*> says;
    };
    // A refusal also lists patches the user could have meant. "Sine" is part of both "Sine Keys"
    // and "Just Sine", so it is ambiguous and both are named. The empty name is part of any name,
    // yet it must count as no match rather than as several.
    const Refused refused[] = {
        {"Nope", {"no patch named 'Nope'", "0:0 Saw Strings", "0:5 FM Bell", "127:127 Effect Presets"}},
        {"0:99", {"no patch 0:99", "0:2 Wave Pad"}},
        {"127:0", {"no patch 127:0"}}, // an empty place
        {"Sine", {"more than one patch", "0:1 Sine Keys", "0:6 Just Sine"}},
        {"", {"no patch named"}},
    };
    for (const Refused& c : refused) {
        ormel2render::PatchChoice patch;
        std::string error;
        EXPECT_FALSE(ormel2render::findPatch(content.path(), c.asked, patch, error)) << c.asked;
        for (const char* text : c.says)
            EXPECT_NE(error.find(text), std::string::npos) << c.asked << ": " << error;
    }
    // Without a folder: the demo content the tool generates.
    ormel2render::PatchChoice patch;
    std::string error;
    ASSERT_TRUE(ormel2render::findPatch("", "Tonewheel Organ", patch, error)) << error;
    EXPECT_EQ(patch.item, ormel2test::kDemoOrgan);
    // A folder that was named but does not exist is an error. It must not fall back to the demo
    // content, which would have an organ to find.
    EXPECT_FALSE(ormel2render::findPatch(content.file("none"), "Organ", patch, error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(OfflineRenderTest, BadArgumentsSayWhatIsWrong)
{
    struct Case {
        std::vector<const char*> args;
        const char* reason;
    };
    // Numbers must be whole and in range: "44100.5" may not be cut to 44100, and 99999999999,
    // which does not fit in 32 bits, may not wrap to some usable rate. Keys end at 127, so 128 is
    // the first one refused. An empty value counts as a missing one.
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
    // Notes still sounding, by channel and key: a note-on adds one and a note-off takes one away,
    // so a complete phrase brings each counter back to 0.
    int open[4][128] = {};
    double last = 0.0;
    for (const auto& e : events) {
        EXPECT_GE(e.seconds, last); // in time order
        last = e.seconds;
        const int c = e.message.channel();
        // Stops the test here because c indexes the two arrays, which have room for four channels.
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
            // Touching is not overlapping. For a solo from 4 to 6 s, a note from 3 s lasting 1 s
            // ends at 4, and 4 > 4 is false, so it is let through; lasting 1.5 s, it would be
            // caught.
            const bool overlaps = n.start < solo.end && n.start + n.length > solo.start;
            if (overlaps) {
                // The solo is itself among the phrase's notes, so a note with its part and key is
                // expected here.
                EXPECT_TRUE(n.part == solo.part && n.key == solo.key) << solo.part;
            }
        }
    }
}

TEST(OfflineRenderTest, SingleNoteLastsTwoSecondsAtVelocityHundred)
{
    // The arguments are key and channel. Channel 2 sits in the low half of the status byte, giving
    // 0x92 for the note-on and 0x82 for the note-off.
    const auto events = ormel2test::singleNoteEvents(64, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message.status, 0x92);
    EXPECT_EQ(events[0].message.data1, 64);
    EXPECT_EQ(events[0].message.data2, 100);
    EXPECT_EQ(events[1].message.status, 0x82);
    EXPECT_DOUBLE_EQ(events[1].seconds - events[0].seconds, 2.0);
}

TEST(OfflineRenderTest, MidiReachesTheModuleAsAHostSendsIt)
{
    using ormel2host::RenderEvent;
    struct Case {
        std::vector<std::uint8_t> bytes;
        RenderEvent::Kind kind;
        int channel;
        int number; // pitch or controller number
        int steps; // of the value scale
        int value; // the step the module takes from the value
    };
    // A note-on with velocity 0 is a note-off by MIDI convention, hence the 0x93 row. Pitch bend
    // joins two 7-bit halves, low one first: 0x00, 0x40 is 0x40 * 128 = 8192, the centre, and
    // 0x7F, 0x7F is 16383. Rows with 0 steps leave the value unchecked.
    const Case cases[] = {
        {{0x92, 60, 100}, RenderEvent::NoteOn, 2, 60, 127, 100},
        {{0x90, 61, 127}, RenderEvent::NoteOn, 0, 61, 127, 127},
        {{0x90, 62, 1}, RenderEvent::NoteOn, 0, 62, 127, 1},
        {{0x93, 60, 0}, RenderEvent::NoteOff, 3, 60, 0, 0},
        {{0x81, 64, 40}, RenderEvent::NoteOff, 1, 64, 0, 0},
        {{0xB4, 7, 127}, RenderEvent::Controller, 4, 7, 127, 127},
        {{0xB0, 1, 0}, RenderEvent::Controller, 0, 1, 127, 0},
        {{0xBF, 64, 63}, RenderEvent::Controller, 15, 64, 127, 63},
        {{0xD5, 90, 0}, RenderEvent::Controller, 5, vst3::kAfterTouch, 127, 90},
        {{0xE0, 0x00, 0x40}, RenderEvent::Controller, 0, vst3::kPitchBend, 16383, 8192},
        {{0xE1, 0x7F, 0x7F}, RenderEvent::Controller, 1, vst3::kPitchBend, 16383, 16383},
        {{0xE2, 0x00, 0x00}, RenderEvent::Controller, 2, vst3::kPitchBend, 16383, 0},
        {{0xE3, 0x01, 0x00}, RenderEvent::Controller, 3, vst3::kPitchBend, 16383, 1},
    };
    for (const Case& c : cases) {
        OfflineEvent e;
        e.frame = 77;
        e.bytes = c.bytes;
        // The rows give a status and two data bytes; the zero fills the fourth place that messages
        // in these tests have.
        e.bytes.push_back(0);
        const std::vector<RenderEvent> out = ormel2render::moduleEvents({e});
        ASSERT_EQ(out.size(), 1u) << int(c.bytes[0]);
        EXPECT_EQ(out[0].frame, 77);
        EXPECT_EQ(out[0].kind, c.kind) << int(c.bytes[0]);
        EXPECT_EQ(out[0].channel, c.channel);
        EXPECT_EQ(out[0].pitch, c.number);
        // As the module turns the host's values back into MIDI data.
        const float value = c.kind == RenderEvent::NoteOn ? out[0].velocity : static_cast<float>(out[0].value);
        EXPECT_LE(value, 1.0f);
        if (c.steps > 0) {
            // The cast cuts off the fraction, so the sent value must not fall short of its step:
            // 99.99999 would arrive as 99 instead of 100. The check above keeps a correction for
            // this from pushing the top step past 1.
            EXPECT_EQ(static_cast<int>(value * static_cast<float>(c.steps)), c.value) << int(c.bytes[0]);
        }
    }

    // Messages that have no way into a module's processing.
    ormel2test::MidiFileEvent sysex;
    sysex.sysex = {0xF0, 0x7F, 0x7F, 0x08, 0x08, 0xF7};
    std::vector<ormel2test::MidiFileEvent> dropped(3);
    dropped[0].message = {0xA0, 60, 50, 0};
    dropped[1].message = {0xC3, 5, 0, 0};
    dropped[2] = sysex;
    // Key pressure, program change and system exclusive are left out without an error, so a file
    // containing them still plays.
    EXPECT_TRUE(ormel2render::moduleEvents(ormel2test::toFrames(dropped, 48000.0)).empty());
}

TEST(OfflineRenderTest, PartSetupIsASetupRecordInTheInstrumentsStateRecord)
{
    const ormel2test::OfflinePart* parts = ormel2test::demoPhraseParts();
    const ormel2test::OfflineEffects effects = ormel2test::demoPhraseEffects();
    // The result is nested: a state record holds the plugin chunk, the chunk is an envelope, and
    // the envelope's payload is the setup record. The checks below open these in that order, and
    // each needs the one before it to have succeeded.
    const std::vector<char> state = ormel2render::partSetupState(parts, 4, effects);
    ASSERT_FALSE(state.empty());

    const auto stream = vst3::makeObject<vst3::MemoryStream>(state.data(), state.size());
    PluginStateChunk::Contents contents;
    // Read as the module's processor reads it, with the data ids it lists.
    ASSERT_TRUE(PluginStateChunk::parse(
        stream.get(), PluginStateChunk::Reader::Processor, {kiv::fourCC("prst"), kiv::fourCC("cmt0")}, contents));
    EXPECT_TRUE(contents.values.empty()); // host parameters keep their values
    EXPECT_TRUE(contents.midiChunk.empty());
    EXPECT_TRUE(contents.editorState.empty());
    for (const auto& [id, bytes] : contents.dataBlocks)
        EXPECT_TRUE(bytes.empty()) << id;

    const std::vector<char>& chunk = contents.pluginChunk;
    ASSERT_TRUE(PluginChunkEnvelope::isEnvelope(chunk.data(), static_cast<int>(chunk.size())));
    const PluginChunkEnvelope envelope = PluginChunkEnvelope::read(chunk.data(), static_cast<int>(chunk.size()), false);
    EXPECT_EQ(envelope.minimumReaderVersion, 0u);
    gdl_Setup setup;
    ASSERT_TRUE(
        gdl_Setup::read(envelope.payload.constData(), static_cast<std::size_t>(envelope.payload.size()), setup));
    EXPECT_EQ(setup.version, gdl_Setup::kVersion);
    EXPECT_FALSE(gdl_Setup::refused(setup.version));
    // A freshly initialised setup is the reference for what the demo does not choose.
    gdl_Setup defaults;
    defaults.init();
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(setup.parts[p].bank, parts[p].bank) << p;
        EXPECT_EQ(setup.parts[p].item, parts[p].item) << p;
        EXPECT_EQ(setup.channel[p], parts[p].channel) << p;
    }
    // The send effects the demo chose, by their places in the preset list.
    const FX_TypeInfo* types = FX::types();
    // The preset numbers index the types array below, so a negative one has to end the test first.
    ASSERT_GE(effects.fx1Preset, 0);
    ASSERT_GE(effects.fx2Preset, 0);
    EXPECT_EQ(setup.fxPreset[0], effects.fx1Preset);
    EXPECT_EQ(setup.fxPreset[1], effects.fx2Preset);
    EXPECT_STREQ(types[effects.fx1Preset].displayName, "Hall Reverb");
    EXPECT_STREQ(types[effects.fx2Preset].displayName, "Stereo Delay");
    // Everything else as the instrument starts.
    EXPECT_EQ(0, std::memcmp(setup.controllerSlots, defaults.controllerSlots, sizeof setup.controllerSlots));
    // Single notes need a channel that part A listens on, so the renderer's idea of it has to
    // agree with the instrument's default.
    EXPECT_EQ(ormel2render::startChannelOfPartA(), defaults.channel[0]);
}

TEST(OfflineRenderTest, TheModuleFindsTheContentInAPrivateSettingsFolder)
{
    const char* const before = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because a later change to the environment may invalidate the text that
    // getenv returned. From here on the old pointer is only compared with null.
    const std::string previous = before ? before : "";
    std::string configHome;
    std::string content;
    {
        ormel2render::ModuleContentLocation location;
        std::string error;
        // An empty folder name asks for generated demo content, so both the settings folder and
        // the content belong to location and vanish when the block ends.
        ASSERT_TRUE(location.prepare("", error)) << error;
        const char* const home = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(home, nullptr);
        configHome = home;
        EXPECT_NE(configHome, previous);
        // Reads the settings file directly by its path under the new config folder, so what is
        // checked is what was written to disk.
        const QSettings settings(QString::fromStdString(configHome + "/Kivvora/Ormel!2.conf"), QSettings::IniFormat);
        content = settings.value("Content").toString().toStdString();
        EXPECT_TRUE(std::filesystem::path(content).is_absolute()) << content;
        EXPECT_TRUE(ormel2render::checkContentArchive(content, error)) << error;
    }
    // Gone with the object, and the environment as it was.
    EXPECT_FALSE(std::filesystem::exists(configHome));
    EXPECT_FALSE(std::filesystem::exists(content));
    const char* const after = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(after ? std::string(after) : std::string(), previous);
    // The comparison above treats an unset variable and an empty one alike; this one tells them
    // apart, so a variable that was unset must be unset again.
    EXPECT_EQ(after != nullptr, before != nullptr);

    std::string error;
    EXPECT_FALSE(ormel2render::checkModuleBundle("/nonexistent/Ormel2.vst3", error));
    EXPECT_NE(error.find("instrument module /nonexistent/Ormel2.vst3 is missing"), std::string::npos) << error;
}

TEST(OfflineRenderTest, SysexTravelsPaddedInOneBuffer)
{
    ormel2test::MidiFileEvent e;
    e.sysex = {0xF0, 0x7F, 0x7F, 0x08, 0x08, 0xF7};
    const std::vector<OfflineEvent> events = ormel2test::toFrames({e}, 48000.0);
    ASSERT_EQ(events.size(), 1u);
    // The six message bytes are followed by at least 32 more, 38 in all. The message starts at
    // byte 0, so message() can show its first bytes as a short message while the rest stays in the
    // same buffer.
    EXPECT_GE(events[0].bytes.size(), 6u + 8u + 24u);
    EXPECT_EQ(events[0].message()->status, 0xF0);
    EXPECT_EQ(events[0].message()->data1, 0x7F);
    EXPECT_EQ(events[0].bytes[4], 0x08);
    EXPECT_EQ(events[0].bytes.back(), 0);
}

} // namespace
