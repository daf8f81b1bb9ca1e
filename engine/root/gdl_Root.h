#pragma once

#include "engine/root/gdl_ParameterTable.h"

#include <atomic>

class KZStrata;
class KZStrataContent;
class gdl_Routing;
namespace kivPlugin {
class IAutomationInterface;
class IDSPInterface;
class IMidiAssignments;
} // namespace kivPlugin

// The root DSP's row values: the value array its rows keep, and the reports
// that tell the host side and the observer. Row effects read and store
// through it; a report may come back as a new setting of the row.
class gdl_RowValues {
public:
    virtual float value(int row) = 0;
    // The value array only.
    virtual void store(int row, float value) = 0;
    // Through the parent when there is one and the value is new, else set here.
    virtual void report(int row, float value) = 0;
    // The parent's report only; false without a parent.
    virtual bool reportToParent(int row, float value) = 0;
    virtual void notify(int kind, int index, float value) = 0;

protected:
    ~gdl_RowValues() = default;
};

// The output meters: the largest absolute output sample of each channel
// since the last take, and the idle ticks since then.
struct gdl_OutputMeters {
    std::atomic<float> peak[2] = {};
    std::atomic<int> idleCount{0};

    // Resets the peaks and the idle count.
    void take(float& left, float& right)
    {
        left = peak[0].exchange(0.0f, std::memory_order_relaxed);
        right = peak[1].exchange(0.0f, std::memory_order_relaxed);
        idleCount.store(0, std::memory_order_relaxed);
    }
};

// What the root DSP's row effects work on, by reference: its row values and
// master table, the part engines, the master engine, the content, the
// routing state and meters, and the instance's assignment table and
// automation once the instance hands them over (both may stay null).
struct gdl_Root {
    gdl_RowValues& rows;
    gdl_ParameterTable& table;
    KZStrata* const parts[gdl_ParameterTable::kPartCount];
    KZStrata& master;
    KZStrataContent& content;
    gdl_Routing& routing;
    gdl_OutputMeters& meters;
    // The root DSP the row effects assign controllers to (null in tests).
    kivPlugin::IDSPInterface* self;
    kivPlugin::IMidiAssignments* const& assignments;
    kivPlugin::IAutomationInterface* const& automation;

    KZStrata& part(int p) const { return *parts[p & 3]; }
};
