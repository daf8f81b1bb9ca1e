#pragma once

#include "kivPlugin/Interfaces.h"

#include <QObject>

#include <memory>
#include <vector>

class kzDSP;
class Notification;

// Stand-in for the editor's binding object between widgets and parameters,
// until the widget toolkit brings the real one: the signals the editor wires
// to the Router, the notify flag, automation states and the data-item
// bindings the plug-in instance makes. No parameter is bound to a widget yet,
// so there is nothing to push values or states to.
class Dispatcher : public QObject {
    Q_OBJECT

public:
    // A data item of a DSP shown by a widget through a notification.
    struct DataBinding {
        QObject* widget;
        kivPlugin::IDSPInterface* dsp;
        int id;
        Notification* notification; // owned
    };

    explicit Dispatcher(kzDSP* root, QObject* parent = nullptr);
    ~Dispatcher() override;

    kzDSP* root() const { return m_root; }
    // While clear, parameter changes do not reach the widgets.
    bool notifyEnabled() const { return m_notifyEnabled; }

    // Shows an automation state on every widget bound to that parameter.
    virtual void sendAutomationState(kivPlugin::IDSPInterface* dsp, int index, int state);
    // Pushes the current value of every bound parameter to its widgets.
    virtual void refreshAllConnections();

    // Binds a data item to a widget, taking the notification; the binding
    // goes when the widget is destroyed.
    void bindParameter(QObject* widget, kivPlugin::IDSPInterface* dsp, int id, Notification* notification);
    const std::vector<DataBinding>& dataBindings() const { return m_dataBindings; }

Q_SIGNALS:
    void beginValueChange(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void endValueChange(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void valueChanged(kivPlugin::IDSPInterface* dsp, long parameterIndex, float value);
    void automationStateRequested(kivPlugin::IDSPInterface* dsp, long parameterIndex);
    void someValueChanged(kivPlugin::IDSPInterface* dsp, long parameterIndex, float value);
    void stateChanged();

public Q_SLOTS:
    // Drops the bindings of one widget, or all of them for null.
    void disconnectObject(QObject* obj);
    void disableNotify();
    // Sets the flag and refreshes every binding from its parameter.
    void enableNotify();

private:
    kzDSP* m_root;
    std::vector<DataBinding> m_dataBindings;
    bool m_notifyEnabled = true;
};
