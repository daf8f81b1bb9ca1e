/*
 * Builds the page that asks for the content folder and carries the choice through to loading. The
 * constructor lays out the form, and setController then fills in the file name and the stored
 * folder, so it has to come after construction. A choice in browse goes into m_location, and a
 * short timer later hands over to locationUpdated, which loads, stores and leaves the page. The
 * stored folder and the dialog's start folder share one default location.
 */
#include "editor/MissingContentPage.h"

#include "editor/CSolvaneController.h"
#include "editor/SolvaneContentInterface.h"
#include "kiv/Factory.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzModalDialogs.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSettings>
#include <QSpacerItem>
#include <QTimer>
#include <QVariant>

namespace {

// Layer 1 has to be the line with "%s" from render2Data, because setController reads its text back
// and replaces the mark; layer 2 takes the folder.
constexpr int kNameLayer = 1;
constexpr int kLocationLayer = 2;
// A path this short is a drive or the root: the ancestor walk stops there.
constexpr int kRootPathLength = 3;

// An unchanged text returns early and costs no repaint.
void setLayerText(kzFrame* frame, int layerIndex, const QString& text)
{
    RenderData& layer = frame->layer(layerIndex);
    if (layer.text == text)
        return;
    layer.setText(text);
    frame->scheduleRepaint();
}

QString defaultLocation()
{
    return defaultContentFolder() + QStringLiteral("/Kivvora");
}

Page* createMissingContentPage(QWidget* parent)
{
    return new MissingContentPage(parent);
}

const kiv::CFactoryRegistration<PageFactory> g_missingContentPage("MissingContentPage", &createMissingContentPage);

} // namespace

// The box and its children must exist before retranslateUi runs at the end, since that call sets
// properties through their pointers. Parents own the widgets and the grid owns its spacers, so
// nothing here needs deleting by hand.
void Ui_MissingContent::setupUi(QWidget* MissingContent)
{
    if (MissingContent->objectName().isEmpty())
        MissingContent->setObjectName(QStringLiteral("MissingContent"));
    MissingContent->resize(694, 434);
    gridLayout = new QGridLayout(MissingContent);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    // Expanding spacers above, left, right and below take up the spare room around the box, which
    // spans rows 1 and 2 of column 1.
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1, 1, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0, 1, 1);

    kzFrame_1 = new kzFrame(MissingContent);
    kzFrame_1->setObjectName(QStringLiteral("kzFrame_1"));
    kzFrame_1->setMinimumSize(QSize(450, 300));
    QFont boxFont;
    boxFont.setFamily(QStringLiteral("Arial"));
    kzFrame_1->setFont(boxFont);

    Label = new kzFrame(kzFrame_1);
    Label->setObjectName(QStringLiteral("Label"));
    Label->setGeometry(QRect(33, 81, 383, 83));
    Label->setMinimumSize(QSize(0, 33));
    QFont labelFont;
    labelFont.setFamily(QStringLiteral("Arial"));
    labelFont.setPointSize(10);
    labelFont.setBold(true);
    labelFont.setWeight(QFont::Bold);
    labelFont.setStyleStrategy(QFont::PreferAntialias);
    Label->setFont(labelFont);

    browseButton = new kzPushButton(kzFrame_1);
    browseButton->setObjectName(QStringLiteral("browseButton"));
    // Positions inside the box are fixed and assume its minimum width: (450 - 100) / 2 = 175
    // centres the button.
    browseButton->setGeometry(QRect(175, 194, 100, 25));
    browseButton->setMinimumSize(QSize(100, 0));

    gridLayout->addWidget(kzFrame_1, 1, 1, 2, 1);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2, 1, 1);
    gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1, 1, 1);
    retranslateUi(MissingContent);
}

// Running this again brings back the "%s" mark and the sample path, so it has to come before
// setController, which puts the real texts in their place.
void Ui_MissingContent::retranslateUi(QWidget* MissingContent)
{
    MissingContent->setWindowTitle(QCoreApplication::translate("MissingContent", "Content Missing"));
    kzFrame_1->setProperty("renderData",
        QVariant(QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/DialogBackground.png;bumpLeft[int]=27;"
                                "bumpTop[int]=27;bumpRight[int]=27;bumpBottom[int]=27;colorTL[QColor]=0xffbbff00;"
                                "colorBR[QColor]=0xffbbff00;")));
    Label->setProperty("renderData",
        QVariant(QStringLiteral("#OBJECT#RenderData:text[QString]=THE FACTORY CONTENT WAS NOT FOUND:;"
                                "textAlignment[Alignment]=TopCenter;textColor[QColor]=0xffdcdcdc;")));
    Label->setProperty("render2Data",
        QVariant(QStringLiteral("#OBJECT#RenderData:text[QString]=PLEASE LOCATE THE CONTENT FILE \"%s\";"
                                "textAlignment[Alignment]=BottomCenter;textColor[QColor]=0xffdcdcdc;")));
    Label->setProperty("render3Data",
        QVariant(QStringLiteral("#OBJECT#RenderData:text[QString]=c:/test/blah;textAlignment[Alignment]=Center;"
                                "textColor[QColor]=0xffdcdcdc;")));
    browseButton->setProperty("renderOffData",
        QVariant(QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/SetupPageButtonOff.png;"
                                "pixmapAlignment[Alignment]=Center;text[QString]=Browse;"
                                "textAlignment[Alignment]=Center;")));
    browseButton->setProperty("renderOnData",
        QVariant(QStringLiteral("#OBJECT#RenderData:pixmapAnimation[QString]=png/SetupPageButtonOn.png;"
                                "pixmapAlignment[Alignment]=Center;text[QString]=Browse;"
                                "textAlignment[Alignment]=Center;textColor[QColor]=0xff323232;")));
}

