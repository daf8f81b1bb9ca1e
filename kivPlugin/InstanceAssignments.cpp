/*
 * Maps MIDI controllers to parameters through lists that other threads edit while the audio thread
 * reads them without a lock. An edit takes m_lock, builds a new Table through a Draft in rewrite,
 * publishes it with one pointer store and retires the old one until passes that may read it have
 * ended. A learn is taken differently: the audio thread marks it in the published table, and a
 * later edit moves it into the lists. Between beginEdits and endEdits the edits share one
 * unpublished table. Program changes and the last applied assignment leave the audio side through
 * atomics.
 */
#include "kivPlugin/InstanceAssignments.h"

#include "kivPlugin/Router.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "parameters/kzDSP.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The lowest value marks that no suspension is set, so a clock reading of 0 or below can still be
// a real end time.
constexpr std::int64_t kNotSuspended = std::numeric_limits<std::int64_t>::min();

// States of an armed learn in one copy of the lists: open, sealed (an edit is
// replacing this copy and carries the learn over), or taken: for a controller
// learn the controller number, for a key learn kTaken.
constexpr int kOpen = -1;
constexpr int kSealed = -2;
constexpr int kTaken = 0;

// 1/127 in single precision.
constexpr float kControllerScale = 0.007874016f;

bool refusesLearn(int controller)
{
    // From 120 up, 122 is the one number that passes this test and can be learned.
    return controller == 120 || controller == 121 || controller >= 123;
}

