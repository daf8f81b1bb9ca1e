// The built module as a VST2 host loads it: dlopen, VSTPluginMain with the
// test host's callback, then the dispatcher. The record is read at its
// published byte offsets; sound, state and texts are compared with what the
// module does as a VST3 module.

#include "HostRig.h"
#include "Vst2Host.h"

#include "ormel2-host/Module.h"
#include "ormel2-host/PluginInstance.h"
#include "platform/vst3/Strings.h"
#include "tools/common/AllocationCounter.h"
#include "tools/common/DemoContent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vst2;
using hosttest::Vst2Host;

// "Orm2" with 'O' in the lowest byte.
constexpr int32 kUniqueId = 846033487;
// "2.4.0.82a3f41": 2, 4, 0, 82 from the top byte down.
constexpr int32 kVersion = 0x02040052;

// Fixture for the loaded module. Each test gets its own settings and content folder, while
// builtModuleEntry loads the module once for the process, so nothing here may count on a freshly
// loaded module.
class Vst2Module : public testing::Test {
protected:
    Vst2Module()
        : m_settings(std::string())
    {
        // The folder is installed before any effect exists. Tests that need sound fill it with
        // writeDemoContent ahead of openHost, so the effect finds the content when it is made.
        m_contentFolder = ormel2test::installContentFolder(m_settings.folder().path() + "/programs", false);
    }

    void SetUp() override
    {
        std::string error;
        m_entry = hosttest::builtModuleEntry(error);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test hands a
        // null entry point to a host.
        ASSERT_NE(m_entry, nullptr) << error;
    }

    // EXPECT stands here because ASSERT cannot be used in a function that returns a value. A
    // failed open comes back as null, and callers must check it with ASSERT_TRUE before they use
    // the host.
    std::unique_ptr<Vst2Host> openHost()
    {
        auto host = std::make_unique<Vst2Host>(m_entry);
        EXPECT_TRUE(host->open());
        return host->effect() ? std::move(host) : nullptr;
    }

    // Blocks of 512 frames; the largest sample of all of them.
    static float play(Vst2Host& host, int blocks)
    {
        float largest = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            host.process(512);
            // Each block's peak goes into a running maximum, so a sound that starts late or fades
            // before the last block still counts. Twenty blocks are 10240 frames, about 232 ms at
            // 44100 Hz.
            largest = std::max(largest, host.peak());
        }
        return largest;
    }

    // Puts a note-on with velocity 100 at frame 0 of the coming block and hands it over at once.
    // It is heard once the caller processes a block.
    static void noteOn(Vst2Host& host, std::uint8_t key)
    {
        host.midi(0, 0x90, key, 100);
        host.sendEvents();
    }

    hosttest::IsolatedSettings m_settings;
    std::string m_contentFolder;
    PluginMainProc m_entry = nullptr;
};

// Reads a field by its byte offset instead of by its member name, so a wrong layout of the AEffect
// declaration cannot hide behind itself. The offsets are those of a 64-bit build, where the first
// pointer follows the four-byte magic at 8. memcpy avoids reading through a pointer of another
// type.
template <class T> T at(const AEffect* effect, std::size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(effect) + offset, sizeof value);
    return value;
}

