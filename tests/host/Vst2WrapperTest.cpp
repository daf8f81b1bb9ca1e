// The VST2 adapter around this binary's processor, with a probe instance in
// place of the instrument's: what VST2 events, parameters, time information
// and dispatcher calls become on the DSP side, and what the host is told.

#include "HostRig.h"
#include "ProbeInstance.h"
#include "Vst2Host.h"

#include "host/KivVst2Wrapper.h"
#include "host/KivVstFactory.h"
#include "host/KivVstRegistry.h"
#include "host/Vst2TimeInfo.h"
#include "host/VstIdentifiers.h"
#include "kiv/FourCC.h"
#include "tools/common/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vst2;
using hosttest::ProbeCall;
using hosttest::Vst2Host;
using Strings = std::vector<std::string>;

// The processor the wrapper of effect made, found by its host context.
KivVstProcess* processorOf(AEffect* effect)
{
    // A successful query adds a reference, which adopt takes over, so it is released on return.
    // The processor comes back as a plain pointer that the caller does not own and may use while
    // the effect lives.
    Vst2Wrapper* const wrapper = Vst2Wrapper::fromEffect(effect);
    void* obj = nullptr;
    if (!wrapper || wrapper->queryInterface(vst3::FUnknown::iid, &obj) != vst3::kResultOk)
        return nullptr;
    const auto context = vst3::IPtr<vst3::FUnknown>::adopt(static_cast<vst3::FUnknown*>(obj));
    for (const auto& [key, processor] : kivvst::livingProcessors()) {
        if (processor->hostContext() == context.get())
            return processor;
    }
    return nullptr;
}

// Fixture that opens the effect through the linked entry point and reaches past the adapter to the
// processor and its probe. Tests act as the host through m_host and read what the DSP side got
// from the probe's log.
class Vst2Probe : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.open());
        m_processor = processorOf(m_host.effect());
        ASSERT_NE(m_processor, nullptr);
        // The cast gives null when the processor holds some other instance, which would mean that
        // the registration did not take effect.
        m_probe = dynamic_cast<hosttest::ProbePlugin*>(m_processor->instance());
        ASSERT_NE(m_probe, nullptr);
    }

    hosttest::ProbeLog& log() { return m_probe->log; }
    Strings deliveries() { return log().deliveries(); }
    void block(int32 frames)
    {
        // The log starts afresh before the block, so deliveries afterwards lists what this block
        // brought and not what earlier calls left.
        log().startBlock();
        m_host.process(frames);
    }

    // Must stay above m_host. Members are destroyed in reverse order, so the host and its effect
    // go while the probe is still registered.
    hosttest::ProbeRegistration m_registration;
    Vst2Host m_host{&VSTPluginMain};
    KivVstProcess* m_processor = nullptr;
    hosttest::ProbePlugin* m_probe = nullptr;
};

TEST(Vst2Entry, AHostWithoutAVersionOrWithoutCallbackGetsNoEffect)
{
    hosttest::ProbeRegistration registration;
    Vst2Host ancient(&VSTPluginMain);
    ancient.versionAnswer = 0;
    EXPECT_FALSE(ancient.open());
    const std::vector<hosttest::Vst2HostCall> calls = ancient.calls();
    // One recorded call shows that the entry point gave up right after the version answer and
    // asked the host nothing else.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
    EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
}

TEST_F(Vst2Probe, MidiEventsReachTheDspAtTheirFramesAcrossEveryEventCallOfTheBlock)
{
    m_host.resume();
    m_host.midi(10, 0x90, 60, 100);
    m_host.midi(20, 0x90, 60, 0);
    m_host.sendEvents();
    // A second call before the same block adds to it.
    m_host.midi(30, 0x81, 61, 5, 0, 0, 99);
    m_host.midi(40, 0xB1, 7, 64);
    m_host.midi(50, 0xE2, 0x11, 0x22);
    m_host.midi(60, 0xD3, 90, 0);
    m_host.midi(70, 0xA0, 60, 10); // poly pressure: the engine takes none
    m_host.midi(80, 0xC0, 5, 0); // no program-change parameter
    m_host.midi(90, 0xF8, 0, 0); // system messages have no event
    m_host.sysex(95, {'\xF0', '\x7E', '\xF7'});
    // Data bytes keep their low seven bits.
    m_host.midi(100, 0x90, 200, 255);
    EXPECT_EQ(m_host.sendEvents(), 1);
    block(128);
    // A note-on with velocity 0 becomes a note-off (80). The note-off at frame 30 arrives with
    // velocity 00, so neither its data byte 5 nor the event's own release velocity 99 comes
    // through. At frame 100, key 200 (C8) keeps 48 and velocity 255 keeps 7F.
    EXPECT_EQ(deliveries(),
        (Strings{"Midi 90 3C 64 @10", "Midi 80 3C 00 @20", "Midi 81 3D 00 @30", "Midi B1 07 40 @40",
            "Midi E2 11 22 @50", "Midi D3 5A 00 @60", "Midi 90 48 7F @100"}));
    // Events belong to their block.
    block(128);
    EXPECT_TRUE(deliveries().empty());
}

