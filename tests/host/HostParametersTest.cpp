/*
 * Checks how an instrument's parameters are shown to a host: their info, value texts, normalised
 * values and MIDI controller mapping. TypedDsp supplies a small table under the test's control,
 * while InstrumentSide creates the real instrument. A Container is filled from the DSP once, but
 * later calls are handed the DSP again and read its rows and values at that moment. Instrument
 * parameters thus live in the DSP, and the MIDI controller parameters that follow them live in the
 * container.
 */
#include "host/HostParameters.h"
#include "host/HostText.h"

#include "kivPlugin/Router.h"
#include "parameters/kzDSP.h"
#include "parameters/kzParameterType.h"
#include "platform/vst3/Strings.h"

#include "../kivPlugin/InstanceRig.h"
#include "StateRig.h"
#include "support/CommaLocale.h"
#include "support/RecordingHostAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kivvst;
using vst3::ParameterInfo;

// 128 is the length of a String128, the longest field read here.
std::string text(const vst3::char16* wide)
{
    return vst3::utf16ToUtf8(wide, 128);
}

const kzParameterTypeFloat kPercent("%.1f", "%", 0.0f, 100.0f);
// The degree sign is a single Windows-1252 byte here; the host must get it as the UTF-8 bytes C2
// B0.
const kzParameterTypeFloat kDegrees("%.0f", "\xB0", 0.0f, 360.0f);
const kzParameterTypeOnOff kOnOff;
// Two choices make one step, so 0.0 is Poly and 1.0 is Mono.
const kzParameterTypeString kModes("Poly|Mono");
const kzParameterTypeNote kNote(nullptr, nullptr, 0, 127, 12);

// A DSP with a few typed rows whose names a test may change.
class TypedDsp : public kzDSP {
public:
    TypedDsp()
        : kzDSP(nullptr, nullptr)
    {
        names = {"Level", "Angle", "Switch", "Voice Mode", "Low Key", "Untyped", "Untyped Fixed"};
        // The rows cover a short name that is given, null or empty, a fixed row with and without a
        // type, and a row past the end of the count.
        rows = {
            {0, "LEVEL", -1, 0.75f, nullptr, &kPercent, nullptr, 0, "Lvl"},
            {1, "ANGLE", -1, 0.25f, nullptr, &kDegrees, nullptr, 0, nullptr},
            {2, "SWITCH", -1, 1.0f, nullptr, &kOnOff, nullptr, 0, ""},
            {3, "VOICEMODE", -1, 0.0f, nullptr, &kModes, nullptr, kzParameterDescriptor::kNotAutomatable, nullptr},
            {4, "LO_KEY", -1, 0.0f, nullptr, &kNote, nullptr, 3, nullptr},
            {5, "UNTYPED", -1, 0.4f, nullptr, nullptr, nullptr, 0, nullptr},
            {6, "UNTYPED_FIXED", -1, 0.4f, nullptr, nullptr, nullptr, kzParameterDescriptor::kNotAutomatable, nullptr},
            {7, "HIDDEN", -1, 0.0f, "Hidden", &kOnOff, nullptr, 0, nullptr},
        };
        rename();
        // Seven of the eight rows count as parameters; HIDDEN exists only to show that the row
        // after the count stays out of the host's reach. The table is read in place, so the vector
        // must not be resized after this call.
        setParameterTable(rows.data(), 7, 8);
    }

    // The rows hold bare pointers into the strings of names, and assigning a string may move its
    // characters. Call this after each change to names and before the table is read again. HIDDEN
    // has no entry in names and keeps its literal.
    void rename()
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            rows[i].name = names[i].c_str();
    }

    std::vector<std::string> names;
    std::vector<kzParameterDescriptor> rows;
};

// Fills the container on construction. The count in added covers the instrument parameters only,
// while the container also holds the MIDI controller ones.
struct Container {
    explicit Container(kivPlugin::IDSPInterface* dsp) { added = addHostParameters(parameters, dsp); }