TEST_F(Vst2Module, TheRecordCarriesTheInstrumentsIdentity)
{
    const auto host = openHost();
    ASSERT_TRUE(host);
    const AEffect* const effect = host->effect();
    EXPECT_EQ(at<int32>(effect, 0), 0x56737450); // 'VstP'
    EXPECT_EQ(at<int32>(effect, 112), kUniqueId);
    EXPECT_EQ(at<int32>(effect, 116), kVersion);
    const auto flags = at<int32>(effect, 56);
    // Compared as a mask, 0x130 in sum, so further flags such as the one for an editor may be set
    // without failing the test.
    constexpr int32 kSynthReplacingChunks = 0x100 | 0x10 | 0x20;
    EXPECT_EQ(flags & kSynthReplacingChunks, kSynthReplacingChunks);
    // 32-bit samples only; a synthesiser sounds with the transport stopped.
    EXPECT_EQ(flags & (0x1000 | 0x200), 0);
    EXPECT_EQ(at<int32>(effect, 40), 1); // programs
    EXPECT_EQ(at<int32>(effect, 44), 148); // parameters
    EXPECT_EQ(at<int32>(effect, 48), 4); // two stereo inputs
    EXPECT_EQ(at<int32>(effect, 52), 2);
    EXPECT_EQ(at<float>(effect, 92), 1.0f);
    // The slot at 128 is the double-precision call. It must be filled too, although the flags
    // above deny 64-bit samples.
    for (const std::size_t function : {8u, 16u, 24u, 32u, 120u, 128u})
        EXPECT_NE(at<void*>(effect, function), nullptr) << function;

    EXPECT_EQ(host->dispatch(effGetPlugCategory), kPlugCategSynth);
    EXPECT_EQ(host->text(effGetEffectName), "Ormel!2");
    EXPECT_EQ(host->text(effGetProductString), "Ormel!2");
    EXPECT_EQ(host->text(effGetVendorString), "Kivvora");
    EXPECT_EQ(host->dispatch(effGetVendorVersion), kVersion);
    EXPECT_EQ(host->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host->dispatch(effGetNumMidiInputChannels), 16);
    EXPECT_EQ(host->dispatch(effGetNumMidiOutputChannels), 0);
    EXPECT_EQ(host->dispatch(effGetTailSize), 0);
    EXPECT_EQ(host->dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
    EXPECT_EQ(host->text(effGetProgramNameIndexed, 0), "default");

    Vst2Host ancient(m_entry);
    // The answer has to be set before open, because the effect asks for the version inside its
    // entry point. With 0 the entry point returns no effect and open reports false.
    ancient.versionAnswer = 0;
    EXPECT_FALSE(ancient.open());
}

TEST_F(Vst2Module, NotesSentAsMidiEventsSound)
{
    hosttest::writeDemoContent(m_contentFolder);
    const auto host = openHost();
    ASSERT_TRUE(host);
    host->resume(44100.0f, 512);
    // Exact silence before the note shows that the level measured after it comes from the note and
    // not from something already sounding.
    EXPECT_EQ(play(*host, 4), 0.0f);
    noteOn(*host, 60);
    EXPECT_GT(play(*host, 20), 1e-3f);
    host->midi(0, 0x80, 60, 0);
    host->sendEvents();
    play(*host, 4);
    host->suspend();
}

TEST_F(Vst2Module, TwoInstancesPlayAndKeepTheirParametersApart)
{
    hosttest::writeDemoContent(m_contentFolder);
    const auto first = openHost();
    const auto second = openHost();
    ASSERT_TRUE(first && second);
    first->resume();
    second->resume();
    noteOn(*first, 64);
    float firstPeak = 0.0f;
    float secondPeak = 0.0f;
    // The blocks alternate between two effects living in one process. A note sent to the first
    // that leaked through shared state would make the second peak non-zero.
    for (int b = 0; b < 20; ++b) {
        first->process(512);
        second->process(512);
        firstPeak = std::max(firstPeak, first->peak());
        secondPeak = std::max(secondPeak, second->peak());
    }
    EXPECT_GT(firstPeak, 1e-3f);
    EXPECT_EQ(secondPeak, 0.0f);

    const float before = first->getParameter(6);
    // The new value is at least 0.4 away from the old one: 0.5 gives 0.9, and 0.6 gives 0.1. The
    // inequality below therefore cannot fail through a chance match.
    second->setParameter(6, before > 0.5f ? 0.1f : 0.9f);
    EXPECT_FLOAT_EQ(first->getParameter(6), before);
    EXPECT_NE(second->getParameter(6), before);
}

// Parameter values that an untouched instance does not have.
const std::vector<std::pair<int32, float>> kChangedValues = {
    {0, 0.125f}, {6, 0.25f}, {13, 0.625f}, {107, 1.0f}, {118, 0.875f}};

TEST_F(Vst2Module, AChunkBringsBackTheSameParametersThroughBankAndProgramCalls)
{
    const auto source = openHost();
    ASSERT_TRUE(source);
    for (const auto& [index, value] : kChangedValues)
        source->setParameter(index, value);
    for (const bool preset : {false, true}) {
        SCOPED_TRACE(preset ? "program" : "bank");
        const std::vector<char> chunk = source->chunk(preset);
        // Two little-endian 64-bit lengths, then both states.
        ASSERT_GE(chunk.size(), 16u);
        std::int64_t component = 0;
        std::int64_t controller = 0;
        // Both lengths are built from their top byte down. Bytes 2C 01 followed by zeros give 1,
        // then 1 << 8 | 0x2C = 300. The unsigned cast matters for bytes from 0x80 up, which a
        // signed char would extend over the higher bits.
        for (int i = 7; i >= 0; --i) {
            component = component << 8 | static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]);
            controller = controller << 8 | static_cast<unsigned char>(chunk[static_cast<std::size_t>(8 + i)]);
        }
        EXPECT_GT(component, 0);
        EXPECT_GT(controller, 0);
        EXPECT_EQ(16 + component + controller, static_cast<std::int64_t>(chunk.size()));

        const auto target = openHost();
        ASSERT_TRUE(target);
        // The fresh effect must differ from the source at the changed indices, otherwise equal
        // values after the restore would prove nothing.
        for (const auto& [index, value] : kChangedValues)
            ASSERT_NE(target->getParameter(index), value) << index;
        EXPECT_EQ(target->restore(chunk, preset), 1);
        for (int32 i = 0; i < 148; ++i)
            EXPECT_EQ(target->getParameter(i), source->getParameter(i)) << i;
    }
}

