/*
 * Binds widgets to parameters, actions and data items named in target texts, then carries changes
 * in both directions. A target is split into parts; each part becomes a connection, a set of Qt
 * links or a record holding a notification. Model changes enter through notify: on the editor
 * thread they reach the widgets at once, while from other threads they leave only a flag or a
 * raised counter for flushPending. Widget edits come back through slots that look up their sender.
 * Unbinding only retires connections and records, and reclaim deletes them once no walk and no
 * published copy can still reach them.
 */
#include "kzShell/kzQtGUI/Dispatcher.h"

#include "editor/Notification.h"
#include "kiv/FourCC.h"
#include "kiv/Node.h"
#include "kzShell/kzQtGUI/ParameterConnection.h"
#include "parameters/kzDSPProxy.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <boost/container/small_vector.hpp>

#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

// Why the user records may be read off the editor thread without a lock:
// - Readers (data-change reports from other threads) only read a published
//   copy of the record map and raise the records' atomic change counters.
//   A reader counts itself in its copy's reader count, then checks that the
//   copy is not being written; if it is, it leaves and takes the copy
//   published last, which is never written while it is the last one.
// - The publisher (the editor thread) marks the copy it is about to write,
//   then waits in steps of 1 ms for that copy's readers to leave. Both sides
//   use sequentially consistent operations, so either the publisher sees
//   the reader's count or the reader sees the mark.
// - An unbound record stays in the copy published before its removal, so it
//   is freed only after a second publish has overwritten that copy, which
//   waits for every reader that could still hold it.

namespace {

// Larger than any real map size, so the bounds test in findSlots fails and the full lookup runs.
constexpr std::size_t kNoLookup = std::numeric_limits<std::size_t>::max();
constexpr auto kPublishWait = std::chrono::milliseconds(1);
// Snapshots of the short lists walked while widgets react.
constexpr std::size_t kSnapshotSize = 8;

bool isIdCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Counts the leading characters that pass the test, stopping at the limit: "mute1" with
// isIdCharacter and limit 4 gives 4.
std::size_t leadingRun(const std::string& text, bool (*member)(char), std::size_t limit)
{
    std::size_t n = 0;
    while (n < text.size() && n < limit && member(text[n]))
        ++n;
    return n;
}

bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}

// The id of a data path: a run of numerals read as a decimal int (0 beyond
// the int range), else up to four letters and numerals packed big-endian;
// the longer match wins, numerals on a tie. False when neither matches.
bool parseDataId(const std::string& text, std::uint32_t* id)
{
    // "1234" gives 4 and 4, and the tie makes it the number 1234. "12ab" gives 2 and 4, so it is
    // packed as a code, while "12345" gives 5 and 4 and is a number again.
    const std::size_t digits = leadingRun(text, &isDecimal, text.size());
    const std::size_t code = leadingRun(text, &isIdCharacter, 4);
    if (digits >= 1 && digits >= code) {
        std::uint64_t value = 0;
        // Stops as soon as the value passes INT32_MAX, so the 64-bit value cannot overflow however
        // long the run is. "2147483648" ends one above the limit and yields id 0.
        for (std::size_t i = 0; i < digits && value <= static_cast<std::uint64_t>(INT32_MAX); ++i)
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        *id = value > static_cast<std::uint64_t>(INT32_MAX) ? 0u : static_cast<std::uint32_t>(value);
        return true;
    }
    if (code >= 1) {
        *id = kiv::fourCC(text.data(), code);
        return true;
    }
    return false;
}

} // namespace

// Both counters start at zero, so a new record does not count as pending until a change is
// reported for it.
DispatcherRecord::DispatcherRecord(
    std::uint32_t dataId, Notification* owned, kivPlugin::IDSPInterface* source, QObject* shownOn)
    : id(dataId)
    , notification(owned)
    , dsp(source)
    , widget(shownOn)
{ }

DispatcherRecord::~DispatcherRecord()
{
    delete notification;
}