std::chrono::nanoseconds steadyNow()
{
    // The steady clock does not jump when the system time is set, so a suspension keeps its
    // length.
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

CSolvaneAssignment::CSolvaneAssignment(kivPlugin::IDSPInterface* dsp, std::int32_t index, std::int32_t host)
    : kivPlugin::AssignedParameter{dsp, index, host}
{ }

void CSolvaneAssignment::setRange(float low, float high)
{
    // Each bound is an atomic of its own, so the audio thread can read it without a lock; the pair
    // is not exchanged in one step.
    m_minimum.store(low, std::memory_order_relaxed);
    m_maximum.store(high, std::memory_order_relaxed);
}

float CSolvaneAssignment::valueFor(int controllerValue) const
{
    const float low = minimum();
    // Controller value 0 gives low and 127 gives very nearly high. With 0.25 and 0.75, the value
    // 64 gives 0.5 * 64 * 0.007874016 + 0.25, about 0.502. A minimum above the maximum turns the
    // direction round.
    return (maximum() - low) * static_cast<float>(controllerValue) * kControllerScale + low;
}

// One copy of the lists, never changed once published except for the two
// learn states, which the audio thread and the next edit settle by
// compare-and-swap.
struct InstanceAssignments::Table {
    // Slot s holds entries[start[s]] up to, not including, entries[start[s + 1]].
    std::array<int, kSlotCount + 1> start{};
    // With two entries in slot 0, none in slot 1 and one in slot 2, start begins 0, 2, 2, 3.
    std::vector<CSolvaneAssignment*> entries;

    // Not part of entries, whether open or taken. The next rewrite hands it on, to the new table's
    // learn or to its lists, so one table at a time answers for it.
    CSolvaneAssignment* learn = nullptr;
    bool exclusive = false;
    mutable std::atomic<int> learnState{kOpen};

    kivPlugin::IDSPInterface* keyTarget = nullptr;
    int keyIndex = -1;
    // The key learn parameter's type, taken when it was armed: the audio
    // thread asks the target for no row.
    const kzParameterType* keyType = nullptr;
    mutable std::atomic<int> keyState{kOpen};
};

// The next copy while an edit builds it: the lists in the table's own flat
// form, so that an edit copies one array and not one list per slot (a setup
// record may make a hundred edits in a row).
struct InstanceAssignments::Draft {
    using Iterator = std::vector<CSolvaneAssignment*>::iterator;

    // The start array and the entries are references into the table being built, so list edits
    // land there directly; the learn fields are copies, which rewrite writes back after the edit.
    explicit Draft(Table& next)
        : start(next.start)
        , entries(next.entries)
    { }

    // The lists of the copy being built.
    std::array<int, kSlotCount + 1>& start;
    std::vector<CSolvaneAssignment*>& entries;
    CSolvaneAssignment* learn = nullptr;
    bool exclusive = false;
    kivPlugin::IDSPInterface* keyTarget = nullptr;
    int keyIndex = -1;
    const kzParameterType* keyType = nullptr;
    // Assignments this edit takes out, chained through next.
    CSolvaneAssignment* dropped = nullptr;

    Iterator begin(int slot) { return entries.begin() + start[static_cast<std::size_t>(slot)]; }
    Iterator end(int slot) { return entries.begin() + start[static_cast<std::size_t>(slot) + 1]; }

    void insert(int slot, Iterator at, CSolvaneAssignment* assignment)
    {
        // Slots after this one move up by one: an entry added at the end of slot 0 turns the
        // starts 0, 2, 2, 3 into 0, 3, 3, 4. The insertion may move the array, so iterators taken
        // before it are void afterwards.
        entries.insert(at, assignment);
        for (std::size_t s = static_cast<std::size_t>(slot) + 1; s < start.size(); ++s)
            ++start[s];
    }
    void pushBack(int slot, CSolvaneAssignment* assignment) { insert(slot, end(slot), assignment); }
    void pushFront(int slot, CSolvaneAssignment* assignment) { insert(slot, begin(slot), assignment); }

    // Takes assignment out of slot's list; false when it is not there.
    bool remove(int slot, CSolvaneAssignment* assignment)
    {
        const Iterator it = std::find(begin(slot), end(slot), assignment);
        if (it == end(slot))
            return false;
        entries.erase(it);
        for (std::size_t s = static_cast<std::size_t>(slot) + 1; s < start.size(); ++s)
            --start[s];
        // Chained up and not deleted, because the published table may still list it and the audio
        // thread may be applying it.
        drop(assignment);
        return true;
    }

    // The lists become these (slot, assignment) records, each list in the
    // records' order. Only into empty lists.
    void assign(std::vector<std::pair<int, CSolvaneAssignment*>>& records)
    {
        std::stable_sort(
            records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        entries.clear();
        start.fill(0);
        // Counts are put one place up and then summed: records for slots 0, 0 and 2 first give 0,
        // 2, 0, 1 and after the sums 0, 2, 2, 3.
        for (const auto& [slot, assignment] : records) {
            entries.push_back(assignment);
            ++start[static_cast<std::size_t>(slot) + 1];
        }
        for (std::size_t s = 1; s < start.size(); ++s)
            start[s] += start[s - 1];
    }

    void dropAll()
    {
        for (CSolvaneAssignment* assignment : entries)
            drop(assignment);
        entries.clear();
        start.fill(0);
    }

    void drop(CSolvaneAssignment* assignment)
    {
        assignment->next = dropped;
        dropped = assignment;
    }

    // Every assignment of like's parameter, in any slot, goes.
    void dropEverywhere(const CSolvaneAssignment& like)
    {
        std::size_t kept = 0;
        std::size_t read = 0;
        for (std::size_t s = 0; s + 1 < start.size(); ++s) {
            // Compacts in place: start[s] gets its new value while start[s + 1] still holds the
            // old one, which is read first. With starts 0, 2, 3 and only the first entry matching,
            // they become 0, 1, 2.
            const auto last = static_cast<std::size_t>(start[s + 1]);
            start[s] = static_cast<int>(kept);
            for (; read < last; ++read) {
                CSolvaneAssignment* const assignment = entries[read];
                if (assignment->sameParameter(like))
                    drop(assignment);
                else
                    entries[kept++] = assignment;
            }
        }
        start[start.size() - 1] = static_cast<int>(kept);
        entries.resize(kept);
    }
};

struct InstanceAssignments::Retired {
    Table* table;
    CSolvaneAssignment* dropped;
};

// Brackets the audio thread's use of the lists. A copy replaced while a pass
// of its phase runs is freed only after the phase has changed and its passes
// have ended.
class InstanceAssignments::Pass {
public:
    explicit Pass(InstanceAssignments& owner)
        : m_owner(owner)
    {
        // The pass counts itself into the phase it read, then reads the phase again. If reclaim
        // changed the phase in between, the count may have come too late to be noticed, so the
        // pass withdraws it and tries again with the new phase.
        for (;;) {
            m_phase = m_owner.m_phase.load();
            m_owner.m_passes[m_phase].fetch_add(1);
            if (m_owner.m_phase.load() == m_phase)
                break;
            m_owner.m_passes[m_phase].fetch_sub(1);
        }
    }
    ~Pass() { m_owner.m_passes[m_phase].fetch_sub(1); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // The reference holds good while this Pass lives; afterwards the table may be reused or freed.
    const Table& table() const { return *m_owner.m_table.load(); }

private:
    InstanceAssignments& m_owner;
    unsigned m_phase = 0;
};

InstanceAssignments::InstanceAssignments(
    kivPlugin::IDSPParentInterface* parent, Router* router, kivPlugin::IDSPInterface* dsp, kiv::INode** rootCell)
    : m_parent(parent)
    , m_router(router)
    , m_dsp(dsp)
    , m_rootCell(rootCell)
    , m_table(new Table)
    , m_suspendedUntil(kNotSuspended)
    , m_clock(&steadyNow)
{
    setId(kivPlugin::kMidiInputId);
}

InstanceAssignments::~InstanceAssignments()
{
    // An open batch is published first, so that its table is the one taken down below. The retired
    // tables are then freed without a look at the pass counters, so no MIDI call may still be
    // running when the object goes.
    publishBatch();
    freeRetired(m_waiting);
    freeRetired(m_retired);
    Table* const table = m_table.load();
    for (CSolvaneAssignment* assignment : table->entries)
        delete assignment;
    delete table->learn;
    delete table;
}

CSolvaneAssignment* InstanceAssignments::addAssignment(kivPlugin::IDSPInterface* target, int slot, int parameterIndex)
{
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    // Asked before the lock is taken. A negative id makes applyAssignment set the target directly
    // instead of going through the parent.
    const int hostId = m_router ? m_router->hostIndexOfParameter(target, parameterIndex) : -1;
    auto* const assignment = new CSolvaneAssignment(target, parameterIndex, hostId);
    std::lock_guard<std::mutex> lock(m_lock);
    rewrite([&](Draft& draft) { draft.pushBack(slot, assignment); });
    reclaim();
    return assignment;
}

bool InstanceAssignments::removeAssignment(int slot, CSolvaneAssignment* assignment)
{
    if (slot < 0 || slot >= kSlotCount || !assignment)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    // Must come before the table reference is taken, since settling a learn can replace the
    // published table.
    settleLearn();
    const Table& table = editingTable();
    const auto first = table.entries.begin() + table.start[static_cast<std::size_t>(slot)];
    const auto last = table.entries.begin() + table.start[static_cast<std::size_t>(slot) + 1];
    // Looking first avoids copying the table for nothing. The search compares addresses alone, so
    // a pointer that has left the list is not followed here.
    if (std::find(first, last, assignment) == last)
        return false;
    bool removed = false;
    // A learn completed meanwhile may have taken it out already.
    rewrite([&](Draft& draft) { removed = draft.remove(slot, assignment); });
    reclaim();
    return removed;
}

int InstanceAssignments::removeAssignments(int slot, const Match& match, int limit)
{
    int matched = 0;
    int removed = 0;
    // Runs over a copy of the list, because each removal changes or replaces the table. A match
    // counts towards limit even when its removal finds the assignment already gone.
    for (CSolvaneAssignment* assignment : assignments(slot)) {
        if (matched >= limit)
            break;
        if (!match(*assignment))
            continue;
        ++matched;
        if (removeAssignment(slot, assignment))
            ++removed;
    }
    return removed;
}

std::vector<CSolvaneAssignment*> InstanceAssignments::assignments(int slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return {};
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    const Table& table = editingTable();
    return {table.entries.begin() + table.start[static_cast<std::size_t>(slot)],
        table.entries.begin() + table.start[static_cast<std::size_t>(slot) + 1]};
}

int InstanceAssignments::assignmentCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    return static_cast<int>(editingTable().entries.size());
}

CSolvaneAssignment* InstanceAssignments::findFirstAssignment(
    kivPlugin::IDSPInterface* target, int parameterIndex, int* slot)
{
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    return firstAssignmentIn(editingTable(), target, parameterIndex, slot);
}

CSolvaneAssignment* InstanceAssignments::firstAssignmentIn(
    const Table& table, kivPlugin::IDSPInterface* target, int parameterIndex, int* slot) const
{
    const CSolvaneAssignment like(target, parameterIndex);
    for (int s = 0; s < kSlotCount; ++s) {
        for (int i = table.start[static_cast<std::size_t>(s)]; i < table.start[static_cast<std::size_t>(s) + 1]; ++i) {
            CSolvaneAssignment* const assignment = table.entries[static_cast<std::size_t>(i)];
            if (assignment->sameParameter(like)) {
                if (slot)
                    *slot = s;
                return assignment;
            }
        }
    }
    if (slot)
        *slot = -1;
    return nullptr;
}

void InstanceAssignments::armParameterLearn(kivPlugin::IDSPInterface* target, int parameterIndex)
{
    const int hostId = m_router ? m_router->hostIndexOfParameter(target, parameterIndex) : -1;
    // Exclusive: once a controller is learned, the parameter's other assignments go from all
    // slots, which leaves it with the new one.
    armLearn(std::make_unique<CSolvaneAssignment>(target, parameterIndex, hostId), true);
}

int InstanceAssignments::firstAssignmentSlot(kivPlugin::IDSPInterface* target, int parameterIndex)
{
    int slot = -1;
    findFirstAssignment(target, parameterIndex, &slot);
    return slot;
}

bool InstanceAssignments::editFirstAssignment(kivPlugin::IDSPInterface* target, int parameterIndex,
    const std::function<void(float& minimum, float& maximum)>& edit)
{
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    // Under the lock no edit frees it, and the audio thread never does.
    CSolvaneAssignment* const assignment = firstAssignmentIn(editingTable(), target, parameterIndex, nullptr);
    if (!assignment)
        return false;
    float minimum = assignment->minimum();
    float maximum = assignment->maximum();
    // Runs with m_lock held, and a std::mutex is not recursive, so the callback must not call
    // methods of this object that take the lock.
    edit(minimum, maximum);
    // Changed in place: the copies of the lists point to the same assignment, so no new table is
    // needed, and the range takes effect even while a batch is open.
    assignment->setRange(minimum, maximum);
    return true;
}

int InstanceAssignments::forgetFirstAssignment(kivPlugin::IDSPInterface* target, int parameterIndex)
{
    int slot = -1;
    CSolvaneAssignment* const assignment = findFirstAssignment(target, parameterIndex, &slot);
    // A learn that completed in between may have taken it already.
    return assignment && removeAssignment(slot, assignment) ? slot : -1;
}

void InstanceAssignments::armLearn(std::unique_ptr<CSolvaneAssignment> assignment, bool exclusive)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The edit runs once per rewrite, so it may release the ownership inside. A previous learn
    // that is still open is dropped; one already taken has moved into the lists before the edit
    // starts. A null assignment simply disarms.
    rewrite([&](Draft& draft) {
        if (draft.learn)
            draft.drop(draft.learn);
        draft.learn = assignment.release();
        draft.exclusive = exclusive;
    });
    reclaim();
    markModified();
}

bool InstanceAssignments::learnArmed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const Table& table = editingTable();
    return table.learn && table.learnState.load() == kOpen;
}