TEST_F(Vst2Probe, ControllerValuesAndBendsComeThroughExactly)
{
    m_host.resume();
    // One value per frame, 0 to 127, so no two controller points share an offset and none can
    // replace another.
    for (int value = 0; value < 128; ++value)
        m_host.midi(value, 0xB0, 1, static_cast<std::uint8_t>(value));
    // A bend is split into seven low and seven high bits: 8192 is sent as 0 and 64, and 16383 as
    // 127 and 127. The six bends share frame 200 on purpose.
    for (const int bend : {0, 1, 8191, 8192, 16382, 16383})
        m_host.midi(200, 0xE0, static_cast<std::uint8_t>(bend & 0x7F), static_cast<std::uint8_t>(bend >> 7));
    m_host.sendEvents();
    block(256);
    const std::vector<ProbeCall> midi = log().of(ProbeCall::Midi);
    // 128 controller values plus the one bend that is left of the six.
    ASSERT_EQ(midi.size(), 129u);
    for (int value = 0; value < 128; ++value)
        EXPECT_EQ(midi[static_cast<std::size_t>(value)].bytes[2], value);
    // Points at one offset replace each other: the last bend holds.
    EXPECT_EQ(midi[128].bytes[1], 0x7F);
    EXPECT_EQ(midi[128].bytes[2], 0x7F);
}

TEST_F(Vst2Probe, HostParametersWaitForTheNextBlockAndAreReadBackMeanwhile)
{
    m_host.resume();
    // From another thread: queued for the processor and the controller.
    std::thread([this] { m_host.setParameter(5, 0.25f); }).join();
    // The value can be read back before the DSP has it, while the log stays empty until the block
    // runs.
    EXPECT_FLOAT_EQ(m_host.getParameter(5), 0.25f);
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(m_host.text(effGetParamDisplay, 5), "");
    block(64);
    EXPECT_EQ(deliveries(), (Strings{"SetParameter 5 0.25 @0"}));

    // From the host's user-interface thread the DSP has it at once.
    log().startBlock();
    // The test's main thread opened the effect, so it counts as the user-interface thread, and the
    // value is delivered without waiting for a block.
    m_host.setParameter(6, 0.75f);
    EXPECT_EQ(deliveries(), (Strings{"SetParameter 6 0.75 @0"}));
    EXPECT_FLOAT_EQ(m_host.getParameter(6), 0.75f);

    // Past the end, out of range or no number: nothing.
    log().startBlock();
    // Indices 148 and -1 lie outside the 148 parameters and NAN is no value, so these three calls
    // are dropped. 7.0 for parameter 8 is clamped to 1 and delivered, which is why it alone
    // appears in the log.
    m_host.setParameter(148, 0.5f);
    m_host.setParameter(-1, 0.5f);
    m_host.setParameter(7, NAN);
    m_host.setParameter(8, 7.0f);
    EXPECT_FLOAT_EQ(m_host.getParameter(148), 0.0f);
    EXPECT_FLOAT_EQ(m_host.getParameter(8), 1.0f);
    EXPECT_EQ(deliveries(), (Strings{"SetParameter 8 1 @0"}));
    // The block takes what waited, in index order.
    block(64);
    // Parameters 6 and 8 arrive a second time: the direct delivery did not take them out of the
    // queue for the block.
    EXPECT_EQ(deliveries(), (Strings{"SetParameter 6 0.75 @0", "SetParameter 8 1 @0"}));
}

TEST_F(Vst2Probe, ProcessReplacingAllocatesNothing)
{
    if (!ormel2test::allocationCountingInstalled())
        GTEST_SKIP() << "this build keeps the sanitizer's operator new";
    VstTimeInfo time{};
    time.sampleRate = 44100.0;
    time.tempo = 100.0;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    m_host.timeInfo = time;
    m_host.resume(44100.0f, 4096);
    // Notes sit at frames 0, 8, 16 and so on, with a controller one frame after each. The last
    // event falls on frame 505, inside the 3000 frames run below, and no two share a frame.
    for (int i = 0; i < 64; ++i) {
        m_host.midi(i * 8, static_cast<std::uint8_t>(0x90 | (i % 16)), static_cast<std::uint8_t>(i), 100);
        m_host.midi(i * 8 + 1, 0xB0, 7, static_cast<std::uint8_t>(i));
    }
    // Set from another thread, the values wait for the block instead of going straight to the DSP.
    // The counted call therefore has to deliver 148 parameters as well as the events.
    std::thread([this] {
        for (int32 i = 0; i < 148; ++i)
            m_host.setParameter(i, 0.5f);
    }).join();
    VstEvents* const events = m_host.events();
    m_host.prepare(3000);
    log().startBlock();
    long count = 0;
    {
        const ormel2test::AllocationScope scope;
        m_host.dispatch(effProcessEvents, 0, 0, events);
        m_host.run(3000);
        // The count is read inside the braces, so what endBlock and the log checks do later is not
        // part of it.
        count = scope.count();
    }
    m_host.endBlock();
    EXPECT_EQ(count, 0);
    // 64 notes and 64 controllers. With the 148 parameters below, this shows that the block did
    // the work and did not reach zero allocations by dropping it.
    EXPECT_EQ(log().of(ProbeCall::Midi).size(), 128u);
    EXPECT_EQ(log().of(ProbeCall::SetParameter).size(), 148u);
}

TEST_F(Vst2Probe, TheHostsTimeBecomesTheTransportAndIsAskedForWhatTheProcessorReads)
{
    m_host.resume();
    VstTimeInfo time{};
    time.sampleRate = 44100.0;
    time.tempo = 90.0;
    time.ppqPos = 8.0;
    time.barStartPos = 8.0;
    time.timeSigNumerator = 3;
    time.timeSigDenominator = 4;
    time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    m_host.timeInfo = time;
    m_host.clearCalls();
    block(64);
    const auto calls = m_host.calls();
    // The effect passes the fields it wants as a flag mask in the value argument of its time
    // request, and that is what the host recorded.
    const auto ask =
        std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.opcode == audioMasterGetTime; });
    ASSERT_NE(ask, calls.end());
    EXPECT_EQ(ask->value, kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid);
    const std::vector<ProbeCall> info = log().of(ProbeCall::TimeInfo);
    ASSERT_EQ(info.size(), 1u);
    // Compared as a mask, since the probe may be given further flags along with these.
    constexpr std::uint32_t kStartedWithTempoAndBar = 4 | 32 | 64;
    EXPECT_EQ(info[0].flags & kStartedWithTempoAndBar, kStartedWithTempoAndBar);
    EXPECT_DOUBLE_EQ(m_probe->streamInfo.getTempo(), 90.0);

    // A host that gives no time: the transport is left as it is.
    m_host.timeInfo.reset();
    // With no answer from the host, the block must not tell the instance about time at all, rather
    // than send it zeros.
    block(64);
    EXPECT_TRUE(log().of(ProbeCall::TimeInfo).empty());
}

