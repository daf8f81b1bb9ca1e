#pragma once

#include "editor/MainFrameForms.h"
#include "editor/QtGui.h"
#include "kiv/Component.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/Interfaces.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "kzShell/kzQtGUI/kzMenuInfo.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class AssignmentFiles;
class CSolvaneController;
class CSolvaneGUI;
class CSolvaneMidiLearn;
class Dispatcher;
class QDataStream;

// Carries a state restore that arrives off the editor thread over to it,
// with its own copy of the bytes: the caller's buffer is gone by then.
class SVGUIInterProcess : public QObject {
    Q_OBJECT

public:
    explicit SVGUIInterProcess(CSolvaneGUI* owner)
        : editor(owner)
    { }

    Q_INVOKABLE bool restoreState(QByteArray bytes, bool isPreset);

    CSolvaneGUI* editor;
};

// The product family's editor object (interface 1005): the window, the
// Dispatcher that binds its widgets, the page controller node
// "SV_Controller" and the editor's page state for the host.
//
// It is built hidden by the plug-in instance, on the host's user-interface
// thread, which is the editor thread; the host's view attaches it to a host
// window. Everything runs on that thread, except that a host may restore
// the state or tell the settings' compatibility from another thread: both
// are carried over to the editor thread.
class CSolvaneGUI : public kiv::QtGui, public Ui_MainFrame, public kiv::CInterfaceComponent {
    Q_OBJECT

public:
    static constexpr int kWidth = 860;
    static constexpr int kHeight = 537;

    // Asks the instance for the DSP interface (1002), the MIDI assignments
    // (3) and the host adapter (2). The assignment-file actions run on
    // files, the instance's (not owned); without, the editor keeps its own.
    explicit CSolvaneGUI(kiv::CInterfaceComponent* instance, AssignmentFiles* files = nullptr);
    // The controller (with the shown page), then the Dispatcher.
    ~CSolvaneGUI() override;

    void attach(void* parentWindow, int dx, int dy) override;
    void detach() override;
    // Held-back changes and notifications, the product name on the first
    // call, the parameter a MIDI controller moved last, Qt's posted events,
    // the coalesced repaints.
    void idle() override;
    void setParameter(long index, float value) override;
    void setAutomationState(long index, int state) override;
    // The host index of the parameter under the point when its widget shows
    // automation (its automationLayer is above 0); -1 otherwise.
    long getParameterAt(int x, int y) override;
    bool restoreState(const char* data, long bytes, bool isPreset) override;
    // Valid until the next call or the editor's end; null when no page is shown.
    const char* saveState(int* bytes) override;

    virtual bool restoreControllerState(QDataStream& stream, bool isPreset);
    virtual bool saveControllerState(QDataStream& stream);
    virtual void setPitchWheelName(QString name) { m_pitchWheelName = std::move(name); }
    virtual void setModWheelName(QString name) { m_modWheelName = std::move(name); }
    // False shows "IncompatibleSettingsPage", true leaves it for the default page.
    virtual void setSettingsCompatible(bool compatible);
    virtual Dispatcher* dispatcher() { return m_dispatcher; }

    CSolvaneController* controller() const { return m_controller; }
    // The Router's DSP interface; null without a Router.
    kivPlugin::IDSPInterface* dspInterface() const { return m_router; }
    kivPlugin::IEditorAssignments* assignments() const { return m_assignments; }
    kiv::CInterfaceComponent* instance() const { return m_instance; }
    kzContextMenu* contextMenu() const { return m_contextMenu; }
    // The MIDI-learn node of the last parameter menu; kept until the next right click.
    CSolvaneMidiLearn* midiLearn() const { return m_midiLearn; }
    // The key ranges of the four parts on the root DSP, which learn a key
    // instead of a controller.
    static bool isKeyRangeParameter(long parameterIndex);
    bool automationConnected() const { return static_cast<bool>(m_automationConnection); }

public Q_SLOTS:
    virtual void enterPage();
    virtual void leavePage();
    void automationRequestedAt(QWidget* widget, QPoint pos);
    virtual void contextMenuRequested(kivPlugin::IDSPInterface* dsp, long parameterIndex, QPoint pos);

protected:
    bool onEditorThread() const;
    kivPlugin::IDSPInterface* rootDsp() const { return m_rootDsp; }

private:
    void connectRouter(QObject* router);

    kiv::CInterfaceComponent* m_instance;
    kivPlugin::IDSPInterface* m_router = nullptr;
    kivPlugin::IEditorAssignments* m_assignments = nullptr;
    kivPlugin::IDSPInterface* m_rootDsp = nullptr;
    CSolvaneController* m_controller = nullptr;
    kivPlugin::IAutomationInterface* m_automation = nullptr;
    kivPlugin::IAutomationInterface* m_attachedAutomation = nullptr;
    QMetaObject::Connection m_automationConnection;
    Dispatcher* m_dispatcher = nullptr;
    std::unique_ptr<char[]> m_stateBuffer;
    QString m_modWheelName;
    QString m_pitchWheelName;
    bool m_firstIdle = true;
    kzMenuInfo m_menuColours;
    QPointer<kzContextMenu> m_contextMenu;
    CSolvaneMidiLearn* m_midiLearn = nullptr;
    std::unique_ptr<SVGUIInterProcess> m_relay;
};
