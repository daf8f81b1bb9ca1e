#include "editor/CSolvaneGUI.h"

#include "kivPlugin/InterfaceIds.h"
#include "kivPlugin/Router.h"
#include "kzShell/kzQtGUI/Dispatcher.h"

#include <QCoreApplication>

CSolvaneGUI::CSolvaneGUI(kiv::CInterfaceComponent* instance) : m_instance(instance)
{
    setId(kivPlugin::kEditorId);
    m_router = kiv::queryInterfaceAs<Router>(m_instance, kivPlugin::kDspInterfaceId);

    kzDSP* const root = m_router ? dynamic_cast<kzDSP*>(m_router->rootDsp()) : nullptr;
    m_dispatcher = new Dispatcher(root, this);
    if (!m_router)
        return;
    m_router->setDispatcher(m_dispatcher);
    connect(m_dispatcher, &Dispatcher::beginValueChange, m_router, &Router::touchParameter);
    connect(m_dispatcher, &Dispatcher::valueChanged, m_router, &Router::editParameter);
    connect(m_dispatcher, &Dispatcher::endValueChange, m_router, &Router::releaseParameter);
    connect(m_dispatcher, &Dispatcher::stateChanged, m_router, &Router::activateCompareLight);
    connect(m_dispatcher, &Dispatcher::automationStateRequested, m_router, &Router::resendAutomationState);
    connect(m_dispatcher, &Dispatcher::someValueChanged, m_router, &Router::onSomeValueChanged);
}

CSolvaneGUI::~CSolvaneGUI()
{
    if (m_router && m_router->dispatcher() == m_dispatcher)
        m_router->setDispatcher(nullptr);
}

void CSolvaneGUI::release()
{
    delete this;
}

void CSolvaneGUI::getSize(std::uint32_t* width, std::uint32_t* height)
{
    if (width)
        *width = kWidth;
    if (height)
        *height = kHeight;
}

void CSolvaneGUI::idle()
{
    ++m_idleCount;
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
}

void CSolvaneGUI::setParameter(long index, float value)
{
    if (m_router && index >= 0 && index <= INT32_MAX)
        m_router->setParameter(static_cast<int>(index), value);
}

void CSolvaneGUI::setAutomationState(long index, int state)
{
    if (m_router && index >= 0 && index < Router::kMaxAutomationStates)
        m_router->setAutomationState(static_cast<int>(index), state);
}

const char* CSolvaneGUI::saveState(int* size)
{
    if (size)
        *size = 0;
    return nullptr;
}