    // The DSP is an argument and not a member, so that a test can ask with none. The expected
    // result is one too, so that refused indexes take the same path; the record starts zeroed and
    // can be returned even then.
    ParameterInfo info(int index, kivPlugin::IDSPInterface* dsp, vst3::tresult expected = vst3::kResultOk)
    {
        ParameterInfo result{};
        EXPECT_EQ(parameterInfo(parameters, dsp, index, result), expected) << index;
        return result;
    }

    vst3::ParameterContainer parameters;
    int added = 0;
};

// The instrument's instance as the controller finds it.
struct InstrumentSide {
    InstrumentSide()
        : plugin(plugintest::createInstance(&host))
    {
        // The router is a borrowed pointer into the plugin's instance and is valid only as long as
        // plugin is.
        router = dynamic_cast<Router*>(plugin->queryInterface(kivPlugin::kDspInterfaceId));
    }
    // Declared before plugin because the instance is created with a pointer to it: members are
    // destroyed in reverse order, so the host outlives the plugin.
    ormel2test::RecordingHostAdapter host;
    plugintest::PluginPtr plugin;
    Router* router = nullptr;
};

TEST(HostParameters, InstrumentHas148ParametersThenTheMidiControllerParameters)
{
    InstrumentSide side;
    Container c(side.router);
    EXPECT_EQ(c.added, 148);
    // 148 instrument parameters plus 16 channels of 130 controllers each: 148 + 2080 = 2228.
    EXPECT_EQ(c.parameters.getParameterCount(), 2228);

    const ParameterInfo first = c.info(148, side.router);
    EXPECT_EQ(first.id, 9999u);
    EXPECT_EQ(text(first.title), "0");
    EXPECT_EQ(first.flags & ParameterInfo::kCanAutomate, 0);
    EXPECT_EQ(text(first.shortTitle), "");
    EXPECT_EQ(text(first.units), "");
    EXPECT_EQ(first.stepCount, 0);
    EXPECT_EQ(first.defaultNormalizedValue, 0.0);
    EXPECT_EQ(first.unitId, vst3::kRootUnitId);

    // The ids run on from 9999, so the last is 9999 + 2079 = 12078, while the titles count from 0.
    const ParameterInfo last = c.info(148 + 2079, side.router);
    EXPECT_EQ(last.id, 12078u);
    EXPECT_EQ(text(last.title), "2079");
    c.info(2228, side.router, vst3::kResultFalse);
    c.info(-1, side.router, vst3::kResultFalse);

    // For instrument parameters the index and the id are the same number, which lets other calls
    // use the id as the row.
    for (int i = 0; i < 148; ++i) {
        const ParameterInfo info = c.info(i, side.router);
        EXPECT_EQ(info.id, static_cast<vst3::ParamID>(i));
        EXPECT_EQ(info.unitId, kInstrumentParameterUnit);
    }
}

TEST(HostParameters, ExactlyTheFourPlayModeRowsOfEachPartAreNotAutomatable)
{
    InstrumentSide side;
    Container c(side.router);
    std::vector<int> fixed;
    for (int i = 0; i < 148; ++i) {
        if ((c.info(i, side.router).flags & ParameterInfo::kCanAutomate) == 0)
            fixed.push_back(i);
    }
    // The rows are 114 + 10 * part + 0 to 3 for the four parts; the third part, for example, has
    // 134 to 137.
    EXPECT_THAT(
        fixed, testing::ElementsAre(114, 115, 116, 117, 124, 125, 126, 127, 134, 135, 136, 137, 144, 145, 146, 147));
}

