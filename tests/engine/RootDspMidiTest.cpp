/*
 * Sends raw MIDI bytes to a root DSP and checks whether they are passed on to parts or change the
 * DSP's own state. StandInDsp keeps the messages that reach its parts in a list, and
 * RecordingHostAdapter keeps the calls made to the host, so an empty list proves that nothing was
 * passed on. The selected parameter number and the key range learn target outlive a message, so in
 * those tests the order of the sends matters. The tuning tests pass longer messages with an
 * explicit length.
 */
#include "RootDspRig.h"

#include "engine/content/KZStrataContent.h"
#include "engine/part/KZStrata.h"
#include "support/RecordingHostAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

namespace {

using namespace roottest;
using ormel2test::HostCall;
using testing::ElementsAre;
using Table = gdl_ParameterTable;

// Expects midiEvent to return true even for messages that no part receives, such as a clock byte.
void send(gdl_DSP& dsp, int status, int d1, int d2)
{
    const MidiMessage m{
        static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2), 0};
    EXPECT_TRUE(dsp.midiEvent(&m));
}

// The set drops order and repeats: a part that got several messages counts once.
std::set<int> partsReached(const StandInDsp& dsp)
{
    std::set<int> parts;
    for (const PartMessage& m : dsp.messages)
        parts.insert(m.part);
    return parts;
}

TEST(RootDspMidi, NotesFollowChannelAndKeyRangeOthersOnlyTheChannel)
{
    // Channels count from 0, so channel 1 here answers to status 0x91. Part 0 is left alone and
    // still answers on channel 0, as the 0xE0 case shows.
    DspPtr<> dsp(new StandInDsp(nullptr, nullptr));
    dsp->setMidiChannel(1, 1);
    dsp->setMidiChannel(2, 1);
    dsp->setKeyRange(2, 60, 72);
    dsp->setMidiChannel(3, 5);
    struct Case {
        int status;
        int d1;
        int d2;
        std::set<int> parts;
    };
    const Case cases[] = {
        {0x91, 59, 100, {1}}, // below part C's range
        {0x91, 60, 100, {1, 2}}, // the channel nibble is cleared for the parts
        {0x91, 72, 100, {1, 2}}, {0x91, 73, 0, {1, 2}}, // velocity 0: a note-off, no range test
        {0x81, 100, 0, {1, 2}}, {0xA1, 100, 5, {1, 2}}, {0xD5, 40, 0, {3}}, {0xE0, 0, 64, {0}},
        {0x92, 60, 100, {}}, // nobody listens on channel 3
        {0xC1, 5, 0, {}}, // program change
        {0xF8, 0, 0, {}}, // clock
    };
    for (const Case& c : cases) {
        dsp->messages.clear();
        send(*dsp, c.status, c.d1, c.d2);
        EXPECT_EQ(partsReached(*dsp), c.parts) << std::hex << c.status << std::dec << " " << c.d1;
        for (const PartMessage& m : dsp->messages) {
            // A note-on with velocity 0 keeps its status: 0x91 arrives as 0x90, not as 0x80,
            // although it skips the range test like a note-off.
            EXPECT_EQ(m.status, c.status & 0xF0);
            EXPECT_EQ(m.data1, c.d1);
            EXPECT_EQ(m.data2, c.d2);
            EXPECT_FALSE(m.fromArpeggiator);
        }
    }
}

TEST(RootDspMidi, ControllersThatReachEveryPartWhateverItsChannel)
{
    // The parts listen on channel 0 while the messages below come on channel 1, so whatever
    // arrives has ignored the channel.
    DspPtr<> dsp(new StandInDsp(nullptr, nullptr));
    for (int p = 0; p < 4; ++p)
        dsp->setMidiChannel(p, 0);
    for (int c = 0; c < 128; ++c) {
        dsp->messages.clear();
        send(*dsp, 0xB1, c, 3);
        const bool toAll = c == 1 || c == 5 || c == 11 || (c >= 64 && c <= 67) || c == 120 || c == 121 || c == 123;
        const std::set<int> expected = toAll ? std::set<int>{0, 1, 2, 3} : std::set<int>{};
        EXPECT_EQ(partsReached(*dsp), expected) << c;
    }
    // Controller 121 came after controller 11 in the loop, so this also shows that resetting the
    // controllers leaves the expression value alone.
    EXPECT_EQ(dsp->expression(), 3);
}

