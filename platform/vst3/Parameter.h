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

    int32 getPrecision() const { return m_precision; }
    void setPrecision(int32 precision) { m_precision = precision; }

private:
    ParameterInfo m_info;
    std::atomic<ParamValue> m_valueNormalized{0.0};
    int32 m_precision = 4;
};

// The parameters of a controller in host order, found by index or by id.
class ParameterContainer {
public:
    // Makes room for count parameters.
    void init(int32 count);

    // Takes ownership; a parameter whose id is already there is refused (null).
    Parameter* addParameter(std::unique_ptr<Parameter> parameter);
    Parameter* addParameter(const ParameterInfo& info);
    Parameter* addParameter(const TChar* title, const TChar* units, int32 stepCount, ParamValue defaultValueNormalized,
        int32 flags, ParamID id, UnitID unitId = kRootUnitId, const TChar* shortTitle = nullptr);

    Parameter* getParameter(ParamID id) const;
    Parameter* getParameterByIndex(int32 index) const;
    int32 getParameterCount() const { return static_cast<int32>(m_parameters.size()); }
    void removeAll();

private:
    std::vector<std::unique_ptr<Parameter>> m_parameters;
    std::unordered_map<ParamID, std::size_t> m_indexById;
};

} // namespace vst3