TEST(HostParameters, InfoComesFromTheRow)
{
    TypedDsp dsp;
    // Set before the container is filled, and different from the row's default of 0.75: the info
    // must report the default, while the parameter itself starts at the DSP's present value.
    dsp.setParameter(0, 0.3f);
    Container c(&dsp);
    ASSERT_EQ(c.added, 7);

    struct Case {
        int index;
        const char* title;
        const char* shortTitle;
        const char* units;
        int steps;
        double defaultValue;
        bool automatable;
    };
    // A null or empty short name falls back to the first seven characters of the title, so "Voice
    // Mode" becomes "Voice M". The steps are one less than the number of choices: 1 for a switch,
    // 127 for the notes 0 to 127.
    const Case cases[] = {
        {0, "Level", "Lvl", "%", 0, 0.75, true},
        {1, "Angle", "Angle", "\xC2\xB0", 0, 0.25, true},
        {2, "Switch", "Switch", "", 1, 1.0, true},
        {3, "Voice Mode", "Voice M", "", 1, 0.0, false},
        {4, "Low Key", "Low Key", "", 127, 0.0, false},
        // Rows without a type: "dB", no steps, default 0 and always automatable.
        {5, "Untyped", "Untyped", "dB", 0, 0.0, true},
        {6, "Untyped Fixed", "Untyped", "dB", 0, 0.0, true},
    };
    for (const Case& k : cases) {
        const ParameterInfo info = c.info(k.index, &dsp);
        EXPECT_EQ(text(info.title), k.title) << k.index;
        EXPECT_EQ(text(info.shortTitle), k.shortTitle) << k.index;
        EXPECT_EQ(text(info.units), k.units) << k.index;
        EXPECT_EQ(info.stepCount, k.steps) << k.index;
        // Compared as floats because the rows store floats; widened to double, a value such as
        // 0.3f is not equal to 0.3.
        EXPECT_FLOAT_EQ(static_cast<float>(info.defaultNormalizedValue), static_cast<float>(k.defaultValue)) << k.index;
        EXPECT_EQ((info.flags & ParameterInfo::kCanAutomate) != 0, k.automatable) << k.index;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(c.parameters.getParameter(0)->getNormalized()), 0.3f);
}

TEST(HostParameters, InfoFollowsTheRowAtTheTimeOfTheCall)
{
    TypedDsp dsp;
    Container c(&dsp);
    // 71 bytes, of which the title keeps 63. With the short name gone as well, the short title is
    // cut from the new name.
    dsp.names[0] = std::string(70, 'x') + "\x80";
    dsp.rows[0].shortName = nullptr;
    dsp.rename();
    const ParameterInfo info = c.info(0, &dsp);
    EXPECT_EQ(text(info.title), std::string(63, 'x'));
    EXPECT_EQ(text(info.shortTitle), "xxxxxxx");

    // Windows-1252 bytes reach the host as their characters.
    dsp.names[0] = "Gain \x80\xB0";
    dsp.rename();
    // 0x80 is the euro sign in Windows-1252, E2 82 AC in UTF-8, and 0xB0 is the degree sign, C2
    // B0.
    EXPECT_EQ(text(c.info(0, &dsp).title), "Gain \xE2\x82\xAC\xC2\xB0");

    // Without a DSP an instrument parameter has no info; the others keep theirs.
    c.info(0, nullptr, vst3::kResultFalse);
    // Index 7 is the first one after the seven instrument parameters, so it is a MIDI controller
    // parameter and needs no DSP.
    EXPECT_EQ(c.info(7, nullptr).id, kMidiControllerParamBase);
}

TEST(HostParameters, ValueTextsAreTheTypesTexts)
{
    TypedDsp dsp;
    struct Case {
        vst3::ParamID id;
        double value;
        const char* text;
    };
    // The value is scaled to the type's range: 0.25 of 360 degrees is 90, and 60/127 is note 60,
    // C3. A row without a type succeeds with an empty text. NaN counts as 0 and 7.0 as 1.
    const Case cases[] = {
        {0, 0.5, "50.0"},
        {0, 1.0, "100.0"},
        {1, 0.25, "90"},
        {2, 0.0, "Off"},
        {2, 1.0, "On"},
        {3, 1.0, "Mono"},
        {4, 60.0 / 127, "C3"},
        {5, 0.5, ""},
        {0, std::nan(""), "0.0"},
        {0, 7.0, "100.0"},
    };
    for (const Case& k : cases) {
        // The leading question mark shows that an empty text is really written and not just left
        // as it was.
        vst3::String128 string = {'?'};
        ASSERT_EQ(paramStringByValue(&dsp, k.id, k.value, string), vst3::kResultOk) << k.id;
        EXPECT_EQ(text(string), k.text) << k.id << " " << k.value;
    }
    vst3::String128 string;
    // Id 7 has a row, HIDDEN, but lies past the count, so it is refused like a MIDI controller id
    // or a missing DSP.
    EXPECT_EQ(paramStringByValue(&dsp, 7, 0.0, string), vst3::kResultFalse);
    EXPECT_EQ(paramStringByValue(&dsp, kMidiControllerParamBase, 0.0, string), vst3::kResultFalse);
    EXPECT_EQ(paramStringByValue(nullptr, 0, 0.0, string), vst3::kResultFalse);
}

