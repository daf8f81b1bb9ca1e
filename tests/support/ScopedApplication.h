#pragma once

#include <memory>

class QImage;
class QString;
class QWidget;
class kzApplication;

namespace ormel2test {

// Qt as the tests run it, set before an application is made: the headless
// platform unless QT_QPA_PLATFORM names another, and a device-pixel ratio
// of 1, so that grabs compare pixels one to one.
void prepareTestPlatform();

// The widget's look as Qt renders it (device-pixel ratio 1), also saved as
// output/<folder>/<name>.png below the working folder.
QImage grabWidgetInto(QWidget* widget, const QString& folder, const QString& name);

// The toolkit's application object for as long as the object lives, made
// the way the tests run Qt: the headless platform unless QT_QPA_PLATFORM
// names another, and a device-pixel ratio of 1. An application that exists
// already (an init object's) is used and left alone.
class ScopedApplication {
public:
    ScopedApplication();
    ~ScopedApplication();
    ScopedApplication(const ScopedApplication&) = delete;
    ScopedApplication& operator=(const ScopedApplication&) = delete;

    // Null when the existing application is not the toolkit's.
    kzApplication* application() const;

private:
    std::unique_ptr<kzApplication> m_owned;
};

} // namespace ormel2test
