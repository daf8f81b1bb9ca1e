#pragma once

#include "kiv/Component.h"
#include "kiv/Node.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/IMidiAssignments.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/R7Assignment.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QDataStream;
class Router;

// One MIDI controller assignment: a message of its controller slot moves
// parameter parameterIndex of target, scaled into [minimum, maximum]. With a
// host id the value goes to the host side as an edit of that host parameter.
//
// target, parameterIndex and hostId are fixed once the assignment is in a
// table; the range may change at any time (the editor's range actions) while
// the audio thread reads it.
class CSolvaneAssignment : public Kiv::R7::R7Assignment, public kivPlugin::AssignedParameter {
public:
    CSolvaneAssignment(kivPlugin::IDSPInterface* target, std::int32_t parameterIndex, std::int32_t hostId = -1);

    float minimum() const { return m_minimum.load(std::memory_order_relaxed); }
    float maximum() const { return m_maximum.load(std::memory_order_relaxed); }
    // A minimum above the maximum turns the controller around.
    void setRange(float minimum, float maximum);
    // Controller value 0..127 into the range: (max - min) * d / 127 + min.
    float valueFor(int controllerValue) const;
    bool sameParameter(const CSolvaneAssignment& other) const
    {
        return target == other.target && parameterIndex == other.parameterIndex;
    }

    // Saved and loaded; nothing reads them.
    std::uint32_t flags = 0;
    // Cleared by the editor's range actions; nothing reads it.
    std::uint8_t mark = 0;

private:
    std::atomic<float> m_minimum{0.0f};
    std::atomic<float> m_maximum{1.0f};
};

