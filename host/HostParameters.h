#pragma once

#include "kivPlugin/contracts/Interfaces.h"
#include "platform/vst3/Controller.h"
#include "platform/vst3/Parameter.h"
#include "platform/vst3/Unit.h"

#include <memory>

struct kzParameterDescriptor;

// The edit controller's host parameters: ids 0 .. N - 1 are the DSP's
// host-visible parameters (N = getParameterCount(false)); ids 9999 + 130 x
// channel + slot are the MIDI-controller parameters through which the host
// hands over controllers, channel pressure and pitch bend. Everything here
// asks the DSP it is given at the time of the call and keeps no pointer to it.
namespace kivvst {

constexpr vst3::ParamID kMidiControllerParamBase = 9999;
constexpr int kMidiChannelCount = 16;
// 0-127 control change, 128 channel pressure, 129 pitch bend.
constexpr int kMidiSlotsPerChannel = 130;
constexpr int kMidiControllerParamCount = kMidiChannelCount * kMidiSlotsPerChannel;
// The unit the instrument's parameters carry: a child of the root unit.
constexpr vst3::UnitID kInstrumentParameterUnit = 1;
constexpr vst3::ProgramListID kProgramListId = 1;
// Value texts and units are asked into buffers of this size.
constexpr int kTextBufferSize = 64;
constexpr int kMaxTitleChars = 63;
constexpr int kMaxShortTitleChars = 7;
constexpr int kMaxValueTextChars = 127;

// N, or 0 without a DSP.
int hostParameterCount(kivPlugin::IDSPInterface* dsp);

// Title, short title, units, step count and default of a row's info: the
// display name (63 characters), the short name or else the name (7
// characters), the type's unit for 0.0 ("dB" without a type), the type's
// step count and the row's default (0 without a type).
void describeRow(const kzParameterDescriptor& row, vst3::ParameterInfo& info);

// One host-visible DSP parameter. Its info is taken from the row once; its
// value starts at the DSP's current one.
class KivVstParameter : public vst3::Parameter {
public:
    // The row must exist.
    KivVstParameter(const kzParameterDescriptor& row, int index, float value);
    // Null when the DSP has no row for index.
    static std::unique_ptr<KivVstParameter> create(kivPlugin::IDSPInterface* dsp, int index);
};

// The MIDI-controller parameter k (0 .. 2079): titled with k in decimals,
// not automatable and hidden from the host's parameter lists. They are a
// table, not 2080 parameter objects: an instance's heap would carry 1.7 MB
// of titles that a rule gives.
void describeMidiControllerParameter(vst3::int32 k, vst3::ParameterInfo& info);
std::unique_ptr<vst3::ParameterTable> createMidiControllerParameters();

// The root unit: id 0, no parent, named "Root", program list 1. Hosts and
// validators expect every unit to have a name and every unit id a parameter
// carries to be declared.
std::unique_ptr<vst3::Unit> createRootUnit();
// The unit of the instrument's parameters: id 1, child of the root unit,
// named after the instrument, no program list.
std::unique_ptr<vst3::Unit> createParameterUnit();

// The host's MIDI controller mapping: bus 0, channel 0-15, controller
// number 0-129 (128 after-touch, 129 pitch bend).
class MidiControllerMap {
public:
    MidiControllerMap();
    // kResultOk with the id, kResultFalse outside the map.
    vst3::tresult lookup(
        vst3::int32 busIndex, vst3::int16 channel, vst3::CtrlNumber controller, vst3::ParamID& id) const;

private:
    vst3::ParamID m_ids[kMidiChannelCount][kMidiSlotsPerChannel];
};

// Fills a container: the N instrument parameters by index (unit 1), then
// the 2080 MIDI-controller parameters. Answers the number of instrument
// parameters added.
int addHostParameters(vst3::ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp);

// The info of host parameter index: for an instrument parameter the
// container's id, flags and unit with the texts, steps and default taken
// again from the DSP's row; kResultFalse when the container has no such
// parameter, or an instrument parameter finds no DSP or no row.
vst3::tresult parameterInfo(const vst3::ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp,
    vst3::int32 index, vst3::ParameterInfo& info);

// The row type's display text for value (empty without a type), at most
// 127 characters; kResultFalse for an id that is no instrument parameter.
vst3::tresult paramStringByValue(
    kivPlugin::IDSPInterface* dsp, vst3::ParamID id, vst3::ParamValue value, vst3::String128 string);

// A host's text read back through the row type's textToValue, from the
// DSP's current value (which a text the type cannot read leaves); kResultFalse
// for an id that is no instrument parameter or a row without a type.
vst3::tresult paramValueByString(
    kivPlugin::IDSPInterface* dsp, vst3::ParamID id, const vst3::char16* string, vst3::ParamValue& value);

// An instrument parameter's value is the DSP's; any other the container's
// (0 when there is none).
vst3::ParamValue normalizedValue(
    const vst3::ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp, vst3::ParamID id);

// The container's parameter takes the value; an instrument parameter's value
// also goes to the DSP and, when there is one, the editor. kResultFalse
// when the container has no such parameter.
vst3::tresult setNormalizedValue(vst3::ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp,
    kivPlugin::IShellGUIInterface* editor, vst3::ParamID id, vst3::ParamValue value);

} // namespace kivvst
