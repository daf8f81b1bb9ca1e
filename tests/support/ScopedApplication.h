#pragma once

#include <memory>

class kzApplication;

namespace ormel2test {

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
