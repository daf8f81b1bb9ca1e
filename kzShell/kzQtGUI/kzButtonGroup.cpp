/*
 * Keeps a map from numbers to buttons, turns the buttons' presses, releases and clicks into
 * numbered group signals, and builds a skinned single-value group and a skinned radio button on
 * top. connectButton enters a button in the number map, which answers lookups, and in a Qt button
 * group, which enforces exclusivity. A click runs from the button through buttonClicked, which
 * finds the number by way of sender(), to the group's clicked signal and on to childButtonClicked,
 * which turns it into a value. setValue goes the other way, from value to number to checked
 * button. State changes schedule repaints, and the drawing itself happens in the paint events.
 */
#include "kzShell/kzQtGUI/kzButtonGroup.h"

#include "kzShell/kzQtGUI/kzWidgetSupport.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The next automatic number; shared by every group of the process.
int g_nextAutomaticId = -2;

// As an argument to connectButton this asks for a free number; as a result -1 means no number.
// connectButton never stores -1 itself, so tests against it stay unambiguous.
constexpr int kLowestFreeId = -1;

} // namespace

kzButtonGroupBase::kzButtonGroupBase(QWidget* parent)
    : QGroupBox(parent)
{
    _buttonGroup.setExclusive(exclusive || radioButtonExclusive);
}

kzButtonGroupBase::~kzButtonGroupBase() = default;

// Either flag alone makes the Qt group exclusive, so both setters recompute the same expression.
// Buttons already connected stay members, because the flags are checked for admission only in
// connectButton.
void kzButtonGroupBase::setExclusive(bool on)
{
    exclusive = on;
    _buttonGroup.setExclusive(exclusive || radioButtonExclusive);
}

void kzButtonGroupBase::setRadioButtonExclusive(bool on)
{
    radioButtonExclusive = on;
    _buttonGroup.setExclusive(exclusive || radioButtonExclusive);
}

int kzButtonGroupBase::connectButton(QAbstractButton* button, int id)
{
    if (!button)
        return -1;
    if (!exclusive && !(radioButtonExclusive && qobject_cast<QRadioButton*>(button)))
        return -1;
    _buttonGroup.addButton(button);
    // The requested number itself is dropped here: asking for -7 as the first automatic request of
    // the process yields -2, the next one -3.
    if (id < kLowestFreeId) {
        id = g_nextAutomaticId--;
    } else if (id == kLowestFreeId) {
        // The button has already joined the Qt group, so the count includes it and leaves room for
        // one more number than the others need. With 0, 1 and 3 taken, tries is 4 and the search
        // stops at 2.
        const int tries = static_cast<int>(_buttonGroup.buttons().size());
        id = 0;
        while (id < tries && _buttons.count(id) != 0)
            ++id;
    }
    _buttons[id] = button;
    KZ_CHECKED_CONNECT(connect(button, &QAbstractButton::pressed, this, &kzButtonGroupBase::buttonPressed));
    KZ_CHECKED_CONNECT(connect(button, &QAbstractButton::released, this, &kzButtonGroupBase::buttonReleased));
    KZ_CHECKED_CONNECT(connect(button, &QAbstractButton::clicked, this, &kzButtonGroupBase::buttonClicked));
    return id;
}

// Searches the whole map, since a button connected twice may hold several numbers. A button that
// holds none returns early, with its connections untouched.
void kzButtonGroupBase::disconnectButton(QAbstractButton* button)
{
    bool member = false;
    for (auto it = _buttons.begin(); it != _buttons.end();) {
        if (it->second == button) {
            it = _buttons.erase(it);
            member = true;
        } else {
            ++it;
        }
    }
    if (!member)
        return;
    disconnect(button, nullptr, this, nullptr);
    _buttonGroup.removeButton(button);
}

// The map is walked in ascending order, so a button with several numbers reports the lowest.
int kzButtonGroupBase::buttonId(QAbstractButton* button) const
{
    for (const auto& [id, held] : _buttons) {
        if (held == button)
            return id;
    }
    return -1;
}

