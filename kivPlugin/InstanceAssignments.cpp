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
    return controller == 120 || controller == 121 || controller >= 123;
}

std::chrono::nanoseconds steadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace

CSolvaneAssignment::CSolvaneAssignment(kivPlugin::IDSPInterface* dsp, std::int32_t index, std::int32_t host)
    : kivPlugin::AssignedParameter{dsp, index, host}
{ }

void CSolvaneAssignment::setRange(float low, float high)
{
    m_minimum.store(low, std::memory_order_relaxed);
    m_maximum.store(high, std::memory_order_relaxed);
}

float CSolvaneAssignment::valueFor(int controllerValue) const
{
    const float low = minimum();
    return (maximum() - low) * static_cast<float>(controllerValue) * kControllerScale + low;
}

// One copy of the lists, never changed once published except for the two
// learn states, which the audio thread and the next edit settle by
// compare-and-swap.
struct InstanceAssignments::Table {
    // Slot s holds entries[start[s]] up to, not including, entries[start[s + 1]].
    std::array<int, kSlotCount + 1> start{};
    std::vector<CSolvaneAssignment*> entries;

    CSolvaneAssignment* learn = nullptr;
    bool exclusive = false;
    mutable std::atomic<int> learnState{kOpen};

    kivPlugin::IDSPInterface* keyTarget = nullptr;
    int keyIndex = -1;
    mutable std::atomic<int> keyState{kOpen};
};

// The next copy while an edit builds it.
struct InstanceAssignments::Draft {
    std::array<std::vector<CSolvaneAssignment*>, kSlotCount> slots;
    CSolvaneAssignment* learn = nullptr;
    bool exclusive = false;
    kivPlugin::IDSPInterface* keyTarget = nullptr;
    int keyIndex = -1;
    // Assignments this edit takes out, chained through next.
    CSolvaneAssignment* dropped = nullptr;

    void drop(CSolvaneAssignment* assignment)
    {
        assignment->next = dropped;
        dropped = assignment;
    }

    void dropIf(std::vector<CSolvaneAssignment*>& list, const CSolvaneAssignment& like)
    {
        const auto end = std::remove_if(list.begin(), list.end(), [&](CSolvaneAssignment* a) {
            if (!a->sameParameter(like))
                return false;
            drop(a);
            return true;
        });
        list.erase(end, list.end());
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
    const int hostId = m_router ? m_router->hostIndexOfParameter(target, parameterIndex) : -1;
    auto* const assignment = new CSolvaneAssignment(target, parameterIndex, hostId);
    std::lock_guard<std::mutex> lock(m_lock);
    rewrite([&](Draft& draft) { draft.slots[static_cast<std::size_t>(slot)].push_back(assignment); });
    reclaim();
    return assignment;
}

bool InstanceAssignments::removeAssignment(int slot, CSolvaneAssignment* assignment)
{
    if (slot < 0 || slot >= kSlotCount || !assignment)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    const Table& table = *m_table.load();
    const auto first = table.entries.begin() + table.start[static_cast<std::size_t>(slot)];
    const auto last = table.entries.begin() + table.start[static_cast<std::size_t>(slot) + 1];
    if (std::find(first, last, assignment) == last)
        return false;
    bool removed = false;
    rewrite([&](Draft& draft) {
        // A learn completed meanwhile may have taken it out already.
        auto& list = draft.slots[static_cast<std::size_t>(slot)];
        const auto it = std::find(list.begin(), list.end(), assignment);
        if (it == list.end())
            return;
        list.erase(it);
        draft.drop(assignment);
        removed = true;
    });
    reclaim();
    return removed;
}

int InstanceAssignments::removeAssignments(int slot, const Match& match, int limit)
{
    int matched = 0;
    int removed = 0;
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
    const Table& table = *m_table.load();
    return {table.entries.begin() + table.start[static_cast<std::size_t>(slot)],
        table.entries.begin() + table.start[static_cast<std::size_t>(slot) + 1]};
}

int InstanceAssignments::assignmentCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    return static_cast<int>(m_table.load()->entries.size());
}

