/*
 * Implements the DSP and the action node that binding tests connect widgets to. The DSP serves
 * four static rows through the kzDSP table, and its attribute lookup tries two extra names before
 * it falls back to the base class. Two public switches, clampTo and reportOffset, let a test
 * change what is stored and which offset is reported.
 */
#include "BindingRig.h"

namespace ormel2test {

namespace {

const kzParameterTypeFloat g_hertz("%.1f", "Hz", 0.0f, 100.0f);
const kzParameterTypeInt g_steps("%d", nullptr, 0, 4, 1);

const kzParameterDescriptor g_rows[BindingDsp::kRowCount] = {
    {BindingDsp::Knob, "FX1_KNOB1", -1, 0.25f, "Knob", &g_hertz, nullptr, 0, nullptr},
    {BindingDsp::Steps, "STEPS", -1, 0.5f, "Steps", &g_steps, nullptr, 0, nullptr},
    {BindingDsp::Plain, "PLAIN", -1, 0.75f, "Plain", nullptr, nullptr, 0, nullptr},
    {BindingDsp::Hold, "HOLD", -1, 0.0f, "Hold", &g_hertz, nullptr, 0, nullptr},
};

} // namespace

BindingDsp::BindingDsp()
    : kzDSP(nullptr, nullptr)
    , m_mute(this, static_cast<std::int32_t>(kiv::fourCC("mute")))
    , m_broken(this, -5)
{
    setName("Root");
    setParameterTable(g_rows, kRowCount, kRowCount);
}

BindingDsp::~BindingDsp() = default;

kiv::INode::IAttribute* BindingDsp::getAttribute(std::string key)
{
    if (key == "MUTE")
        return &m_mute;
    if (key == "BROKEN")
        return &m_broken;
    return kzDSP::getAttribute(key);
}

void BindingDsp::setParameter(int index, float value)
{
    // With clampTo at 0.3 a write of 0.9 is stored as 0.3; a negative clampTo lets the value
    // through.
    kzDSP::setParameter(index, clampTo >= 0.0f ? clampTo : value);
}

float BindingDsp::getParameterOffset(int index, int* valid)
{
    if (!reportOffset)
        return kzDSP::getParameterOffset(index, valid);
    if (valid)
        *valid = 1;
    return 0.125f;
}

ActionNode::ActionNode(kiv::INode* parent, const std::string& name)
    : kiv::Node(parent)
{
    setName(name);
}

kiv::INode::IAttribute* ActionNode::getAttribute(std::string key)
{
    // find() is used because operator[] would add an empty entry for an unknown name.
    const auto it = actions.find(key);
    return it == actions.end() ? nullptr : it->second.get();
}

} // namespace ormel2test
