/*
 * Gathers pointers to the main page's widgets in one class, so that code holding a form object can
 * reach a widget as a member. Each pointer starts as null, and the two functions that take the
 * page widget are only declared here. The class has no destructor of its own and so deletes none
 * of the widgets. The widget types are merely forward declared: code that calls into one has to
 * include that type's header.
 */
#pragma once

#include <QString>

class CSolvaneComboBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QWidget;
class kzFader;
class kzFrame;
class kzMeter;
class kzPoti;
class kzPushButton;

// The main page's fixed layout: the four part rows, the master section, the
// smart knobs, the info box and the send effects, with their skins and
// their targets. Row widgets are kept per part (index 0..3 for A..D).
class Ui_OrmelMainPage {
public:
    // Sizes the per-part arrays, so a valid index is 0 to 3; plain arrays check no bounds.
    static constexpr int kParts = 4;
    static constexpr int kSmartKnobs = 6;

    kzPoti* MasterLevelKnob = nullptr;
    QLabel* LevelLabel = nullptr;
    kzMeter* kzMeter_1 = nullptr;
    kzMeter* kzMeter_2 = nullptr;
    kzPushButton* ASmart = nullptr;
    kzPushButton* BSmart = nullptr;
    kzPushButton* CSmart = nullptr;
    kzPushButton* DSmart = nullptr;
    kzPushButton* EasySmart = nullptr;
    QLabel* SmartKnobsLabel = nullptr;
    kzFrame* MidiLabel = nullptr;
    kzFrame* MidiChannelDisplay = nullptr;
    kzFrame* SmartKnobFrame = nullptr;
    kzPoti* SmartKnob[kSmartKnobs] = {};
    QLabel* InfoLabel = nullptr;
    QPlainTextEdit* infoEdit = nullptr;

    // Per part row.
    kzPushButton* Power[kParts] = {};
    kzPushButton* Select[kParts] = {};
    CSolvaneComboBox* Channel[kParts] = {};
    kzFrame* LoadFrame[kParts] = {};
    kzPushButton* LoadButton[kParts] = {};
    kzFrame* Name[kParts] = {};
    kzPushButton* DecPart[kParts] = {};
    kzPushButton* IncPart[kParts] = {};
    kzMeter* LevelMeter[kParts] = {};
    kzFader* LevelFader[kParts] = {};
    kzFrame* LevelLight[kParts] = {};
    kzPoti* Pan[kParts] = {};
    kzPoti* Fx1[kParts] = {};
    kzPoti* Fx2[kParts] = {};
    kzPushButton* Play[kParts] = {};
    kzPushButton* Arp[kParts] = {};
    kzPushButton* Mod[kParts] = {};
    kzFrame* SubPageParent[kParts] = {};
    QStackedWidget* Labels[kParts] = {};

    kzFrame* kzFrame_1 = nullptr;
    CSolvaneComboBox* FX1_PRESET_BOX = nullptr;
    CSolvaneComboBox* FX2_PRESET_BOX = nullptr;
    kzFrame* kzFrame_11 = nullptr;
    kzFrame* kzFrame_12 = nullptr;
    kzPoti* FX1_SendParam1 = nullptr;
    // DynamicTextNotification::captionId picks the effect's second caption by the object name
    // "FX1_SendParam2"; under another object name this knob would read the first.
    kzPoti* FX1_SendParam2 = nullptr;
    kzPoti* FX2_SendParam1 = nullptr;
    kzPoti* FX2_SendParam2 = nullptr;
    kzPoti* FX1_ToFx2 = nullptr;
    kzPushButton* FX1_Power = nullptr;
    kzPushButton* FX2_Power = nullptr;
    QLabel* FX1Label = nullptr;
    QLabel* FX2Label = nullptr;

    void setupUi(QWidget* OrmelMainPage);
    void retranslateUi(QWidget* OrmelMainPage);
};