// The instance's MIDI controller assignment table (interface id 3): the host
// side hands it every MIDI message. Controllers with assignments move their
// parameters, a pending learn takes the next acceptable controller, a key
// learn the next note; program changes wait for the idle tick, which
// suspends the assignments for 500 ms and tells the controller node. Every
// other message goes on to the root DSP. The table is saved and loaded as a
// MidiAssignmentStream (assignment files, the 'midi' state block).
//
// 132 slot lists: 0-127 are controller numbers, 128-131 further sources that
// are kept, saved and loaded but that no message reaches.
//
// Threads: receiveMidi and midiEvent run on the audio thread and take no
// lock, allocate nothing and touch no freed memory: they read an immutable
// copy of the lists that edits replace whole. Replaced copies and removed
// assignments are freed by a later edit or idle call, once no message that
// could still see them is being handled. Everything else (edits, learn
// arming, streams, idle) may run on any thread but the audio thread; those
// calls take the table's own lock and may allocate.
class InstanceAssignments : public QObject,
                            public kivPlugin::IMIDIInterface,
                            public kiv::CInterfaceComponent,
                            public kivPlugin::IMidiAssignments,
                            public kivPlugin::IEditorAssignments {
    Q_OBJECT

public:
    static constexpr int kSlotCount = 132;
    static constexpr int kControllerCount = 128;
    // A stream's record count above this is refused.
    static constexpr int kMaxRecords = 4096;
    // Qt 4.3's data stream encodings.
    static constexpr int kStreamVersion = 9;
    static constexpr std::chrono::milliseconds kSuspension{500};

    // Monotonic time; read on the audio thread when a controller arrives.
    using Clock = std::function<std::chrono::nanoseconds()>;

    // Nothing is owned. parent: where assignments with a host id report
    // (may be null); router: host ids for new assignments (may be null);
    // dsp: where the messages the table does not take go (may be null);
    // rootCell: the path root of the stream format (may be null).
    InstanceAssignments(
        kivPlugin::IDSPParentInterface* parent, Router* router, kivPlugin::IDSPInterface* dsp, kiv::INode** rootCell);
    ~InstanceAssignments() override;

    // A new assignment (range 0..1, flags 0, the Router's host id of the
    // parameter) at the tail of slot's list; null for a slot outside 0..131.
    CSolvaneAssignment* addAssignment(kivPlugin::IDSPInterface* target, int slot, int parameterIndex) override;
    // Takes that one assignment out of slot's list and frees it (later, when
    // no message can still be using it); false when it is not there.
    bool removeAssignment(int slot, CSolvaneAssignment* assignment);
    int removeAssignments(int slot, const Match& match, int limit = kAll) override;
    // The assignments of slot, head first. They stay valid until they are
    // removed; for use on the thread that edits the table.
    std::vector<CSolvaneAssignment*> assignments(int slot);
    int assignmentCount();
    // Scanning slots 0 to 131, each from its head: the first assignment of
    // (target, parameterIndex), its slot in *slot; null when there is none.
    CSolvaneAssignment* findFirstAssignment(kivPlugin::IDSPInterface* target, int parameterIndex, int* slot = nullptr);

    // Makes assignment the pending learn (a previous one is dropped): the
    // next acceptable controller takes it, at the head of its list; with
    // exclusive every other assignment of the same parameter goes. Sets
    // modified. Null disarms.
    void armLearn(std::unique_ptr<CSolvaneAssignment> assignment, bool exclusive = true);
    bool learnArmed();
    // The next note-on with a velocity sets the parameter (read through the
    // type its row has now); a null target disarms.
    void armKeyLearn(kivPlugin::IDSPInterface* target, int parameterIndex) override;
    bool keyLearnArmed();

    // The editor's view of the above.
    void armParameterLearn(kivPlugin::IDSPInterface* target, int parameterIndex) override;
    int firstAssignmentSlot(kivPlugin::IDSPInterface* target, int parameterIndex) override;
    bool editFirstAssignment(kivPlugin::IDSPInterface* target, int parameterIndex,
        const std::function<void(float& minimum, float& maximum)>& edit) override;
    int forgetFirstAssignment(kivPlugin::IDSPInterface* target, int parameterIndex) override;
    bool loadAssignmentStream(const QByteArray& bytes) override { return fromByteArray(bytes); }
    bool assignmentsModified() override { return modified(); }
    void setAssignmentsModified() override { markModified(); }
    // Controllers 1 and 11 may be refused as a whole; both are accepted by default.
    void setControllerAccepted(int controller, bool accepted);

    // Set when a learn completes and by the editor's assignment actions;
    // never cleared.
    bool modified() const { return m_modified.load(std::memory_order_relaxed); }
    void markModified() { m_modified.store(true, std::memory_order_relaxed); }

    // The target and parameter of the assignment applied last, once: the
    // next call answers false until another one is applied. For the editor's
    // idle.
    bool takeLastApplied(kivPlugin::IDSPInterface** target, int* parameterIndex) override;

    // While suspended, controllers from the host are swallowed.
    bool suspended();
    // Replaces the monotonic clock; before the audio thread starts.
    void setClock(Clock clock);
    int pendingProgram() const { return m_pendingProgram.load(std::memory_order_relaxed); }

    // Until the matching endEdits, edits from any thread go to one copy of
    // the lists that the audio thread gets at endEdits: a state restore then
    // copies the lists once instead of once per edit, and no message meets a
    // table restored half-way. Edits and reads meanwhile see the copy. Nests.
    void beginEdits() override;
    void endEdits() override;

    // MidiAssignmentStream: the record count, then per slot 0..131 its
    // records head first. Paths are taken from root.
    bool writeStream(QDataStream& stream, kiv::INode** root);
    // The stream at version 9; the null array when nothing could be written.
    QByteArray toByteArray(kiv::INode** root);
    // toByteArray from the table's root cell; empty without one.
    QByteArray assignmentStream() override;
    // Reads the count and, when it lies in 0..4096, replaces the table by
    // the records (readStream from the table's root cell). A count that
    // cannot be read or lies outside leaves the table as it was; false then.
    bool fromByteArray(const QByteArray& bytes);
    // Drops every assignment (armed learns stay armed), then reads count
    // records. A slot above 131, a path that does not lead to a DSP, a
    // parameter index the DSP does not have or a record cut short stops the
    // read with false; what was read before stays. A host id other than -1
    // is replaced by the Router's host id of the parameter.
    bool readStream(QDataStream& stream, kiv::INode** root, int count);

    // MIDI interface: audio thread.
    bool receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost) override;
    bool midiEvent(const MidiMessage* message) override;
    // User-interface thread: a program change received since the last call
    // suspends the assignments and is emitted as programChange. Also
    // completes a learn in the lists and frees what the lists dropped.
    void idle() override;
    const MidiMessage* getMidiOutput(int index, int frames, int* offset, int* size) override;

    // Audio thread. With a host id the parent's parameterChanged for the
    // Router, else the target's setParameter; then the assignment becomes
    // the last applied.
    virtual void applyAssignment(int channel, CSolvaneAssignment* assignment, float value);
    // Asked for every record read from a stream; a true answer drops it.
    // Runs under the table's lock: it must not call back into the table.
    virtual bool rejectsAssignment(CSolvaneAssignment* assignment);

    kivPlugin::IDSPParentInterface* parentInterface() const { return m_parent; }
    Router* router() const { return m_router; }
    kivPlugin::IDSPInterface* dsp() const { return m_dsp; }
    kiv::INode** rootCell() const { return m_rootCell; }

