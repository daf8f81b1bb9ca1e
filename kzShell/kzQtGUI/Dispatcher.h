#pragma once

#include "kivPlugin/contracts/Interfaces.h"
#include "parameters/kzDSP.h"
#include "parameters/kzObserver.h"

#include <QMetaObject>
#include <QObject>
#include <QPoint>

#include <boost/container/flat_map.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class Notification;
class ParameterConnection;
class kzDSPProxy;

// One data item of a DSP kept on a widget by a notification: a "/user:" or
// "/idle:" binding. The change counter is raised on whatever thread reports
// the change; the editor thread delivers and catches the delivered counter up.
struct DispatcherRecord {
    DispatcherRecord(std::uint32_t dataId, Notification* owned, kivPlugin::IDSPInterface* source, QObject* shownOn);
    ~DispatcherRecord();
    DispatcherRecord(const DispatcherRecord&) = delete;
    DispatcherRecord& operator=(const DispatcherRecord&) = delete;

    std::atomic<std::uint32_t> changeCounter{0};
    std::atomic<std::uint32_t> deliveredCounter{0};
    std::uint32_t id;
    Notification* notification; // owned
    kivPlugin::IDSPInterface* dsp;
    QObject* widget;
    // Unbound; freed once no reader can reach it.
    bool retired = false;
};

// Turns a "/user:" or "/idle:" binding into a notification; the editor's
// notification factory implements it.
class UserNotificationFactory {
public:
    virtual ~UserNotificationFactory() = default;
    // A new notification the caller owns, or null.
    virtual Notification* createNotification(
        QObject* widget, std::string target, kivPlugin::IDSPInterface* dsp, int id) = 0;
};

// The meeting point between the widgets and the parameter model: binds each
// widget to what its "target" text names (parameters, actions, data items),
// watches every bound DSP, pushes value changes to the widgets and re-emits
// the widgets' edits as begin / value / end signals for the Router.
//
// Everything runs on the editor thread, except data-change reports (event 5
// of notify), which may come from any thread: off the editor thread they
// only count the change in a published copy of the user records, and the
// next flushPending delivers it.
class Dispatcher : public QObject, public kzObserver {
    Q_OBJECT

public:
    using RecordList = std::vector<DispatcherRecord*>;
    using RecordMap = boost::container::flat_map<kivPlugin::IDSPInterface*, RecordList>;

    // Parameter indices below this are reached by direct indexing; larger
    // ones (four-character codes such as 'mute') by a sparse map.
    static constexpr std::int32_t kDenseIndexLimit = 4096;

    explicit Dispatcher(kzDSP* root, QObject* parent = nullptr);
    ~Dispatcher() override;

    kzDSP* root() const { return _root; }
    // While clear, value changes do not reach the widgets.
    bool notifyEnabled() const { return _notifyEnabled; }

    // Binds every '|'-separated part of a target text; the result is the
    // last part's: true for a parameter or data binding, false otherwise
    // (an action is wired all the same). follow is pointed at the DSP of
    // each parameter bound and *outIndex receives its index.
    virtual bool bindTarget(QObject* widget, std::string target, kzDSPProxy* follow, int* outIndex);
    // bindTarget with a throw-away proxy and index.
    virtual bool bindWidget(QObject* widget, std::string target);
    // Shows an automation state on every widget bound to that parameter.
    virtual void sendAutomationState(kivPlugin::IDSPInterface* dsp, int index, int state);
    // Pushes the current value of every bound parameter to its widgets.
    virtual void refreshAllConnections();

    void notify(kzDSP* dsp, int event, int index, float value, void* data, int extra) override;
    // Delivers the data changes counted since the last flush, and refreshes
    // every idle record. The editor's idle tick.
    void flushPending() override;

    // A data item shown on a widget without a target text: a user record.
    void bindParameter(QObject* widget, kivPlugin::IDSPInterface* dsp, int id, Notification* notification);
    void connectParameter(
        QObject* widget, kivPlugin::IDSPInterface* dsp, int id, Notification* notification, bool user);
    // Every parameter the widget is bound to: by DSP, then index, then binding order.
    std::vector<kzDSP::kzParameter> findParameter(QObject* widget) const;

    // Takes the hook; null removes it.
    void setHook(UserNotificationFactory* hook);
    UserNotificationFactory* hook() const { return _hook.get(); }

