#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace kivPlugin {

class IDSPInterface;

// What a MIDI controller assignment moves: parameter parameterIndex of
// target, reported under host parameter hostId (-1: none; the value is set
// on the target directly).
struct AssignedParameter {
    IDSPInterface* target;
    std::int32_t parameterIndex;
    std::int32_t hostId;
};

// The instance's MIDI controller assignment table as the root DSP edits it:
// it adds its default assignments and a patch's mod-wheel knob, and takes
// away those that a restored setup or a newly loaded patch replaces.
// Controller slots 0-127 are controller numbers, 128-131 further sources.
// Any thread but the audio thread.
class IMidiAssignments {
public:
    using Match = std::function<bool(const AssignedParameter& assignment)>;
    static constexpr int kAll = std::numeric_limits<int>::max();

    virtual ~IMidiAssignments() = default;
    // A new assignment of target's parameter (range 0..1) at the tail of
    // slot's list; null for a slot outside the table.
    virtual AssignedParameter* addAssignment(IDSPInterface* target, int slot, int parameterIndex) = 0;
    // Takes out of slot's list, head first, the first limit assignments that
    // match accepts; answers how many went.
    virtual int removeAssignments(int slot, const Match& match, int limit = kAll) = 0;
    // Between the two (they nest), edits may go to the table as one change.
    virtual void beginEdits() { }
    virtual void endEdits() { }
};

} // namespace kivPlugin
