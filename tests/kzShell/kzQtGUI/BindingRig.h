#pragma once

// A small node tree, DSP, actions, notifications and a widget with every
// member a parameter connection looks for, for binding tests.

#include "editor/Notification.h"
#include "kiv/FourCC.h"
#include "kiv/Node.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "parameters/kzDSP.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ormel2test {

// Rows: FX1_KNOB1 (a float 0..100 "%.1f" Hz), STEPS (integers 0..4),
// PLAIN (no type), HOLD (a float, the rows' last). Attributes beyond the
// rows: "MUTE" (the 'mute' pseudo-index) and "BROKEN" (index -5).
class BindingDsp : public kzDSP {
public:
    enum Row { Knob = 0, Steps = 1, Plain = 2, Hold = 3, kRowCount = 4 };

    BindingDsp();
    ~BindingDsp() override;

    IAttribute* getAttribute(std::string key) override;
    // Reports as the DSP does, on the calling thread.
    void raise(int event, int index, float value) { notifyObserver(event, index, value); }
    // Set: every stored value reads back at this value (a clamping DSP).
    float clampTo = -1.0f;
    void setParameter(int index, float value) override;
    // Set: every row reports a valid offset of 0.125.
    bool reportOffset = false;
    float getParameterOffset(int index, int* valid) override;

private:
    kzParameter m_mute;
    kzParameter m_broken;
};

struct DspRelease {
    void operator()(kzDSP* dsp) const { dsp->release(); }
};
using DspPtr = std::unique_ptr<BindingDsp, DspRelease>;

// An action that counts its calls.
class CountingAction : public Action {
    Q_OBJECT
public:
    bool trigger() override
    {
        ++triggers;
        return true;
    }
    bool untrigger() override
    {
        ++untriggers;
        return true;
    }
    void changeState() { Q_EMIT dspStateChanged(); }
    int triggers = 0;
    int untriggers = 0;
};

// A child node of the DSP that answers actions by name.
class ActionNode : public kiv::Node {
public:
    ActionNode(kiv::INode* parent, const std::string& name);
    IAttribute* getAttribute(std::string key) override;
    std::map<std::string, std::unique_ptr<CountingAction>> actions;
};

// A notification that counts how often the Dispatcher refreshes it; the
// counter lives on, so a test can ask after the notification went.
class CountingNotification : public Notification {
    Q_OBJECT
public:
    CountingNotification(kivPlugin::IDSPInterface*, int, QObject*, int* triggers, int* deleted)
        : m_triggers(triggers)
        , m_deleted(deleted)
    { }
    ~CountingNotification() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    bool trigger() override
    {
        ++*m_triggers;
        return true;
    }

private:
    int* m_triggers;
    int* m_deleted;
};

// Gives a counting notification for every binding, keyed by the id asked for.
class CountingFactory : public UserNotificationFactory {
public:
    Notification* createNotification(
        QObject* widget, std::string target, kivPlugin::IDSPInterface* dsp, int id) override
    {
        targets.push_back(target);
        if (refuse)
            return nullptr;
        return new CountingNotification(dsp, id, widget, &(*triggers)[id], deleted.get());
    }
    std::shared_ptr<std::map<int, int>> triggers = std::make_shared<std::map<int, int>>();
    std::shared_ptr<int> deleted = std::make_shared<int>(0);
    std::vector<std::string> targets;
    bool refuse = false;
};

// A widget with every signal and slot a parameter connection or an action
// binding looks for; it records what reaches it.
class ProbeWidget : public QObject {
    Q_OBJECT
public:
    explicit ProbeWidget(QObject* parent = nullptr)
        : QObject(parent)
    { }
    std::vector<double> values;
    std::vector<double> offsets;
    std::vector<double> defaults;
    std::vector<int> automation;

    // The text a connection makes of a template.
    QString textFor(const QString& templateText, double value)
    {
        QString text = templateText;
        Q_EMIT getValueText(text, value);
        return text;
    }
    double valueFor(const QString& text, double start)
    {
        double value = start;
        Q_EMIT getValueFromText(text, value);
        return value;
    }

Q_SIGNALS:
    void valueChanged(double value);
    void beginValueChange();
    void endValueChange();
    void getValueText(QString& text, double value);
    void getValueFromText(QString text, double& value);
    void displayValueRequested();
    void contextMenuRequested(QPoint pos);
    void stateChanged();
    void clicked();
    void pressed();
    void released();

public Q_SLOTS:
    void setValue(double value) { values.push_back(value); }
    void setValueOffset(double value) { offsets.push_back(value); }
    void setDefaultValue(double value) { defaults.push_back(value); }
    void setAutomation(int state) { automation.push_back(state); }
};

} // namespace ormel2test
