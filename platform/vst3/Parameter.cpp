/*
 * Stores normalized parameter values, converts them to and from text, and finds them by id or by
 * index. A container holds single Parameter objects and tables, where one callback describes a run
 * of consecutive ids. Lookups try the single parameters first, then the tables in the order they
 * were added. Values are relaxed atomics: each load or store is whole, but it orders no other
 * data.
 */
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

// Answers whether the stored value changed, since exchange returns the old one: 1.5 is clamped to
// 1.0, so a parameter already at 1.0 answers false.
bool Parameter::setNormalized(ParamValue value)
{
    // NaN would stick; it counts as 0.
    value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    return m_valueNormalized.exchange(value, std::memory_order_relaxed) != value;
}

void formatPlainValue(int32 stepCount, int32 precision, ParamValue valueNormalized, String128 string)
{
    char text[64];
    if (stepCount > 0) {
        const auto steps = stepCount;
        // Splits 0..1 into steps + 1 equal parts, and min keeps 1.0 on the last step. With
        // stepCount 4, 0.5 * 5 = 2.5 gives step 2, and 1.0 * 5 = 5 is cut to 4.
        const auto step =
            std::min<int32>(steps, static_cast<int32>(std::clamp(valueNormalized, 0.0, 1.0) * (steps + 1)));
        *std::to_chars(text, text + sizeof text - 1, step).ptr = '\0';
    } else {
        // to_chars ignores the process locale: "0.5", never "0,5".
        *std::to_chars(
            text, text + sizeof text - 1, valueNormalized, std::chars_format::fixed, std::clamp(precision, 0, 16))
             .ptr = '\0';
    }
    copyUtf8ToUtf16(string, 128, text);
}

// Reads a step number or a normalized value from the start of the text; what follows the number is
// ignored. When no number can be read, valueNormalized stays untouched.
bool parsePlainValue(int32 stepCount, const TChar* string, ParamValue& valueNormalized)
{
    const std::string text = utf16ToUtf8(string, 128);
    double value = 0.0;
    const char* first = text.c_str();
    while (*first == ' ' || *first == '\t')
        ++first;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (*first == '+')
        ++first;
    if (std::from_chars(first, text.c_str() + text.size(), value).ec != std::errc())
        return false;
    // Step 2 of 4 becomes 0.5, which formatPlainValue shows as 2 again.
    if (stepCount > 0)
        value = std::clamp(value, 0.0, static_cast<double>(stepCount)) / stepCount;
    valueNormalized = std::clamp(value, 0.0, 1.0);
    return true;
}

void Parameter::toString(ParamValue valueNormalized, String128 string) const
{
    formatPlainValue(m_info.stepCount, m_precision, valueNormalized, string);
}

bool Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const
{
    return parsePlainValue(m_info.stepCount, string, valueNormalized);
}

// Plain and normalized are the same number here, even for a stepped parameter.
ParamValue Parameter::toPlain(ParamValue valueNormalized) const
{
    return valueNormalized;
}

ParamValue Parameter::toNormalized(ParamValue plainValue) const
{
    return plainValue;
}