TEST(Vst2TimeInfo, FieldsHoldOnlyWithTheirFlagAndFrameRatesMapByTable)
{
    VstTimeInfo in{};
    in.samplePos = 4410.7;
    in.sampleRate = 48000.0;
    in.nanoSeconds = 5e9;
    in.ppqPos = 3.5;
    in.tempo = 140.0;
    in.barStartPos = 2.0;
    in.cycleStartPos = 1.0;
    in.cycleEndPos = 9.0;
    in.timeSigNumerator = 7;
    in.timeSigDenominator = 8;
    in.smpteOffset = 33;
    in.samplesToNextClock = -12;

    vst3::ProcessContext out{};
    // Neither flag marks a field as valid or enters the state. The sample position, truncated from
    // 4410.7 to 4410, and the sample rate are taken regardless. The others get defaults, such as
    // tempo 120 and 4/4, although in holds 140 and 7/8.
    in.flags = kVstTransportChanged | kVstAutomationReading;
    kivvst::toProcessContext(in, out);
    EXPECT_EQ(out.state, 0u);
    EXPECT_EQ(out.projectTimeSamples, 4410);
    EXPECT_DOUBLE_EQ(out.sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ(out.projectTimeMusic, 0.0);
    EXPECT_DOUBLE_EQ(out.tempo, 120.0);
    EXPECT_EQ(out.timeSigNumerator, 4);
    EXPECT_EQ(out.timeSigDenominator, 4);
    EXPECT_EQ(out.samplesToNextClock, 0);
    EXPECT_EQ(out.systemTime, 0);

    in.flags = kVstTransportPlaying | kVstTransportCycleActive | kVstTransportRecording | kVstNanosValid |
        kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid | kVstClockValid;
    kivvst::toProcessContext(in, out);
    // The flags set here have the same bit values in both interfaces, so the state equals the VST2
    // flags unchanged.
    EXPECT_EQ(out.state, static_cast<std::uint32_t>(in.flags));
    EXPECT_EQ(out.systemTime, 5000000000);
    EXPECT_DOUBLE_EQ(out.projectTimeMusic, 3.5);
    EXPECT_DOUBLE_EQ(out.barPositionMusic, 2.0);
    EXPECT_DOUBLE_EQ(out.cycleStartMusic, 1.0);
    EXPECT_DOUBLE_EQ(out.cycleEndMusic, 9.0);
    EXPECT_DOUBLE_EQ(out.tempo, 140.0);
    EXPECT_EQ(out.timeSigNumerator, 7);
    EXPECT_EQ(out.timeSigDenominator, 8);
    EXPECT_EQ(out.samplesToNextClock, -12);

    struct Rate {
        int32 code;
        bool known;
        vst3::uint32 fps;
        vst3::uint32 flags;
    };
    using F = vst3::FrameRate;
    // The pull-down flag scales a rate by 1000/1001: code 2 is 30 with pull-down, about 29.97, and
    // code 10 is 24 with pull-down, about 23.976. Codes without an entry must leave the SMPTE flag
    // clear and the rate at 0.
    const Rate rates[] = {
        {0, true, 24, 0},
        {1, true, 25, 0},
        {2, true, 30, F::kPullDownRate},
        {3, true, 30, 0},
        {4, true, 30, F::kPullDownRate | F::kDropRate},
        {5, true, 30, F::kDropRate},
        {6, false, 0, 0},
        {7, false, 0, 0},
        {8, false, 0, 0},
        {10, true, 24, F::kPullDownRate},
        {11, true, 25, F::kPullDownRate},
        {12, true, 60, F::kPullDownRate},
        {13, true, 60, 0},
        {-1, false, 0, 0},
    };
    // out is reused from row to row, so an unknown code must also clear the rate and the offset
    // that the row before it left behind.
    for (const Rate& rate : rates) {
        in.flags = kVstSmpteValid;
        in.smpteFrameRate = rate.code;
        kivvst::toProcessContext(in, out);
        EXPECT_EQ((out.state & vst3::ProcessContext::kSmpteValid) != 0, rate.known) << rate.code;
        EXPECT_EQ(out.frameRate.framesPerSecond, rate.fps) << rate.code;
        EXPECT_EQ(out.frameRate.flags, rate.flags) << rate.code;
        EXPECT_EQ(out.smpteOffsetSubframes, rate.known ? 33 : 0) << rate.code;
    }

    // Positions that are no number or beyond 64 bits start at 0.
    in.flags = 0;
    // Converting such a double to a 64-bit integer is undefined in C++, so the conversion has to
    // test the range before it casts.
    for (const double position : {static_cast<double>(NAN), 1e300, -1e300}) {
        in.samplePos = position;
        kivvst::toProcessContext(in, out);
        EXPECT_EQ(out.projectTimeSamples, 0) << position;
    }
}

TEST_F(Vst2Probe, OfflineRenderingIsTakenFromTheProcessLevelAtResume)
{
    // The level is set before resume because it is read there. Going back to realtime takes a
    // suspend and another resume, and the sample rate takes the same path below.
    m_host.processLevel = kVstProcessLevelOffline;
    m_host.resume();
    EXPECT_TRUE(m_probe->streamInfo.isOffline());
    m_host.suspend();
    m_host.processLevel = kVstProcessLevelRealtime;
    m_host.resume();
    EXPECT_FALSE(m_probe->streamInfo.isOffline());
    EXPECT_FLOAT_EQ(m_probe->streamInfo.getSampleRate(), 44100.0f);
    m_host.suspend();
    m_host.resume(96000.0f, 256);
    EXPECT_FLOAT_EQ(m_probe->streamInfo.getSampleRate(), 96000.0f);
}

TEST_F(Vst2Probe, CapabilitiesFollowTheInstrumentsTable)
{
    struct Case {
        const char* text;
        intptr answer;
    };
    // In VST2, 1 means yes, -1 means no and 0 means not known. Case is ignored, but the whole text
    // must match: "receiveVstMidiEvents" gets 0 although "receiveVstMidiEvent" gets 1.
    const Case cases[] = {
        {"hasPaxExtensions", kivvst::kPaxHandshake},
        {"HASPAXEXTENSIONS", kivvst::kPaxHandshake},
        {"sendSysexToHavrok", -1},
        {"sendVstEvents", -1},
        {"sendVstMidiEvent", -1},
        {"receiveVstEvents", -1},
        {"receiveVstMidiEvent", 1},
        {"ReceiveVSTMidiEvent", 1},
        {"receiveVstTimeInfo", 1},
        {"midiProgramNames", -1},
        {"bypass", -1},
        // Suspended, the processor takes an offline setup.
        {"offline", 1},
        {"hasQelExtensions", 0},
        {"receiveVstMidiEvents", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_host.dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << '"' << c.text << '"';
    EXPECT_EQ(m_host.dispatch(effCanDo), 0);
    m_host.resume();
    // The same question gets another answer once the effect runs, so a host must not keep the one
    // it got while suspended.
    EXPECT_EQ(m_host.dispatch(effCanDo, 0, 0, const_cast<char*>("offline")), 0);

    // The adapter and the processor each know a different handshake. The dispatcher gave 0 for the
    // Qel text, which the processor accepts, and the processor gives 0 for the Pax text, which the
    // dispatcher accepts.
    EXPECT_EQ(m_processor->canDo("hasQelExtensions"), kivvst::kKivHandshake);
    EXPECT_EQ(m_processor->canDo("HASQELEXTENSIONS"), kivvst::kKivHandshake);
    EXPECT_EQ(m_processor->canDo("hasPaxExtensions"), 0);
}

TEST_F(Vst2Probe, VendorSpecificCallsFollowTheInstrumentsTable)
{
    struct Case {
        const char* index;
        const char* value;
        float opt;
        intptr answer;
    };
    // Turns four characters into the integer the call carries. A null text stands for a value of
    // 0.
    const auto code = [](const char* text) { return text ? static_cast<intptr>(kiv::fourCC(text, 4)) : 0; };
    // The first three rows show that the letter case of "Qel!" does not matter but opt does: 1.0
    // gets the handshake and 0.5 gets 0. "Pax!" needs its own request code as the value, so "abcd"
    // gets 0 even with opt at 1.
    const Case cases[] = {
        {"Qel!", nullptr, 1.0f, kivvst::kKivHandshake},
        {"QEL!", nullptr, 1.0f, kivvst::kKivHandshake},
        {"Qel!", nullptr, 0.5f, 0},
        {"kivR", nullptr, 1.0f, 0},
        {"Pax!", "abcd", 1.0f, 0},
        {"stCA", "Whee", 1.0f, 1},
        {"stCa", "abcd", 0.0f, 0},
        {"abcd", nullptr, 1.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_host.dispatch(effVendorSpecific, static_cast<int32>(code(c.index)), code(c.value), nullptr, c.opt),
            c.answer)
            << c.index << ' ' << (c.value ? c.value : "") << ' ' << c.opt;
    }

    unsigned char cid[16] = {};
    // With the "FUID" value the pointer is a destination for 16 bytes, which must equal the
    // processor's class id.
    EXPECT_EQ(m_host.dispatch(effVendorSpecific, static_cast<int32>(code("stCA")), code("FUID"), cid), 1);
    EXPECT_EQ(std::memcmp(cid, kivvst::vstIdentifiers().processorCid, 16), 0);
    EXPECT_EQ(m_host.dispatch(effVendorSpecific, static_cast<int32>(code("stCa")), code("FUID"), nullptr), 0);

    // A program-name request hands back the adapter's buffer.
    for (const char* index : {"Pax!", "PAX!"}) {
        char* name = nullptr;
        // The caller passes the address of its pointer and the effect sets it. The memory stays
        // the adapter's, so it is copied when needed and never freed. An opt of -1 asks for the
        // current program.
        EXPECT_EQ(m_host.dispatch(effVendorSpecific, static_cast<int32>(code(index)), code("gNAM"), &name, -1.0f),
            kivvst::kKivHandshake);
        ASSERT_NE(name, nullptr);
        EXPECT_LT(std::strlen(name), KIVVst2Wrapper::kProgramNameBuffer);
    }
}

TEST(Vst2HostType, TheProductNameDecidesOnceByTheFirstRuleThatMatches)
{
    hosttest::ProbeRegistration registration;
    struct Case {
        const char* product;
        vst3::int32 type;
    };
    // The rows show where case counts. "CUBASE PRO" and "Cubase 12" both give 2, but "symbiosis"
    // misses the rule that gives "Symbiosis" type 5. "WaveLab Pro" gives 1 while "WaveLab
    // Elements" gives 3, so the order of the rules matters. A name that matches none, such as
    // "Reaper", gets 1.
    const Case cases[] = {
        {"CUBASE PRO", 2},
        {"Cubase 12", 2},
        {"WaveLab Pro", 1},
        {"wavelab", 1},
        {"WaveLab", 3},
        {"WaveLab Elements", 3},
        {"Qel", 0},
        {"TEMBREL", 0},
        {"jox", 4},
        {"Symbiosis", 5},
        {"symbiosis", 1},
        {"Reaper", 1},
        {"", 1},
    };
    for (const Case& c : cases) {
        // Each row needs a new host and effect, because the type is fixed by the first answer.
        Vst2Host host(&VSTPluginMain);
        host.productString = c.product;
        ASSERT_TRUE(host.open()) << c.product;
        KivVstProcess* const processor = processorOf(host.effect());
        ASSERT_NE(processor, nullptr);
        const vst3::IPtr<IVstHostType> type = vst3::queryAs<IVstHostType>(processor->hostContext());
        ASSERT_TRUE(type);
        EXPECT_EQ(type->getHostType(), c.type) << '"' << c.product << '"';

        // Asked again on every call; the first answer stays.
        host.productString = "Qel";
        // Counted after the name was changed, so the next call can be seen to ask the host once
        // more and still return the first type.
        const int asked = host.count(audioMasterGetProductString);
        EXPECT_EQ(type->getHostType(), c.type);
        EXPECT_EQ(host.count(audioMasterGetProductString), asked + 1);
    }
}

TEST_F(Vst2Probe, OneProgramAndAProgramChangeNobodyTakesLeavesItAsItWas)
{
    EXPECT_EQ(m_host.effect()->numPrograms, 1);
    EXPECT_EQ(m_host.text(effGetProgramName), "default");
    EXPECT_EQ(m_host.text(effGetProgramNameIndexed, 0), "default");
    EXPECT_EQ(m_host.dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 0);
    char name[64];
    // Index 0 is the one valid index with a single program. 1 and -1 return 0, as does a null
    // buffer.
    EXPECT_EQ(m_host.dispatch(effGetProgramNameIndexed, 0, 0, name), 1);
    EXPECT_EQ(m_host.dispatch(effGetProgramNameIndexed, 1, 0, name), 0);
    EXPECT_EQ(m_host.dispatch(effGetProgramNameIndexed, -1, 0, name), 0);

    // The program number travels in the value argument. Nothing takes program 3 here, so the
    // effect must go on reporting 0 rather than the number it was sent.
    m_host.dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(m_host.dispatch(effGetProgram), 0);

    // The processor reports the instance's program.
    const vst3::IPtr<IVstSetCurrentProgram> current = vst3::queryAs<IVstSetCurrentProgram>(m_processor->hostContext());
    ASSERT_TRUE(current);
    current->setCurrentProgram(0);
    EXPECT_EQ(m_host.dispatch(effGetProgram), 0);
}

TEST_F(Vst2Probe, EditsAndRestartsReachTheHost)
{
    m_host.clearCalls();
    m_processor->beginEdit(5);
    m_processor->performEdit(5, 0.25f);
    m_processor->endEdit(5);
    // Parameters the host does not see are not reported.
    vst3::IComponentHandler* const handler = m_processor->componentHandler();
    ASSERT_NE(handler, nullptr);
    // Ids from this base up belong to MIDI mapping, outside the 148 parameters shown to a VST2
    // host, so an edit of one must leave no trace in the calls.
    handler->performEdit(KivVstProcess::kMidiMappingParamIdBase + 7, 0.5);
    handler->restartComponent(vst3::kParamTitlesChanged);
    handler->restartComponent(vst3::kLatencyChanged);

    std::vector<std::string> told;
    for (const hosttest::Vst2HostCall& call : m_host.calls()) {
        // The product question may come at any time while the host type is looked up, so it is
        // left out of the compared order.
        if (call.opcode == audioMasterGetProductString)
            continue;
        told.push_back(std::to_string(call.opcode) + " " + std::to_string(call.index) + " " +
            std::to_string(static_cast<int>(call.opt * 100)));
    }
    // Begin edit (43), automate (0) with 0.25 shown as 25, then end edit (44). Changed parameter
    // titles become a display update (42), and changed latency becomes an I/O change (13).
    EXPECT_EQ(told, (std::vector<std::string>{"43 5 0", "0 5 25", "44 5 0", "42 0 0", "13 0 0"}));
    // The processor got the value too (before the host, as the editor sets it).
    EXPECT_FLOAT_EQ(m_host.getParameter(5), 0.25f);
}

TEST_F(Vst2Probe, PinsAndSpeakersAreTheMainBusesChannels)
{
    EXPECT_EQ(m_host.effect()->numInputs, 4);
    EXPECT_EQ(m_host.effect()->numOutputs, 2);
    struct Pin {
        int32 opcode;
        int32 index;
        const char* label;
        int32 flags;
    };
    // Pins count channels, not buses: inputs 0 and 1 are the two sides of the first stereo bus and
    // share its name. Just the first pin of a pair carries the stereo flag.
    const Pin pins[] = {
        {effGetInputProperties, 0, "In1", kVstPinIsActive | kVstPinUseSpeaker | kVstPinIsStereo},
        {effGetInputProperties, 1, "In1", kVstPinIsActive | kVstPinUseSpeaker},
        {effGetInputProperties, 2, "In2", kVstPinIsActive | kVstPinUseSpeaker | kVstPinIsStereo},
        {effGetInputProperties, 3, "In2", kVstPinIsActive | kVstPinUseSpeaker},
        {effGetOutputProperties, 0, "MainOut1", kVstPinIsActive | kVstPinUseSpeaker | kVstPinIsStereo},
        {effGetOutputProperties, 1, "MainOut1", kVstPinIsActive | kVstPinUseSpeaker},
    };
    for (const Pin& pin : pins) {
        VstPinProperties properties{};
        ASSERT_EQ(m_host.dispatch(pin.opcode, pin.index, 0, &properties), 1) << pin.index;
        EXPECT_STREQ(properties.label, pin.label);
        EXPECT_EQ(properties.flags, pin.flags) << pin.label << pin.index;
        EXPECT_EQ(properties.arrangementType, kSpeakerArrStereo);
    }
    VstPinProperties none{};
    EXPECT_EQ(m_host.dispatch(effGetInputProperties, 4, 0, &none), 0);
    EXPECT_EQ(m_host.dispatch(effGetOutputProperties, 2, 0, &none), 0);
    EXPECT_EQ(m_host.dispatch(effGetOutputProperties, -1, 0, &none), 0);

    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // The input pointer's address goes in value and the output's in ptr. The effect sets both to
    // records of its own, which the test does not free.
    ASSERT_EQ(m_host.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr>(&in), &out), 1);
    for (const VstSpeakerArrangement* arrangement : {in, out}) {
        ASSERT_NE(arrangement, nullptr);
        EXPECT_EQ(arrangement->type, kSpeakerArrStereo);
        EXPECT_EQ(arrangement->numChannels, 2);
        EXPECT_EQ(arrangement->speakers[0].type, kSpeakerL);
        EXPECT_EQ(arrangement->speakers[1].type, kSpeakerR);
    }
    // What is there is accepted as it is; a mono output changes the pins,
    // and the host hears so; arrangements without a VST3 name are refused,
    // and nothing changes while the effect runs.
    EXPECT_EQ(m_host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(in), out), 1);
    // Copied by value before the mono request, because out points at a record the effect handed
    // out and may change with its buses.
    VstSpeakerArrangement stereo = *out;
    VstSpeakerArrangement mono{};
    mono.type = kSpeakerArrMono;
    mono.numChannels = 1;
    VstSpeakerArrangement surround{};
    surround.type = kSpeakerArrStereoSurround;
    // Two channels like the stereo buses, so the refusal below comes from the arrangement type and
    // not from a channel count.
    surround.numChannels = 2;
    m_host.clearCalls();
    EXPECT_EQ(m_host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&stereo), &mono), 1);
    EXPECT_EQ(m_host.effect()->numOutputs, 1);
    EXPECT_EQ(m_host.count(audioMasterIOChanged), 1);
    EXPECT_EQ(m_host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&stereo), &surround), 0);
    m_host.resume();
    // The same request is refused while running and accepted two lines later after suspend, so it
    // is the running state alone that blocks it.
    EXPECT_EQ(m_host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&stereo), &stereo), 0);
    m_host.suspend();
    EXPECT_EQ(m_host.dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr>(&stereo), &stereo), 1);
    EXPECT_EQ(m_host.effect()->numOutputs, 2);
}

