#pragma once

class MultiPurposeDisplay;
class QGridLayout;
class QVBoxLayout;
class QWidget;
class kzFrame;
class kzPushButton;

// The product family's frame of the editor window: a background frame with
// the plug-in frame inside it, which carries the Dispatcher and the Router
// for every widget below it.
class Ui_MainFrame {
public:
    QGridLayout* gridLayout = nullptr;
    kzFrame* MainBg = nullptr;
    QVBoxLayout* vboxLayout = nullptr;
    kzFrame* PluginFrame = nullptr;

    void setupUi(QWidget* MainFrame);
    void retranslateUi(QWidget* MainFrame);
};

// The instrument's main frame, set up inside the plug-in frame: the page
// area on top and the footer with the setup button, the preset buttons, the
// preset name, the display line lying under it and an invisible version area.
class Ui_OrmelMainFrame {
public:
    kzFrame* PageFrame = nullptr;
    kzFrame* Footer = nullptr;
    kzPushButton* SetupPage = nullptr;
    MultiPurposeDisplay* MultiDisplay = nullptr;
    kzPushButton* PresetSave = nullptr;
    kzPushButton* PresetLeft = nullptr;
    kzPushButton* PresetRight = nullptr;
    kzFrame* kzFrame_2 = nullptr;
    kzPushButton* PatchName = nullptr;

    void setupUi(QWidget* OrmelMainFrame);
    void retranslateUi(QWidget* OrmelMainFrame);
};
