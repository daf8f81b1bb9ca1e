/*
 * Connects the host side with the DSP side, the editor and the controller assignments of one
 * instance. State enters through setChunk, which unpacks an envelope, passes the payload to the
 * DSP interface and the assignment stream to the table; getChunk packs the same parts again. Work
 * that has to wait for the user-interface thread goes into a mutex-guarded queue, from which idle
 * takes one action per tick. The DSP side, the editor and the table may be absent, so the methods
 * test for them before use.
 */
#include "kivPlugin/CSolvanePlugin.h"

#include "editor/Action.h"
#include "editor/CSolvaneGUI.h"
#include "editor/ShowAlertAction.h"
#include "kiv/FourCC.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"
#include "kivPlugin/contracts/kzStreamInfo.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using kivPlugin::kLatencyId;
using kivPlugin::kNotificationLockId;
using kivPlugin::kRestoreEndId;
using kivPlugin::kSetupCheckId;
using kivPlugin::kSetupRestoreId;
constexpr std::uint32_t kSetupId = kivPlugin::kSetupChunkId;
constexpr std::uint32_t kMidiId = kivPlugin::kMidiChunkId;

bool isEnvelopeId(std::uint32_t id)
{
    return id == kSetupId || id == kSetupRestoreId || id == kSetupCheckId || id == kMidiId;
}

// A copy the caller owns and frees with std::free; null for no bytes.
void* copyOf(const void* data, int length, int* size)
{
    if (!data || length <= 0)
        return nullptr;
    void* copy = std::malloc(static_cast<std::size_t>(length));
    if (!copy)
        return nullptr;
    std::memcpy(copy, data, static_cast<std::size_t>(length));
    // The size is written only together with a valid copy; on a null result the caller's variable
    // keeps what it held.
    if (size)
        *size = length;
    return copy;
}

// Holds back the assignment table's edits of one restore until it is
// complete: the DSP may make a hundred of them for one setup record.
class AssignmentEdits {
public:
    explicit AssignmentEdits(InstanceAssignments* table)
        : m_table(table)
    {
        if (m_table)
            m_table->beginEdits();
    }
    // Closes the batch on whichever return setChunk takes; without the matching endEdits the edits
    // would stay unpublished.
    ~AssignmentEdits()
    {
        if (m_table)
            m_table->endEdits();
    }
    AssignmentEdits(const AssignmentEdits&) = delete;
    AssignmentEdits& operator=(const AssignmentEdits&) = delete;

private:
    InstanceAssignments* m_table;
};

} // namespace

CSolvanePlugin::CSolvanePlugin(kivPlugin::CExternalInterfaceAdapter* adapter)
    : m_adapter(adapter)
    , m_streamInfo(std::make_unique<kzStreamInfo>())
{
    setId(kivPlugin::kPluginInstanceId);
    registerInterface(m_streamInfo.get(), m_streamInfo->getId());
}

// Defined here, where Action, InstanceAssignments and kzStreamInfo are complete types: the header
// only declares them, and unique_ptr needs the full type to delete its object.
CSolvanePlugin::~CSolvanePlugin() = default;

void CSolvanePlugin::release()
{
    delete this;
}

void CSolvanePlugin::idle()
{
    // Ends the span in which isRepeatedRestore can match, so an equal record that arrives after
    // this tick counts as a new restore.
    noteActivity();
    if (m_dspInterface)
        m_dspInterface->idle();
    if (m_assignments)
        m_assignments->idle();
    if (std::unique_ptr<Action> action = takeOldestDeferredAction())
        action->trigger();
}

void CSolvanePlugin::settle()
{
    if (auto* const root = kiv::queryInterfaceAs<kivPlugin::IRootContent>(this, kivPlugin::kRootDspId))
        root->settle();
}

void CSolvanePlugin::guiIdle()
{
    if (m_editorInterface)
        m_editorInterface->idle();
}