void InstanceAssignments::armKeyLearn(kivPlugin::IDSPInterface* target, int parameterIndex)
{
    // The row is looked up on the caller's thread and before the lock. A null target disarms the
    // key learn.
    const kzParameterDescriptor* const row = target ? target->getParameterInfo(parameterIndex) : nullptr;
    const kzParameterType* const type = row ? row->type : nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    rewrite([&](Draft& draft) {
        draft.keyTarget = target;
        draft.keyIndex = target ? parameterIndex : -1;
        draft.keyType = target ? type : nullptr;
    });
    reclaim();
}

bool InstanceAssignments::keyLearnArmed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return keyLearnOpen(editingTable());
}

void InstanceAssignments::setControllerAccepted(int controller, bool accepted)
{
    if (controller == 1)
        m_accepts1.store(accepted, std::memory_order_relaxed);
    else if (controller == 11)
        m_accepts11.store(accepted, std::memory_order_relaxed);
}

bool InstanceAssignments::takeLastApplied(kivPlugin::IDSPInterface** target, int* parameterIndex)
{
    // Under the lock: freeing an assignment first clears it here.
    std::lock_guard<std::mutex> lock(m_lock);
    // The exchange leaves null behind, so an applied assignment is reported once and not again
    // until another value is applied. Acquire pairs with the release store in applyAssignment.
    CSolvaneAssignment* const assignment = m_lastApplied.exchange(nullptr, std::memory_order_acquire);
    if (!assignment)
        return false;
    if (target)
        *target = assignment->target;
    if (parameterIndex)
        *parameterIndex = assignment->parameterIndex;
    return true;
}

