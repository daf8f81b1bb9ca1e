/*
 * Builds the host's parameter list from the DSP's rows and answers the host's questions about it.
 * addHostParameters fills the container with one object per row, then adds the MIDI-controller
 * table. The value and text calls compare an id with the DSP's count at that moment: below it the
 * DSP answers, and above it the container does or the call is refused. Values from the host are
 * clamped on their way to the DSP, while the container gets them as given.
 */
#include "host/HostParameters.h"

#include "host/HostText.h"
#include "kiv/Text.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"
#include "platform/vst3/Strings.h"

#include <algorithm>
#include <cmath>

using namespace vst3;

namespace kivvst {

namespace {

bool isInstrumentParameter(kivPlugin::IDSPInterface* dsp, ParamID id)
{
    // Without a DSP the count is 0 and no id passes, so callers may use dsp unchecked after a true
    // answer.
    return id < static_cast<ParamID>(hostParameterCount(dsp));
}

// Hosts may hand over anything; the DSP only ever sees 0..1.
float normalised(ParamValue value)
{
    // NaN needs its own test because std::clamp would hand it back: both of its comparisons are
    // false. 1.7 becomes 1.0.
    return std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, 0.0, 1.0));
}

} // namespace

int hostParameterCount(kivPlugin::IDSPInterface* dsp)
{
    // A negative count becomes 0; cast to an unsigned ParamID it would otherwise let nearly every
    // id pass as an instrument parameter.
    return dsp ? std::max(dsp->getParameterCount(false), 0) : 0;
}

void describeRow(const kzParameterDescriptor& row, ParameterInfo& info)
{
    const char* const name = row.name ? row.name : "";
    widenText(info.title, 128, name, kMaxTitleChars);
    // An empty short name counts as missing, and the name cut to 7 characters stands in:
    // "Resonance" becomes "Resonan".
    widenText(info.shortTitle, 128, row.shortName && row.shortName[0] ? row.shortName : name, kMaxShortTitleChars);
    if (row.type) {
        char unit[kTextBufferSize] = {};
        row.type->getUnit(unit, sizeof unit, 0.0f);
        widenText(info.units, 128, unit, kMaxTitleChars);
        info.stepCount = std::max(row.type->getNumSteps(), 0);
        info.defaultNormalizedValue = std::clamp(static_cast<double>(row.defaultValue), 0.0, 1.0);
    } else {
        widenText(info.units, 128, "dB", kMaxTitleChars);
        info.stepCount = 0;
        info.defaultNormalizedValue = 0.0;
    }
}

KivVstParameter::KivVstParameter(const kzParameterDescriptor& row, int index, float value)
{
    ParameterInfo& info = getInfo();
    info.id = static_cast<ParamID>(index);
    describeRow(row, info);
    info.unitId = kInstrumentParameterUnit;
    // Only a row with a type can refuse automation; without one, isAutomatable is not asked.
    info.flags = row.type && !row.isAutomatable() ? ParameterInfo::kNoFlags : ParameterInfo::kCanAutomate;
    setNormalized(value);
}

std::unique_ptr<KivVstParameter> KivVstParameter::create(kivPlugin::IDSPInterface* dsp, int index)
{
    const kzParameterDescriptor* const row = dsp ? dsp->getParameterInfo(index) : nullptr;
    if (!row)
        return nullptr;
    return std::make_unique<KivVstParameter>(*row, index, dsp->getParameter(index));
}

void describeMidiControllerParameter(int32 k, ParameterInfo& info)
{
    char title[16];
    kiv::formatText(title, sizeof title, "%d", k);
    copyUtf8ToUtf16(info.title, 128, title);
    info.id = kMidiControllerParamBase + static_cast<ParamID>(k);
    info.stepCount = 0;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kIsHidden;
}

std::unique_ptr<ParameterTable> createMidiControllerParameters()
{
    return std::make_unique<ParameterTable>(
        kMidiControllerParamBase, kMidiControllerParamCount, &describeMidiControllerParameter);
}

std::unique_ptr<Unit> createRootUnit()
{
    return std::make_unique<Unit>(u"Root", kRootUnitId, kNoParentUnitId, kProgramListId);
}

std::unique_ptr<Unit> createParameterUnit()
{
    return std::make_unique<Unit>(u"Ormel!2", kInstrumentParameterUnit, kRootUnitId, kNoProgramListId);
}

