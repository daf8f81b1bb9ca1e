#pragma once

#include <QString>

// The product family's owner of a content archive: the missing-content page
// asks it for its settings key, stores a folder the user picked there and
// loads the content from it.
class SolvaneContentInterface {
public:
    virtual ~SolvaneContentInterface() = default;
    // folder ends with '/'.
    virtual bool loadContent(const QString& folder) = 0;
    virtual QString contentSettingsKey() { return QStringLiteral("ContentLocation"); }
};

// The Program Files folder with '/' separators.
QString defaultContentFolder();