namespace {

ParamValue clampedValue(ParamValue value)
{
    // NaN would stick; it counts as 0.
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

// A null callback or a negative count gives an empty table, so the callback is never called
// through null. m_values is sized from m_count, so the class must declare m_count first.
ParameterTable::ParameterTable(ParamID firstId, int32 count, Describe describe)
    : m_firstId(firstId)
    , m_count(describe ? std::max<int32>(count, 0) : 0)
    , m_describe(describe)
    , m_values(new std::atomic<ParamValue>[static_cast<std::size_t>(m_count)])
{
    for (int32 k = 0; k < m_count; ++k) {
        ParameterInfo info{};
        m_describe(k, info);
        m_values[static_cast<std::size_t>(k)].store(
            clampedValue(info.defaultNormalizedValue), std::memory_order_relaxed);
    }
}

int32 ParameterTable::memberOf(ParamID id) const
{
    // The first test keeps the unsigned subtraction from wrapping. Comparing the distance avoids
    // m_firstId + m_count, which could overflow near the highest id. With first id 100 and count
    // 4, id 103 gives 3 and 104 gives -1.
    if (id < m_firstId || id - m_firstId >= static_cast<ParamID>(m_count))
        return -1;
    return static_cast<int32>(id - m_firstId);
}

void ParameterTable::describe(int32 k, ParameterInfo& info) const
{
    info = ParameterInfo{};
    m_describe(k, info);
    // Set after the callback, so that an id written there cannot disagree with memberOf.
    info.id = m_firstId + static_cast<ParamID>(k);
}

// k is not checked; it must be a member number from 0 to count - 1, such as memberOf gives for an
// id it finds.
ParamValue ParameterTable::normalized(int32 k) const
{
    return m_values[static_cast<std::size_t>(k)].load(std::memory_order_relaxed);
}

bool ParameterTable::setNormalized(int32 k, ParamValue value)
{
    value = clampedValue(value);
    return m_values[static_cast<std::size_t>(k)].exchange(value, std::memory_order_relaxed) != value;
}

void ParameterTable::toString(int32 k, ParamValue valueNormalized, String128 string) const
{
    ParameterInfo info;
    describe(k, info);
    formatPlainValue(info.stepCount, Parameter::kDefaultPrecision, valueNormalized, string);
}

bool ParameterTable::fromString(int32 k, const TChar* string, ParamValue& valueNormalized) const
{
    ParameterInfo info;
    describe(k, info);
    return parsePlainValue(info.stepCount, string, valueNormalized);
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
    // The map gets the slot that push_back fills next. If the id is already in the map, the new
    // parameter is refused and destroyed with its unique_ptr.
    if (!m_indexById.emplace(id, m_parameters.size()).second)
        return nullptr;
    m_parameters.push_back(std::move(parameter));
    // Points at the heap object, so it stays valid when the vector grows, until removeAll.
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

ParameterTable* ParameterContainer::addTable(std::unique_ptr<ParameterTable> table)
{
    if (!table)
        return nullptr;
    // A table is refused if its range covers the id of a single parameter already added.
    for (const auto& entry : m_indexById) {
        if (table->memberOf(entry.first) >= 0)
            return nullptr;
    }
    // The last id is inclusive, so a range may end at the highest id without wrapping. An empty
    // table has no last id, which is why the counts are tested first. Ids 100 to 103 are apart
    // from a table starting at 104, but not from one starting at 103.
    const auto last = [](const ParameterTable& t) { return t.firstId() + static_cast<ParamID>(t.count()) - 1; };
    for (const auto& other : m_tables) {
        const bool apart = table->count() == 0 || other->count() == 0 || last(*table) < other->firstId() ||
            last(*other) < table->firstId();
        if (!apart)
            return nullptr;
    }
    m_tables.push_back(std::move(table));
    return m_tables.back().get();
}

int32 ParameterContainer::getParameterCount() const
{
    std::size_t count = m_parameters.size();
    for (const auto& table : m_tables)
        count += static_cast<std::size_t>(table->count());
    return static_cast<int32>(count);
}

// k means something only when a table is returned; after a miss it may be -1.
const ParameterTable* ParameterContainer::tableOf(ParamID id, int32& k) const
{
    for (const auto& table : m_tables) {
        k = table->memberOf(id);
        if (k >= 0)
            return table.get();
    }
    return nullptr;
}

bool ParameterContainer::contains(ParamID id) const
{
    int32 k = 0;
    return getParameter(id) || tableOf(id, k);
}

bool ParameterContainer::getInfo(int32 index, ParameterInfo& info) const
{
    if (const Parameter* parameter = getParameterByIndex(index)) {
        info = parameter->getInfo();
        return true;
    }
    if (index < 0)
        return false;
    // The index is at least the number of single parameters here, so this cannot wrap. With 3
    // single parameters and tables of 4 and 2, index 8 leaves 5, then 1 after the first table:
    // member 1 of the second. Adding a single parameter later shifts all table indices.
    std::size_t rest = static_cast<std::size_t>(index) - m_parameters.size();
    for (const auto& table : m_tables) {
        if (rest < static_cast<std::size_t>(table->count())) {
            table->describe(static_cast<int32>(rest), info);
            return true;
        }
        rest -= static_cast<std::size_t>(table->count());
    }
    return false;
}

ParamValue ParameterContainer::getNormalized(ParamID id) const
{
    if (const Parameter* parameter = getParameter(id))
        return parameter->getNormalized();
    int32 k = 0;
    const ParameterTable* table = tableOf(id, k);
    // An unknown id reads as 0.0, just like a real value of 0; contains tells them apart.
    return table ? table->normalized(k) : 0.0;
}

// Answers whether the id exists, not whether the value changed as Parameter::setNormalized does.
bool ParameterContainer::setNormalized(ParamID id, ParamValue value)
{
    if (Parameter* parameter = getParameter(id)) {
        parameter->setNormalized(value);
        return true;
    }
    int32 k = 0;
    auto* table = const_cast<ParameterTable*>(tableOf(id, k));
    if (!table)
        return false;
    table->setNormalized(k, value);
    return true;
}

bool ParameterContainer::toString(ParamID id, ParamValue valueNormalized, String128 string) const
{
    if (const Parameter* parameter = getParameter(id)) {
        parameter->toString(valueNormalized, string);
        return true;
    }
    int32 k = 0;
    const ParameterTable* table = tableOf(id, k);
    if (!table)
        return false;
    table->toString(k, valueNormalized, string);
    return true;
}

bool ParameterContainer::fromString(ParamID id, const TChar* string, ParamValue& valueNormalized) const
{
    if (const Parameter* parameter = getParameter(id))
        return parameter->fromString(string, valueNormalized);
    int32 k = 0;
    const ParameterTable* table = tableOf(id, k);
    // False stands for an unknown id as well as for unreadable text.
    return table && table->fromString(k, string, valueNormalized);
}

ParamValue ParameterContainer::toPlain(ParamID id, ParamValue valueNormalized) const
{
    const Parameter* parameter = getParameter(id);
    // Tables have no plain conversion, so their ids, like unknown ones, return the value
    // unchanged.
    return parameter ? parameter->toPlain(valueNormalized) : valueNormalized;
}

ParamValue ParameterContainer::toNormalized(ParamID id, ParamValue plainValue) const
{
    const Parameter* parameter = getParameter(id);
    return parameter ? parameter->toNormalized(plainValue) : plainValue;
}

Parameter* ParameterContainer::getParameter(ParamID id) const
{
    const auto it = m_indexById.find(id);
    // The stored slots stay right because parameters are only appended or removed all together.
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
    // The parameters and the id map must be emptied together, or getParameter would index past the
    // vector. Pointers handed out by addParameter and addTable dangle afterwards.
    m_parameters.clear();
    m_indexById.clear();
    m_tables.clear();
}

} // namespace vst3
