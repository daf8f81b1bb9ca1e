/*
 * Carries out the instrument's footer and part commands: loading or stepping a part, opening the
 * preset menu, stepping through presets and saving. The actions hold little state of their own;
 * they pass the work to the controller, its preset browser or the root DSP. Those that place a
 * menu or dialog find the widget through sender(), so they must be triggered by a signal from a
 * widget. The caller id picks the preset variants for the menu and both arrows alike.
 */
#include "editor/InstrumentActions.h"

#include "Libs/kivPresetBrowser/src/PresetBrowser.h"
#include "editor/Ormel2Controller.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"

#include <QWidget>

namespace {

constexpr unsigned int kMainCallerMask = 1;
// 6 is binary 110, bits 1 and 2, so it shares no bit with the mask of caller 0.
constexpr unsigned int kOtherCallerMask = 6;
// The preset menu opens this far inside the field's bottom-left corner.
constexpr int kMenuInset = 3;

struct SenderPart {
    const char* name;
    int part;
};

const SenderPart kSenderParts[] = {
    {"PartBLoadButton", 1},
    {"P2_Name", 1},
    {"PartCLoadButton", 2},
    {"P3_Name", 2},
    {"PartDLoadButton", 3},
    {"P4_Name", 3},
};

} // namespace

unsigned int presetTypeMask(int callerId)
{
    return callerId != 0 ? kOtherCallerMask : kMainCallerMask;
}

PartLoadMenuAction::PartLoadMenuAction(Ormel2Controller* controller)
    : m_controller(controller)
{ }

int PartLoadMenuAction::partOfSender(const QString& objectName)
{
    for (const SenderPart& entry : kSenderParts) {
        if (objectName == QLatin1String(entry.name))
            return entry.part;
    }
    // An unlisted or empty name is no error: it selects part 0.
    return 0;
}

bool PartLoadMenuAction::trigger()
{
    auto* const widget = qobject_cast<QWidget*>(sender());
    QWidget* const parent = widget ? widget->parentWidget() : nullptr;
    // Leaving before triggerStart keeps the two signals paired: a refused trigger sends neither.
    if (!parent)
        return false;
    Q_EMIT triggerStart();
    const int part = partOfSender(widget->objectName());
    m_controller->showPartLoadMenu(parent->mapToGlobal(QPoint(0, parent->height())), part);
    Q_EMIT triggerEnd();
    return true;
}

ChangePartAction::ChangePartAction(kzDSP* rootDsp, bool forward, int part)
    : m_dspProxy(rootDsp, nullptr)
    , m_forward(forward)
    , m_part(part)
{
    m_dspProxy.attach();
}

bool ChangePartAction::trigger()
{
    Q_EMIT triggerStart();
    // The cast gives null both for a missing DSP and for one without patch banks; the signals
    // still go out and the result is still true.
    if (auto* const banks = dynamic_cast<kivPlugin::IRootPatchBanks*>(m_dspProxy.dsp()))
        banks->changePart(m_part, m_forward);
    Q_EMIT triggerEnd();
    return true;
}

OpenPatchMenuAction::OpenPatchMenuAction(Ormel2Controller* controller, int callerId)
    : m_controller(controller)
    , m_callerId(callerId)
{ }

bool OpenPatchMenuAction::trigger()
{
    auto* const widget = qobject_cast<QWidget*>(sender());
    QWidget* const parent = widget ? widget->parentWidget() : nullptr;
    if (!parent)
        return false;
    // For a widget at (334, 8) with height 20 the offset is (3, 17), so the menu opens at (337,
    // 25) in the parent's coordinates.
    const QPoint position = parent->mapToGlobal(widget->pos()) + QPoint(kMenuInset, widget->height() - kMenuInset);
    Q_EMIT triggerStart();
    // The controller keeps one menu for reuse. Clearing removes the old entries, and disconnect
    // drops the connections of its signals, which would otherwise add up with each opening.
    QMenu* menu = m_controller->patchMenu();
    if (menu) {
        menu->clear();
        menu->disconnect();
    } else {
        menu = new CSolvaneContextMenu(qobject_cast<QWidget*>(m_controller->editor()));
        m_controller->setPatchMenu(menu);
    }
    PresetBrowser* const browser = m_controller->presetBrowser();
    // Nothing pops up when the browser reports failure. popup returns at once, so triggerEnd goes
    // out while the menu may still be open.
    if (browser && browser->fillMenu(menu, m_callerId, presetTypeMask(m_callerId)))
        menu->popup(position);
    Q_EMIT triggerEnd();
    return true;
}

PatchRightAction::PatchRightAction(Ormel2Controller* controller, int callerId)
    : m_controller(controller)
    , m_callerId(callerId)
{ }

bool PatchRightAction::trigger()
{
    Q_EMIT triggerStart();
    // Without a browser the step is skipped, but the trigger still counts as done.
    if (PresetBrowser* const browser = m_controller->presetBrowser())
        browser->nextPreset(m_callerId, presetTypeMask(m_callerId));
    Q_EMIT triggerEnd();
    return true;
}

PatchLeftAction::PatchLeftAction(Ormel2Controller* controller, int callerId)
    : m_controller(controller)
    , m_callerId(callerId)
{ }

bool PatchLeftAction::trigger()
{
    Q_EMIT triggerStart();
    if (PresetBrowser* const browser = m_controller->presetBrowser())
        browser->previousPreset(m_callerId, presetTypeMask(m_callerId));
    Q_EMIT triggerEnd();
    return true;
}

SavePatchAction::SavePatchAction(Ormel2Controller* controller)
    : m_controller(controller)
{ }

bool SavePatchAction::trigger()
{
    auto* const widget = qobject_cast<QWidget*>(sender());
    if (!widget)
        return false;
    Q_EMIT triggerStart();
    m_controller->saveSettings(widget);
    Q_EMIT triggerEnd();
    return true;
}
