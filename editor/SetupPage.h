#pragma once

#include "editor/Page.h"

class QLabel;
class kzFrame;
class kzPushButton;

// The setup page's form: the "MIDI ASSIGNMENTS" box with its Load, Save and
// Reset buttons and the close button, bound to the controller node's actions.
class Ui_SetupPage {
public:
    kzFrame* background = nullptr;
    kzFrame* SetupBox = nullptr;
    kzPushButton* leaveSetupPage = nullptr;
    QLabel* CCLabel = nullptr;
    kzPushButton* resetButton = nullptr;
    kzPushButton* saveButton = nullptr;
    kzPushButton* loadButton = nullptr;

    void setupUi(QWidget* SetupPage);
    void retranslateUi(QWidget* SetupPage);
};

// The full-screen page of the MIDI controller assignments; opened and closed
// by the "SetupPage" action. It keeps no state of its own.
class SetupPage : public FullScreenPage, public Ui_SetupPage {
    Q_OBJECT

public:
    explicit SetupPage(QWidget* parent = nullptr);
};
