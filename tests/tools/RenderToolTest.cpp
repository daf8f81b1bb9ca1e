// Runs the built ormel2-render as a user would.
#include "tools/common/AudioMeasures.h"
#include "tools/common/Bytes.h"
#include "tools/common/DemoContent.h"
#include "tools/common/DemoPhrase.h"
#include "tools/common/MidiFile.h"
#include "tools/common/TempDir.h"
#include "tools/common/WavFile.h"

#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using tooltest::ToolRun;

// Both strings are shell text: callers quote their own paths, and environment goes in front of the
// command, as assignments or as a whole env call.
ToolRun runTool(const ormel2test::TempDir& dir, const std::string& arguments, const std::string& environment = "")
{
    return tooltest::runTool(dir, ORMEL2_RENDER_TOOL, arguments, environment);
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the tool
// can read the complete file straight afterwards.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Equal temperament from key 69 at 440 Hz, with 12 keys to the octave: key 57 gives 440 * 2^(-1) =
// 220 Hz.
double keyHz(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

TEST(RenderTool, RefusesWhatItCannotUseWithAMessageBeforeRendering)
{
    ormel2test::TempDir dir;
    const std::string out = " -o '" + dir.file("out.wav") + "'";
    // Content folders whose Ormel2.big no part can play from.
    const auto contentIn = [&dir](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directory(dir.file(name));
        writeBytes(dir.file(name + "/Ormel2.big"), bytes);
        return "--content '" + dir.file(name) + "'";
    };
    const std::string empty = contentIn("empty", {});
    const std::string zeros = contentIn("zeros", std::vector<std::uint8_t>(4096, 0));
    // A ZIP's end record and nothing else: an archive of no entries.
    std::vector<std::uint8_t> noEntries = {'P', 'K', 5, 6};
    // An end record without a comment is 22 bytes: the 4 signature bytes above and 18 zeros, which
    // make its entry counts 0.
    noEntries.resize(22, 0);
    const std::string emptyZip = contentIn("emptyzip", noEntries);
    std::filesystem::create_directory(dir.file("fifo"));
    // Opening a pipe to read waits until something writes to it, and nothing does here. The tool
    // has to look at the file type before opening, or this test would hang.
    ASSERT_EQ(mkfifo(dir.file("fifo/Ormel2.big").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("pipe.mid").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder.mid"));
    // A last note at 1500 s: at 384 kHz its WAV file would pass 4 GiB.
    std::vector<ormel2test::MidiFileEvent> late(2);
    late[0].message = {0x90, 60, 100, 0};
    late[1].seconds = 1500.0;
    late[1].message = {0x80, 60, 0, 0};
    writeBytes(dir.file("late.mid"), ormel2test::encodeMidiFile(late));

    struct Case {
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {"--bogus" + out, "unknown argument"},
        {"", "no output file"},
        {"--note 128" + out, "--note"},
        {"--rate 0" + out, "--rate"},
        {"--block 100000" + out, "--block"},
        {"--midi a.mid --note 60" + out, "exclude"},
        {"--content '" + dir.file("none") + "'" + out, "cannot read the content archive"},
        {"--midi '" + dir.file("none.mid") + "'" + out, "cannot play"},
        {"--midi '" + dir.file("folder.mid") + "'" + out, "is a folder"},
        {"--midi '" + dir.file("pipe.mid") + "'" + out, "is not a regular file"},
        {"--content '" + dir.file("fifo") + "'" + out, "not a regular file"},
        {empty + out, "is empty"},
        {zeros + out, "holds no bank of patches"},
        {emptyZip + out, "holds no bank of patches"},
        {"--note 60 -o '" + dir.file("folder.mid") + "'", "is a folder"},
        {"--note 60 -o '" + dir.file("none/out.wav") + "'", "cannot write"},
        {"--midi '" + dir.file("late.mid") + "' --rate 384000" + out, "more than a WAV file holds (4 GiB)"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(dir, c.arguments);
        EXPECT_NE(run.exitCode, 0) << c.arguments;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.arguments << ": " << run.errors;
        // The tool prints this word once it starts to render, so its absence shows that the input
        // was refused before that work began.
        EXPECT_EQ(run.errors.find("rendering"), std::string::npos) << c.arguments << ": " << run.errors;
    }
    // Unlike the empty and all-zero archives above, this one is plain text, and it lies in the
    // test's own folder beside the other fixtures.
    std::ofstream(dir.file("Ormel2.big")) << "no archive";
    const ToolRun run = runTool(dir, "--content '" + dir.path() + "'" + out);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("no content archive"), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
    // The case that writes to none/out.wav must fail without creating the missing folder on the
    // way.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

TEST(RenderTool, AWriteThatFailsLeavesTheOldFileAndNothingBeside)
{
    ormel2test::TempDir dir;
    std::filesystem::create_directory(dir.file("content"));
    ormel2test::writeFile(dir.file("content/Ormel2.big"), ormel2test::demoArchive());
    std::filesystem::create_directory(dir.file("out"));
    // Known text in the place of the output, so that the end of the test can tell an untouched
    // file from a truncated or replaced one.
    std::ofstream(dir.file("out/note.wav")) << "the old file";
    // Four seconds of stereo float samples are 1.5 MB.
    const ToolRun run =
        runTool(dir, "--content '" + dir.file("content") + "' --note 60 -o '" + dir.file("out/note.wav") + "'",
            tooltest::smallFileSizeLimit());
    EXPECT_NE(run.exitCode, 0);
    // "File too large" is the system's text for a write past the size limit. By default such a
    // write also raises a signal that ends the process, so the message shows that the tool
    // survived to report the error.
    EXPECT_NE(run.errors.find("cannot write " + dir.file("out/note.wav") + ": File too large"), std::string::npos)
        << run.errors;
    // The folder held this one file before the run, so a partial or temporary file left beside it
    // would show up as a second name.
    EXPECT_EQ(tooltest::namesIn(dir.file("out")), std::vector<std::string>{"note.wav"});
    std::ifstream old(dir.file("out/note.wav"));
    std::string text;
    std::getline(old, text);
    EXPECT_EQ(text, "the old file");
}

// The tool's own peak memory in kB, run without a shell.
long peakKilobytesOf(const std::vector<std::string>& arguments)
{
    // The pointers lead into the strings of arguments, which stay alive until execv has copied
    // them. The cast only satisfies execv's signature, and the array needs the null pointer at its
    // end.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Hides the child's progress messages from the test log; the parent keeps its own stderr.
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and stream buffers inherited
        // from the test process, which would otherwise run or be written twice, and 127 makes the
        // parent return -1.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas a total over all children would mix in
    // earlier runs. A failed fork, an end by signal or a non-zero exit all give -1, which callers
    // must not take for a size.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

TEST(RenderTool, TheRenderIsHeldOnceWhileItIsWritten)
{
    ormel2test::TempDir dir;
    ormel2test::writeFile(dir.file("Ormel2.big"), ormel2test::demoArchive());
    // One note for 20 s, and for 120 s: 100 s more of stereo float samples
    // at 48 kHz are 38.4 MB more WAV file.
    long peaks[2] = {};
    // Two lengths are compared because the difference of their peaks cancels what the tool needs
    // regardless of length, such as Qt, the module and the content.
    const double lengths[2] = {20.0, 120.0};
    for (int n = 0; n < 2; ++n) {
        std::vector<ormel2test::MidiFileEvent> note(2);
        note[0].message = {0x90, 60, 100, 0};
        note[1].seconds = lengths[n];
        note[1].message = {0x80, 60, 0, 0};
        writeBytes(dir.file("note.mid"), ormel2test::encodeMidiFile(note));
        peaks[n] = peakKilobytesOf(
            {ORMEL2_RENDER_TOOL, "--content", dir.path(), "--midi", dir.file("note.mid"), "-o", dir.file("note.wav")});
        ASSERT_GT(peaks[n], 0) << lengths[n];
    }
    // In kB, to match the peaks: 100 s * 48000 frames * 2 channels * 4 bytes / 1024 is 37500.
    const double moreWav = 100.0 * 48000 * 2 * 4 / 1024.0;
    // A second copy of the samples for the file would add as much again.
    EXPECT_LT(static_cast<double>(peaks[1] - peaks[0]), 1.5 * moreWav) << peaks[0] << " kB, " << peaks[1] << " kB";
}

// A user whose own settings and Program Files folder name a content folder
// without content, and a temporary folder of the tool's own.
class UserEnvironment {
public:
    // The settings file points at the empty folder elsewhere, so a run that followed the user's
    // settings would find no archive there.
    UserEnvironment()
    {
        std::filesystem::create_directories(m_dir.file("config/Kivvora"));
        std::filesystem::create_directories(m_dir.file("programs/Kivvora/Ormel!2"));
        std::filesystem::create_directories(m_dir.file("elsewhere"));
        std::filesystem::create_directories(m_dir.file("tmp"));
        // settingsUnchanged compares with this exact text, so the two have to be changed together.
        std::ofstream(m_dir.file("config/Kivvora/Ormel!2.conf"))
            << "[General]\nContent=" << m_dir.file("elsewhere") << "\n";
    }

    // Shell assignments for the front of the command, quoted here because the paths go through a
    // shell. TMPDIR moves the tool's temporary files into a folder that temporariesRemoved can
    // inspect.
    std::string variables() const
    {
        return "XDG_CONFIG_HOME='" + m_dir.file("config") + "' ProgramFiles='" + m_dir.file("programs") + "' TMPDIR='" +
            m_dir.file("tmp") + "'";
    }
    // The tool's own; Qt keeps its runtime folder there when the session has none.
    bool temporariesRemoved() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.file("tmp"))) {
            // rfind with position 0 can match only at the start, so this tests for a prefix;
            // entries with other names are ignored.
            if (entry.path().filename().string().rfind("ormel2-", 0) == 0)
                return false;
        }
        return true;
    }
    bool settingsUnchanged() const
    {
        // A file that was deleted reads as empty text and so counts as changed too.
        std::ifstream in(m_dir.file("config/Kivvora/Ormel!2.conf"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str() == "[General]\nContent=" + m_dir.file("elsewhere") + "\n";
    }

private:
    // Owns the folders, so the object has to live through the run and the checks after it.
    ormel2test::TempDir m_dir;
};

TEST(RenderTool, TheDemoPhrasePlaysEachPartAtItsPitch)
{
    ormel2test::TempDir dir;
    const UserEnvironment user;
    // No content folder is given, so the tool uses its demo content even though the user's
    // settings name another place.
    const ToolRun run = runTool(dir, "-o '" + dir.file("demo.wav") + "'", user.variables());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(user.temporariesRemoved());
    EXPECT_TRUE(user.settingsUnchanged());
    EXPECT_NE(run.errors.find("real time"), std::string::npos) << run.errors;
    ormel2test::WavData wav;
    std::string error;
    ASSERT_TRUE(ormel2test::readWav(dir.file("demo.wav"), wav, &error)) << error;
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_TRUE(wav.isFloat);
    EXPECT_EQ(wav.bitsPerSample, 32);
    // Checked first, and ends the test, because a NaN among the samples would make the
    // measurements below meaningless.
    for (const float v : wav.samples)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(ormel2test::measureChannel(wav.samples.data(), wav.frames(), 2, 0).peak, 0.01);
    // Four parts of chords leave headroom: no sample reaches full scale.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LT(ormel2test::measureChannel(wav.samples.data(), wav.frames(), 2, channel).peak, 1.0) << channel;

    // The second half of each solo, past the previous part's release.
    for (const ormel2test::DemoSolo& solo : ormel2test::demoPhraseSolos()) {
        // For a solo from 4 to 6 s at 48 kHz, the window runs from frame 240000 to frame 288000.
        const auto from = static_cast<std::size_t>((solo.start + solo.end) / 2.0 * wav.sampleRate);
        const auto to = static_cast<std::size_t>(solo.end * wav.sampleRate);
        ASSERT_LE(to, wav.frames());
        // Samples are interleaved, left then right, so frame n starts at float 2 * n.
        const float* frames = wav.samples.data() + 2 * from;
        EXPECT_GT(ormel2test::measureChannel(frames, to - from, 2, 0).rms, 1e-3) << "part " << solo.part;
        const double hz = ormel2test::dominantFrequency(frames, to - from, 2, 0, wav.sampleRate, 50.0, 5000.0);
        // Neighbouring keys are about 6 % apart, so a tolerance of 3 % still tells the right key
        // from the next one.
        EXPECT_NEAR(hz / keyHz(solo.key), 1.0, 0.03) << "part " << solo.part << " key " << solo.key;
    }
}

// The level of frames first to last of a stereo render, both channels
// together, in dB.
double levelOf(const std::vector<float>& samples, std::size_t first = 0, std::size_t last = SIZE_MAX)
{
    // last is exclusive, and its default is cut down to the number of frames. first must not lie
    // beyond that number, because the unsigned subtraction below would wrap.
    last = std::min(last, samples.size() / 2);
    double sum = 0.0;
    for (std::size_t i = 2 * first; i < 2 * last; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    // The sum covers two samples per frame, hence the factor 2. The lower bound of 1 keeps an
    // empty range from dividing by zero.
    return ormel2test::toDecibels(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(2 * (last - first), 1))));
}

// The demo phrase plays through the demo setup's send effects: what they add
// is within 20 dB of the render's own level. Rendered again from content
// whose patches leave out one send or both, the difference is what that
// send added; after the last note only the effects ring on.
TEST(RenderTool, TheDemoPhraseIsHeardThroughBothSendEffects)
{
    ormel2test::TempDir dir;
    const ToolRun run = runTool(dir, "-o '" + dir.file("demo.wav") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ormel2test::WavData demo;
    ASSERT_TRUE(ormel2test::readWav(dir.file("demo.wav"), demo));
    const double level = levelOf(demo.samples);
    // The render's last second: the notes' releases are over.
    const std::size_t lastSecond = demo.frames() - static_cast<std::size_t>(demo.sampleRate);

    struct Case {
        const char* name;
        ormel2test::DemoSends sends;
        double differenceAtLeast; // dB against the render's level
    };
    // The flags say which sends the patches keep, and the name serves as the content folder and,
    // with .wav added, as the output file. Leaving out both must change more than leaving out one,
    // so that row has the stricter bound.
    const Case cases[] = {
        {"dry", {false, false}, -20.0},
        {"without-fx1", {false, true}, -30.0},
        {"without-fx2", {true, false}, -30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = dir.file(c.name);
        std::filesystem::create_directory(content);
        ormel2test::writeFile(content + "/Ormel2.big", ormel2test::demoArchive(c.sends));
        const std::string out = content + ".wav";
        const ToolRun other = runTool(dir, "--content '" + content + "' -o '" + out + "'");
        ASSERT_EQ(other.exitCode, 0) << other.errors;
        ormel2test::WavData wav;
        ASSERT_TRUE(ormel2test::readWav(out, wav));
        // The renders are subtracted sample by sample, which needs equal lengths. It also needs
        // renders that repeat exactly, since other variation between two runs would be counted as
        // the effect's share.
        ASSERT_EQ(wav.samples.size(), demo.samples.size());
        std::vector<float> difference(demo.samples.size());
        for (std::size_t i = 0; i < difference.size(); ++i)
            difference[i] = demo.samples[i] - wav.samples[i];
        // Subtracting levels in dB compares amplitudes as a ratio: -20 dB means the difference is
        // a tenth as strong as the render, and -30 dB about a thirtieth.
        EXPECT_GE(levelOf(difference) - level, c.differenceAtLeast);
        if (!c.sends.fx1 && !c.sends.fx2) {
            // Above 10 dB, the ending with effects has more than three times the amplitude of the
            // dry one, which by then has little left but silence.
            EXPECT_GT(levelOf(demo.samples, lastSecond) - levelOf(wav.samples, lastSecond), 10.0);
        }
    }
}

// A host process without a display and without a platform setting: the
// module starts Qt headless instead of aborting the host.
TEST(RenderTool, RendersWithoutAnyDisplay)
{
    ormel2test::TempDir dir;
    ormel2test::writeFile(dir.file("Ormel2.big"), ormel2test::demoArchive());
    const UserEnvironment user;
    // env takes the three variables out of the environment inherited from the test and then
    // applies the assignments that follow, so the result does not depend on the desktop the test
    // runs on.
    const ToolRun run = runTool(dir, "--content '" + dir.path() + "' --note 60 -o '" + dir.file("note.wav") + "'",
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + user.variables());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ormel2test::WavData wav;
    ASSERT_TRUE(ormel2test::readWav(dir.file("note.wav"), wav));
    EXPECT_GT(ormel2test::measureChannel(wav.samples.data(), wav.frames(), 2, 0).peak, 0.01);
}

TEST(RenderTool, OneNoteLastsTwoSecondsAtItsRateAndPitch)
{
    ormel2test::TempDir dir;
    ormel2test::writeFile(dir.file("Ormel2.big"), ormel2test::demoArchive());
    const UserEnvironment user;
    // Rate and block size both differ from the defaults of 48000 and 512, so an option that was
    // parsed but not passed on to the render would show.
    const ToolRun run = runTool(dir,
        "--content '" + dir.path() + "' --note 57 --rate 44100 --block 100 -o '" + dir.file("note.wav") + "'",
        user.variables());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(user.temporariesRemoved());
    ormel2test::WavData wav;
    ASSERT_TRUE(ormel2test::readWav(dir.file("note.wav"), wav));
    EXPECT_EQ(wav.sampleRate, 44100);
    // The note and the tail after it.
    EXPECT_EQ(wav.frames(), 4u * 44100u);
    // One note at velocity 100 peaks near -12 dBFS.
    for (int channel = 0; channel < 2; ++channel) {
        const double peak = ormel2test::measureChannel(wav.samples.data(), wav.frames(), 2, channel).peak;
        // As amplitudes, the bounds are about 0.13 and 0.5, which leaves 6 dB on either side of
        // the expected peak.
        EXPECT_GT(ormel2test::toDecibels(peak), -18.0) << channel;
        EXPECT_LT(ormel2test::toDecibels(peak), -6.0) << channel;
    }
    // An offset of 44100 floats is frame 22050, half a second in. The one-second window measured
    // from here ends at 1.5 s, while the note is still held.
    const float* middle = wav.samples.data() + 2 * 44100 / 2;
    const double hz = ormel2test::dominantFrequency(middle, 44100, 2, 0, 44100.0, 50.0, 5000.0);
    EXPECT_NEAR(hz / keyHz(57), 1.0, 0.03);
}

// The demo patches of the synthesised voices, one note each through the
// built module: heard, with headroom.
TEST(RenderTool, EachSynthesisedDemoPatchSoundsWithHeadroom)
{
    ormel2test::TempDir dir;
    for (const char* patch : {"WavePad", "Organ", "AnalogBass", "FmBell"}) {
        SCOPED_TRACE(patch);
        const ToolRun run =
            runTool(dir, std::string("--patch ") + patch + " --note 60 -o '" + dir.file("note.wav") + "'");
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // The log has to name a place in bank 0, which shows that --patch was resolved and applied
        // to part A.
        EXPECT_NE(run.errors.find("part A plays 0:"), std::string::npos) << run.errors;
        ormel2test::WavData wav;
        ASSERT_TRUE(ormel2test::readWav(dir.file("note.wav"), wav));
        const std::size_t second = static_cast<std::size_t>(wav.sampleRate);
        // The measurements below read the first second directly from memory, so a shorter render
        // has to end the test here.
        ASSERT_GE(wav.frames(), second);
        for (int channel = 0; channel < 2; ++channel) {
            const ormel2test::ChannelLevels first = ormel2test::measureChannel(wav.samples.data(), second, 2, channel);
            EXPECT_GT(ormel2test::toDecibels(first.rms), -30.0) << channel;
            const double peak = ormel2test::measureChannel(wav.samples.data(), wav.frames(), 2, channel).peak;
            EXPECT_GT(ormel2test::toDecibels(peak), -18.0) << channel;
            EXPECT_LT(ormel2test::toDecibels(peak), -6.0) << channel;
        }
        // With second at 48000, the offset is 24000 floats or frame 12000, so the window covers
        // 0.25 to 0.75 s. The offset must be even to start on a left sample.
        const double hz = ormel2test::dominantFrequency(
            wav.samples.data() + 2 * second / 4, second / 2, 2, 0, wav.sampleRate, 200.0, 5000.0);
        // Asks only that some frequency was found in the range, not which one, so this does not
        // check the patches' tuning.
        EXPECT_GT(hz, 0.0);
    }
    // A wrong name fails before rendering, and its message lists the patches to choose from.
    const ToolRun unknown = runTool(dir, "--patch Nope --note 60 -o '" + dir.file("nope.wav") + "'");
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_NE(unknown.errors.find("0:2 Wave Pad"), std::string::npos) << unknown.errors;
    EXPECT_EQ(unknown.errors.find("rendering"), std::string::npos) << unknown.errors;
}

TEST(RenderTool, AMidiFilePlaysThePartsWithTheirControllers)
{
    // Taken from the demo setup instead of being written as a number, so the note follows part B
    // if its channel changes.
    ormel2test::TempDir dir;
    // Part B's channel: a note, bent up half-way through.
    const int channel = ormel2test::demoPhraseParts()[1].channel;
    std::vector<ormel2test::MidiFileEvent> events(3);
    // The channel goes into the low half of the status byte. The cast is needed because the result
    // of | is an int, which may not be narrowed implicitly inside braces.
    events[0].message = {static_cast<std::uint8_t>(0x90 | channel), 57, 100, 0};
    events[1].seconds = 1.5;
    // Both data bytes at 0x7F make 16383, the furthest upward bend. It is not taken back before
    // the note ends.
    events[1].message = {static_cast<std::uint8_t>(0xE0 | channel), 0x7F, 0x7F, 0};
    events[2].seconds = 3.0;
    events[2].message = {static_cast<std::uint8_t>(0x80 | channel), 57, 64, 0};
    const std::vector<std::uint8_t> file = ormel2test::encodeMidiFile(events);
    std::ofstream(dir.file("bend.mid"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    const ToolRun run = runTool(dir, "--midi '" + dir.file("bend.mid") + "' -o '" + dir.file("bend.wav") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ormel2test::WavData wav;
    ASSERT_TRUE(ormel2test::readWav(dir.file("bend.wav"), wav));
    // The last event is at 3 s and two seconds of tail follow, so 240000 frames.
    EXPECT_EQ(wav.frames(), 5u * 48000u);
    // Measures the left channel between two times in seconds; the range has to lie inside the
    // render, as nothing here limits it.
    auto pitchAt = [&wav](double from, double to) {
        const auto first = static_cast<std::size_t>(from * wav.sampleRate);
        const auto count = static_cast<std::size_t>((to - from) * wav.sampleRate);
        return ormel2test::dominantFrequency(wav.samples.data() + 2 * first, count, 2, 0, wav.sampleRate, 50.0, 5000.0);
    };
    // Ends at 1.4 s, clear of the bend at 1.5 s, so only the unbent note is measured.
    EXPECT_NEAR(pitchAt(0.5, 1.4) / keyHz(57), 1.0, 0.03);
    // The window lies between the bend and the release at 3 s. A bend of one semitone already
    // gives a ratio of about 1.06, while an ignored bend would stay near 1 and fail.
    EXPECT_GT(pitchAt(2.0, 2.9) / keyHz(57), 1.05);
}

} // namespace