TEST_F(Vst2Probe, TextsStayWithinTheirFieldsAndAreTerminated)
{
    struct Case {
        int32 opcode;
        int32 index;
        std::size_t maxBytes; // with the NUL
    };
    // Each limit is the text plus its NUL, so the 8-byte label and display may touch 9 bytes.
    // Indices 148 and 500 lie past the last parameter and must still leave a terminated text.
    const Case cases[] = {
        {effGetParamName, 0, 32},
        {effGetParamLabel, 0, 9},
        {effGetParamDisplay, 0, 9},
        {effGetParamName, 147, 32},
        {effGetParamName, 148, 32},
        {effGetParamDisplay, 500, 9},
        {effGetProgramName, 0, 25},
        {effGetProgramNameIndexed, 0, 25},
        {effGetEffectName, 0, 32},
        {effGetVendorString, 0, 64},
        {effGetProductString, 0, 64},
    };
    for (const Case& c : cases) {
        const std::string text = m_host.text(c.opcode, c.index);
        EXPECT_LE(m_host.lastTextExtent(), c.maxBytes) << c.opcode << ' ' << c.index;
        // The buffer starts filled with a marker, so the last changed byte must be the NUL:
        // "PROBE3" ends at 7 and an empty text at 1. A longer extent would mean bytes written past
        // the end, and 0 that nothing was written.
        EXPECT_EQ(m_host.lastTextExtent(), text.size() + 1) << c.opcode << ' ' << c.index;
    }
    EXPECT_EQ(m_host.text(effGetParamName, 3), "PROBE3");
    EXPECT_EQ(m_host.text(effGetParamLabel, 3), "dB");
    EXPECT_EQ(m_host.text(effGetParamName, 148), "");
}

