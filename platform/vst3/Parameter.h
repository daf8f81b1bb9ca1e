#pragma once

#include "platform/vst3/Controller.h"

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vst3 {

// One host parameter: its info and normalised value. The plain value is the
// normalised one unless a subclass says otherwise. Hosts read and write values
// from more than one thread, so the value is atomic.
class Parameter {
public:
    Parameter();
    explicit Parameter(const ParameterInfo& info);
    Parameter(const TChar* title, ParamID id, const TChar* units = nullptr, ParamValue defaultValueNormalized = 0.0,
        int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate, UnitID unitId = kRootUnitId,
        const TChar* shortTitle = nullptr);
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;
    virtual ~Parameter() = default;

    const ParameterInfo& getInfo() const { return m_info; }
    ParameterInfo& getInfo() { return m_info; }
    void setUnitID(UnitID unitId) { m_info.unitId = unitId; }
    UnitID getUnitID() const { return m_info.unitId; }

    virtual ParamValue getNormalized() const;
    // Clamps to 0..1; answers whether the value changed.
    virtual bool setNormalized(ParamValue value);

    // Continuous: the value with the precision's number of decimals; stepped:
    // the step number.
    virtual void toString(ParamValue valueNormalized, String128 string) const;
    virtual bool fromString(const TChar* string, ParamValue& valueNormalized) const;
    virtual ParamValue toPlain(ParamValue valueNormalized) const;
    virtual ParamValue toNormalized(ParamValue plainValue) const;

    static constexpr int32 kDefaultPrecision = 4;
    int32 getPrecision() const { return m_precision; }
    void setPrecision(int32 precision) { m_precision = precision; }

private:
    ParameterInfo m_info;
    std::atomic<ParamValue> m_valueNormalized{0.0};
    int32 m_precision = kDefaultPrecision;
};

// The value texts of a plain parameter: the step number for stepped ones,
// the normalised value with precision decimals otherwise; any process locale.
void formatPlainValue(int32 stepCount, int32 precision, ParamValue valueNormalized, String128 string);
bool parsePlainValue(int32 stepCount, const TChar* string, ParamValue& valueNormalized);

// Plain parameters described by a rule instead of held one by one: count
// consecutive ids from firstId, each with the info describe(k, info) gives
// and a normalised value of its own (a few bytes each instead of a whole
// parameter with its texts). Values are atomic, as a parameter's are.
class ParameterTable {
public:
    using Describe = void (*)(int32 k, ParameterInfo& info);

    ParameterTable(ParamID firstId, int32 count, Describe describe);

    ParamID firstId() const { return m_firstId; }
    int32 count() const { return m_count; }
    // The member k of id, or -1.
    int32 memberOf(ParamID id) const;
    // k is a member (0 <= k < count).
    void describe(int32 k, ParameterInfo& info) const;
    ParamValue normalized(int32 k) const;
    bool setNormalized(int32 k, ParamValue value);
    void toString(int32 k, ParamValue valueNormalized, String128 string) const;
    bool fromString(int32 k, const TChar* string, ParamValue& valueNormalized) const;

private:
    ParamID m_firstId;
    int32 m_count;
    Describe m_describe;
    std::unique_ptr<std::atomic<ParamValue>[]> m_values;
};

// The parameters of a controller in host order, found by index or by id:
// parameter objects first, then the members of the tables. The by-id and
// by-index calls below answer for both; the object getters answer null for
// table members.
class ParameterContainer {
public:
    // Makes room for count parameters.
    void init(int32 count);

    // Takes ownership; a parameter whose id is already there is refused (null).
    Parameter* addParameter(std::unique_ptr<Parameter> parameter);
    Parameter* addParameter(const ParameterInfo& info);
    Parameter* addParameter(const TChar* title, const TChar* units, int32 stepCount, ParamValue defaultValueNormalized,
        int32 flags, ParamID id, UnitID unitId = kRootUnitId, const TChar* shortTitle = nullptr);

    // Appended after everything added so far. A table whose ids meet ids
    // already there is refused (null).
    ParameterTable* addTable(std::unique_ptr<ParameterTable> table);

    Parameter* getParameter(ParamID id) const;
    Parameter* getParameterByIndex(int32 index) const;
    int32 getParameterCount() const;
    void removeAll();

    bool contains(ParamID id) const;
    bool getInfo(int32 index, ParameterInfo& info) const;
    ParamValue getNormalized(ParamID id) const;
    // False for an id that names nothing.
    bool setNormalized(ParamID id, ParamValue value);
    bool toString(ParamID id, ParamValue valueNormalized, String128 string) const;
    bool fromString(ParamID id, const TChar* string, ParamValue& valueNormalized) const;
    ParamValue toPlain(ParamID id, ParamValue valueNormalized) const;
    ParamValue toNormalized(ParamID id, ParamValue plainValue) const;

private:
    // The table holding id and its member k there, or null.
    const ParameterTable* tableOf(ParamID id, int32& k) const;

    std::vector<std::unique_ptr<Parameter>> m_parameters;
    std::unordered_map<ParamID, std::size_t> m_indexById;
    std::vector<std::unique_ptr<ParameterTable>> m_tables;
};

} // namespace vst3