bool InstanceAssignments::suspended()
{
    const std::int64_t until = m_suspendedUntil.load(std::memory_order_acquire);
    return until != kNotSuspended && now().count() < until;
}

void InstanceAssignments::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&steadyNow);
}

bool InstanceAssignments::writeStream(QDataStream& stream, kiv::INode** root)
{
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    const Table& table = editingTable();
    // The count comes first, then for each assignment slot, path, parameter index, flags, minimum,
    // maximum and host id. The readStream method takes the fields in the same order and types, so
    // both must change together.
    stream << static_cast<quint32>(table.entries.size());
    // Most assignments share their target: its path is looked up once per run of them.
    kivPlugin::IDSPInterface* pathTarget = nullptr;
    // Never the null string: that would be written with the count 0xFFFFFFFF.
    QString text("");
    for (int s = 0; s < kSlotCount; ++s) {
        for (int i = table.start[static_cast<std::size_t>(s)]; i < table.start[static_cast<std::size_t>(s) + 1]; ++i) {
            const CSolvaneAssignment& a = *table.entries[static_cast<std::size_t>(i)];
            if (i == 0 || a.target != pathTarget) {
                pathTarget = a.target;
                std::string path;
                if (auto* node = dynamic_cast<kiv::INode*>(a.target))
                    kiv::getNodePath(root, path, node);
                text = path.empty() ? QString("") : QString::fromStdString(path);
            }
            stream << static_cast<quint32>(s) << text << static_cast<quint32>(a.parameterIndex) << a.flags
                   << a.minimum() << a.maximum() << static_cast<qint32>(a.hostId);
        }
    }
    return stream.status() == QDataStream::Ok;
}

