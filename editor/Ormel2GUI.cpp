/*
 * Puts the instrument's editor window together on top of the shared editor. The constructor works
 * in a fixed order: notification hook, page actions, form, then the default page, which needs the
 * frame the form has just made. The window size is frozen at the form's size. The controller node
 * is looked up under the root DSP and may be absent, so its uses are guarded.
 */
#include "editor/Ormel2GUI.h"

#include "editor/CSolvaneController.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/NotificationFactory.h"
#include "editor/Ormel2Controller.h"
#include "editor/PageActions.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPushButton.h"

#include <QLayout>
#include <QMenu>

namespace {

constexpr int kFullStrength = 255;
constexpr int kSaveStretch = 125;
constexpr int kArrowStretch = 112;
constexpr int kArrowLayer = 7;

// Repaints only on a real change, so setting the same strength again costs nothing.
void setIntensity(ChildPainter& painter, int layerIndex, int intensity)
{
    RenderData& layer = painter.layer(layerIndex);
    if (layer.drawIntensity == intensity)
        return;
    layer.drawIntensity = intensity;
    painter.scheduleRepaint();
}

} // namespace

Ormel2GUI::Ormel2GUI(kiv::CInterfaceComponent* instance, AssignmentFiles* files)
    : CSolvaneGUI(instance, files)
{
    // The hook is in place before any form sets a target.
    m_notificationFactory = new NotificationFactory();
    dispatcher()->setHook(m_notificationFactory);

    CSolvaneController* const pages = controller();
    pages->setDefaultPageAction(QStringLiteral("ShowMainPage"));
    pages->registerAction(QStringLiteral("ShowMainPage"), new CreatePageWithDSPAction(pages, rootDsp(), "MainPage"));
    auto* const setup = new TogglePageAction(pages, QStringLiteral("SetupPage"));
    pages->registerAction(QStringLiteral("SetupPage"), setup);
    // The button is checked by the user but the page can close by itself; this keeps the two in
    // step.
    connect(setup, &TogglePageAction::pageClosed, this, &Ormel2GUI::uncheckSetupPageButton);

    Ui_OrmelMainFrame::setupUi(PluginFrame);
    setGeometry(PluginFrame->geometry());

    pages->setDisplay(MultiDisplay);
    pages->setFooter(Footer);
    pages->setPageFrame(PageFrame);
    // Comes after the display, footer and page frame are set, since the page opened here is placed
    // among them.
    pages->triggerAction(pages->defaultPageAction());

    MultiDisplay->setTextFormat(QLatin1String(kTextFormat));
    MultiDisplay->setHoldTime(kHoldMs);
    MultiDisplay->setAutoHide(true);
    MultiDisplay->setGeometry(334, 8, 193, 20);
    SetupPage->setGeometry(527, 7, 57, 21);

    setIntensity(*Footer, 0, kFullStrength);
    setIntensity(*Footer, 1, 0);
    // The info line takes the preset name's place while it shows, and gives it back after.
    connect(MultiDisplay, &MultiPurposeDisplay::showingInfoText, PatchName, &QWidget::setHidden);

    QFont saveFont = PresetSave->font();
    saveFont.setStretch(kSaveStretch);
    PresetSave->setFont(saveFont);
    QFont arrowFont = PresetLeft->font();
    arrowFont.setStretch(kArrowStretch);
    PresetLeft->setFont(arrowFont);
    PresetRight->setFont(arrowFont);
    for (kzPushButton* arrow : {PresetLeft, PresetRight}) {
        setIntensity(*arrow, kArrowLayer, kFullStrength);
        setIntensity(*arrow, 0, 0);
    }

    // Equal minimum and maximum sizes are what stop the window from being resized.
    PluginFrame->setMinimumSize(PluginFrame->size());
    PluginFrame->setMaximumSize(PluginFrame->size());
    if (QLayout* const frameLayout = layout())
        frameLayout->activate();

    m_firstShow = true;
    kiv::INode* const root = dynamic_cast<kiv::INode*>(rootDsp());
    m_instrumentController =
        root ? dynamic_cast<Ormel2Controller*>(root->getChild(Ormel2Controller::kNodeName)) : nullptr;
    if (m_instrumentController)
        pages->setContentOwner(m_instrumentController);
}

Ormel2GUI::~Ormel2GUI() = default;

void Ormel2GUI::detach()
{
    // The menu has no Qt parent, so it would stay open on screen after the editor is gone.
    if (m_instrumentController) {
        if (QMenu* const menu = m_instrumentController->partLoadMenu())
            menu->close();
    }
    CSolvaneGUI::detach();
}

void Ormel2GUI::uncheckSetupPageButton()
{
    SetupPage->setChecked(false);
}

void Ormel2GUI::showEvent(QShowEvent* e)
{
    CSolvaneGUI::showEvent(e);
    if (!m_firstShow)
        return;
    // Cleared before the page is opened, so hiding and showing the editor again does not bring up
    // the missing-content page twice.
    m_firstShow = false;
    if (m_instrumentController && m_instrumentController->contentMissing())
        controller()->triggerAction(QStringLiteral("ShowMissingContentPage"));
}
