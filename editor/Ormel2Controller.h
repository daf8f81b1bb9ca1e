#pragma once

#include "kiv/Component.h"
#include "kiv/Node.h"
#include "kivPlugin/Interfaces.h"

#include <QObject>

class NotificationFactory;
class Router;

// Stand-in for the instrument's controller node until the editor's controller
// is built: the child "OrmelController" of the root DSP node, the component
// the plug-in instance answers under ids 5 and 6 (an empty program list), and
// the fields the instance fills. It loads no content, owns no actions and
// keeps no presets.
class Ormel2Controller : public QObject,
                         public kiv::Node,
                         public kiv::CInterfaceComponent,
                         public kivPlugin::IProgramListInterface,
                         public kivPlugin::IProgramChangeInterface {
    Q_OBJECT

public:
    static constexpr const char* kNodeName = "OrmelController";

    Ormel2Controller(kiv::INode* rootDspNode, kiv::CInterfaceComponent* instance);
    ~Ormel2Controller() override;

    kiv::CInterfaceComponent* instance() const { return m_instance; }
    void setRouter(Router* router) { m_router = router; }
    Router* router() const { return m_router; }
    void setEditor(QObject* editor) { m_editor = editor; }
    QObject* editor() const { return m_editor; }
    void setNotificationFactory(NotificationFactory* factory) { m_notificationFactory = factory; }
    NotificationFactory* notificationFactory() const { return m_notificationFactory; }
    // The widget that shows the preset path; null until something gives one.
    void setDisplayWidget(QObject* widget) { m_displayWidget = widget; }
    QObject* displayWidget() const { return m_displayWidget; }

    // Loads the preset named "Default"; false: there is no preset list yet.
    bool loadDefaultPreset() { return false; }

    int getProgramCount() override { return 0; }
    bool getProgramName(unsigned int index, char* buffer, unsigned int* size) override;
    bool getProgramFullName(unsigned int index, char* buffer, unsigned int* size) override;
    void setProgram(unsigned int) override {}
    int getProgram() override { return -1; }

    // The last MIDI program number received, -1 before any.
    int lastProgram() const { return m_lastProgram; }

public Q_SLOTS:
    // A MIDI program change from the assignment table; the preset list steps
    // with the direction of the numbers once it exists.
    void programChange(int index);

private:
    kiv::CInterfaceComponent* m_instance;
    Router* m_router = nullptr;
    QObject* m_editor = nullptr;
    NotificationFactory* m_notificationFactory = nullptr;
    QObject* m_displayWidget = nullptr;
    int m_lastProgram = -1;
};
