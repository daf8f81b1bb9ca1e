#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <string>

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

    // What MIDI learn and the assignment files do to the table (any thread
    // but the audio thread). The defaults do nothing.
    //
    // Arms an exclusive learn of the parameter (range 0..1, host index of
    // the parameter): the next acceptable controller becomes its only one.
    virtual void armParameterLearn(IDSPInterface*, int) { }
    // The next note-on with a velocity sets the parameter.
    virtual void armKeyLearn(IDSPInterface*, int) { }
    // The parameter's first assignment in slot order (0..131, each list
    // from its head): its slot, or -1 when it has none.
    virtual int firstAssignmentSlot(IDSPInterface*, int) { return -1; }
    // Runs edit on the range of the parameter's first assignment while the
    // table is held (the assignment cannot go meanwhile); false when there
    // is none.
    virtual bool editFirstAssignment(IDSPInterface*, int, const std::function<void(float& minimum, float& maximum)>&)
    {
        return false;
    }
    // Takes the parameter's first assignment out of its list; its slot, or
    // -1 when there was none.
    virtual int forgetFirstAssignment(IDSPInterface*, int) { return -1; }
    // A MidiAssignmentStream replaces the table (see the table's reader).
    virtual bool loadAssignmentStream(const QByteArray&) { return false; }
    // Set by learning and by the editor's edits; never cleared.
    virtual bool assignmentsModified() { return false; }
    virtual void setAssignmentsModified() { }
};

// The plug-in instance: whether the last plug-in chunk it read asked for a
// newer reader than this one.
class ISettingsState {
public:
    virtual ~ISettingsState() = default;
    virtual bool isIncompatible() = 0;
};

// The plug-in instance: its plug-in chunks, as the preset files carry them.
class IPluginChunks {
public:
    virtual ~IPluginChunks() = default;
    virtual bool setChunk(std::uint32_t id, const void* data, int size) = 0;
    // A new block the caller frees with std::free, with *size set; or null.
    virtual void* getChunk(std::uint32_t id, int* size) = 0;
};

// The Router (id 1002): reports every host-visible parameter's value to its parent.
class IParameterResend {
public:
    virtual ~IParameterResend() = default;
    virtual void resendAllParameters() = 0;
};

// The root DSP (id 4): the patch banks of its content, as the part-load menu
// lists them, and the parts' stepping through the browse list.
// User-interface thread.
class IRootPatchBanks {
public:
    virtual ~IRootPatchBanks() = default;
    // False when patch bank slot bank holds no bank; else its name and item count.
    virtual bool patchBank(int bank, std::string* name, int* itemCount) = 0;
    // Empty when there is no such item.
    virtual std::string patchName(int bank, int item) = 0;
    // The next (forward) or previous patch of the browse list into the part.
    virtual void changePart(int part, bool forward) = 0;
};

// The root DSP (id 4): an edit of one part's offset also reaches the same
// offset of every other part on the same MIDI channel. User-interface thread.
class IRootEditLinks {
public:
    virtual ~IRootEditLinks() = default;
    virtual void linkEditToSameChannel(int row, float value) = 0;
};

} // namespace kivPlugin
