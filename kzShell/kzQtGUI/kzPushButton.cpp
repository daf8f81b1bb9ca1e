/*
 * Shows a parameter value as a button with two or three states, and turns clicks, holds and wheel
 * turns into requested values. Incoming values pass through setValue to showState, which changes
 * the checked state with signals blocked. User toggles run the other way: Qt's toggled signal
 * reaches buttonToggled, which emits valueChanged. Both directions share _triState and the checked
 * flag, so each has to leave the two in agreement. Painting lays the layer texts over what
 * ChildPainter has drawn.
 */
#include "kzShell/kzQtGUI/kzPushButton.h"

#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzWidgetSupport.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double kOnThreshold = 0.5;
constexpr double kTriStateOn = 0.666;
constexpr double kTriStateMiddle = 0.3333;
constexpr int kTriStates = 3;
constexpr int kTriStateOnState = 2;
// Each value falls inside its own band of the two thresholds above, so an emitted value that
// returns through setValue gives the same state: 0.5 lies between 0.3333 and 0.666 and yields
// state 1.
constexpr double kTriStateValues[kTriStates] = {0.0, 0.5, 1.0};
// The wheel's delta counts 120 per notch: 0.02 per notch.
constexpr float kWheelDeltaScale = 1.0f / 6000.0f;

bool isDragAndDrop(QEvent::Type type)
{
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop;
}

int roundCoordinate(double c)
{
    // Halves round upwards for negative coordinates too: 2.5 becomes 3 and -2.5 becomes -2, where
    // a plain cast would cut towards zero.
    return static_cast<int>(std::floor(c + 0.5));
}

} // namespace

kzPushButton::kzPushButton(QWidget* parent)
    : QPushButton(parent)
    , ChildPainterButton(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    KZ_CHECKED_CONNECT(connect(this, &QAbstractButton::toggled, this, &kzPushButton::buttonToggled));
    KZ_CHECKED_CONNECT(connect(&_blinkTimer, &QTimer::timeout, this, &kzPushButton::blinkTimerExpired));
    // Setting a dynamic property sends its change event at once, so the "target" branch of event()
    // already runs during construction, with an empty target.
    setProperty("target", QStringLiteral(""));
    setFocusPolicy(Qt::NoFocus);
}

kzPushButton::~kzPushButton() = default;

bool kzPushButton::isOn()
{
    // A button held down counts as on before the release has toggled it.
    return isDown() || isChecked();
}

void kzPushButton::requestRepaint()
{
    scheduleRepaint();
}

// Value and state.

void kzPushButton::showState(double v)
{
    bool on = v >= kOnThreshold;
    int state = _triState;
    if (triStateLayer > 1) {
        // Both comparisons are strict, so exactly 0.666 is still the middle state. Only the top
        // state counts as checked; the middle one is told apart from off by _triState alone.
        state = v > kTriStateOn ? kTriStateOnState : v > kTriStateMiddle ? 1 : 0;
        on = state == kTriStateOnState;
    }
    if (on == isChecked() && state == _triState)
        return;
    _triState = state;
    const bool wasBlocked = signalsBlocked();
    // setChecked would otherwise emit toggled, and buttonToggled would send the value just
    // received back out as a user change. Signals a caller had already blocked stay blocked
    // afterwards.
    if (!wasBlocked)
        blockSignals(true);
    setChecked(on);
    scheduleRepaint();
    if (!wasBlocked)
        blockSignals(false);
}

void kzPushButton::setValue(double v)
{
    // The value is kept without the offset, which alters only the state shown.
    _value = v;
    if (_enableOffsetCorona)
        v = kzWidgets::clampValue(v + _valueOffset);
    showState(v);
}

void kzPushButton::setValueOffset(double offset)
{
    // The sum starts from the stored value, so successive offsets replace each other instead of
    // adding up: with _value 0.4, an offset of 0.2 shows 0.6, and a later offset of 0.1 shows 0.5.
    showState(kzWidgets::clampValue(_value + offset));
    _valueOffset = kzWidgets::clampValue(offset, -1.0, 1.0);
    scheduleRepaint();
}

void kzPushButton::setEnableOffsetCorona(bool on)
{
    if (on == _enableOffsetCorona)
        return;
    _enableOffsetCorona = on;
    scheduleRepaint();
}

