#pragma once

#include "editor/Page.h"

#include <QString>

class QFileDialog;
class QGridLayout;
class QSpacerItem;
class QWidget;
class kzFrame;
class kzPushButton;

// The missing-content page's form: a dialog box centred between spacers
// with the message, the expected file, the folder and a Browse button.
class Ui_MissingContent {
public:
    QGridLayout* gridLayout = nullptr;
    kzFrame* kzFrame_1 = nullptr;
    kzFrame* Label = nullptr;
    kzPushButton* browseButton = nullptr;

    void setupUi(QWidget* MissingContent);
    void retranslateUi(QWidget* MissingContent);
};

// Shown instead of the main page when the content archive was not found:
// the user picks the content folder, which is tried at once; when the
// content loads from it, it is stored in the per-user settings and the
// default page comes back. The footer is disabled while the page is shown.
class MissingContentPage : public FullScreenPage, public SetControllerInterface, public Ui_MissingContent {
    Q_OBJECT

public:
    static constexpr const char* kContentFileName = "Ormel2.big";
    static constexpr const char* kFallbackSettingsKey = "ContentLocation";
    static constexpr int kLocateDelayMs = 100;
    // How far up a stored folder that is gone the dialog looks for one that is there.
    static constexpr int kMaxAncestorSteps = 9;

    explicit MissingContentPage(QWidget* parent = nullptr);
    // Enables the footer again.
    ~MissingContentPage() override;

    void setController(CSolvaneController* controller) override;
    // Keeps the folder and shows it, elided in the middle to the label.
    void setLocationText(QString folder);
    const QString& location() const { return m_location; }
    // The settings key of the content owner, else "ContentLocation".
    QString settingsKey() const;
    // Where the dialog starts for a stored folder (see browse).
    static QString startFolder(const QString& stored);

public Q_SLOTS:
    void browse();
    void locationUpdated();
    void onContentFolderSelected();

private:
    QString storedLocation() const;

    QString m_location;
    CSolvaneController* m_controller = nullptr;
    QFileDialog* m_folderDialog = nullptr;
};