TEST_F(Vst2Module, HostileChunksAreRefusedAndChangeNothing)
{
    hosttest::writeDemoContent(m_contentFolder);
    const auto source = openHost();
    ASSERT_TRUE(source);
    for (const auto& [index, value] : kChangedValues)
        source->setParameter(index, value);
    const std::vector<char> good = source->chunk();
    ASSERT_GT(good.size(), 16u);

    // Builds a chunk with the two given lengths in little-endian order and zeros after them. total
    // is the real size, at least 16, and need not agree with the lengths, which is what most cases
    // below rely on.
    const auto header = [](std::int64_t component, std::int64_t controller, std::size_t total) {
        std::vector<char> bytes(std::max<std::size_t>(total, 16), 0);
        for (int i = 0; i < 8; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint64_t>(component) >> (8 * i));
            bytes[static_cast<std::size_t>(8 + i)] =
                static_cast<char>(static_cast<std::uint64_t>(controller) >> (8 * i));
        }
        return bytes;
    };
    std::int64_t componentSize = 0;
    std::memcpy(&componentSize, good.data(), 8);
    std::vector<char> cut(good.begin(), good.end() - 1);
    // Consistent lengths around a component state cut in half.
    std::vector<char> halved = header(componentSize / 2, 0, 16 + static_cast<std::size_t>(componentSize / 2));
    // The lengths of this chunk add up, so a check of the header alone would let it through. The
    // refusal has to come from reading the component state itself.
    std::copy_n(good.begin() + 16, componentSize / 2, halved.begin() + 16);
    std::vector<char> noise = header(200, 0, 216);
    // A fixed seed gives the same 200 bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::size_t i = 16; i < noise.size(); ++i)
        noise[i] = static_cast<char>(random());
    // A state that promises more values than it holds.
    std::vector<char> promising = header(8, 0, 24);
    // The count claims 2147483647 values while four bytes of the state remain after it.
    const std::int32_t tooMany = 0x7FFFFFFF;
    std::memcpy(promising.data() + 16, &tooMany, 4);

    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    // The numbers sit at the edges of the length check. In "lengths past the end", 16 + 40 + 9 is
    // 65, one more than the 64 bytes present. Two lengths of INT64_MAX cannot be added in 64
    // signed bits, so the check must not depend on a plain sum.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"shorter than the header", std::vector<char>(15, 0)},
        {"cut by one byte", cut},
        {"huge component", header(std::int64_t{1} << 62, 0, 64)},
        {"negative component", header(-1, 0, 64)},
        {"negative controller", header(0, -5, 64)},
        {"lengths past the end", header(40, 9, 64)},
        {"lengths that overflow", header(INT64_MAX, INT64_MAX, 64)},
        {"half a state", halved},
        {"noise", noise},
        {"a count it cannot back", promising},
    };

    const auto target = openHost();
    ASSERT_TRUE(target);
    std::vector<float> before;
    for (int32 i = 0; i < 148; ++i)
        before.push_back(target->getParameter(i));
    // One target takes the cases in turn and is compared with the same snapshot after each. A
    // partly applied chunk is thus reported under the case that caused it.
    for (const Case& c : cases) {
        EXPECT_EQ(target->restore(c.bytes), 0) << c.what;
        for (int32 i = 0; i < 148; ++i)
            ASSERT_EQ(target->getParameter(i), before[static_cast<std::size_t>(i)]) << c.what << ' ' << i;
    }
    // A length of 100 with a null pointer must be refused without reading from it.
    EXPECT_EQ(target->dispatch(effSetChunk, 0, 100, nullptr), 0);

    // Still whole: it plays, and takes a good chunk.
    target->resume();
    noteOn(*target, 60);
    EXPECT_GT(play(*target, 20), 1e-3f);
    EXPECT_EQ(target->restore(good), 1);
    EXPECT_EQ(target->getParameter(6), 0.25f);
}