void kzPushButton::buttonToggled(bool checked)
{
    if (triStateLayer <= 1) {
        Q_EMIT valueChanged(checked ? 1.0 : 0.0);
        return;
    }
    // The cycle runs 0, 1, 2, 0 and ignores the checked argument, because Qt's flag has two states
    // only.
    _triState = (_triState + 1) % kTriStates;
    Q_EMIT valueChanged(kTriStateValues[_triState]);
    const bool wasBlocked = signalsBlocked();
    if (!wasBlocked)
        blockSignals(true);
    // Qt has already flipped the flag, which is wrong for the middle state. Going from 0 to 1, Qt
    // has checked the button and this unchecks it; going from 1 to 2, it stays checked. Blocked
    // signals keep this correction from advancing the cycle again.
    setChecked(_triState == kTriStateOnState);
    scheduleRepaint();
    if (!wasBlocked)
        blockSignals(false);
}

// Properties.

void kzPushButton::setParamChangeMode(ParamChangeModes mode)
{
    paramChangeMode = mode;
}

void kzPushButton::setUseWheel(bool on)
{
    useWheel = on;
}

void kzPushButton::setAutomationLayer(int number)
{
    automationLayer = number;
    scheduleRepaint();
}

void kzPushButton::setAutomation(int state)
{
    automation = state;
    scheduleRepaint();
}

void kzPushButton::setAnimationSpeed(int speed)
{
    animationSpeed = speed;
    scheduleRepaint();
}

void kzPushButton::setDrawHoverBeforeDown(bool on)
{
    drawHoverBeforeDown = on;
    scheduleRepaint();
}

void kzPushButton::setTriStateLayer(int number)
{
    // A number above 1 also switches showState and buttonToggled to three states; the current
    // state is not recomputed until the next value or toggle.
    triStateLayer = number;
    scheduleRepaint();
}

void kzPushButton::setLayerString(RenderData& l, const QString& s)
{
    l.fromString(s, true);
}

void kzPushButton::setRenderOffDataString(QString s)
{
    setLayerString(layer(0), s);
}

void kzPushButton::setRenderOnDataString(QString s)
{
    setLayerString(onLayer(), s);
}

void kzPushButton::setRenderDisabledDataString(QString s)
{
    setLayerString(disabledLayer(), s);
}

void kzPushButton::setRenderHoverDataString(QString s)
{
    setLayerString(hoverLayer(), s);
}

void kzPushButton::setRender2DataString(QString s)
{
    // The names count one higher than the layer index: string 2 fills layer(1) and string 8 fills
    // layer(7), while layer(0) holds the off picture.
    setLayerString(layer(1), s);
}

void kzPushButton::setRender3DataString(QString s)
{
    setLayerString(layer(2), s);
}

void kzPushButton::setRender4DataString(QString s)
{
    setLayerString(layer(3), s);
}

void kzPushButton::setRender5DataString(QString s)
{
    setLayerString(layer(4), s);
}

void kzPushButton::setRender6DataString(QString s)
{
    setLayerString(layer(5), s);
}

void kzPushButton::setRender7DataString(QString s)
{
    setLayerString(layer(6), s);
}

void kzPushButton::setRender8DataString(QString s)
{
    setLayerString(layer(7), s);
}

void kzPushButton::animationTimerExpired()
{
    animationTick();
}

void kzPushButton::blinkTimerExpired()
{
    _blink = false;
    // Stopping the timer here makes each start give a single blink.
    _blinkTimer.stop();
    scheduleRepaint();
}

// Events.

bool kzPushButton::event(QEvent* e)
{
    const QEvent::Type type = e->type();
    if (type == QEvent::Enter || type == QEvent::Leave) {
        _hoverFrame = 0;
        scheduleOverlappingRepaints();
    } else if (isDragAndDrop(type)) {
        // Drag and drop events end here and never reach QPushButton; receivers get the event
        // itself, valid only during the emit.
        Q_EMIT dragAndDropEvent(e);
        e->accept();
        return true;
    } else if (type == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "target") {
        if (Dispatcher* dispatcher = findDispatcher(this)) {
            // The old connections go first, so that a changed target replaces the earlier binding
            // instead of adding to it.
            dispatcher->disconnectObject(this);
            dispatcher->bindWidget(this, property("target").toString().toUtf8().toStdString());
        }
    }
    return QPushButton::event(e);
}