Q_SIGNALS:
    void programChange(int index);

public Q_SLOTS:
    // Ends a suspension at once.
    void enableAssignments();

private:
    struct Table;
    struct Draft;
    struct Retired;
    class Pass;

    bool handleController(const Table& table, const MidiMessage& message);
    bool midiEventIn(const Table& table, const MidiMessage* message);
    bool takeKeyLearn(const Table& table, const MidiMessage& message);
    bool keyLearnOpen(const Table& table) const;
    // findFirstAssignment with m_lock held.
    CSolvaneAssignment* firstAssignmentIn(
        const Table& table, kivPlugin::IDSPInterface* target, int parameterIndex, int* slot) const;

    // Replaces the lists by a copy that edit changed (during a batch, edits
    // the batch's copy); with m_lock held.
    void rewrite(const std::function<void(Draft&)>& edit);
    // The lists that edits and the editing side's reads see; with m_lock held.
    const Table& editingTable() const;
    void publishBatch();
    // A learn that the audio thread completed goes into the lists.
    void settleLearn();
    void reclaim();
    void freeRetired(std::vector<Retired>& retired);
    std::chrono::nanoseconds now() const { return m_clock(); }

    kivPlugin::IDSPParentInterface* const m_parent;
    Router* const m_router;
    kivPlugin::IDSPInterface* const m_dsp;
    kiv::INode** const m_rootCell;

    // The lists the audio thread reads; replaced whole under m_lock.
    std::atomic<Table*> m_table;
    std::mutex m_lock;
    // Replaced copies waiting for the next phase change, and those waiting
    // for the messages of their phase to end. Both under m_lock.
    std::vector<Retired> m_retired;
    std::vector<Retired> m_waiting;
    unsigned m_waitingPhase = 0;
    // Freed copies that the next edits fill again, so that a run of edits
    // (a state restore makes over a hundred) allocates no tables. Under m_lock.
    static constexpr std::size_t kSpareTables = 4;
    std::vector<std::unique_ptr<Table>> m_spare;
    // The open batches, and the copy their edits made (null before the
    // first) with what those edits took out. Under m_lock.
    int m_batchDepth = 0;
    Table* m_batch = nullptr;
    CSolvaneAssignment* m_batchDropped = nullptr;
    // Messages being handled per phase.
    std::atomic<unsigned> m_phase{0};
    std::atomic<int> m_passes[2] = {};

    std::atomic<CSolvaneAssignment*> m_lastApplied{nullptr};
    std::atomic<int> m_pendingProgram{-1};
    // Until when controllers are swallowed; kNotSuspended when they are not.
    std::atomic<std::int64_t> m_suspendedUntil;
    std::atomic<bool> m_accepts1{true};
    std::atomic<bool> m_accepts11{true};
    std::atomic<bool> m_modified{false};
    Clock m_clock;
};
