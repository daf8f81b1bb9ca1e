#include "editor/CSolvaneGUI.h"

#include "kivPlugin/contracts/InterfaceIds.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "parameters/kzDSP.h"

#include <QCoreApplication>

CSolvaneGUI::CSolvaneGUI(kiv::CInterfaceComponent* instance)
    : m_instance(instance)
{
    setId(kivPlugin::kEditorId);
    m_dsp = kiv::queryInterfaceAs<kivPlugin::IDSPInterface>(m_instance, kivPlugin::kDspInterfaceId);
    kzDSP* const root = m_dsp ? kiv::queryInterfaceAs<kzDSP>(m_instance, kivPlugin::kRootDspId) : nullptr;
    m_dispatcher = new Dispatcher(root, this);
}

CSolvaneGUI::~CSolvaneGUI() = default;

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
    if (m_dsp && index >= 0 && index <= INT32_MAX)
        m_dsp->setParameter(static_cast<int>(index), value);
}

void CSolvaneGUI::setAutomationState(long index, int state)
{
    auto* const states = dynamic_cast<kivPlugin::IAutomationStates*>(m_dsp);
    if (states && index >= 0 && index < kivPlugin::IAutomationStates::kMaxAutomationStates)
        states->setAutomationState(static_cast<int>(index), state);
}

const char* CSolvaneGUI::saveState(int* size)
{
    if (size)
        *size = 0;
    return nullptr;
}