QByteArray InstanceAssignments::toByteArray(kiv::INode** root)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(kStreamVersion);
        // A failed write gives a null array; an empty table still yields the four bytes of its
        // count.
        if (!writeStream(stream, root))
            return QByteArray();
    }
    return bytes.isEmpty() ? QByteArray() : bytes;
}

QByteArray InstanceAssignments::assignmentStream()
{
    return m_rootCell && *m_rootCell ? toByteArray(m_rootCell) : QByteArray();
}

bool InstanceAssignments::fromByteArray(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    quint32 count = 0;
    stream >> count;
    // Nothing has been changed yet, so a refusal here leaves the table as it was; a failure inside
    // readStream does not.
    if (stream.status() != QDataStream::Ok || count > static_cast<quint32>(kMaxRecords))
        return false;
    return readStream(stream, m_rootCell, static_cast<int>(count));
}

bool InstanceAssignments::readStream(QDataStream& stream, kiv::INode** root, int count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Slot and assignment of each record read, in stream order.
    std::vector<std::pair<int, CSolvaneAssignment*>> records;
    // Records name their target by path; most share one.
    QString lastPath;
    kzDSP* lastTarget = nullptr;
    const auto readRecords = [&]() {
        for (int n = 0; n < count; ++n) {
            quint32 slot = 0;
            QString path;
            stream >> slot >> path;
            if (stream.status() != QDataStream::Ok || slot >= static_cast<quint32>(kSlotCount))
                return false;
            // The path is resolved again only when it differs from the previous record's; one that
            // leads to no kzDSP ends the reading.
            if (!lastTarget || path != lastPath) {
                lastTarget = dynamic_cast<kzDSP*>(kiv::resolveNodePath(root, path.toStdString()));
                lastPath = path;
            }
            if (!lastTarget)
                return false;
            kivPlugin::IDSPInterface* const target = lastTarget;
            quint32 index = 0;
            quint32 flags = 0;
            float low = 0.0f;
            float high = 0.0f;
            qint32 hostId = -1;
            stream >> index >> flags >> low >> high >> hostId;
            // Values travel normalised: a range outside 0..1 is cut to it.
            if (stream.status() != QDataStream::Ok || index >= static_cast<quint32>(target->getParameterCount(true)) ||
                !std::isfinite(low) || !std::isfinite(high))
                return false;
            const int parameterIndex = static_cast<int>(index);
            // The stored id only tells whether the assignment went through the host; the index
            // itself is asked for afresh. A stored 12 becomes 15 if the router now answers 15,
            // while a stored -1 stays -1.
            const int checkedHostId =
                hostId >= 0 && m_router ? m_router->hostIndexOfParameter(target, parameterIndex) : -1;
            auto* const assignment = new CSolvaneAssignment(target, parameterIndex, checkedHostId);
            assignment->flags = flags;
            // Both are finite by the test above, which has to come first: std::clamp would let a
            // NaN through.
            assignment->setRange(std::clamp(low, 0.0f, 1.0f), std::clamp(high, 0.0f, 1.0f));
            if (rejectsAssignment(assignment))
                delete assignment;
            else
                records.emplace_back(static_cast<int>(slot), assignment);
        }
        return true;
    };
    // False means that reading stopped early, yet the records read until then still replace the
    // whole table. If the third of five records is bad, the table ends up with the first two.
    const bool complete = readRecords();
    // Emptying and filling are one edit, so the audio thread sees either the old lists or the new
    // ones and no empty table in between. A learn that is still open is carried over.
    rewrite([&](Draft& draft) {
        draft.dropAll();
        draft.assign(records);
    });
    reclaim();
    return complete;
}