TEST(RootDspMidi, VolumeSetsTheMasterGainFromTheMasterLevel)
{
    DspPtr<> dsp(new StandInDsp(nullptr, nullptr));
    send(*dsp, 0xB4, 7, 64);
    EXPECT_EQ(dsp->volume(), 64);
    // The gain is 2 * level^2 * (volume / 127)^2. With the level at 0.707 the first two factors
    // give about 1, and 64 / 127 squared gives 0.254.
    EXPECT_NEAR(dsp->content().masterGain().load(), 2.0 * 0.707 * 0.707 * (64.0 / 127.0) * (64.0 / 127.0), 1e-6);
    EXPECT_NEAR(dsp->content().masterGain().load(), 0.254, 1e-3);
    dsp->setParameter(Table::kMasterLevel, 1.0f);
    // Sent on another channel than before: volume acts on the whole DSP. Level and volume at their
    // tops leave the factor 2.
    send(*dsp, 0xB0, 7, 127);
    EXPECT_FLOAT_EQ(dsp->content().masterGain().load(), 2.0f);
    EXPECT_TRUE(dsp->messages.empty());
}

TEST(RootDspMidi, RegisteredParametersSetTheBendRangeAndFineTune)
{
    ormel2test::RecordingHostAdapter host;
    DspPtr<> dsp(new StandInDsp(&host, nullptr));
    host.setDspInterface(dsp.get());
    // Data entry before any selection does nothing.
    send(*dsp, 0xB0, 6, 24);
    EXPECT_EQ(dsp->part(0).bendRangeUp(), 0);
    EXPECT_TRUE(host.calls.empty());

    // The voice blocks' "PB Range" rows (0 to 12 semitones) follow; code 15
    // (two octaves) shows as the row's top.
    struct Case {
        // The data byte sent, the range stored for it and the value of the part's row. Entries up
        // to 12 are stored as they are, 24 becomes code 15, and the others above 12 (13 and 127
        // here) are held at 12.
        int entry;
        int code;
        float row;
    };
    send(*dsp, 0xB0, 101, 0);
    send(*dsp, 0xB0, 100, 0);
    EXPECT_EQ(dsp->rpn(), 0);
    for (const Case& c : {Case{24, 15, 1.0f}, Case{13, 12, 1.0f}, Case{7, 7, 7.0f / 12.0f}, Case{0, 0, 0.0f},
             Case{12, 12, 1.0f}, Case{127, 12, 1.0f}}) {
        send(*dsp, 0xB2, 6, c.entry); // stays selected, whatever the channel
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(dsp->part(p).bendRangeUp(), c.code) << c.entry;
            EXPECT_EQ(dsp->part(p).bendRangeDown(), c.code) << c.entry;
            // The same code is scaled differently in the two places: 7 reads as 7 / 15 = 0.467 in
            // the part but as 7 / 12 = 0.583 in the root row.
            EXPECT_FLOAT_EQ(dsp->part(p).getParameter(0, 73), c.code / 15.0f);
            EXPECT_FLOAT_EQ(dsp->getParameter(Table::voiceRow(p, Table::kBendRange)), c.row) << c.entry;
        }
    }

    // Only the low half changes; the high half is still 0 from before, which gives number 1.
    send(*dsp, 0xB0, 100, 1);
    EXPECT_EQ(dsp->rpn(), 1);
    send(*dsp, 0xB0, 6, 96);
    // A single call in the whole list: the bend range entries above changed their rows without
    // telling the host. The value is 96 / 128, not 96 / 127.
    EXPECT_THAT(host.calls, ElementsAre(HostCall{HostCall::ParameterChanged, 5, 0.75f, {}, dsp.get()}));
    EXPECT_EQ(dsp->getParameter(5), 0.75f);

    // MSB then LSB compose the number.
    send(*dsp, 0xB0, 101, 2);
    EXPECT_EQ(dsp->rpn(), 2 * 128 + 1);
    send(*dsp, 0xB0, 100, 127);
    EXPECT_EQ(dsp->rpn(), 2 * 128 + 127);
    host.calls.clear();
    // No parameter answers to number 383, so the entry is dropped and the bend range stays at the
    // 12 left by the last case.
    send(*dsp, 0xB0, 6, 50);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(dsp->part(0).bendRangeUp(), 12);
}

TEST(RootDspMidi, KeyRangeLearnTakesTheNextNoteOnOnAnyChannel)
{
    ormel2test::RecordingHostAdapter host;
    DspPtr<> dsp(new StandInDsp(&host, nullptr));
    host.setDspInterface(dsp.get());
    dsp->setKeyRangeLearnTarget(Table::playRow(1, Table::kLowKey));
    send(*dsp, 0x9C, 60, 90);
    EXPECT_THAT(host.calls, ElementsAre(HostCall{HostCall::ParameterChanged, 45, 60.0f / 127.0f, {}, dsp.get()}));
    // Learning is one-shot: the first note-on clears the target to 0, so the notes that follow
    // cause no further host call.
    EXPECT_EQ(dsp->keyRangeLearnTarget(), 0);
    send(*dsp, 0x90, 62, 90);
    send(*dsp, 0x90, 64, 0);
    EXPECT_EQ(host.calls.size(), 1u);
}