class Dispatcher::Walk {
public:
    // Walks may nest, since a widget's reaction can start another one. Only the destructor that
    // brings the depth back to zero frees what was retired meanwhile.
    explicit Walk(Dispatcher& dispatcher)
        : m_dispatcher(dispatcher)
    {
        ++m_dispatcher._walkDepth;
    }
    ~Walk()
    {
        if (--m_dispatcher._walkDepth == 0)
            m_dispatcher.reclaim();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

private:
    Dispatcher& m_dispatcher;
};

// Shares the const lookup. The object is not const here, so the const may be cast off the result.
Dispatcher::ConnectionList* Dispatcher::ParameterSlots::find(std::int32_t index)
{
    return const_cast<ConnectionList*>(static_cast<const ParameterSlots*>(this)->find(index));
}

// Null means that no slot exists for the index. A slot that does exist may still hold an empty
// list, because unbinding empties lists without removing them.
const Dispatcher::ConnectionList* Dispatcher::ParameterSlots::find(std::int32_t index) const
{
    if (index < 0)
        return nullptr;
    if (index < kDenseIndexLimit)
        return static_cast<std::size_t>(index) < dense.size() ? &dense[static_cast<std::size_t>(index)] : nullptr;
    const auto it = sparse.find(index);
    return it == sparse.end() ? nullptr : &it->second;
}

// Creates the slot when it is missing: index 5 on an empty dense vector grows it to 6 lists. The
// index must not be negative, which bindAttribute checks beforehand. Growing may move the lists,
// so no pointer from find should be kept across a binding.
Dispatcher::ConnectionList& Dispatcher::ParameterSlots::at(std::int32_t index)
{
    if (index >= kDenseIndexLimit)
        return sparse[index];
    const auto i = static_cast<std::size_t>(index);
    if (dense.size() <= i)
        dense.resize(i + 1);
    return dense[i];
}

// Visits indices in ascending order: the dense ones lie below kDenseIndexLimit, and the sparse map
// is sorted and starts at 4096 or above.
template <typename F> void Dispatcher::ParameterSlots::forEach(F&& f) const
{
    for (std::size_t i = 0; i < dense.size(); ++i)
        f(static_cast<std::int32_t>(i), dense[i]);
    for (const auto& entry : sparse)
        f(entry.first, entry.second);
}

// The constructing thread is taken as the editor thread for the object's whole life, so
// construction has to happen there.
Dispatcher::Dispatcher(kzDSP* root, QObject* parent)
    : QObject(parent)
    , _root(root)
    , _lastLookup(kNoLookup)
    , _editorThread(std::this_thread::get_id())
{ }

Dispatcher::~Dispatcher()
{
    // Once the proxies have left their chains no report can reach this
    // object, so nothing reads the published copies any more.
    _proxies.clear();
    // With a depth above zero, reclaim would return early and the next call would free nothing.
    _walkDepth = 0;
    disconnectObject(nullptr);
    for (auto& retired : _retiredRecords)
        delete retired.first;
    _retiredRecords.clear();
    for (ParameterConnection* connection : _retiredConnections)
        delete connection;
    _retiredConnections.clear();
}

void Dispatcher::setHook(UserNotificationFactory* hook)
{
    // Deletes the previous factory, which this object owned.
    _hook.reset(hook);
}

bool Dispatcher::bindWidget(QObject* widget, std::string target)
{
    kzDSPProxy follow;
    int index = -1;
    // Goes through the virtual bindTarget, so an override of that method governs this route too.
    const bool bound = bindTarget(widget, std::move(target), &follow, &index);
    follow.detach();
    return bound;
}

bool Dispatcher::bindTarget(QObject* widget, std::string target, kzDSPProxy* follow, int* outIndex)
{
    if (target.empty() || !widget)
        return false;
    // Every part is bound on its own; only the last one's result counts.
    for (std::size_t bar = target.find('|'); bar != std::string::npos; bar = target.find('|')) {
        // The substring holds no bar, so the nested call goes straight to bindPart, or returns
        // false for an empty part. For "a|b" this binds "a" and leaves "b" for the end; for "a|"
        // it binds "a", but the empty rest makes the result false.
        bindTarget(widget, target.substr(0, bar), follow, outIndex);
        target.erase(0, bar + 1);
    }
    if (target.empty())
        return false;
    return bindPart(widget, target, follow, outIndex);
}

bool Dispatcher::bindPart(QObject* widget, const std::string& part, kzDSPProxy* follow, int* outIndex)
{
    // In "x/user:12" the marker is at 1, the node path is "x" and the id text is "12". The id is
    // taken after the last colon of the part. If the node is no DSP or bindData fails, the whole
    // part is tried as an attribute path instead.
    std::size_t marker = part.find("/user:");
    const bool user = marker != std::string::npos;
    if (!user)
        marker = part.find("/idle:");
    if (marker != std::string::npos) {
        kiv::INode* start = _root;
        auto* dsp = dynamic_cast<kivPlugin::IDSPInterface*>(kiv::resolveNodePath(&start, part.substr(0, marker)));
        if (dsp) {
            std::uint32_t id = 0;
            // A data path without an id binds nothing, not even by attribute.
            if (!parseDataId(part.substr(part.rfind(':') + 1), &id))
                return false;
            if (bindData(widget, part, dsp, id, user))
                return true;
        }
    }
    return bindAttribute(widget, part, follow, outIndex);
}

bool Dispatcher::bindData(
    QObject* widget, const std::string& part, kivPlugin::IDSPInterface* dsp, std::uint32_t id, bool user)
{
    if (!_hook)
        return false;
    // The caller owns the new notification, and connectParameter hands it on to the record that
    // will delete it.
    Notification* notification = _hook->createNotification(widget, part, dsp, static_cast<int>(id));
    if (!notification)
        return false;
    connect(widget, &QObject::destroyed, this, &Dispatcher::disconnectObject, Qt::UniqueConnection);
    relayWidgetState(widget);
    // The record must be stored before the change is reported, or the report would not find it.
    // That report goes by DSP and id, so user records already bound to the same item are triggered
    // again as well.
    connectParameter(widget, dsp, static_cast<int>(id), notification, user);
    // A user record shows its item now, an idle record at the next flush.
    dataChanged(dsp, static_cast<int>(id));
    return true;
}

bool Dispatcher::bindAttribute(QObject* widget, const std::string& part, kzDSPProxy* follow, int* outIndex)
{
    kiv::INode* start = _root;
    kiv::INode::IAttribute* attribute = kiv::resolveAttributePath(&start, part);
    if (!attribute)
        return false;
    if (auto* parameter = dynamic_cast<kzDSP::kzParameter*>(attribute)) {
        // A negative index is refused because ParameterSlots::at would turn it into a huge dense
        // position.
        if (!parameter->dsp || parameter->index < 0)
            return false;
        bindConnection(widget, parameter->dsp, parameter->index, follow, outIndex);
        return true;
    }
    // An action is wired but falls through to the false result, so callers cannot tell it from a
    // failed part.
    if (auto* action = dynamic_cast<Action*>(attribute))
        bindAction(widget, action, part.find("Untriggering") != std::string::npos);
    return false;
}

void Dispatcher::bindConnection(
    QObject* widget, kivPlugin::IDSPInterface* dsp, std::int32_t index, kzDSPProxy* follow, int* outIndex)
{
    // Inserting into the flat map shifts the entries behind the new one, so the remembered
    // position is dropped.
    if (_connections.find(dsp) == _connections.end()) {
        _connections.emplace(dsp, ParameterSlots());
        _lastLookup = kNoLookup;
        watch(dsp);
    }
    if (follow) {
        kzDSP* const followed = dynamic_cast<kzDSP*>(dsp);
        // The proxy leaves its old DSP before it is pointed at another. If the DSP is unchanged,
        // it stays attached as it is.
        if (follow->dsp() != followed) {
            follow->detach();
            follow->setDsp(followed);
            follow->attach();
        }
    }
    if (outIndex)
        *outIndex = index;

    // Created without a parent: the lists in _connections hold it until it is retired, and reclaim
    // deletes it.
    auto* connection = new ParameterConnection(widget, kzDSP::kzParameter(dsp, index));
    using Self = Dispatcher;
    // The slots share their names with signals that take arguments, and the empty qOverload picks
    // the slot. No argument says which parameter is meant, so the slot finds that through its
    // sender.
    connect(connection, &ParameterConnection::signalBeginValueChange, this, qOverload<>(&Self::beginValueChange));
    connect(connection, &ParameterConnection::signalEndValueChange, this, qOverload<>(&Self::endValueChange));
    connect(connection, &ParameterConnection::signalValueChange, this, qOverload<>(&Self::valueChanged));
    connect(
        connection, &ParameterConnection::signalDisplayValueRequested, this, qOverload<>(&Self::displayValueRequested));
    connect(connection, &ParameterConnection::stateChanged, this, &Self::stateChanged);
    connect(connection, &ParameterConnection::signalContextMenuRequested, this,
        qOverload<QPoint>(&Self::contextMenuRequested));
    connect(widget, &QObject::destroyed, this, &Self::disconnectObject, Qt::UniqueConnection);

    // Stored before the automation state is requested, so a receiver that answers at once through
    // sendAutomationState already reaches this connection.
    _connections.find(dsp)->second.at(index).push_back(connection);
    Q_EMIT automationStateRequested(dsp, index);
}

void Dispatcher::bindAction(QObject* widget, QObject* action, bool untriggering)
{
    // An untriggering action follows the button down and up, while the others fire once per click.
    if (untriggering) {
        linkWidget(widget, connectBySignature(widget, "pressed()", action, "trigger()"));
        linkWidget(widget, connectBySignature(widget, "released()", action, "untrigger()"));
    } else {
        linkWidget(widget, connectBySignature(widget, "clicked()", action, "trigger()"));
    }
    // Neither end of this link is the widget, so Qt would not drop it when the widget goes.
    // Keeping it under the widget lets disconnectObject cut it.
    linkWidget(widget, connectBySignature(action, "dspStateChanged()", this, "stateChanged()"));
    relayWidgetState(widget);
    // Forgets the links of a widget that goes.
    connect(widget, &QObject::destroyed, this, &Dispatcher::disconnectObject, Qt::UniqueConnection);
}

void Dispatcher::relayWidgetState(QObject* widget)
{
    // Once per widget, however many of its bindings ask for it.
    linkWidget(widget, connectBySignature(widget, "stateChanged()", this, "stateChanged()", Qt::UniqueConnection));
}

void Dispatcher::linkWidget(QObject* widget, QMetaObject::Connection connection)
{
    // A failed connection tests false, as Qt's does for a duplicate under Qt::UniqueConnection, so
    // nothing is remembered for it.
    if (connection)
        _widgetLinks.push_back({widget, connection});
}

void Dispatcher::watch(kivPlugin::IDSPInterface* dsp)
{
    kzDSP* const watched = dynamic_cast<kzDSP*>(dsp);
    if (!watched)
        return;
    // One proxy per DSP, however many widgets use it; a second one would deliver each report
    // twice. Unbinding leaves the proxy in place, and the destructor clears them.
    for (const auto& proxy : _proxies) {
        if (proxy->dsp() == watched)
            return;
    }
    auto proxy = std::make_unique<kzDSPProxy>(watched, static_cast<kzObserver*>(this));
    proxy->attach();
    _proxies.push_back(std::move(proxy));
}

void Dispatcher::bindParameter(QObject* widget, kivPlugin::IDSPInterface* dsp, int id, Notification* notification)
{
    // Ownership of the notification passes in even when there is no widget, so it is deleted here.
    if (!widget) {
        delete notification;
        return;
    }
    connectParameter(widget, dsp, id, notification, true);
    connect(widget, &QObject::destroyed, this, &Dispatcher::disconnectObject, Qt::UniqueConnection);
}

void Dispatcher::connectParameter(
    QObject* widget, kivPlugin::IDSPInterface* dsp, int id, Notification* notification, bool user)
{
    auto* record = new DispatcherRecord(static_cast<std::uint32_t>(id), notification, dsp, widget);
    // Idle records are never published and need no proxy, because flushPending triggers them
    // without waiting for a report.
    if (!user) {
        _idleRecords.push_back(record);
        return;
    }
    watch(dsp);
    _userRecords[dsp].push_back(record);
    // Until this publish, reports from other threads cannot find the new record.
    publishUserRecords();
}

// A widget bound twice to the same parameter gets two entries.
std::vector<kzDSP::kzParameter> Dispatcher::findParameter(QObject* widget) const
{
    std::vector<kzDSP::kzParameter> found;
    for (const auto& entry : _connections) {
        entry.second.forEach([&](std::int32_t index, const ConnectionList& list) {
            for (ParameterConnection* connection : list) {
                if (connection->widget() == widget)
                    found.emplace_back(entry.first, index);
            }
        });
    }
    return found;
}

std::vector<ParameterConnection*> Dispatcher::connectionsOf(QObject* widget) const
{
    std::vector<ParameterConnection*> found;
    for (const auto& entry : _connections) {
        entry.second.forEach([&](std::int32_t, const ConnectionList& list) {
            for (ParameterConnection* connection : list) {
                if (!widget || connection->widget() == widget)
                    found.push_back(connection);
            }
        });
    }
    return found;
}

std::vector<const DispatcherRecord*> Dispatcher::userRecords() const
{
    std::vector<const DispatcherRecord*> records;
    for (const auto& entry : _userRecords)
        records.insert(records.end(), entry.second.begin(), entry.second.end());
    return records;
}

std::vector<const DispatcherRecord*> Dispatcher::idleRecords() const
{
    return {_idleRecords.begin(), _idleRecords.end()};
}

Dispatcher::ParameterSlots* Dispatcher::findSlots(kivPlugin::IDSPInterface* dsp)
{
    // Reports tend to name a DSP seen just before, so its position is tried first. The key is
    // compared as well, so a position that has come to hold another DSP falls back to the search.
    if (_lastLookup < _connections.size() && (_connections.begin() + _lastLookup)->first == dsp)
        return &(_connections.begin() + _lastLookup)->second;
    const auto it = _connections.find(dsp);
    if (it == _connections.end())
        return nullptr;
    _lastLookup = static_cast<std::size_t>(it - _connections.begin());
    return &it->second;
}

void Dispatcher::sendAutomationState(kivPlugin::IDSPInterface* dsp, int index, int state)
{
    Walk walk(*this);
    ParameterSlots* slots = findSlots(dsp);
    const ConnectionList* list = slots ? slots->find(index) : nullptr;
    if (!list)
        return;
    // A receiver may bind or unbind widgets and so move or change the list, hence the copy. The
    // Walk keeps retired connections allocated, and the search below skips those retired since the
    // copy was taken.
    const boost::container::small_vector<ParameterConnection*, kSnapshotSize> snapshot(list->begin(), list->end());
    for (ParameterConnection* connection : snapshot) {
        if (std::find(_retiredConnections.begin(), _retiredConnections.end(), connection) == _retiredConnections.end())
            Q_EMIT connection->setAutomationState(state);
    }
}

void Dispatcher::refreshAllConnections()
{
    Walk walk(*this);
    for (ParameterConnection* connection : connectionsOf(nullptr)) {
        // The null DSP makes pushValue read the parameter itself, so the other arguments are mere
        // fillers.
        if (std::find(_retiredConnections.begin(), _retiredConnections.end(), connection) == _retiredConnections.end())
            pushValue(connection, nullptr, -1, -1.0f);
    }
}

// Callers hold a Walk, so the connection stays allocated even if a receiver of the first signal
// unbinds it.
void Dispatcher::pushValue(ParameterConnection* connection, kivPlugin::IDSPInterface* dsp, int index, float value)
{
    if (!dsp) {
        dsp = connection->dspInterface();
        if (!dsp)
            return;
        index = static_cast<int>(connection->index());
        value = dsp->getParameter(index);
    }
    const kzParameterDescriptor* row = dsp->getParameterInfo(index);
    // A stepped parameter is snapped by going to its step index and back, so widgets and
    // someValueChanged see the value of a real step.
    if (row && row->type && row->type->getNumSteps() != 0)
        value = row->type->indexToNormalised(row->type->normalisedToIndex(value));
    Q_EMIT connection->setValue(value);
    int valid = 0;
    const float offset = dsp->getParameterOffset(index, &valid);
    if (valid != 0)
        Q_EMIT connection->setValueOffset(offset);
    // Emitted once per connection: a parameter shown on three widgets reports three times for one
    // change.
    Q_EMIT someValueChanged(dsp, index, value);
}

void Dispatcher::notify(kzDSP* dsp, int event, int index, float value, void*, int)
{
    // Off the editor thread the DSP, index and value are dropped and only a flag is raised. The
    // next flush rereads all bound parameters, so many such changes cost one refresh.
    if (event == kzEventValueChanged) {
        if (onEditorThread())
            valueChangedOnEditorThread(dsp, index, value);
        else
            _missedValueChange.store(true);
    } else if (event == kzEventDataChanged) {
        dataChanged(dsp, index);
    }
}

void Dispatcher::valueChangedOnEditorThread(kzDSP* dsp, int index, float value)
{
    // Changes dropped here are made up for by the full refresh in enableNotify.
    if (!_notifyEnabled || !dsp)
        return;
    Walk walk(*this);
    kivPlugin::IDSPInterface* const key = dsp;
    ParameterSlots* slots = findSlots(key);
    const ConnectionList* list = slots ? slots->find(index) : nullptr;
    if (!list)
        return;
    const boost::container::small_vector<ParameterConnection*, kSnapshotSize> snapshot(list->begin(), list->end());
    for (ParameterConnection* connection : snapshot) {
        if (std::find(_retiredConnections.begin(), _retiredConnections.end(), connection) == _retiredConnections.end())
            pushValue(connection, key, index, value);
    }
}

void Dispatcher::dataChanged(kivPlugin::IDSPInterface* dsp, int index)
{
    const auto id = static_cast<std::uint32_t>(index);
    if (!onEditorThread()) {
        // From here until the release the copy cannot be overwritten, and the records it names
        // cannot be freed. Only the atomic counter is touched; flushPending later sees it differ
        // from the delivered one.
        const int buffer = acquirePublished();
        const RecordMap& published = _published[buffer];
        const auto it = published.find(dsp);
        if (it != published.end()) {
            for (DispatcherRecord* record : it->second) {
                if (record->id == id)
                    record->changeCounter.fetch_add(1);
            }
        }
        releasePublished(buffer);
        return;
    }
    Walk walk(*this);
    const auto it = _userRecords.find(dsp);
    if (it == _userRecords.end())
        return;
    const boost::container::small_vector<DispatcherRecord*, kSnapshotSize> snapshot(
        it->second.begin(), it->second.end());
    for (DispatcherRecord* record : snapshot) {
        // An earlier notification in this loop may have unbound a later record, which is then
        // still allocated but must not be triggered.
        if (record->retired || record->id != id)
            continue;
        record->changeCounter.fetch_add(1);
        deliver(record);
    }
}

void Dispatcher::deliver(DispatcherRecord* record)
{
    // Caught up before the trigger, so a change reported while the notification runs leaves the
    // counters unequal and is delivered by a later flush. With 3 changes counted and 1 delivered,
    // a single trigger covers both outstanding ones.
    record->deliveredCounter.store(record->changeCounter.load());
    if (record->notification)
        record->notification->trigger();
}

void Dispatcher::flushPending()
{
    if (!onEditorThread())
        return;
    Walk walk(*this);
    // The flag is cleared even while notification is disabled; enableNotify refreshes everything
    // anyway.
    if (_missedValueChange.exchange(false) && _notifyEnabled)
        refreshAllConnections();
    // Copied first because a notification may bind or unbind records while the loop runs.
    std::vector<DispatcherRecord*> records;
    for (const auto& entry : _userRecords)
        records.insert(records.end(), entry.second.begin(), entry.second.end());
    for (DispatcherRecord* record : records) {
        // Tested for inequality rather than order, so the test still holds after the 32-bit
        // counter wraps to zero.
        if (!record->retired && record->deliveredCounter.load() != record->changeCounter.load())
            deliver(record);
    }
    const std::vector<DispatcherRecord*> idle = _idleRecords;
    for (DispatcherRecord* record : idle) {
        if (!record->retired)
            deliver(record);
    }
}

ParameterConnection* Dispatcher::senderConnection() const
{
    // Qt gives a sender only inside a slot run by a signal. Called directly, the slots below
    // therefore find null and emit nothing.
    return qobject_cast<ParameterConnection*>(sender());
}

void Dispatcher::beginValueChange()
{
    if (ParameterConnection* connection = senderConnection())
        Q_EMIT beginValueChange(connection->dspInterface(), static_cast<long>(connection->index()));
}

void Dispatcher::endValueChange()
{
    if (ParameterConnection* connection = senderConnection())
        Q_EMIT endValueChange(connection->dspInterface(), static_cast<long>(connection->index()));
}

void Dispatcher::valueChanged()
{
    ParameterConnection* connection = senderConnection();
    kivPlugin::IDSPInterface* dsp = connection ? connection->dspInterface() : nullptr;
    if (!dsp)
        return;
    const auto index = static_cast<int>(connection->index());
    // The value is read from the parameter at this moment, since the widget's signal carries none.
    Q_EMIT valueChanged(dsp, index, dsp->getParameter(index));
}

void Dispatcher::contextMenuRequested(QPoint pos)
{
    if (ParameterConnection* connection = senderConnection())
        Q_EMIT contextMenuRequested(connection->dspInterface(), static_cast<long>(connection->index()), pos);
}

void Dispatcher::displayValueRequested()
{
    ParameterConnection* connection = senderConnection();
    kivPlugin::IDSPInterface* dsp = connection ? connection->dspInterface() : nullptr;
    if (!dsp)
        return;
    const auto index = static_cast<int>(connection->index());
    Q_EMIT displayValueRequested(dsp, index, dsp->getParameter(index));
}

void Dispatcher::idle()
{
    flushPending();
}

void Dispatcher::disableNotify()
{
    // A plain flag, not a count: one enableNotify ends any number of disables.
    _notifyEnabled = false;
}

void Dispatcher::enableNotify()
{
    _notifyEnabled = true;
    refreshAllConnections();
}

void Dispatcher::disconnectObject(QObject* obj)
{
    // The object may be in the middle of its destruction, as this slot is connected to destroyed,
    // so the removals only compare its address.
    removeConnections(obj);
    // The removal stands on the left of the or, so it runs for null too. Null always publishes,
    // even when there was no user record.
    const bool publish = removeUserRecords(obj) || !obj;
    removeIdleRecords(obj);
    for (auto it = _widgetLinks.begin(); it != _widgetLinks.end();) {
        if (!obj || it->widget == obj) {
            QObject::disconnect(it->connection);
            it = _widgetLinks.erase(it);
        } else {
            ++it;
        }
    }
    if (publish)
        publishUserRecords();
    // Inside a walk this returns at once, and the outermost Walk does the freeing when it ends.
    reclaim();
}

void Dispatcher::removeConnections(QObject* obj)
{
    auto clean = [&](ConnectionList& list) {
        for (auto it = list.begin(); it != list.end();) {
            if (!obj || (*it)->widget() == obj) {
                retireConnection(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (auto& entry : _connections) {
        for (ConnectionList& list : entry.second.dense)
            clean(list);
        for (auto& sparse : entry.second.sparse)
            clean(sparse.second);
    }
    // For a single widget the emptied lists and the DSP entries stay, so positions in the map do
    // not shift. Only dropping everything clears the map.
    if (!obj) {
        _connections.clear();
        _lastLookup = kNoLookup;
    }
}

bool Dispatcher::removeUserRecords(QObject* obj)
{
    bool removed = false;
    for (auto& entry : _userRecords) {
        RecordList& list = entry.second;
        for (auto it = list.begin(); it != list.end();) {
            if (!obj || (*it)->widget == obj) {
                retireRecord(*it, true);
                it = list.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
    }
    if (!obj)
        _userRecords.clear();
    return removed;
}

void Dispatcher::removeIdleRecords(QObject* obj)
{
    for (auto it = _idleRecords.begin(); it != _idleRecords.end();) {
        if (!obj || (*it)->widget == obj) {
            retireRecord(*it, false);
            it = _idleRecords.erase(it);
        } else {
            ++it;
        }
    }
}

void Dispatcher::retireConnection(ParameterConnection* connection)
{
    _retiredConnections.push_back(connection);
}

// Stores the publish count that must be reached before the record may be deleted. Retired at count
// 5, a user record waits for 7: publish 6 writes the other copy, and publish 7 overwrites the one
// that still names it. An idle record gets 0, as it was never in a copy.
void Dispatcher::retireRecord(DispatcherRecord* record, bool published)
{
    record->retired = true;
    // A published record may be in the copy the coming publish leaves alone;
    // the publish after it overwrites that copy too.
    _retiredRecords.emplace_back(record, published ? _publishCount + 2 : 0);
}

void Dispatcher::publishUserRecords()
{
    // The two copies take turns: last 1 gives target 0, and the next publish writes 1.
    const int target = 1 - _lastPublished.load();
    // The mark has to come before the wait, or a reader could enter after the count was seen at
    // zero and read the map while it is assigned.
    _writing[target].store(true);
    while (_readers[target].load() != 0)
        std::this_thread::sleep_for(kPublishWait);
    _published[target] = _userRecords;
    // Unmarked before it becomes the last published copy; the other way round, readers sent to it
    // would find it marked and keep retrying.
    _writing[target].store(false);
    _lastPublished.store(target);
    ++_publishCount;
}

void Dispatcher::reclaim()
{
    if (_walkDepth > 0)
        return;
    // Publishes up to the highest count that any retired record needs, which may take no publish
    // at all when enough have happened since.
    std::uint64_t needed = 0;
    for (const auto& retired : _retiredRecords)
        needed = std::max(needed, retired.second);
    while (_publishCount < needed)
        publishUserRecords();
    std::vector<std::pair<DispatcherRecord*, std::uint64_t>> records;
    // The lists are emptied before anything is deleted, so a destructor that leads back here finds
    // no record or connection twice and does not disturb the loops.
    records.swap(_retiredRecords);
    for (auto& retired : records)
        delete retired.first;
    std::vector<ParameterConnection*> connections;
    connections.swap(_retiredConnections);
    for (ParameterConnection* connection : connections)
        delete connection;
}

int Dispatcher::acquirePublished() const
{
    for (;;) {
        // The index may be outdated by the time the reader is counted: it reads 0, the publisher
        // moves on to 1 and starts on 0 again. The mark reveals this, and the reader leaves and
        // retries. Each return must be matched by releasePublished, or a later publish waits
        // forever.
        const int buffer = _lastPublished.load();
        _readers[buffer].fetch_add(1);
        if (!_writing[buffer].load())
            return buffer;
        _readers[buffer].fetch_sub(1);
    }
}

void Dispatcher::releasePublished(int buffer) const
{
    _readers[buffer].fetch_sub(1);
}

Dispatcher* findDispatcher(QObject* widget)
{
    for (QObject* o = widget; o; o = o->parent()) {
        const QVariant property = o->property("dispatcher");
        if (!property.isValid())
            continue;
        // A property holding a null pointer does not end the search, which goes on with the
        // parent.
        if (void* pointer = property.value<void*>())
            return static_cast<Dispatcher*>(pointer);
    }
    return nullptr;
}

void setDispatcherProperty(QObject* widget, Dispatcher* dispatcher)
{
    // Stored as void* made from a Dispatcher*, and findDispatcher casts back to exactly that type.
    // A pointer to one of its base classes stored this way could come back with a wrong address.
    if (widget)
        widget->setProperty("dispatcher", QVariant::fromValue<void*>(dispatcher));
}
