#include "platform/vst3/Parameter.h"

#include "platform/vst3/Strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vst3 {

Parameter::Parameter()
{
    m_info = ParameterInfo{};
}

Parameter::Parameter(const ParameterInfo& info)
    : m_info(info)
    , m_valueNormalized(info.defaultNormalizedValue)
{ }

Parameter::Parameter(const TChar* title, ParamID id, const TChar* units, ParamValue defaultValueNormalized,
    int32 stepCount, int32 flags, UnitID unitId, const TChar* shortTitle)
{
    m_info = ParameterInfo{};
    m_info.id = id;
    copyString(m_info.title, 128, title);
    copyString(m_info.shortTitle, 128, shortTitle);
    copyString(m_info.units, 128, units);
    m_info.stepCount = stepCount;
    m_info.defaultNormalizedValue = defaultValueNormalized;
    m_info.unitId = unitId;
    m_info.flags = flags;
    m_valueNormalized.store(defaultValueNormalized, std::memory_order_relaxed);
}

ParamValue Parameter::getNormalized() const
{
    return m_valueNormalized.load(std::memory_order_relaxed);
}

bool Parameter::setNormalized(ParamValue value)
{
    // NaN would stick; it counts as 0.
    value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    return m_valueNormalized.exchange(value, std::memory_order_relaxed) != value;
}

void Parameter::toString(ParamValue valueNormalized, String128 string) const
{
    char text[64];
    if (m_info.stepCount > 0) {
        const auto steps = m_info.stepCount;
        const auto step =
            std::min<int32>(steps, static_cast<int32>(std::clamp(valueNormalized, 0.0, 1.0) * (steps + 1)));
        *std::to_chars(text, text + sizeof text - 1, step).ptr = '\0';
    } else {
        // to_chars ignores the process locale: "0.5", never "0,5".
        *std::to_chars(
            text, text + sizeof text - 1, valueNormalized, std::chars_format::fixed, std::clamp(m_precision, 0, 16))
             .ptr = '\0';
    }
    copyUtf8ToUtf16(string, 128, text);
}

bool Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    const std::string text = utf16ToUtf8(string, 128);
    double value = 0.0;
    const char* first = text.c_str();
    while (*first == ' ' || *first == '\t')
        ++first;
    if (*first == '+')
        ++first;
    if (std::from_chars(first, text.c_str() + text.size(), value).ec != std::errc())
        return false;
    if (m_info.stepCount > 0)
        value = std::clamp(value, 0.0, static_cast<double>(m_info.stepCount)) / m_info.stepCount;
    valueNormalized = std::clamp(value, 0.0, 1.0);
    return true;
}

ParamValue Parameter::toPlain(ParamValue valueNormalized) const
{
    return valueNormalized;
}

ParamValue Parameter::toNormalized(ParamValue plainValue) const
{
    return plainValue;
}

void ParameterContainer::init(int32 count)
{
    if (count > 0) {
        m_parameters.reserve(static_cast<std::size_t>(count));
        m_indexById.reserve(static_cast<std::size_t>(count));
    }
}

Parameter* ParameterContainer::addParameter(std::unique_ptr<Parameter> parameter)
{
    if (!parameter)
        return nullptr;
    const ParamID id = parameter->getInfo().id;
    if (!m_indexById.emplace(id, m_parameters.size()).second)
        return nullptr;
    m_parameters.push_back(std::move(parameter));
    return m_parameters.back().get();
}

Parameter* ParameterContainer::addParameter(const ParameterInfo& info)
{
    return addParameter(std::make_unique<Parameter>(info));
}

Parameter* ParameterContainer::addParameter(const TChar* title, const TChar* units, int32 stepCount,
    ParamValue defaultValueNormalized, int32 flags, ParamID id, UnitID unitId, const TChar* shortTitle)
{
    return addParameter(
        std::make_unique<Parameter>(title, id, units, defaultValueNormalized, stepCount, flags, unitId, shortTitle));
}

Parameter* ParameterContainer::getParameter(ParamID id) const
{
    const auto it = m_indexById.find(id);
    return it == m_indexById.end() ? nullptr : m_parameters[it->second].get();
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_parameters.size())
        return nullptr;
    return m_parameters[static_cast<std::size_t>(index)].get();
}

void ParameterContainer::removeAll()
{
    m_parameters.clear();
    m_indexById.clear();
}

} // namespace vst3
