#pragma once

#include "editor/CSolvaneGUI.h"
#include "editor/NotificationFactory.h"

#include <memory>

// Stand-in for the instrument's editor object: the family's stand-in plus the
// notification factory the plug-in instance uses for the preset list.
class Ormel2GUI : public CSolvaneGUI {
    Q_OBJECT

public:
    explicit Ormel2GUI(kiv::CInterfaceComponent* instance);
    ~Ormel2GUI() override;

    NotificationFactory* notificationFactory() const { return m_notificationFactory.get(); }

private:
    std::unique_ptr<NotificationFactory> m_notificationFactory;
};
