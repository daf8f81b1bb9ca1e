#pragma once

#include "kzShell/kzQtGUI/kzFrame.h"

#include <QString>

class CSolvaneComboBox;
class kzFader;
class kzPoti;
class kzPushButton;

// Rewrites the targets below parent to the part of prefix ("P1".."P4"): the
// forms are laid out for part A, and the first target that already names
// the part ends the walk. A sub-page shown before must be gone first, or
// its widgets end the walk before the new page's are reached.
void retargetForPart(QWidget* parent, const QString& prefix);

class Ui_PlaySubPage {
public:
    CSolvaneComboBox* PitchBendRange = nullptr;
    CSolvaneComboBox* VoiceMode = nullptr;
    CSolvaneComboBox* MonoMode = nullptr;
    kzPoti* Cent = nullptr;
    kzPoti* Semi = nullptr;
    kzPoti* HighKey = nullptr;
    kzPoti* LowKey = nullptr;
    void setupUi(QWidget* page);
};

class Ui_ArpSubPage {
public:
    kzPushButton* OnOff = nullptr;
    kzPushButton* Latch = nullptr;
    CSolvaneComboBox* Mode = nullptr;
    CSolvaneComboBox* Rate = nullptr;
    void setupUi(QWidget* page);
};

class Ui_ModSubPage {
public:
    CSolvaneComboBox* Wave = nullptr;
    CSolvaneComboBox* Destination = nullptr;
    kzFader* Rate = nullptr;
    kzFader* Depth = nullptr;
    kzFader* kzFader_3 = nullptr;
    CSolvaneComboBox* Pressure = nullptr;
    void setupUi(QWidget* page);
};

// A part's play settings; the second combo edits the mono mode or the
// polyphony as the part's voice mode says.
class PlaySubPage : public kzFrame, public Ui_PlaySubPage {
    Q_OBJECT

public:
    PlaySubPage(QWidget* parent, const QString& partPrefix);
    const QString& partPrefix() const { return m_partPrefix; }

public Q_SLOTS:
    // The part's voice mode: above 0.5 is Mono.
    void setValue(double value) override;
    void voiceModeChanged(int i);

private:
    QString m_partPrefix;
};

class ArpSubPage : public kzFrame, public Ui_ArpSubPage {
public:
    ArpSubPage(QWidget* parent, const QString& partPrefix);
};

class ModSubPage : public kzFrame, public Ui_ModSubPage {
public:
    ModSubPage(QWidget* parent, const QString& partPrefix);
};
