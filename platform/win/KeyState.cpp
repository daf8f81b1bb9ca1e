/*
 * Answers key-state queries from a set of Qt modifier flags, taken from the installed source or
 * else from Qt. The source pointer is atomic and is loaded once per query, so the null test and
 * the call use the same function.
 */
#include "platform/win/KeyState.h"

#include <QGuiApplication>

#include <atomic>

namespace platform::win {

namespace {

std::atomic<KeyModifierSource> g_source{nullptr};

Qt::KeyboardModifiers qtModifiers()
{
    return QGuiApplication::instance() ? QGuiApplication::queryKeyboardModifiers() : Qt::NoModifier;
}

struct KeyModifier {
    int virtualKey;
    Qt::KeyboardModifier modifier;
};

const KeyModifier kKeys[] = {
    {kVkShift, Qt::ShiftModifier},
    {kVkControl, Qt::ControlModifier},
    {kVkMenu, Qt::AltModifier},
};

// As a 16-bit short this is -32768, so callers can test for a negative result.
constexpr short kKeyDown = static_cast<short>(0x8000);

} // namespace

short getAsyncKeyState(int virtualKey)
{
    const KeyModifierSource source = g_source.load();
    const Qt::KeyboardModifiers down = source ? source() : qtModifiers();
    for (const KeyModifier& key : kKeys) {
        if (key.virtualKey == virtualKey)
            return down.testFlag(key.modifier) ? kKeyDown : 0;
    }
    return 0;
}

void setKeyModifierSource(KeyModifierSource source)
{
    g_source.store(source);
}

} // namespace platform::win