QAbstractButton* kzButtonGroupBase::button(int id) const
{
    const auto it = _buttons.find(id);
    return it == _buttons.end() ? nullptr : it->second;
}

int kzButtonGroupBase::selectedId() const
{
    int selected = -1;
    int checked = 0;
    for (const auto& [id, held] : _buttons) {
        if (held->isCheckable() && held->isChecked()) {
            selected = id;
            ++checked;
        }
    }
    return checked == 1 ? selected : -1;
}

// setChecked does not raise clicked, so selecting by number emits none of the group's numbered
// signals and cannot re-enter childButtonClicked. An unknown number changes no selection.
void kzButtonGroupBase::setButton(int id)
{
    if (QAbstractButton* held = button(id))
        held->setChecked(true);
    scheduleButtonRepaints();
}

// Goes through the direct children rather than the numbered members, because checking one button
// in an exclusive group also changes the look of another. The cast is dynamic_cast because the
// painter is a second base beside the widget class.
void kzButtonGroupBase::scheduleButtonRepaints()
{
    for (QObject* child : children()) {
        if (auto* painter = dynamic_cast<ChildPainterButton*>(child))
            painter->scheduleRepaint();
    }
}

// sender() is set only while a slot runs in answer to a signal, so this works only inside the
// button slots. They return early when called directly.
int kzButtonGroupBase::senderId() const
{
    auto* sent = qobject_cast<QAbstractButton*>(sender());
    return sent ? buttonId(sent) : -1;
}

void kzButtonGroupBase::buttonPressed()
{
    if (!sender())
        return;
    // Compares with -1 rather than testing for a negative number, because automatic numbers such
    // as -2 are valid and must be reported.
    if (const int id = senderId(); id != -1)
        Q_EMIT pressed(id);
    scheduleButtonRepaints();
}

void kzButtonGroupBase::buttonReleased()
{
    if (!sender())
        return;
    if (const int id = senderId(); id != -1)
        Q_EMIT released(id);
    scheduleButtonRepaints();
}

void kzButtonGroupBase::buttonClicked()
{
    if (!sender())
        return;
    if (const int id = senderId(); id != -1)
        Q_EMIT clicked(id);
    scheduleButtonRepaints();
}

// The skinned group.

kzButtonGroup::kzButtonGroup(QWidget* parent)
    : kzButtonGroupBase(parent)
    , ChildPainter(this)
{
    // Connected during construction, so it runs before slots attached later: their clicked
    // handlers already see the new value when emitValue is on.
    KZ_CHECKED_CONNECT(connect(this, &kzButtonGroupBase::clicked, this, &kzButtonGroup::childButtonClicked));
}

kzButtonGroup::~kzButtonGroup() = default;

void kzButtonGroup::setPosition(int pos)
{
    // An unchanged position emits nothing, which ends the loop when two widgets feed each other's
    // position.
    if (pos == position)
        return;
    position = pos;
    scheduleRepaint();
    Q_EMIT positionChanged(pos);
}

void kzButtonGroup::setEmitValue(bool on)
{
    emitValue = on;
}

// Keeps the clamped value unrounded and checks the nearest member. With 4 members, 0.4 gives 0.4 *
// 3 = 1.2 and so member 1, while value() still answers 0.4. This relies on members being numbered
// from 0 without gaps; a number nobody holds leaves the selection alone. valueChanged is not
// emitted here, only after a click.
void kzButtonGroup::setValue(double v)
{
    _value = kzWidgets::clampValue(v);
    const int members = memberCount();
    const int id = members > 1 ? static_cast<int>(std::lround(_value * (members - 1))) : 0;
    if (QAbstractButton* held = button(id); held && held->isCheckable() && !held->isChecked())
        held->setChecked(true);
    scheduleButtonRepaints();
}

void kzButtonGroup::setAutomationLayer(int number)
{
    automationLayer = number;
    scheduleRepaint();
}