CSolvaneAssignment* InstanceAssignments::findFirstAssignment(
    kivPlugin::IDSPInterface* target, int parameterIndex, int* slot)
{
    std::lock_guard<std::mutex> lock(m_lock);
    settleLearn();
    const Table& table = *m_table.load();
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

void InstanceAssignments::armLearn(std::unique_ptr<CSolvaneAssignment> assignment, bool exclusive)
{
    std::lock_guard<std::mutex> lock(m_lock);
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
    const Table& table = *m_table.load();
    return table.learn && table.learnState.load() == kOpen;
}

void InstanceAssignments::armKeyLearn(kivPlugin::IDSPInterface* target, int parameterIndex)
{
    std::lock_guard<std::mutex> lock(m_lock);
    rewrite([&](Draft& draft) {
        draft.keyTarget = target;
        draft.keyIndex = target ? parameterIndex : -1;
    });
    reclaim();
}

bool InstanceAssignments::keyLearnArmed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return keyLearnOpen(*m_table.load());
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
    const Table& table = *m_table.load();
    stream << static_cast<quint32>(table.entries.size());
    for (int s = 0; s < kSlotCount; ++s) {
        for (int i = table.start[static_cast<std::size_t>(s)]; i < table.start[static_cast<std::size_t>(s) + 1]; ++i) {
            const CSolvaneAssignment& a = *table.entries[static_cast<std::size_t>(i)];
            std::string path;
            if (auto* node = dynamic_cast<kiv::INode*>(a.target))
                kiv::getNodePath(root, path, node);
            // Never the null string: that would be written with the count 0xFFFFFFFF.
            const QString text = path.empty() ? QString("") : QString::fromStdString(path);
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
        if (!writeStream(stream, root))
            return QByteArray();
    }
    return bytes.isEmpty() ? QByteArray() : bytes;
}

bool InstanceAssignments::fromByteArray(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count > static_cast<quint32>(kMaxRecords))
        return false;
    return readStream(stream, m_rootCell, static_cast<int>(count));
}

bool InstanceAssignments::readStream(QDataStream& stream, kiv::INode** root, int count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    bool complete = true;
    rewrite([&](Draft& draft) {
        for (auto& list : draft.slots) {
            for (CSolvaneAssignment* assignment : list)
                draft.drop(assignment);
            list.clear();
        }
        for (int n = 0; n < count; ++n) {
            quint32 slot = 0;
            QString path;
            stream >> slot >> path;
            if (stream.status() != QDataStream::Ok || slot >= static_cast<quint32>(kSlotCount)) {
                complete = false;
                return;
            }
            auto* const dsp = dynamic_cast<kzDSP*>(kiv::resolveNodePath(root, path.toStdString()));
            if (!dsp) {
                complete = false;
                return;
            }
            kivPlugin::IDSPInterface* const target = dsp;
            quint32 index = 0;
            quint32 flags = 0;
            float low = 0.0f;
            float high = 0.0f;
            qint32 hostId = -1;
            stream >> index >> flags >> low >> high >> hostId;
            // Values travel normalised: a range outside 0..1 is cut to it.
            if (stream.status() != QDataStream::Ok || index >= static_cast<quint32>(target->getParameterCount(true)) ||
                !std::isfinite(low) || !std::isfinite(high)) {
                complete = false;
                return;
            }
            const int parameterIndex = static_cast<int>(index);
            const int checkedHostId =
                hostId >= 0 && m_router ? m_router->hostIndexOfParameter(target, parameterIndex) : -1;
            auto* const assignment = new CSolvaneAssignment(target, parameterIndex, checkedHostId);
            assignment->flags = flags;
            assignment->setRange(std::clamp(low, 0.0f, 1.0f), std::clamp(high, 0.0f, 1.0f));
            if (rejectsAssignment(assignment))
                delete assignment;
            else
                draft.slots[slot].push_back(assignment);
        }
    });
    reclaim();
    return complete;
}

