#pragma once

#include "editor/Action.h"
#include "kivPlugin/contracts/Interfaces.h"

// Stand-in for the notification that keeps a DSP's data item on a widget;
// the notifications of the editor replace it. It only remembers what it
// stands for: triggering it shows nothing yet.
class Notification : public Action {
    Q_OBJECT

public:
    Notification(kivPlugin::IDSPInterface* dsp, int id, QObject* widget)
        : m_dsp(dsp)
        , m_id(id)
        , m_widget(widget)
    { }

    bool trigger() override { return false; }

    kivPlugin::IDSPInterface* dsp() const { return m_dsp; }
    int id() const { return m_id; }
    QObject* widget() const { return m_widget; }

private:
    kivPlugin::IDSPInterface* m_dsp;
    int m_id;
    QObject* m_widget;
};