TEST_F(Vst2Probe, NoEditorWithoutOne)
{
    EXPECT_EQ(m_host.effect()->flags & effFlagsHasEditor, 0);
    // Starts as a non-null pointer, so the null found afterwards must have been written by the
    // effect.
    ERect* rect = reinterpret_cast<ERect*>(&m_host);
    EXPECT_EQ(m_host.dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(m_host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x1234)), 0);
    EXPECT_EQ(m_host.dispatch(effEditIdle), 0);
    EXPECT_EQ(m_host.dispatch(effEditClose), 0);
}

} // namespace

namespace {

TEST_F(Vst2Probe, EditIdleRunsTheInstancesTickAndHandsWaitingValuesToTheController)
{
    std::thread([this] { m_host.setParameter(9, 0.5f); }).join();
    // The processor's 40 ms timer runs on the host's idle calls.
    const int before = m_probe->idleCalls;
    // 50 ms is longer than the timer's 40 ms, so the tick is due when the idle call comes. Without
    // the wait, the call could find nothing to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    log().startBlock();
    m_host.dispatch(effEditIdle);
    EXPECT_EQ(m_probe->idleCalls, before + 1);
    EXPECT_EQ(m_probe->guiIdleCalls, before + 1);
    EXPECT_EQ(deliveries(), (Strings{"SetParameter 9 0.5 @0"}));
    // The log is not restarted between the two idle calls, so an unchanged list means that the
    // second one delivered nothing again.
    m_host.dispatch(effEditIdle);
    EXPECT_EQ(deliveries(), (Strings{"SetParameter 9 0.5 @0"}));
}

TEST_F(Vst2Probe, TextsBecomeValuesThroughTheController)
{
    // The probe reads the text as a number. A text it cannot read, a null pointer and an index
    // past the end each return 0, and the value 0.25 set here outlives them.
    EXPECT_EQ(m_host.dispatch(effString2Parameter, 4, 0, const_cast<char*>("0.25")), 1);
    EXPECT_FLOAT_EQ(m_host.getParameter(4), 0.25f);
    EXPECT_EQ(m_host.dispatch(effString2Parameter, 4, 0, const_cast<char*>("loud")), 0);
    EXPECT_EQ(m_host.dispatch(effString2Parameter, 4, 0, nullptr), 0);
    EXPECT_EQ(m_host.dispatch(effString2Parameter, 148, 0, const_cast<char*>("0.5")), 0);
    EXPECT_FLOAT_EQ(m_host.getParameter(4), 0.25f);
}

TEST_F(Vst2Probe, ParameterPropertiesComeFromTheParameterInfo)
{
    VstParameterProperties properties{};
    // The record is filled with 0x55 first, so a text without its NUL or a flag bit left unwritten
    // shows up in the comparisons. The flags must equal the ramp flag exactly.
    std::memset(&properties, 0x55, sizeof properties);
    ASSERT_EQ(m_host.dispatch(effGetParameterProperties, 3, 0, &properties), 1);
    EXPECT_STREQ(properties.label, "PROBE3");
    EXPECT_STREQ(properties.shortLabel, "PROBE3");
    // A continuous parameter ramps.
    EXPECT_EQ(properties.flags, kVstParameterCanRamp);
    EXPECT_EQ(m_host.dispatch(effGetParameterProperties, 148, 0, &properties), 0);
    EXPECT_EQ(m_host.dispatch(effGetParameterProperties, 3, 0, nullptr), 0);
    EXPECT_EQ(m_host.dispatch(effCanBeAutomated, 3), 1);
    EXPECT_EQ(m_host.dispatch(effCanBeAutomated, 148), 0);
}

} // namespace