bool InstanceAssignments::receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost)
{
    if (!message)
        return false;
    const int kind = message->kind();
    // Controllers that do not come from the host skip the lists and go to the DSP below.
    if (kind == MidiMessage::Controller && fromHost) {
        Pass pass(*this);
        return midiEventIn(pass.table(), message);
    }
    if (kind == MidiMessage::ProgramChange) {
        // Only stored here; idle picks it up and emits the signal. Of two changes between two
        // ticks, say 3 and 7, just 7 remains.
        m_pendingProgram.store(message->data1, std::memory_order_relaxed);
        return true;
    }
    // A note-on with velocity 0 is a note-off in MIDI, so it does not complete a key learn.
    if (fromHost && kind == MidiMessage::NoteOn && message->data2 > 0) {
        Pass pass(*this);
        if (keyLearnOpen(pass.table()))
            return midiEventIn(pass.table(), message);
    }
    return m_dsp ? m_dsp->receiveMidi(message, frameOffset, fromHost) : false;
}

bool InstanceAssignments::midiEvent(const MidiMessage* message)
{
    if (!message)
        return false;
    Pass pass(*this);
    return midiEventIn(pass.table(), message);
}

bool InstanceAssignments::midiEventIn(const Table& table, const MidiMessage* message)
{
    const int kind = message->kind();
    // A controller that an assignment used, or that a suspension swallowed, stops here; one that
    // was not handled goes on to the DSP at the end.
    if (kind == MidiMessage::Controller && handleController(table, *message))
        return true;
    if (kind == MidiMessage::ProgramChange) {
        m_pendingProgram.store(message->data1, std::memory_order_relaxed);
        return true;
    }
    if (kind == MidiMessage::NoteOn && message->data2 > 0 && takeKeyLearn(table, *message))
        return true;
    return m_dsp ? m_dsp->midiEvent(message) : false;
}

bool InstanceAssignments::keyLearnOpen(const Table& table) const
{
    return table.keyTarget && table.keyState.load() == kOpen;
}

bool InstanceAssignments::takeKeyLearn(const Table& table, const MidiMessage& message)
{
    if (!table.keyTarget)
        return false;
    int state = kOpen;
    // The exchange lets one note win, also against an edit that is sealing the learn at the same
    // moment. A note that loses goes on to the DSP like an ordinary one.
    if (!table.keyState.compare_exchange_strong(state, kTaken))
        return false;
    // The note number serves as the index into the parameter's values: note 60 selects index 60,
    // which is sent on as a normalised value.
    if (table.keyIndex > 0 && m_parent && table.keyType)
        m_parent->parameterChanged(m_router, table.keyIndex, table.keyType->indexToNormalised(message.data1));
    return true;
}

bool InstanceAssignments::handleController(const Table& table, const MidiMessage& message)
{
    std::int64_t until = m_suspendedUntil.load(std::memory_order_acquire);
    // While the suspension runs, controllers are answered with true, so they reach neither the
    // lists nor the DSP. When the exchange fails, until holds the value now stored, and the loop
    // judges that one, which may be a new suspension.
    while (until != kNotSuspended) {
        if (now().count() < until)
            return true;
        // Over: ends here unless idle has just begun a new one.
        if (m_suspendedUntil.compare_exchange_weak(until, kNotSuspended))
            break;
    }

    const int controller = message.data1;
    // Keeps the reads of start[controller] and start[controller + 1] below inside the array.
    if (controller >= kControllerCount)
        return false;
    if ((controller == 1 && !m_accepts1.load(std::memory_order_relaxed)) ||
        (controller == 11 && !m_accepts11.load(std::memory_order_relaxed)))
        return false;

    // Starting from kSealed makes a table without a learn look like one whose learn is out of
    // reach: learned ends up null in both cases.
    int learnState = kSealed;
    if (table.learn) {
        learnState = table.learnState.load();
        if (learnState == kOpen) {
            if (refusesLearn(controller))
                return false;
            // On failure learnState receives the value that got there first: kSealed when an edit
            // is carrying the learn over, so this message does not complete it, or the controller
            // number that another pass stored.
            if (table.learnState.compare_exchange_strong(learnState, controller)) {
                learnState = controller;
                markModified();
            }
        }
    }
    // Until the next edit settles it, a taken learn stands at the head of its
    // controller's list and, when exclusive, hides the parameter's other
    // assignments.
    CSolvaneAssignment* const learned = learnState >= 0 ? table.learn : nullptr;

    // Data bytes are seven bits; a larger one would leave the range.
    const int value = std::min<int>(message.data2, 127);
    const int channel = message.channel();
    bool applied = false;
    if (learned && learnState == controller) {
        applyAssignment(channel, learned, learned->valueFor(value));
        applied = true;
    }
    const std::size_t first = static_cast<std::size_t>(table.start[static_cast<std::size_t>(controller)]);
    const std::size_t last = static_cast<std::size_t>(table.start[static_cast<std::size_t>(controller) + 1]);
    for (std::size_t i = first; i < last; ++i) {
        CSolvaneAssignment* const assignment = table.entries[i];
        if (learned && table.exclusive && assignment->sameParameter(*learned))
            continue;
        applyAssignment(channel, assignment, assignment->valueFor(value));
        applied = true;
    }
    return applied;
}