bool CSolvanePlugin::setChunk(std::uint32_t id, const void* data, int size)
{
    kivPlugin::IDSPInterface* const dsp = m_dspInterface;
    if (!dsp)
        return false;
    if (id == kNotificationLockId)
        return dsp->setData(id, data, size);
    if (!isEnvelopeId(id)) {
        if (id == kRestoreEndId)
            return dsp->setData(id, nullptr, 0);
        // The DSP's list of ids ends with 0; an id that is not in it is refused without a call to
        // setData.
        for (int n = 0;; ++n) {
            const std::uint32_t listed = dsp->getDataId(n);
            if (listed == 0)
                return false;
            if (listed == id)
                return dsp->setData(id, data, size);
        }
    }
    // Opened before the envelope test, so that a block without an envelope, which goes to the DSP
    // as it is, has its edits gathered too.
    const AssignmentEdits edits(m_assignments.get());
    if (!PluginChunkEnvelope::isEnvelope(data, size, m_tailMarker))
        return dsp->setData(id, data, size);

    // Assignments name their targets by paths from the root node, so the stream is of use only
    // when both the table and the root cell exist.
    const bool intoTable = id == kMidiId && m_assignments && m_rootNodeCell;
    const PluginChunkEnvelope envelope = PluginChunkEnvelope::read(data, size, intoTable);
    const bool incompatible = envelope.minimumReaderVersion > PluginChunkEnvelope::kWriterVersion;
    m_incompatible.store(incompatible, std::memory_order_relaxed);
    if (incompatible) {
        auto* const alert = new ShowAlertAction(kIncompatibleTitle, kIncompatibleText);
        // Without an editor nobody looks for a window: the log gets it.
        alert->setEditorPresent(m_editorInterface != nullptr);
        queueDeferredAction(alert);
    }
    // A restore may run on another thread than the editor's: an editor is
    // never built here, only told.
    if (auto* const editor = dynamic_cast<CSolvaneGUI*>(m_editorInterface))
        editor->setSettingsCompatible(!incompatible);
    // True although neither the DSP side nor the table was touched: the current settings stay, and
    // the queued alert carries the message.
    if (incompatible)
        return true;

    const void* const payload = envelope.payload.isNull() ? nullptr : envelope.payload.constData();
    const bool accepted = dsp->setData(id, payload, envelope.payload.size());
    if (id != kMidiId)
        return accepted;
    // Without a table there is nothing to load, which counts as loaded.
    const bool loaded = !intoTable || (envelope.hasAssignments && m_assignments->fromByteArray(envelope.assignments));
    // For the MIDI chunk one success is enough: when the DSP refuses the payload but the table
    // reads its stream, the result is true. With a table present and no assignments in the
    // envelope, the DSP's answer decides alone.
    return accepted || loaded;
}

void* CSolvanePlugin::getChunk(std::uint32_t id, int* size)
{
    if (id == kSetupId || id == kMidiId) {
        PluginChunkEnvelope envelope;
        envelope.minimumReaderVersion = m_requiredReaderVersion;
        envelope.tailMarker = m_tailMarker;
        if (m_dspInterface) {
            // A negative length is raised to 0 below, since QByteArray takes a negative size to
            // mean zero-terminated text.
            int length = 0;
            if (const void* data = m_dspInterface->getData(id, &length))
                envelope.payload = QByteArray(static_cast<const char*>(data), std::max(length, 0));
        }
        if (id == kMidiId && m_assignments && m_rootNodeCell) {
            envelope.hasAssignments = true;
            envelope.assignments = m_assignments->toByteArray(m_rootNodeCell.get());
        }
        const QByteArray bytes = envelope.write();
        return copyOf(bytes.constData(), bytes.size(), size);
    }
    kivPlugin::IDSPInterface* const dsp = m_dspInterface;
    if (!dsp)
        return nullptr;
    // A listed id without data leaves the loop and gets null, except the latency id, which is
    // asked for below whether it is listed or not.
    for (int n = 0;; ++n) {
        const std::uint32_t listed = dsp->getDataId(n);
        if (listed == 0)
            break;
        if (listed != id)
            continue;
        int length = 0;
        const void* data = dsp->getData(id, &length);
        if (length > 0)
            return copyOf(data, length, size);
        break;
    }
    if (id != kLatencyId)
        return nullptr;
    // A copy like every other answer: the caller frees what it gets.
    int length = 0;
    const void* data = dsp->getData(id, &length);
    return copyOf(data, length, size);
}

bool CSolvanePlugin::isIncompatible()
{
    return m_incompatible.load(std::memory_order_relaxed);
}

void CSolvanePlugin::queueDeferredAction(Action* action)
{
    if (!action)
        return;
    // Actions run on the user-interface thread; one made on a state thread
    // moves there now, while this thread still owns it.
    QCoreApplication* const app = QCoreApplication::instance();
    // Qt moves an object only from the thread it lives in and only when it has no parent; the test
    // keeps moveToThread to those cases.
    if (app && !action->parent() && action->thread() == QThread::currentThread() && app->thread() != action->thread())
        action->moveToThread(app->thread());
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    m_deferredActions.emplace_back(action);
}

int CSolvanePlugin::deferredActionCount() const
{
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    return static_cast<int>(m_deferredActions.size());
}

std::unique_ptr<Action> CSolvanePlugin::takeOldestDeferredAction()
{
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    if (m_deferredActions.empty())
        return nullptr;
    // Ownership leaves the list under the lock, and the lock ends with this method, so a running
    // action can queue another one without blocking on this mutex.
    std::unique_ptr<Action> action = std::move(m_deferredActions.front());
    m_deferredActions.pop_front();
    return action;
}