MidiControllerMap::MidiControllerMap()
{
    for (int channel = 0; channel < kMidiChannelCount; ++channel) {
        // Channel 2, slot 1 gets 9999 + 2 x 130 + 1 = 10260, the id
        // describeMidiControllerParameter gives for k = 261. The two formulas must stay in step.
        for (int slot = 0; slot < kMidiSlotsPerChannel; ++slot)
            m_ids[channel][slot] =
                kMidiControllerParamBase + static_cast<ParamID>(channel * kMidiSlotsPerChannel + slot);
    }
}

tresult MidiControllerMap::lookup(int32 busIndex, int16 channel, CtrlNumber controller, ParamID& id) const
{
    if (busIndex != 0 || channel < 0 || channel >= kMidiChannelCount || controller < 0 ||
        controller >= kMidiSlotsPerChannel)
        return kResultFalse;
    id = m_ids[channel][controller];
    return kResultOk;
}

int addHostParameters(ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp)
{
    const int count = hostParameterCount(dsp);
    parameters.init(count + kMidiControllerParamCount + 1);
    int added = 0;
    for (int i = 0; i < count; ++i) {
        // The id is the DSP's index i, whatever place the container gives the parameter;
        // parameterInfo relies on this when it looks the row up by id.
        if (parameters.addParameter(KivVstParameter::create(dsp, i)))
            ++added;
    }
    parameters.addTable(createMidiControllerParameters());
    return added;
}

tresult parameterInfo(
    const ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp, int32 index, ParameterInfo& info)
{
    const Parameter* const parameter = parameters.getParameterByIndex(index);
    // The MIDI-controller entries have no parameter object, so the container is asked for their
    // info directly.
    if (!parameter)
        return parameters.getInfo(index, info) ? kResultOk : kResultFalse;
    // The DSP's row, asked again, gives the texts of an instrument parameter
    // while the DSP still counts it.
    const bool instrument = dynamic_cast<const KivVstParameter*>(parameter) != nullptr;
    // An instrument parameter beyond the DSP's present count keeps the info stored at creation.
    // Without a DSP this test is false, so the parameter meets a null row below and is refused.
    if (!instrument || (dsp && index >= hostParameterCount(dsp))) {
        info = parameter->getInfo();
        return kResultOk;
    }
    const kzParameterDescriptor* const row =
        dsp ? dsp->getParameterInfo(static_cast<int>(parameter->getInfo().id)) : nullptr;
    if (!row)
        return kResultFalse;
    // The stored info comes first because describeRow leaves id, unit and flags untouched.
    info = parameter->getInfo();
    describeRow(*row, info);
    return kResultOk;
}

tresult paramStringByValue(kivPlugin::IDSPInterface* dsp, ParamID id, ParamValue value, String128 string)
{
    if (!string || !isInstrumentParameter(dsp, id))
        return kResultFalse;
    const kzParameterDescriptor* const row = dsp->getParameterInfo(static_cast<int>(id));
    if (!row)
        return kResultFalse;
    char text[kTextBufferSize] = {};
    if (row->type)
        row->type->valueToText(text, sizeof text, normalised(value));
    widenText(string, 128, text, kMaxValueTextChars);
    return kResultOk;
}

tresult paramValueByString(kivPlugin::IDSPInterface* dsp, ParamID id, const char16* string, ParamValue& value)
{
    if (!string || !isInstrumentParameter(dsp, id))
        return kResultFalse;
    const kzParameterDescriptor* const row = dsp->getParameterInfo(static_cast<int>(id));
    if (!row || !row->type)
        return kResultFalse;
    // Room for 127 characters and the terminator; narrowText cuts longer text.
    char text[kMaxValueTextChars + 1] = {};
    narrowText(text, sizeof text, string);
    const float current = normalised(dsp->getParameter(static_cast<int>(id)));
    // The output is written only here, so a refused call leaves the caller's value as it was.
    value = normalised(row->type->textToValue(text, current));
    return kResultOk;
}

ParamValue normalizedValue(const ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp, ParamID id)
{
    if (isInstrumentParameter(dsp, id))
        return dsp->getParameter(static_cast<int>(id));
    return parameters.getNormalized(id);
}

tresult setNormalizedValue(ParameterContainer& parameters, kivPlugin::IDSPInterface* dsp,
    kivPlugin::IShellGUIInterface* editor, ParamID id, ParamValue value)
{
    // The result speaks for the container alone: an id the DSP counts but the container lacks
    // still reaches the DSP and the editor, yet answers kResultFalse.
    const bool known = parameters.setNormalized(id, value);
    if (isInstrumentParameter(dsp, id)) {
        dsp->setParameter(static_cast<int>(id), normalised(value));
        if (editor)
            editor->setParameter(static_cast<long>(id), normalised(value));
    }
    return known ? kResultOk : kResultFalse;
}

} // namespace kivvst