void kzPushButton::mousePressEvent(QMouseEvent* e)
{
    _pressed = true;
    _wheelAccumulator = 0.0f;
    // Hold mode bypasses QPushButton, so the press neither sets the down state nor toggles. The
    // value is 1.0 from here until the release sends 0.0.
    if (paramChangeMode == Hold) {
        Q_EMIT valueChanged(1.0);
        e->accept();
        return;
    }
    QPushButton::mousePressEvent(e);
}

void kzPushButton::mouseReleaseEvent(QMouseEvent* e)
{
    _pressed = false;
    switch (paramChangeMode) {
    case OneShot:
        // The value goes out before the base class handles the release, so any toggle that causes
        // comes after it.
        Q_EMIT valueChanged(1.0);
        QPushButton::mouseReleaseEvent(e);
        break;
    case Hold:
        Q_EMIT valueChanged(0.0);
        e->accept();
        break;
    default:
        QPushButton::mouseReleaseEvent(e);
        break;
    }
}

void kzPushButton::mouseMoveEvent(QMouseEvent* e)
{
    if (paramChangeMode == Hold)
        return;
    QPushButton::mouseMoveEvent(e);
}

void kzPushButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt sends a double click in place of the second press. If a press is still open, a release is
    // queued to close it; otherwise a whole press and release run here, so a fast second click
    // still counts.
    if (_pressed) {
        const QPointF local(roundCoordinate(e->localPos().x()), roundCoordinate(e->localPos().y()));
        const QPointF screen(roundCoordinate(e->screenPos().x()), roundCoordinate(e->screenPos().y()));
        // The event queue takes ownership of the posted event and deletes it, hence the heap
        // allocation.
        QCoreApplication::postEvent(this,
            new QMouseEvent(QEvent::MouseButtonRelease, local, screen, Qt::LeftButton, e->buttons(), e->modifiers()));
        return;
    }
    mousePressEvent(e);
    mouseReleaseEvent(e);
}

void kzPushButton::wheelEvent(QWheelEvent* e)
{
    if (!useWheel) {
        e->ignore();
        return;
    }
    const QPoint angle = e->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // Small deltas from fine-grained wheels add up until they pass the threshold; a full notch
    // adds 120 / 6000 = 0.02. A mouse press clears the sum.
    _wheelAccumulator += static_cast<float>(delta) * kWheelDeltaScale;
    if (_wheelAccumulator > kWheelThreshold) {
        // The handler is called directly, without setChecked, so in two-state mode the wheel only
        // requests a value and the button changes once that value arrives through setValue.
        if (isChecked())
            buttonToggled(false);
        _wheelAccumulator = 0.0f;
    } else if (_wheelAccumulator < -kWheelThreshold) {
        if (!isChecked())
            buttonToggled(true);
        _wheelAccumulator = 0.0f;
    }
    e->accept();
}

void kzPushButton::enterEvent(QEvent*)
{
    Q_EMIT enteredPushButton();
}

void kzPushButton::leaveEvent(QEvent*)
{
    Q_EMIT leftPushButton();
}

void kzPushButton::contextMenuEvent(QContextMenuEvent* e)
{
    Q_EMIT contextMenuRequested(mapToGlobal(e->pos()));
}

void kzPushButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        scheduleRepaint();
}

// Painting.

void kzPushButton::paintContent(QPainter* painter)
{
    _enabled = isEnabled();
    ChildPainterButton::paintContent(painter);
}

void kzPushButton::paintEvent(QPaintEvent* e)
{
    paintChildEvent(e);
}

bool kzPushButton::paintChildEvent(QPaintEvent* event)
{
    ChildPainter::paintChildEvent(event);
    QPainter painter(this);
    const kzPixmap onFrame = onLayer().frameImage(0);
    if (!onFrame.isNull() && onFrame.devicePixelRatio() != 1.0 && isEnabled()) {
        const bool on = drawingOn();
        if (animationSpeed <= 0)
            _animatedOn = on;
        // The on picture needs both flags, so with an animation running it waits for _animatedOn,
        // while switching off shows at once.
        if (_animatedOn && on)
            drawOnState(&painter, true);
        else
            drawOffState(&painter, true);
    }
    RenderData& aboveText = layer(3);
    if (aboveText.drawMode == RenderData::AboveText)
        drawLayerText(painter, aboveText);
    if (drawLayerText(painter, textStateLayer()))
        return false;
    for (int index = 1; index < kLayerCount; ++index) {
        RenderData& l = layer(index);
        // A prerendered layer that drew its text ends the pass, leaving out the layers after it.
        if (drawLayerText(painter, l) && l.prerender)
            break;
    }
    return false;
}
