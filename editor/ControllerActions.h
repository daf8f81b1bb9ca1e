#pragma once

#include "editor/Action.h"

#include <QString>

class CSolvaneController;

// Shows the product name and version in the display line, or as a tool tip
// over the widget that triggered it when there is no display line.
class ShowVersionAction : public Action {
    Q_OBJECT

public:
    static constexpr const char* kVersion = "2.4.0.82a3f41";

    explicit ShowVersionAction(CSolvaneController* controller);
    bool trigger() override;
    // "Ormel!2 V" and the version.
    static QString versionText();

private:
    CSolvaneController* m_controller;
};

// Shows the controller's default page.
class DefaultPageAction : public Action {
    Q_OBJECT

public:
    explicit DefaultPageAction(CSolvaneController* controller);
    bool trigger() override;

private:
    CSolvaneController* m_controller;
};