namespace {

// Adds nothing to the fixture; the separate name lets the threaded test be picked or left out by a
// filter.
class Vst2ProbeThreaded : public Vst2Probe { };

// A host that automates from another thread while blocks run: every value
// reaches the DSP whole, and the newest one last.
TEST_F(Vst2ProbeThreaded, ParametersSetDuringBlocksArriveWithTheNewestLast)
{
    m_host.resume();
    // The buffers are made once, so the loop below calls run alone and keeps the blocks close
    // together while the other thread writes.
    m_host.prepare(64);
    std::atomic<bool> done{false};
    std::thread automation([this, &done] {
        for (int round = 1; round <= 2000; ++round) {
            // Touches 22 parameters, 0 to 147 in steps of 7, with hundredths from 0.00 to 0.99.
            // The values form a grid that a half-written float would be unlikely to hit.
            for (int32 i = 0; i < 148; i += 7)
                m_host.setParameter(i, static_cast<float>(round % 100) / 100.0f);
        }
        for (int32 i = 0; i < 148; i += 7)
            m_host.setParameter(i, 0.5f);
        done = true;
    });
    while (!done) {
        log().startBlock();
        m_host.run(64);
        // Values may be skipped when several arrive between two blocks, so the test does not count
        // them. It checks that each one delivered lies on the grid of hundredths.
        for (const ProbeCall& call : log().of(ProbeCall::SetParameter))
            ASSERT_NEAR(call.value * 100.0f, std::round(call.value * 100.0f), 1e-3f) << call.index;
    }
    // After the join the last writes of 0.5 are complete, and one more block picks up whatever the
    // loop missed.
    automation.join();
    log().startBlock();
    m_host.run(64);
    m_host.endBlock();
    for (int32 i = 0; i < 148; i += 7)
        EXPECT_FLOAT_EQ(m_host.getParameter(i), 0.5f) << i;
}

} // namespace

