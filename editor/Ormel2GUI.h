#pragma once

#include "editor/CSolvaneGUI.h"
#include "editor/MainFrameForms.h"

class NotificationFactory;
class Ormel2Controller;

// The instrument's editor object: the family's editor with the main frame
// form (pages above, the footer with the setup button, the preset buttons,
// the preset name and the display line), the notification factory, the
// page actions "ShowMainPage" (the default page) and "SetupPage", and the
// main page shown from the start. It is 860 x 537 pixels and cannot grow
// or shrink.
class Ormel2GUI : public CSolvaneGUI, public Ui_OrmelMainFrame {
    Q_OBJECT

public:
    static constexpr const char* kTextFormat = "%n: %v %u";
    static constexpr int kHoldMs = 2000;

    explicit Ormel2GUI(kiv::CInterfaceComponent* instance, AssignmentFiles* files = nullptr);
    ~Ormel2GUI() override;

    // Closes the instrument controller's part-load menu first.
    void detach() override;

    // Owned by the Dispatcher.
    NotificationFactory* notificationFactory() const { return m_notificationFactory; }
    // The node "OrmelController" under the root DSP; null when there is none.
    Ormel2Controller* instrumentController() const { return m_instrumentController; }

public Q_SLOTS:
    void uncheckSetupPageButton();

protected:
    void showEvent(QShowEvent* e) override;

private:
    NotificationFactory* m_notificationFactory = nullptr;
    Ormel2Controller* m_instrumentController = nullptr;
    bool m_firstShow = false;
};