void InstanceAssignments::applyAssignment(int channel, CSolvaneAssignment* assignment, float value)
{
    (void)channel;
    if (!assignment)
        return;
    // With a host id the value goes to the parent together with the router and the host index;
    // without one it is set on the target itself.
    if (assignment->hostId >= 0) {
        if (m_parent)
            m_parent->parameterChanged(m_router, assignment->hostId, value);
    } else if (assignment->target) {
        assignment->target->setParameter(assignment->parameterIndex, value);
    }
    m_lastApplied.store(assignment, std::memory_order_release);
}

bool InstanceAssignments::rejectsAssignment(CSolvaneAssignment* assignment)
{
    (void)assignment;
    return false;
}

void InstanceAssignments::idle()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        settleLearn();
        // Tables retired by earlier edits are freed from here even when no further edit comes.
        reclaim();
    }
    const int program = m_pendingProgram.exchange(-1, std::memory_order_relaxed);
    if (program < 0)
        return;
    // Set before the signal, so controllers that arrive while a listener loads the program already
    // meet the suspension. It runs out after kSuspension, unless enableAssignments ends it sooner.
    m_suspendedUntil.store((now() + kSuspension).count(), std::memory_order_release);
    // Outside the lock: the controller node may load a preset, and with it assignments.
    Q_EMIT programChange(program);
}

void InstanceAssignments::enableAssignments()
{
    m_suspendedUntil.store(kNotSuspended, std::memory_order_release);
}

const MidiMessage* InstanceAssignments::getMidiOutput(int index, int frames, int* offset, int* size)
{
    if (m_dsp)
        return m_dsp->getMidiOutput(index, frames, offset, size);
    return IMIDIInterface::getMidiOutput(index, frames, offset, size);
}

// Copies the current table, settles its learns, lets edit change the copy and then publishes it or
// keeps it as the open batch. The caller holds m_lock. The edit sees the lists with a taken learn
// already merged in.
void InstanceAssignments::rewrite(const std::function<void(Draft&)>& edit)
{
    const auto finish = [](Table& table, const Draft& draft) {
        table.learn = draft.learn;
        table.exclusive = draft.exclusive;
        table.keyTarget = draft.keyTarget;
        table.keyIndex = draft.keyIndex;
        table.keyType = draft.keyType;
    };
    if (m_batch) {
        // The open batch's copy is nobody else's yet: it is edited in place.
        Draft draft(*m_batch);
        draft.learn = m_batch->learn;
        draft.exclusive = m_batch->exclusive;
        draft.keyTarget = m_batch->keyTarget;
        draft.keyIndex = m_batch->keyIndex;
        draft.keyType = m_batch->keyType;
        draft.dropped = m_batchDropped;
        edit(draft);
        finish(*m_batch, draft);
        m_batchDropped = draft.dropped;
        return;
    }

    Table* const old = m_table.load();
    std::unique_ptr<Table> next;
    if (m_spare.empty()) {
        next = std::make_unique<Table>();
    } else {
        next = std::move(m_spare.back());
        m_spare.pop_back();
    }
    next->start = old->start;
    // Room for the one assignment most edits add.
    next->entries.reserve(old->entries.size() + 1);
    next->entries.assign(old->entries.begin(), old->entries.end());
    Draft draft(*next);
    if (old->learn) {
        int state = kOpen;
        // Sealing stops the audio thread from taking a learn that the new copy already carries;
        // otherwise the same learn could complete in both. When the exchange fails, state holds
        // the controller number that was stored.
        if (old->learnState.compare_exchange_strong(state, kSealed)) {
            draft.learn = old->learn;
            draft.exclusive = old->exclusive;
        } else if (state >= 0) {
            // Taken by the audio thread: the learn completes in the lists.
            if (old->exclusive)
                draft.dropEverywhere(*old->learn);
            // Placed at the head because handleController already applies a taken learn before the
            // list, so settling does not change the order. A learn taken by controller 7 becomes
            // the first entry of slot 7.
            draft.pushFront(state, old->learn);
            markModified();
        }
    }
    if (old->keyTarget) {
        int state = kOpen;
        if (old->keyState.compare_exchange_strong(state, kSealed)) {
            draft.keyTarget = old->keyTarget;
            draft.keyIndex = old->keyIndex;
            draft.keyType = old->keyType;
        }
    }

    edit(draft);

    finish(*next, draft);
    if (m_batchDepth > 0) {
        // Published when the batch ends.
        m_batch = next.release();
        m_batchDropped = draft.dropped;
        return;
    }
    // Passes that load the table after this store get the new one. The old table is retired
    // together with the assignments taken out of it, since a running pass may still use both.
    m_table.store(next.release());
    m_retired.push_back({old, draft.dropped});
}