void kzButtonGroup::setAutomation(int state)
{
    automation = state;
    scheduleRepaint();
}

void kzButtonGroup::childButtonClicked(int id)
{
    scheduleRepaint();
    flushPendingRepaints();
    if (!emitValue)
        return;
    const int members = memberCount();
    // The inverse of setValue: member 2 of 5 gives 2 / 4 = 0.5, which setValue rounds back to
    // member 2. The test for more than one member avoids dividing by zero.
    setValue(members > 1 ? static_cast<double>(id) / (members - 1) : 0.0);
    Q_EMIT valueChanged(value());
}

// Property names count from 1 and layers from 0, so render1Data is layer 0 and render8Data is
// layer 7.
void kzButtonGroup::setRender1DataString(QString s)
{
    layer(0).fromString(s, true);
}

void kzButtonGroup::setRender2DataString(QString s)
{
    layer(1).fromString(s, true);
}

void kzButtonGroup::setRender3DataString(QString s)
{
    layer(2).fromString(s, true);
}

void kzButtonGroup::setRender4DataString(QString s)
{
    layer(3).fromString(s, true);
}

void kzButtonGroup::setRender5DataString(QString s)
{
    layer(4).fromString(s, true);
}

void kzButtonGroup::setRender6DataString(QString s)
{
    layer(5).fromString(s, true);
}

void kzButtonGroup::setRender7DataString(QString s)
{
    layer(6).fromString(s, true);
}

void kzButtonGroup::setRender8DataString(QString s)
{
    layer(7).fromString(s, true);
}

void kzButtonGroup::sendRenderDataState(bool on)
{
    Q_EMIT sendRenderDataString(layer(on ? 1 : 0).toString());
}

void kzButtonGroup::sendRenderDataState(int state)
{
    // Out-of-range states are pinned to the nearest end: -3 sends layer 0, and a number past the
    // last layer sends the last one.
    Q_EMIT sendRenderDataString(layer(std::clamp(state, 0, kLayerCount - 1)).toString());
}

void kzButtonGroup::paintContent(QPainter* painter)
{
    drawLayers(painter, position, 0, 0);
}

void kzButtonGroup::paintEvent(QPaintEvent* e)
{
    // The skin replaces the group box's frame and title.
    paintChildEvent(e);
}

void kzButtonGroup::resizeEvent(QResizeEvent* e)
{
    // The hook decides whether the base class sees the event; the repaint is scheduled either way.
    if (resizeEventHook(e))
        kzButtonGroupBase::resizeEvent(e);
    scheduleRepaint();
}

void kzButtonGroup::moveEvent(QMoveEvent* e)
{
    if (moveEventHook(e))
        kzButtonGroupBase::moveEvent(e);
    scheduleRepaint();
}

// Radio buttons.

kzDesignerRadioButton::kzDesignerRadioButton(QWidget* parent)
    : QRadioButton(parent)
{ }

kzDesignerRadioButton::~kzDesignerRadioButton() = default;

int kzDesignerRadioButton::buttonGroupId() const
{
    // Only a kzButtonGroup or a class derived from it counts; a plain kzButtonGroupBase parent
    // gives -1.
    auto* group = qobject_cast<kzButtonGroup*>(parent());
    return group ? group->buttonId(const_cast<kzDesignerRadioButton*>(this)) : -1;
}

void kzDesignerRadioButton::setButtonGroupId(int id)
{
    auto* group = qobject_cast<kzButtonGroup*>(parent());
    if (!group)
        return;
    // Leaving first drops the old number and the old signal connections; without it the button
    // would hold two numbers and report each click twice. If the group then refuses the button, it
    // is left without a number.
    group->disconnectButton(this);
    group->connectButton(this, id);
}

