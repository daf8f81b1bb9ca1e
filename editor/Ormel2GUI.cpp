#include "editor/Ormel2GUI.h"

Ormel2GUI::Ormel2GUI(kiv::CInterfaceComponent* instance)
    : CSolvaneGUI(instance)
    , m_notificationFactory(std::make_unique<NotificationFactory>())
{ }

Ormel2GUI::~Ormel2GUI() = default;