void InstanceAssignments::beginEdits()
{
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_batchDepth;
}

void InstanceAssignments::endEdits()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An end without a begin is ignored, and nested batches publish at the outermost end: a depth
    // of 2 falls to 1 and returns, and the next call reaches 0 and publishes.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    publishBatch();
    reclaim();
}

void InstanceAssignments::publishBatch()
{
    if (!m_batch)
        return;
    m_retired.push_back({m_table.load(), m_batchDropped});
    m_table.store(m_batch);
    m_batch = nullptr;
    m_batchDropped = nullptr;
}

const InstanceAssignments::Table& InstanceAssignments::editingTable() const
{
    // Callers under the lock see the edits of an open batch before the audio thread does, so an
    // assignment added in a batch can be found and removed within it.
    return m_batch ? *m_batch : *m_table.load();
}

void InstanceAssignments::settleLearn()
{
    // Looks at the published table even during a batch, because that is where the audio thread
    // marks a learn as taken. The empty edit is enough, since rewrite merges the learn while
    // copying; with a batch copy already open, that has been done and nothing changes.
    const Table& table = *m_table.load();
    if (table.learn && table.learnState.load() >= 0)
        rewrite([](Draft&) {});
}

void InstanceAssignments::reclaim()
{
    // Tables retired in phase 0 wait while new passes count themselves into phase 1; once
    // m_passes[0] is 0, no pass can hold them and they are freed. Tables retired in the meantime
    // stay in m_retired, and the phase turns again only after the waiting ones are gone, so each
    // counter has drained before it is reused. The caller holds m_lock; if passes are still
    // running, the work is left to a later call.
    if (!m_waiting.empty() && m_passes[m_waitingPhase].load() == 0)
        freeRetired(m_waiting);
    if (m_waiting.empty() && !m_retired.empty()) {
        // Messages that begin after the change see only the current lists.
        m_waiting.swap(m_retired);
        m_waitingPhase = m_phase.load();
        m_phase.store(m_waitingPhase ^ 1u);
    }
}

void InstanceAssignments::freeRetired(std::vector<Retired>& retired)
{
    for (const Retired& r : retired) {
        for (Kiv::R7::R7Assignment* a = r.dropped; a; a = a->next) {
            CSolvaneAssignment* expected = static_cast<CSolvaneAssignment*>(a);
            // Clears the record only when it names this assignment; a newer one stays. The passes
            // that could have stored this one have ended, so it cannot come back.
            m_lastApplied.compare_exchange_strong(expected, nullptr);
        }
        delete r.dropped;
        // Up to kSpareTables tables are kept for rewrite, which then often copies the lists
        // without allocating.
        if (m_spare.size() < kSpareTables) {
            // Reset for the edit that takes it; its entries keep their capacity.
            Table& t = *r.table;
            t.learn = nullptr;
            t.exclusive = false;
            t.learnState.store(kOpen);
            t.keyTarget = nullptr;
            t.keyIndex = -1;
            t.keyType = nullptr;
            t.keyState.store(kOpen);
            m_spare.emplace_back(r.table);
        } else {
            delete r.table;
        }
    }
    retired.clear();
}