MissingContentPage::MissingContentPage(QWidget* parent)
    : FullScreenPage(parent)
{
    setupUi(this);
    connect(browseButton, &QAbstractButton::clicked, this, &MissingContentPage::browse);
}

MissingContentPage::~MissingContentPage()
{
    if (m_controller && m_controller->footer())
        m_controller->footer()->setEnabled(true);
    delete m_folderDialog;
}

// On a second call the "%s" is already gone, so the replacement finds nothing and the file name
// line stays as it is.
void MissingContentPage::setController(CSolvaneController* controller)
{
    m_controller = controller;
    if (m_controller && m_controller->footer())
        m_controller->footer()->setEnabled(false);
    QString line = Label->layer(kNameLayer).text;
    line.replace(QStringLiteral("%s"), QLatin1String(kContentFileName), Qt::CaseSensitive);
    setLayerText(Label, kNameLayer, line);
    setLocationText(storedLocation());
}

// Falls back to the fixed key in three cases: no controller, no content owner, or an owner with an
// empty key. Reading and writing both go through here, so they agree on the key as long as the
// owner does not change.
QString MissingContentPage::settingsKey() const
{
    SolvaneContentInterface* const owner = m_controller ? m_controller->contentOwner() : nullptr;
    const QString key = owner ? owner->contentSettingsKey() : QString();
    return key.isEmpty() ? QLatin1String(kFallbackSettingsKey) : key;
}

QString MissingContentPage::storedLocation() const
{
    return QSettings().value(settingsKey(), defaultLocation()).toString();
}

// The full path stays in m_location and only the label gets the shortened one. Loading and saving
// must use m_location, as an elided text is no longer a valid path.
void MissingContentPage::setLocationText(QString folder)
{
    m_location = std::move(folder);
    const QString shown = QFontMetrics(Label->font()).elidedText(m_location, Qt::ElideMiddle, Label->width());
    setLayerText(Label, kLocationLayer, shown);
}

// Climbs from a missing folder to its nearest existing ancestor. With only "D:/Audio" left of
// "D:/Audio/Kivvora/Old", two steps lead there. If the whole drive is gone, the walk ends at
// "D:/", whose three characters fail the length test, and the default location is used instead,
// whether it exists or not.
QString MissingContentPage::startFolder(const QString& stored)
{
    QDir start(stored);
    for (int step = 0; step < kMaxAncestorSteps && !start.exists() && start.absolutePath().size() > kRootPathLength;
         ++step)
        start.setPath(QFileInfo(start.absolutePath()).path());
    if (!start.exists())
        start.setPath(defaultLocation());
    return start.absolutePath();
}

void MissingContentPage::browse()
{
    const QString folder = kzModalDialogs::getExistingDirectory(
        this, QStringLiteral("Choose Content Location"), startFolder(storedLocation()), QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty string; the shown folder and the settings then stay
    // untouched.
    if (folder.isEmpty())
        return;
    setLocationText(folder);
    // Going back to the event loop first lets the label paint the new folder before the load
    // starts. With this page as the context, Qt drops the call if the page is deleted in the
    // meantime.
    QTimer::singleShot(kLocateDelayMs, this, &MissingContentPage::locationUpdated);
}

// A failed load returns before anything is stored, so the page stays up for another try and the
// old setting survives. Without an owner there is nothing to load, and the folder is stored
// unchecked.
void MissingContentPage::locationUpdated()
{
    SolvaneContentInterface* const owner = m_controller ? m_controller->contentOwner() : nullptr;
    if (owner && !owner->loadContent(m_location + QLatin1Char('/')))
        return;
    // Must come before triggerAction: the page is gone after that call, and m_location with it.
    QSettings().setValue(settingsKey(), m_location);
    // Replaces, and so deletes, this page.
    if (m_controller)
        m_controller->triggerAction(QLatin1String(CSolvaneController::kDefaultPageName));
}

void MissingContentPage::onContentFolderSelected()
{
    if (!m_folderDialog || m_folderDialog->selectedFiles().isEmpty())
        return;
    setLocationText(m_folderDialog->selectedFiles().first());
    QTimer::singleShot(kLocateDelayMs, this, &MissingContentPage::locationUpdated);
}