namespace {

using Program = hosttest::ProbePrograms::Program;

// Presets of the probe: one name that a 24-byte field cuts, one cut in the
// middle of a two-byte character (bytes 22 and 23).
const std::vector<Program> kVst2Presets = {
    {"Pads", "Warm Strings"},
    {"Leads", "A name longer than twenty-three bytes"},
    {"Keys/Electric", "Tine"},
    {"Choirs", "Twenty-two bytes here!\xC3\xA9"},
};

// An effect whose instance has presets, under a host of the given product.
class Vst2Programs {
public:
    explicit Vst2Programs(const char* product)
    {
        // The product has to be in place before open, since the host type is decided once and
        // determines whether the presets become programs.
        m_host.productString = product;
        opened = m_host.open();
        KivVstProcess* const processor = opened ? processorOf(m_host.effect()) : nullptr;
        // Stays null when the effect did not open or holds another instance. programs() follows
        // this pointer unchecked, so each test asserts opened and probe first.
        probe = processor ? dynamic_cast<hosttest::ProbePlugin*>(processor->instance()) : nullptr;
    }

    Vst2Host& host() { return m_host; }
    hosttest::ProbePrograms& programs() { return probe->programs; }
    Strings indexedNames()
    {
        Strings names;
        // The count is read from the effect's record on each pass, so the names follow a list that
        // has grown or shrunk since the last call.
        for (int32 i = 0; i < m_host.effect()->numPrograms; ++i)
            names.push_back(m_host.text(effGetProgramNameIndexed, i));
        return names;
    }
    std::string fullName(float program)
    {
        char* name = nullptr;
        // Asks for a name longer than the VST2 field through the vendor call, with the program
        // number in opt. The result is copied at once because the buffer belongs to the adapter,
        // and a refused request stays distinct from an empty name.
        const intptr answer =
            m_host.dispatch(effVendorSpecific, kiv::fourCC("Pax!"), kiv::fourCC("gNAM"), &name, program);
        return answer == kivvst::kKivHandshake && name ? std::string(name) : std::string("<no answer>");
    }

