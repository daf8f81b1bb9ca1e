/*
 * Builds Qt mouse and wheel events and sends them synchronously to a widget, so a handler has
 * finished by the time a helper returns. The three mouse gestures go through one sender and differ
 * in the button pair they pass; positions are in widget coordinates, and the global position is
 * derived from them. A complete gesture is a press, some drags and a release, in that order,
 * because no state is kept between the calls.
 */
#pragma once

// Mouse and wheel gestures sent to a widget as the application delivers them.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace ormel2test {

inline bool sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, at, w->mapToGlobal(at.toPoint()), button, buttons, modifiers);
    // Qt creates mouse events already accepted; clearing the flag first makes the result depend on
    // what happens during delivery.
    e.setAccepted(false);
    QCoreApplication::sendEvent(w, &e);
    return e.isAccepted();
}

inline void press(
    QWidget* w, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
{
    // The pressed button is also part of the held buttons, as Qt reports it for a press.
    sendMouse(w, QEvent::MouseButtonPress, at, button, button, modifiers);
}

inline void drag(
    QWidget* w, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // A move is caused by no button, so the first is NoButton and only the held ones are given.
    sendMouse(w, QEvent::MouseMove, to, Qt::NoButton, buttons, modifiers);
}

inline void release(
    QWidget* w, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
{
    // At a release the button has already left the set of held ones.
    sendMouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

// Notches of 120; a negative count turns backwards. Answers whether the
// widget kept the event.
inline bool wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool horizontal = false)
{
    // The wheel turns over the middle of the widget. The pixel delta stays empty, so a handler has
    // only the angle to go by.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPoint angle = horizontal ? QPoint(delta, 0) : QPoint(0, delta);
    QWheelEvent e(at, w->mapToGlobal(at.toPoint()), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    e.setAccepted(false);
    QCoreApplication::sendEvent(w, &e);
    return e.isAccepted();
}

} // namespace ormel2test
