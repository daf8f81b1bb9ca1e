#pragma once

#include <QByteArray>

// What the editor asks of the objects the plug-in instance built, found by a
// dynamic cast of the component the instance hands out (the editor lies
// below the instance and knows these objects only by these interfaces).
namespace kivPlugin {

class IDSPInterface;

// The Router (id 1002): where a DSP parameter sits among the host parameters.
class IHostParameterMap {
public:
    virtual ~IHostParameterMap() = default;
    // -1 when the parameter is no host parameter.
    virtual int hostIndexOfParameter(IDSPInterface* dsp, long index) = 0;
};

// The MIDI controller assignment table (id 3), as the editor reads it.
class IEditorAssignments {
public:
    virtual ~IEditorAssignments() = default;
    // The target and parameter of the assignment applied last (on the audio
    // thread), taken as one pair: the next call answers false until another
    // one is applied.
    virtual bool takeLastApplied(IDSPInterface** target, int* parameterIndex) = 0;
    // The table as a MidiAssignmentStream from its root node; empty without one.
    virtual QByteArray assignmentStream() = 0;
};

// The plug-in instance: whether the last plug-in chunk it read asked for a
// newer reader than this one.
class ISettingsState {
public:
    virtual ~ISettingsState() = default;
    virtual bool isIncompatible() = 0;
};

} // namespace kivPlugin