    bool opened = false;
    hosttest::ProbePlugin* probe = nullptr;

private:
    // Declared above the host so that the presets are registered before an effect is made and
    // removed after it is gone.
    hosttest::ProbeRegistration m_registration{kVst2Presets};
    Vst2Host m_host{&VSTPluginMain};
};

// Hosts of types 0 and 4 see the instance's presets as VST2 programs and
// choose them through the instance; any other host sees one program.
TEST(Vst2ProgramList, FollowsTheHostType)
{
    struct Case {
        const char* product;
        Strings names;
        bool instanceChooses;
    };
    // The list of type 4 holds 23 bytes of a name; the VST2 field 24.
    const Case cases[] = {
        {"Jox", {"Warm Strings", "A name longer than twen", "Tine", "Twenty-two bytes here!"}, true},
        {"Qel", {"Warm Strings", "A name longer than twent", "Tine", "Twenty-two bytes here!\xC3\xA9"}, true},
        {"Reaper", {"default"}, false},
    };
    for (const Case& c : cases) {
        Vst2Programs effect(c.product);
        ASSERT_TRUE(effect.opened && effect.probe) << c.product;
        Vst2Host& host = effect.host();
        EXPECT_EQ(effect.indexedNames(), c.names) << c.product;
        EXPECT_EQ(host.text(effGetProgramName), c.names.front()) << c.product;

        host.clearCalls();
        host.dispatch(effSetProgram, 0, 2);
        // The probe's own current stays at -1 when the program change was not passed on to it, as
        // for "Reaper", where the effect keeps reporting program 0.
        EXPECT_EQ(effect.programs().current, c.instanceChooses ? 2 : -1) << c.product;
        EXPECT_EQ(host.dispatch(effGetProgram), c.instanceChooses ? 2 : 0) << c.product;
        EXPECT_EQ(host.text(effGetProgramName), c.instanceChooses ? "Tine" : "default") << c.product;
        // The instance's load re-reads the list: the host updates its display.
        EXPECT_EQ(host.count(audioMasterUpdateDisplay) > 0, c.instanceChooses) << c.product;
    }
}

TEST(Vst2ProgramList, FullNamesThroughTheProgramNameRequest)
{
    Vst2Programs effect("Jox");
    ASSERT_TRUE(effect.opened && effect.probe);
    // The name is the category, a slash and the uncut preset name. A category may hold a slash
    // itself, so "Keys/Electric" and "Tine" give two slashes below, and the text cannot be split
    // at the first one.
    EXPECT_EQ(effect.fullName(1.0f), "Leads/A name longer than twenty-three bytes");
    EXPECT_EQ(effect.fullName(3.0f), "Choirs/Twenty-two bytes here!\xC3\xA9");
    // -1 is the instance's current program; before there is one, nothing.
    EXPECT_EQ(effect.fullName(-1.0f), "");
    effect.host().dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(effect.fullName(-1.0f), "Keys/Electric/Tine");
    // There are four presets, so 9 lies past the end. The request is still answered, with an empty
    // name rather than a refusal.
    EXPECT_EQ(effect.fullName(9.0f), "");
}

// The instance changes its program or its names itself (a MIDI program
// change, a preset saved): the count, the names and the program the host
// reads follow, and the host is told to re-read them.
TEST(Vst2ProgramList, TheInstancesOwnChangesReachTheHost)
{
    Vst2Programs effect("Jox");
    ASSERT_TRUE(effect.opened && effect.probe);
    Vst2Host& host = effect.host();

    host.clearCalls();
    effect.programs().programs.push_back({"Bass", "Sub"});
    // Adding the preset to the probe's list tells nobody. The program change makes the adapter
    // read the list again, and the count rises to 5 with it.
    effect.programs().setProgram(4);
    EXPECT_EQ(host.effect()->numPrograms, 5);
    EXPECT_EQ(host.dispatch(effGetProgram), 4);
    EXPECT_EQ(host.text(effGetProgramNameIndexed, 4), "Sub");
    EXPECT_GT(host.count(audioMasterUpdateDisplay), 0);

    // Fewer names: a current program beyond them is not reported.
    host.clearCalls();
    effect.programs().programs.resize(2);
    effect.programs().current = -1;
    // Here names and current program are changed directly, so this call is what announces them.
    // Program 4 no longer exists among two names, and the effect reports 0.
    effect.programs().automation->programNamesChanged();
    EXPECT_EQ(host.effect()->numPrograms, 2);
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    EXPECT_EQ(effect.indexedNames(), (Strings{"Warm Strings", "A name longer than twen"}));
    EXPECT_GT(host.count(audioMasterUpdateDisplay), 0);

    // From the audio thread the host hears of it at the next idle call.
    std::thread([&effect] { effect.programs().setProgram(1); }).join();
    // Still the old program: the change made on the other thread is waiting. The sleep lets the 40
    // ms timer fall due, and the idle call then passes it on.
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host.dispatch(effEditIdle);
    EXPECT_EQ(host.dispatch(effGetProgram), 1);
}

} // namespace