bool InstanceAssignments::receiveMidi(const MidiMessage* message, int frameOffset, bool fromHost)
{
    if (!message)
        return false;
    const int kind = message->kind();
    if (kind == MidiMessage::Controller && fromHost) {
        Pass pass(*this);
        return midiEventIn(pass.table(), message);
    }
    if (kind == MidiMessage::ProgramChange) {
        m_pendingProgram.store(message->data1, std::memory_order_relaxed);
        return true;
    }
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
    if (!table.keyState.compare_exchange_strong(state, kTaken))
        return false;
    if (table.keyIndex > 0 && m_parent) {
        const kzParameterDescriptor* const row = table.keyTarget->getParameterInfo(table.keyIndex);
        if (row && row->type)
            m_parent->parameterChanged(m_router, table.keyIndex, row->type->indexToNormalised(message.data1));
    }
    return true;
}

bool InstanceAssignments::handleController(const Table& table, const MidiMessage& message)
{
    std::int64_t until = m_suspendedUntil.load(std::memory_order_acquire);
    while (until != kNotSuspended) {
        if (now().count() < until)
            return true;
        // Over: ends here unless idle has just begun a new one.
        if (m_suspendedUntil.compare_exchange_weak(until, kNotSuspended))
            break;
    }

    const int controller = message.data1;
    if (controller >= kControllerCount)
        return false;
    if ((controller == 1 && !m_accepts1.load(std::memory_order_relaxed)) ||
        (controller == 11 && !m_accepts11.load(std::memory_order_relaxed)))
        return false;

    int learnState = kSealed;
    if (table.learn) {
        learnState = table.learnState.load();
        if (learnState == kOpen) {
            if (refusesLearn(controller))
                return false;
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
        reclaim();
    }
    const int program = m_pendingProgram.exchange(-1, std::memory_order_relaxed);
    if (program < 0)
        return;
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

void InstanceAssignments::rewrite(const std::function<void(Draft&)>& edit)
{
    Table* const old = m_table.load();
    Draft draft;
    for (int s = 0; s < kSlotCount; ++s) {
        draft.slots[static_cast<std::size_t>(s)].assign(old->entries.begin() + old->start[static_cast<std::size_t>(s)],
            old->entries.begin() + old->start[static_cast<std::size_t>(s) + 1]);
    }
    if (old->learn) {
        int state = kOpen;
        if (old->learnState.compare_exchange_strong(state, kSealed)) {
            draft.learn = old->learn;
            draft.exclusive = old->exclusive;
        } else if (state >= 0) {
            // Taken by the audio thread: the learn completes in the lists.
            if (old->exclusive) {
                for (auto& list : draft.slots)
                    draft.dropIf(list, *old->learn);
            }
            auto& list = draft.slots[static_cast<std::size_t>(state)];
            list.insert(list.begin(), old->learn);
            markModified();
        }
    }
    if (old->keyTarget) {
        int state = kOpen;
        if (old->keyState.compare_exchange_strong(state, kSealed)) {
            draft.keyTarget = old->keyTarget;
            draft.keyIndex = old->keyIndex;
        }
    }

    edit(draft);

    auto next = std::make_unique<Table>();
    for (int s = 0; s < kSlotCount; ++s) {
        const auto& list = draft.slots[static_cast<std::size_t>(s)];
        next->start[static_cast<std::size_t>(s)] = static_cast<int>(next->entries.size());
        next->entries.insert(next->entries.end(), list.begin(), list.end());
    }
    next->start[kSlotCount] = static_cast<int>(next->entries.size());
    next->learn = draft.learn;
    next->exclusive = draft.exclusive;
    next->keyTarget = draft.keyTarget;
    next->keyIndex = draft.keyIndex;
    m_table.store(next.release());
    m_retired.push_back({old, draft.dropped});
}

void InstanceAssignments::settleLearn()
{
    const Table& table = *m_table.load();
    if (table.learn && table.learnState.load() >= 0)
        rewrite([](Draft&) {});
}

void InstanceAssignments::reclaim()
{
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
            m_lastApplied.compare_exchange_strong(expected, nullptr);
        }
        delete r.dropped;
        delete r.table;
    }
    retired.clear();
}
