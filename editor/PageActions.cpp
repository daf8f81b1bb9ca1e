/*
 * Shows pages through the controller node, with each effective trigger framed by triggerStart and
 * triggerEnd. The toggling action keeps the name of the page action it displaced and has the
 * controller trigger that name to go back.
 */
#include "editor/PageActions.h"

#include "editor/CSolvaneController.h"
#include "editor/Page.h"

PageAction::PageAction(CSolvaneController* controller, QString pageClass)
    : m_controller(controller)
    , m_pageClass(std::move(pageClass))
{ }

bool CreatePageAction::trigger()
{
    Q_EMIT triggerStart();
    controller()->createPage(this, pageClass());
    Q_EMIT triggerEnd();
    return true;
}

CreatePageWithDSPAction::CreatePageWithDSPAction(
    CSolvaneController* controller, kivPlugin::IDSPInterface* dsp, QString pageClass)
    : PageAction(controller, std::move(pageClass))
    , m_dsp(dsp)
{ }

bool CreatePageWithDSPAction::trigger()
{
    Q_EMIT triggerStart();
    // The cast gives null both for no page and for a page that takes no DSP; the action then still
    // ends normally.
    if (auto* const page = dynamic_cast<PageWithRootDSP*>(controller()->createPage(this, pageClass())))
        page->setRootDSP(m_dsp);
    Q_EMIT triggerEnd();
    return true;
}

bool TogglePageAction::trigger()
{
    // A return page that leads back here would toggle without end.
    if (m_toggling)
        return true;
    m_toggling = true;
    Q_EMIT triggerStart();
    CSolvaneController* const owner = controller();
    if (owner->currentPageClass() == pageClass()) {
        owner->triggerAction(m_returnPage);
        Q_EMIT pageClosed();
    } else {
        // With no current page action, a return page set earlier stays in force.
        if (!owner->currentPageAction().isEmpty())
            m_returnPage = owner->currentPageAction();
        owner->createPage(this, pageClass());
    }
    Q_EMIT triggerEnd();
    m_toggling = false;
    return true;
}