kzRadioButton::kzRadioButton(QWidget* parent)
    : kzDesignerRadioButton(parent)
    , ChildPainterButton(this)
{
    // Qt no longer erases the background before painting, so the skin has to cover the whole
    // rectangle or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

kzRadioButton::~kzRadioButton() = default;

bool kzRadioButton::isOn()
{
    // A button held down already counts as on, before the release checks it.
    return isDown() || isChecked();
}

void kzRadioButton::setAnimationSpeed(int speed)
{
    animationSpeed = speed;
    scheduleRepaint();
}

void kzRadioButton::setDrawHoverBeforeDown(bool on)
{
    drawHoverBeforeDown = on;
    scheduleRepaint();
}

void kzRadioButton::setRenderOffDataString(QString s)
{
    layer(0).fromString(s, true);
}

void kzRadioButton::setRenderOnDataString(QString s)
{
    onLayer().fromString(s, true);
}

void kzRadioButton::setRenderHoverDataString(QString s)
{
    hoverLayer().fromString(s, true);
}

void kzRadioButton::setRender2DataString(QString s)
{
    layer(1).fromString(s, true);
}

void kzRadioButton::setRender3DataString(QString s)
{
    layer(2).fromString(s, true);
}

void kzRadioButton::setRender4DataString(QString s)
{
    layer(3).fromString(s, true);
}

void kzRadioButton::setRender5DataString(QString s)
{
    layer(4).fromString(s, true);
}

void kzRadioButton::setRender6DataString(QString s)
{
    layer(5).fromString(s, true);
}

void kzRadioButton::setRender7DataString(QString s)
{
    layer(6).fromString(s, true);
}

void kzRadioButton::setRender8DataString(QString s)
{
    layer(7).fromString(s, true);
}

void kzRadioButton::setAutomationLayer(int number)
{
    automationLayer = number;
    scheduleRepaint();
}

void kzRadioButton::setAutomation(int state)
{
    automation = state;
    scheduleRepaint();
}

void kzRadioButton::animationTimerExpired()
{
    animationTick();
}

void kzRadioButton::contextMenuEvent(QContextMenuEvent* e)
{
    Q_EMIT contextMenuRequested(mapToGlobal(e->pos()));
}

bool kzRadioButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
        // The hover animation restarts from its first frame on both entering and leaving, and the
        // event still goes on to the base class.
        _hoverFrame = 0;
        scheduleOverlappingRepaints();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        // The event belongs to Qt and lives only for this call, so receivers need a direct
        // connection. accept() comes after the signal and overrides an ignore() made by a
        // receiver; the base class does not see these events.
        Q_EMIT dragAndDropEvent(e);
        e->accept();
        return true;
    default:
        break;
    }
    return kzDesignerRadioButton::event(e);
}

void kzRadioButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Emitted ahead of the base handler, which by Qt's default treats the double click as another
    // press.
    Q_EMIT doubleClicked();
    kzDesignerRadioButton::mouseDoubleClickEvent(e);
}

void kzRadioButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        scheduleRepaint();
    kzDesignerRadioButton::changeEvent(e);
}

void kzRadioButton::paintContent(QPainter* painter)
{
    // Refreshed before the base class paints, so the picture is drawn with the current enabled
    // state.
    _enabled = isEnabled();
    ChildPainterButton::paintContent(painter);
}

void kzRadioButton::paintEvent(QPaintEvent* e)
{
    paintChildEvent(e);
}

bool kzRadioButton::paintChildEvent(QPaintEvent* event)
{
    // The picture goes first so that the text lands on top of it.
    ChildPainter::paintChildEvent(event);
    QPainter painter(this);
    if (drawLayerText(painter, textStateLayer()))
        return false;
    // Reached only when the current state's layer drew no text. Layer 0 is left out, and the text
    // of several layers may be drawn over one another until one that drew text also has prerender
    // set.
    for (int index = 1; index < kLayerCount; ++index) {
        RenderData& l = layer(index);
        if (drawLayerText(painter, l) && l.prerender)
            break;
    }
    return false;
}

kzSoloMuteButton::kzSoloMuteButton(QWidget* parent)
    : kzPushButton(parent)
{ }

kzSoloMuteButton::~kzSoloMuteButton() = default;