TEST(HostParameters, InstrumentValueTexts)
{
    InstrumentSide side;
    struct Case {
        vst3::ParamID id;
        double value;
        const char* text;
    };
    // Mod-wheel wave and destination, arpeggiator rate, voice mode and mono mode of part A.
    const Case cases[] = {
        {22, 0.0, "Const"},
        {22, 1.0, "Random"},
        {24, 0.0, "Pitch"},
        {24, 1.0, "Pan"},
        {31, 0.0, "1"},
        {31, 1.0, "32T"},
        {114, 0.0, "Poly"},
        {114, 1.0, "Mono"},
        {115, 1.0, "Low"},
    };
    for (const Case& k : cases) {
        vst3::String128 string;
        ASSERT_EQ(paramStringByValue(side.router, k.id, k.value, string), vst3::kResultOk) << k.id;
        EXPECT_EQ(text(string), k.text) << k.id << " " << k.value;
    }
    // Every row's text is its type's text.
    for (int id = 0; id < 148; ++id) {
        const kzParameterDescriptor* row = side.router->getParameterInfo(id);
        ASSERT_NE(row, nullptr);
        // Zeroed so that a row without a type expects an empty text.
        char expected[kTextBufferSize] = {};
        if (row->type)
            row->type->valueToText(expected, sizeof expected, 0.5f);
        vst3::String128 string;
        ASSERT_EQ(paramStringByValue(side.router, static_cast<vst3::ParamID>(id), 0.5, string), vst3::kResultOk);
        vst3::String128 wide;
        // The expected text goes through the same widening and length limit, so a long text is cut
        // alike on both sides.
        widenText(wide, 128, expected, kMaxValueTextChars);
        EXPECT_EQ(text(string), text(wide)) << id;
    }
}

// The mod-wheel rate rows show the part's LFO 2 rate at the row's value.
TEST(HostParameters, ModWheelRateTextsFollowTheRow)
{
    InstrumentSide side;
    // One row in each of the four parts, 25 ids apart.
    for (vst3::ParamID id : {23u, 48u, 73u, 98u}) {
        // The scale is geometric: from one cycle in 30 seconds to 30 per second is a factor of
        // 900, and half way the factor is 30, which gives 1 Hz.
        for (auto [v, expected] :
            {std::pair<float, const char*>{0.0f, "30.00 sec"}, {0.5f, "1.00 Hz"}, {1.0f, "30.00 Hz"}}) {
            // Stored first, so that the row's own value and the value passed in agree when the
            // text is made.
            side.router->setParameter(static_cast<int>(id), v);
            vst3::String128 string;
            ASSERT_EQ(paramStringByValue(side.router, id, v, string), vst3::kResultOk) << id;
            EXPECT_EQ(text(string), expected) << id << " at " << v;
        }
    }
}

TEST(HostParameters, ValueTextsIgnoreACommaDecimalLocale)
{
    const ormel2test::CommaDecimalLocale commaLocale;
    // Without an active comma locale the test would pass without proving anything. With one, plain
    // printf formatting would give "50,5".
    ASSERT_TRUE(commaLocale.active());
    TypedDsp dsp;
    vst3::String128 string;
    ASSERT_EQ(paramStringByValue(&dsp, 0, 0.505, string), vst3::kResultOk);
    EXPECT_EQ(text(string), "50.5");
}