// Builds a universal real-time tuning message: an 8-byte head, the data and an end byte. Bit 0 of
// the mask stands for channel 1.
std::vector<std::uint8_t> tuningMessage(int form, std::uint8_t mask, const std::vector<std::uint8_t>& data)
{
    const std::uint8_t head[8] = {0xF0, 0x7F, 0x7F, 0x08, static_cast<std::uint8_t>(form), 0, 0, mask};
    // Filling with 0xF7 leaves the end byte in place after both copies: 12 data bytes make 8 + 12
    // + 1 = 21 bytes.
    std::vector<std::uint8_t> m(sizeof head + data.size() + 1, 0xF7);
    std::copy(std::begin(head), std::end(head), m.begin());
    std::copy(data.begin(), data.end(), m.begin() + sizeof head);
    return m;
}

// The size is passed apart from the bytes, so a test can announce fewer than the buffer holds.
bool sendBytes(gdl_DSP& dsp, const std::vector<std::uint8_t>& bytes, int size)
{
    // MidiMessage is the view of the buffer's first four bytes.
    std::vector<MidiMessage> buffer((bytes.size() + 3) / 4);
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    return dsp.midiEvent(buffer.data(), size);
}

TEST(RootDspMidi, ScaleTuningInBothFormsAndOnlyForChannelOne)
{
    DspPtr<> dsp(new StandInDsp(nullptr, nullptr));
    // One step is one cent around 64: key 0 sends 34 for -30, key 11 sends 89 for +25.
    std::vector<std::uint8_t> oneByte(12);
    for (int pc = 0; pc < 12; ++pc)
        oneByte[static_cast<std::size_t>(pc)] = static_cast<std::uint8_t>(64 + pc * 5 - 30);
    auto m = tuningMessage(8, 1, oneByte);
    EXPECT_TRUE(sendBytes(*dsp, m, static_cast<int>(m.size())));
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(dsp->tuning(pc), static_cast<float>(pc * 5 - 30)) << pc;

    // 64 everywhere resets every offset.
    m = tuningMessage(8, 1, std::vector<std::uint8_t>(12, 64));
    sendBytes(*dsp, m, static_cast<int>(m.size()));
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(dsp->tuning(pc), 0.0f);

    // Two-byte form: ((msb - 64) * 128 + lsb) * 100 / 8192.
    std::vector<std::uint8_t> twoBytes;
    // Key C sends 0, 0, which gives -64 * 128 * 100 / 8192 = -100. The others send 96, 0, which
    // gives 32 * 128 * 100 / 8192 = 50.
    for (int pc = 0; pc < 12; ++pc) {
        twoBytes.push_back(pc == 0 ? 0 : 96);
        twoBytes.push_back(pc == 0 ? 0 : 0);
    }
    m = tuningMessage(9, 1, twoBytes);
    sendBytes(*dsp, m, static_cast<int>(m.size()));
    EXPECT_FLOAT_EQ(dsp->tuning(0), -100.0f);
    EXPECT_FLOAT_EQ(dsp->tuning(7), 50.0f);

    // Channel 1 not in the mask, a message cut short, or one without its
    // length: nothing changes.
    const std::vector<std::uint8_t> raised(12, 70);
    m = tuningMessage(8, 2, raised);
    sendBytes(*dsp, m, static_cast<int>(m.size()));
    m = tuningMessage(8, 1, raised);
    // 19 bytes hold the head and 11 of the 12 data bytes; the 31 below hold 23 of 24. One missing
    // value rejects the whole message.
    sendBytes(*dsp, m, 19);
    m = tuningMessage(9, 1, std::vector<std::uint8_t>(24, 70));
    sendBytes(*dsp, m, 31);
    sendBytes(*dsp, m, 3);
    // Called without a size, the message is still reported as handled although it sets no tuning.
    EXPECT_TRUE(dsp->midiEvent(reinterpret_cast<const MidiMessage*>(m.data())));
    EXPECT_FLOAT_EQ(dsp->tuning(7), 50.0f);
    // Another universal message is not a tuning.
    m = tuningMessage(8, 1, raised);
    m[3] = 0x04;
    sendBytes(*dsp, m, static_cast<int>(m.size()));
    EXPECT_FLOAT_EQ(dsp->tuning(7), 50.0f);
    EXPECT_TRUE(dsp->messages.empty());
}

} // namespace