// The UTF-8 text cut to at most n bytes, on a character boundary.
std::string cutUtf8(const std::string& text, std::size_t n)
{
    if (text.size() <= n)
        return text;
    // Steps back while the first byte left out is a continuation byte (10xxxxxx). For
    // "Caf\xC3\xA9" and n = 4, text[4] is A9, so n becomes 3; text[3] is C3, a lead byte, and
    // "Caf" remains. text[n] exists because the size is greater than n here.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

TEST_F(Vst2Module, ParameterNamesAndTextsAreTheVst3Ones)
{
    std::string error;
    const auto module = ormel2host::Module::load(ORMEL2_MODULE_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    std::vector<ormel2host::ClassInfo> classes;
    ASSERT_TRUE(module->readClasses(classes, error)) << error;
    const auto processorClass = std::find_if(classes.begin(), classes.end(),
        [](const ormel2host::ClassInfo& c) { return c.category == vst3::kVstAudioEffectClass; });
    ASSERT_NE(processorClass, classes.end());
    ormel2host::PluginInstance vst3Side(*module);
    ASSERT_TRUE(vst3Side.open(processorClass->cid.data(), error)) << error;
    vst3::IEditController* const controller = vst3Side.controller();

    const auto host = openHost();
    ASSERT_TRUE(host);
    ASSERT_EQ(host->effect()->numParams, 148);
    // Texts may follow other parameters (a modulation depth is shown in the
    // unit of its destination): both sides get the same values.
    for (int32 i = 0; i < 148; ++i) {
        for (const float value : {0.0f, 0.18f, 0.37f, 1.0f}) {
            host->setParameter(i, value);
            controller->setParamNormalized(static_cast<vst3::ParamID>(i), value);
            vst3::ParameterInfo info{};
            ASSERT_EQ(controller->getParameterInfo(i, info), vst3::kResultOk) << i;
            ASSERT_EQ(info.id, static_cast<vst3::ParamID>(i));
            const std::string title = vst3::utf16ToUtf8(info.title, 128);
            // Titles of up to 31 bytes can be compared whole. Units and displays are cut to 8
            // bytes on the VST3 side first, since that is the length the VST2 side gives.
            ASSERT_LE(title.size(), 31u) << i;
            EXPECT_EQ(host->text(effGetParamName, i), title) << i;
            EXPECT_EQ(host->text(effGetParamLabel, i), cutUtf8(vst3::utf16ToUtf8(info.units, 128), 8)) << i;
            EXPECT_EQ(host->dispatch(effCanBeAutomated, i), (info.flags & vst3::ParameterInfo::kCanAutomate) ? 1 : 0)
                << i;
            vst3::String128 text = {};
            ASSERT_EQ(controller->getParamStringByValue(info.id, value, text), vst3::kResultOk) << i;
            EXPECT_EQ(host->text(effGetParamDisplay, i), cutUtf8(vst3::utf16ToUtf8(text, 128), 8)) << i << ' ' << value;
        }
    }
    vst3Side.close();
}

TEST_F(Vst2Module, ProcessReplacingAllocatesNothingWhileNotesPlay)
{
    if (!ormel2test::allocationCountingInstalled())
        GTEST_SKIP() << "this build keeps the sanitizer's operator new";
    hosttest::writeDemoContent(m_contentFolder);
    VstTimeInfo time{};
    time.sampleRate = 44100.0;
    time.tempo = 120.0;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstTimeSigValid;
    const auto host = openHost();
    ASSERT_TRUE(host);
    host->timeInfo = time;
    host->resume(44100.0f, 512);
    // One block runs outside the count, so work done once at the first block is not charged to the
    // blocks measured below.
    host->process(512);
    long count = 0;
    for (int b = 0; b < 16; ++b) {
        // Even blocks start the keys 48, 55, 62 and 69 at frames 0, 100, 200 and 300, and odd
        // blocks end them. The counted calls thus cover both starting and releasing voices.
        for (int n = 0; n < 4; ++n)
            host->midi(
                n * 100, static_cast<std::uint8_t>(b % 2 ? 0x80 : 0x90), static_cast<std::uint8_t>(48 + 7 * n), 90);
        host->midi(50, 0xB0, 1, static_cast<std::uint8_t>(b * 8));
        host->midi(60, 0xE0, 0, static_cast<std::uint8_t>(b * 8));
        // The event record and the buffers are made before the scope opens, because building them
        // may allocate in the host. The scope then covers the two calls a real host makes on its
        // audio thread, and endBlock releases the events after it has closed.
        VstEvents* const events = host->events();
        host->prepare(512);
        {
            const ormel2test::AllocationScope scope;
            host->dispatch(effProcessEvents, 0, 0, events);
            host->run(512);
            count += scope.count();
        }
        host->endBlock();
    }
    EXPECT_EQ(count, 0);
}

} // namespace
