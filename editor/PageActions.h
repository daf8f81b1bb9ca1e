#pragma once

#include "editor/Action.h"
#include "kivPlugin/contracts/Interfaces.h"

#include <QString>

class CSolvaneController;

// The actions that show pages through their controller node. Only these
// may be triggered by a restored editor state.
class PageAction : public Action {
    Q_OBJECT

public:
    PageAction(CSolvaneController* controller, QString pageClass);

    CSolvaneController* controller() const { return m_controller; }
    const QString& pageClass() const { return m_pageClass; }

private:
    CSolvaneController* m_controller;
    QString m_pageClass;
};

// Shows a page of its class.
class CreatePageAction : public PageAction {
    Q_OBJECT

public:
    using PageAction::PageAction;
    bool trigger() override;
};

// Shows a page of its class and hands it the root DSP after its state.
class CreatePageWithDSPAction : public PageAction {
    Q_OBJECT

public:
    CreatePageWithDSPAction(CSolvaneController* controller, kivPlugin::IDSPInterface* dsp, QString pageClass);
    bool trigger() override;

private:
    kivPlugin::IDSPInterface* m_dsp;
};

// Opens its page, or, when that page is the one shown, goes back to the
// page action that was current when it opened and says so by pageClosed.
class TogglePageAction : public PageAction {
    Q_OBJECT

public:
    using PageAction::PageAction;
    bool trigger() override;

    virtual void setReturnPage(QString action) { m_returnPage = std::move(action); }
    const QString& returnPage() const { return m_returnPage; }

Q_SIGNALS:
    void pageClosed();

private:
    QString m_returnPage;
    bool m_toggling = false;
};