    // What is bound, for the editor and for tests.
    std::vector<ParameterConnection*> connectionsOf(QObject* widget) const;
    std::vector<const DispatcherRecord*> userRecords() const;
    std::vector<const DispatcherRecord*> idleRecords() const;
    int watchedDspCount() const { return static_cast<int>(_proxies.size()); }

Q_SIGNALS:
    void beginValueChange(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void endValueChange(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void valueChanged(kivPlugin::IDSPInterface* dsp, long parameterIndex, float value);
    void contextMenuRequested(kivPlugin::IDSPInterface* dsp, long parameterIndex, QPoint pos);
    void displayValueRequested(kivPlugin::IDSPInterface* dsp, long parameterIndex, float value);
    void automationStateRequested(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void someValueChanged(kivPlugin::IDSPInterface* dsp, long parameterIndex, float value);
    void stateChanged();

public Q_SLOTS:
    // From the connections (the sender).
    void beginValueChange();
    void endValueChange();
    void valueChanged();
    void contextMenuRequested(QPoint pos);
    void displayValueRequested();
    // Drops the bindings of one widget, or all of them for null.
    void disconnectObject(QObject* obj);
    void idle();
    void disableNotify();
    // Sets the flag and refreshes every binding from its parameter.
    void enableNotify();

private:
    using ConnectionList = std::vector<ParameterConnection*>;
    // The connections of one DSP by parameter index.
    struct ParameterSlots {
        std::vector<ConnectionList> dense;
        boost::container::flat_map<std::int32_t, ConnectionList> sparse;

        ConnectionList* find(std::int32_t index);
        const ConnectionList* find(std::int32_t index) const;
        ConnectionList& at(std::int32_t index);
        template <typename F> void forEach(F&& f) const;
    };
    using ConnectionMap = boost::container::flat_map<kivPlugin::IDSPInterface*, ParameterSlots>;
    struct WidgetLink {
        QObject* widget;
        QMetaObject::Connection connection;
    };
    // A walk over bindings on the editor thread; what is unbound during it
    // is freed when the outermost walk ends.
    class Walk;

    bool bindPart(QObject* widget, const std::string& part, kzDSPProxy* follow, int* outIndex);
    bool bindData(QObject* widget, const std::string& part, kivPlugin::IDSPInterface* dsp, std::uint32_t id, bool user);
    bool bindAttribute(QObject* widget, const std::string& part, kzDSPProxy* follow, int* outIndex);
    void bindConnection(
        QObject* widget, kivPlugin::IDSPInterface* dsp, std::int32_t index, kzDSPProxy* follow, int* outIndex);
    void bindAction(QObject* widget, QObject* action, bool untriggering);
    void linkWidget(QObject* widget, QMetaObject::Connection connection);
    void relayWidgetState(QObject* widget);
    void watch(kivPlugin::IDSPInterface* dsp);
    ParameterSlots* findSlots(kivPlugin::IDSPInterface* dsp);
    void pushValue(ParameterConnection* connection, kivPlugin::IDSPInterface* dsp, int index, float value);
    void valueChangedOnEditorThread(kzDSP* dsp, int index, float value);
    void dataChanged(kivPlugin::IDSPInterface* dsp, int index);
    void deliver(DispatcherRecord* record);
    bool onEditorThread() const { return std::this_thread::get_id() == _editorThread; }
    ParameterConnection* senderConnection() const;

    void removeConnections(QObject* obj);
    bool removeUserRecords(QObject* obj);
    void removeIdleRecords(QObject* obj);
    void retireConnection(ParameterConnection* connection);
    void retireRecord(DispatcherRecord* record, bool published);
    void publishUserRecords();
    void reclaim();
    int acquirePublished() const;
    void releasePublished(int buffer) const;

    kzDSP* _root;
    std::vector<std::unique_ptr<kzDSPProxy>> _proxies;
    ConnectionMap _connections;
    // Double buffer of the user records read off the editor thread: the
    // publisher writes the copy that was not published last, after waiting
    // for its readers to leave; a reader never waits.
    RecordMap _published[2];
    std::atomic<int> _lastPublished{1};
    mutable std::atomic<int> _readers[2] = {};
    std::atomic<bool> _writing[2] = {};
    std::uint64_t _publishCount = 0;
    RecordMap _userRecords;
    RecordList _idleRecords;
    std::unique_ptr<UserNotificationFactory> _hook;
    bool _notifyEnabled = true;
    std::size_t _lastLookup;
    std::vector<WidgetLink> _widgetLinks;
    // Unbound but perhaps still reachable: records by the publish that left
    // them out, connections and idle records until the walk ends.
    std::vector<std::pair<DispatcherRecord*, std::uint64_t>> _retiredRecords;
    std::vector<ParameterConnection*> _retiredConnections;
    int _walkDepth = 0;
    // A value change reported off the editor thread: shown at the next flush.
    std::atomic<bool> _missedValueChange{false};
    const std::thread::id _editorThread;
};

// The Dispatcher published in the "dispatcher" property of the widget or its
// nearest ancestor that has one; null when none has.
Dispatcher* findDispatcher(QObject* widget);
// Publishes a Dispatcher on a widget for findDispatcher.
void setDispatcherProperty(QObject* widget, Dispatcher* dispatcher);