TEST(HostParameters, MidiControllerMapping)
{
    const MidiControllerMap map;
    struct Case {
        vst3::int32 bus;
        vst3::int16 channel;
        vst3::CtrlNumber controller;
        vst3::tresult result;
        vst3::ParamID id;
    };
    // The id is 9999 + 130 * channel + controller: channel 2 with controller 7 gives 9999 + 260 +
    // 7 = 10266. Controller 130 must be refused because its id would be that of controller 0 on
    // channel 3. Only bus 0 is mapped.
    const Case cases[] = {
        {0, 2, 7, vst3::kResultOk, 10266},
        {0, 0, 0, vst3::kResultOk, 9999},
        {0, 0, vst3::kAfterTouch, vst3::kResultOk, 9999 + 128},
        {0, 15, vst3::kPitchBend, vst3::kResultOk, 12078},
        {0, 2, 130, vst3::kResultFalse, 0},
        {0, 2, -1, vst3::kResultFalse, 0},
        {1, 2, 7, vst3::kResultFalse, 0},
        {-1, 2, 7, vst3::kResultFalse, 0},
        {0, 16, 7, vst3::kResultFalse, 0},
        {0, -1, 7, vst3::kResultFalse, 0},
    };
    for (const Case& k : cases) {
        vst3::ParamID id = 0;
        EXPECT_EQ(map.lookup(k.bus, k.channel, k.controller, id), k.result)
            << k.bus << " " << k.channel << " " << k.controller;
        EXPECT_EQ(id, k.id);
    }
}

TEST(HostParameters, NormalisedValuesOfInstrumentParametersAreTheDsps)
{
    TypedDsp dsp;
    statetest::Log log;
    statetest::LoggingEditor editor(log);
    Container c(&dsp);

    EXPECT_EQ(setNormalizedValue(c.parameters, &dsp, &editor, 2, 0.0), vst3::kResultOk);
    EXPECT_EQ(dsp.getParameter(2), 0.0f);
    EXPECT_THAT(log, testing::ElementsAre("editor value 2 0"));
    // Changed behind the container's back: the value read next must come from the DSP, not from a
    // copy the container kept.
    dsp.setParameter(2, 1.0f);
    EXPECT_EQ(normalizedValue(c.parameters, &dsp, 2), 1.0);

    // Hosts' values outside 0..1 reach the DSP and the editor clamped.
    setNormalizedValue(c.parameters, &dsp, &editor, 0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(dsp.getParameter(0), 0.0f);
    // The editor is optional; without one the value still reaches the DSP.
    setNormalizedValue(c.parameters, &dsp, nullptr, 0, 3.0);
    EXPECT_EQ(dsp.getParameter(0), 1.0f);

    // 7 is the count, not an instrument parameter: neither the DSP nor the editor hears of it.
    log.clear();
    EXPECT_EQ(setNormalizedValue(c.parameters, &dsp, &editor, 7, 0.5), vst3::kResultFalse);
    EXPECT_EQ(dsp.getParameter(7), 0.0f);
    EXPECT_EQ(normalizedValue(c.parameters, &dsp, 7), 0.0);
    EXPECT_TRUE(log.empty());

    // MIDI-controller parameters keep their value in the container.
    EXPECT_EQ(setNormalizedValue(c.parameters, &dsp, &editor, 10266, 0.25), vst3::kResultOk);
    // Id 10266 is controller 7 on channel 2. Its value is read back from the container, and the
    // log stays empty because the editor is told of instrument parameters only.
    EXPECT_EQ(normalizedValue(c.parameters, &dsp, 10266), 0.25);
    EXPECT_TRUE(log.empty());
}

TEST(HostParameters, RootUnitHasNoParent)
{
    // The root unit has the id that the MIDI controller parameters give as their unit; the
    // instrument parameters name kInstrumentParameterUnit instead.
    const auto unit = createRootUnit();
    EXPECT_EQ(unit->getInfo().id, vst3::kRootUnitId);
    EXPECT_EQ(unit->getInfo().parentUnitId, vst3::kNoParentUnitId);
    EXPECT_EQ(unit->getInfo().programListId, kProgramListId);
    EXPECT_EQ(text(unit->getInfo().name), "Root");
}

} // namespace
