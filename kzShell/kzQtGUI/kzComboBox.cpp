/*
 * Binds a drop-down list to a stepped parameter and paints its closed face from render layers.
 * Setting the "target" property reaches event(), which fills the proxy and the parameter index,
 * builds the items from the parameter's type and shows the current value. From then on setValue()
 * turns a normalised value into a step and the step into an item, while newItemActivated() goes
 * the opposite way and emits valueChanged. Both rely on the step kept under kStepRole, since item
 * positions and steps can differ. Painting remembers the text last shown, so that needsRender()
 * can notice a change.
 */
#include "kzShell/kzQtGUI/kzComboBox.h"

#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzApplication.h"
#include "kzShell/kzQtGUI/kzListBox.h"
#include "kzShell/kzQtGUI/kzWidgetSupport.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QDynamicPropertyChangeEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The bit that Qt::WheelFocus adds to StrongFocus, taken alone: with the Tab and click bits clear,
// neither of those gives the box the focus.
constexpr auto kWheelBitOnly = static_cast<Qt::FocusPolicy>(4);
// Qt's deprecated name for this policy value still reaches a box whose
// forms set it.
constexpr auto kAdjustToMinimumContentsLength = static_cast<QComboBox::SizeAdjustPolicy>(2);
// Room between an item's icon and its text.
constexpr int kIconSpacing = 4;

bool& skinnedListSwitch()
{
    static bool on = false;
    return on;
}

const QPalette::ColorGroup kColourGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

} // namespace

void kzComboBox::setSkinnedList(bool on)
{
    // Boxes read the switch once, in their constructor, so a change leaves existing boxes as they
    // are.
    skinnedListSwitch() = on;
}

bool kzComboBox::skinnedList()
{
    return skinnedListSwitch();
}

kzComboBox::kzComboBox(QWidget* parent)
    : QComboBox(parent)
    , ChildPainter(this)
{
    RenderData& main = layer(0);
    main.pixmapAlignment = RenderData::CenterRight;
    main.textAlignment = RenderData::CenterLeft;
    main.text = QStringLiteral("%s");
    // With the switch off _listBox stays null for the life of the box, so the methods that use it
    // test it first.
    if (skinnedList()) {
        _listBox = new kzListBox(this);
        _listBox->hide();
    }
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFocusPolicy(kWheelBitOnly);
    // Qt emits activated for a choice made by the user, not for setCurrentIndex(), so setValue()
    // can move the box without sending the value back to the parameter.
    KZ_CHECKED_CONNECT(connect(this, qOverload<int>(&QComboBox::activated), this, &kzComboBox::newItemActivated));
    // Setting a dynamic property sends a DynamicPropertyChange event, so event() already runs
    // here, with the members initialised.
    setProperty("target", QStringLiteral(""));
}

kzComboBox::~kzComboBox() = default;

bool kzComboBox::hasPopupContainer() const
{
    const QObjectList& list = children();
    // Looks for Qt's private container by class name, because asking through view() would itself
    // create it.
    return std::any_of(list.begin(), list.end(), [](QObject* c) { return c->inherits("QComboBoxPrivateContainer"); });
}

// Render strings.

void kzComboBox::setRenderDataString(QString s)
{
    layer(0).fromString(s, true);
}

void kzComboBox::setRender2DataString(QString s)
{
    // The property names count from one and layer() from zero: render2Data lands in layer(1),
    // render8Data in layer(7).
    layer(1).fromString(s, true);
}

void kzComboBox::setRender3DataString(QString s)
{
    layer(2).fromString(s, true);
}

void kzComboBox::setRender4DataString(QString s)
{
    layer(3).fromString(s, true);
}

void kzComboBox::setRender5DataString(QString s)
{
    layer(4).fromString(s, true);
}

void kzComboBox::setRender6DataString(QString s)
{
    layer(5).fromString(s, true);
}

void kzComboBox::setRender7DataString(QString s)
{
    layer(6).fromString(s, true);
}

void kzComboBox::setRender8DataString(QString s)
{
    layer(7).fromString(s, true);
}

QString kzComboBox::renderListBoxData() const
{
    return _listBox ? _listBox->renderData() : QString();
}

QString kzComboBox::renderItemData() const
{
    return _listBox ? _listBox->renderItemData() : QString();
}

QString kzComboBox::renderSelectedItemData() const
{
    return _listBox ? _listBox->renderSelectedItemData() : QString();
}

void kzComboBox::setRenderListBoxDataString(QString s)
{
    // Without a skinned list the string is dropped, and the matching getter returns an empty one.
    if (_listBox)
        _listBox->setRenderDataString(s);
}

void kzComboBox::setRenderItemDataString(QString s)
{
    if (_listBox)
        _listBox->setRenderItemDataString(s);
}

void kzComboBox::setRenderSelectedItemDataString(QString s)
{
    if (_listBox)
        _listBox->setRenderSelectedItemDataString(s);
}

QFont kzComboBox::listBoxFont() const
{
    if (_listBox)
        return _listBox->font();
    // The container test comes before view(), so that merely reading the font doesn't make the
    // popup.
    if (hasPopupContainer())
        return view()->font();
    if (_pendingListFont)
        return *_pendingListFont;
    return font();
}

void kzComboBox::setListBoxFont(const QFont& f)
{
    // Without a skinned list the font waits here until showPopup() hands it to the view; a second
    // call before that replaces the first.
    if (_listBox)
        _listBox->setFont(f);
    else
        _pendingListFont = std::make_unique<QFont>(f);
}

void kzComboBox::setFocusLayer(int number)
{
    focusLayer = number;
    scheduleRepaint();
}

void kzComboBox::setAutomationLayer(int number)
{
    automationLayer = number;
    scheduleRepaint();
}

void kzComboBox::setAutomation(int state)
{
    automation = state;
    scheduleRepaint();
}

void kzComboBox::LineEditReturnPressed()
{
    Q_EMIT returnPressed();
}

// Binding and values.

bool kzComboBox::event(QEvent* e)
{
    if (e->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "target") {
        if (Dispatcher* dispatcher = findDispatcher(this)) {
            // The old binding goes before the new one is made, so the box isn't left attached to
            // two targets.
            dispatcher->disconnectObject(this);
            const std::string target = property("target").toString().toUtf8().toStdString();
            if (dispatcher->bindTarget(this, target, &_proxy, &_parameterIndex)) {
                const kzParameterDescriptor* row = _proxy.getParameterInfo(_parameterIndex);
                _itemType = row ? row->type : nullptr;
                if (_itemType)
                    rebuildItems(_itemType);
                // The items must exist by now: setValue() looks its step up among them.
                if (kzDSP* dsp = _proxy.dsp())
                    setValue(dsp->getParameter(_parameterIndex));
            }
        }
    }
    return QComboBox::event(e);
}

const kzParameterDescriptor* kzComboBox::boundRow() const
{
    if (!_proxy.dsp())
        return nullptr;
    return _proxy.getParameterInfo(_parameterIndex);
}

void kzComboBox::rebuildItems(const kzParameterType* type)
{
    // The count is the highest step, not the number of items: 3 gives steps 0 to 3, so up to four
    // items. At zero or below the old items stay.
    const int steps = type->getNumSteps();
    if (steps <= 0)
        return;
    // Steps count from here. With a lowest index of -2 and 4 steps, step 0 is index -2 and step 4
    // is index 2.
    const int lowest = type->normalisedToIndex(0.0f);
    clear();
    // A step without a text gets no item; every item keeps the step it
    // stands for, so the items after a gap still write their own values.
    for (int step = 0; step <= steps; ++step) {
        char text[kItemTextSize] = {};
        type->valueToText(text, sizeof text, type->indexToNormalised(lowest + step));
        // Ends the text whatever valueToText() wrote, which leaves room for 63 characters.
        text[kItemTextSize - 1] = '\0';
        if (text[0] == '\0')
            continue;
        addItem(QString::fromLatin1(text));
        // If step 1 has no text, steps 0, 2 and 3 become items 0, 1 and 2, and item 1 carries step
        // 2.
        setItemData(count() - 1, step, kStepRole);
    }
}

void kzComboBox::setValue(double value)
{
    // Kept even while unbound, when nothing else happens.
    _lastValue = value;
    const kzParameterDescriptor* row = boundRow();
    if (!row)
        return;
    // The type behind a bound row can change; the items are then rebuilt before the value is
    // looked up.
    if (row->type != _itemType) {
        _itemType = row->type;
        if (_itemType)
            rebuildItems(_itemType);
    }
    if (!_itemType)
        return;
    // Subtracting the lowest index gives the number stored with the items: index 1 with a lowest
    // index of -2 is step 3.
    const int step = _itemType->normalisedToIndex(static_cast<float>(value)) - _itemType->normalisedToIndex(0.0f);
    int item = findData(step, kStepRole);
    // Items put in by hand carry no step: their place is their step.
    if (item < 0 && step >= 0 && step < count() && !itemData(step, kStepRole).isValid())
        item = step;
    // A step without an item leaves -1, which clears the selection. In a list holding steps 0, 2
    // and 3, step 1 finds nothing, and item 1 carries its own step, so the wrong text isn't shown.
    setCurrentIndex(item);
}

void kzComboBox::newItemActivated(int item)
{
    const kzParameterDescriptor* row = boundRow();
    if (!row || !row->type)
        return;
    const QVariant stored = itemData(item, kStepRole);
    const int step = stored.isValid() ? stored.toInt() : item;
    // Reverses setValue(): step 2 with a lowest index of -2 becomes index 0, which is then
    // normalised.
    Q_EMIT valueChanged(static_cast<double>(row->type->indexToNormalised(step + row->type->normalisedToIndex(0.0f))));
}

// The popup.

int kzComboBox::popupWidth() const
{
    // Measures with the view's font, so a pending list font must be installed before this is
    // called.
    const QFontMetrics metrics(view()->font());
    const int iconRoom = iconSize().width() + kIconSpacing;
    int width = 0;
    switch (sizeAdjustPolicy()) {
    case QComboBox::AdjustToContents:
    case QComboBox::AdjustToContentsOnFirstShow:
        for (int i = 0; i < count(); ++i) {
            // A 50-pixel text beside a 16-pixel icon needs 50 + 16 + 4 = 70.
            const int item = metrics.horizontalAdvance(itemText(i)) + (itemIcon(i).isNull() ? 0 : iconRoom);
            width = std::max(width, item);
        }
        break;
    case kAdjustToMinimumContentsLength:
    case QComboBox::AdjustToMinimumContentsLengthWithIcon: {
        // Here the item texts don't count: the width is that of so many X characters, plus room
        // for one icon if some item has one.
        width = metrics.horizontalAdvance(QLatin1Char('X')) * minimumContentsLength();
        for (int i = 0; i < count(); ++i) {
            if (!itemIcon(i).isNull()) {
                width += iconRoom;
                break;
            }
        }
        break;
    }
    }
    if (count() > maxVisibleItems())
        width += kScrollBarRoom;
    return width;
}

void kzComboBox::showPopup()
{
    if (count() == 0)
        return;
    QAbstractItemView* list = view();
    list->setTextElideMode(Qt::ElideNone);
    QPalette palette = list->palette();
    // White text on a base that isn't black is turned black for the active group, to keep the list
    // readable.
    if (palette.color(QPalette::Text) == QColor(Qt::white) && palette.color(QPalette::Base) != QColor(Qt::black))
        palette.setBrush(QPalette::Active, QPalette::Text, QBrush(Qt::black));
    list->setPalette(palette);
    list->doItemsLayout();
    if (_pendingListFont) {
        list->setFont(*_pendingListFont);
        _pendingListFont.reset();
    }
    // Never narrower than the box, which also covers the size policies for which popupWidth()
    // measures no text.
    list->setMinimumWidth(std::max(popupWidth(), width()));
    // An opacity other than 1.0 is left alone, be it set elsewhere or by an earlier opening.
    if (QWidget* window = list->parentWidget(); window && window->windowOpacity() == 1.0)
        window->setWindowOpacity(kPopupOpacity);
    Q_EMIT clicked();
    QComboBox::showPopup();
    list->scrollTo(list->currentIndex());
}

void kzComboBox::hidePopup()
{
    // Must be read before the base class hides the list; the container test keeps view() from
    // creating a popup just to close it.
    const bool wasVisible = hasPopupContainer() && view()->isVisible();
    QComboBox::hidePopup();
    kzApplication* application = kzApplication::instance();
    if (!wasVisible || !application || application->mouseDepth <= 0)
        return;
    // The click that closed the list goes back to the editor's window.
    QWidget* top = this;
    while (top->parentWidget())
        top = top->parentWidget();
    top->setFocus(Qt::OtherFocusReason);
}

// QComboBox::setEditable() isn't virtual, so a call through a QComboBox pointer skips the setup
// below.
void kzComboBox::setEditable(bool editable)
{
    QComboBox::setEditable(editable);
    QLineEdit* edit = lineEdit();
    if (!edit)
        return;
    // Drops an earlier connection first; otherwise repeated calls on the same field would emit
    // returnPressed several times per key press.
    disconnect(edit, &QLineEdit::returnPressed, this, &kzComboBox::LineEditReturnPressed);
    KZ_CHECKED_CONNECT(connect(edit, &QLineEdit::returnPressed, this, &kzComboBox::LineEditReturnPressed));
    // The skin shows through the edit field.
    QPalette palette = edit->palette();
    // Palette groups hold separate brushes, so a group left out would make the field opaque again
    // when the window is inactive or the box disabled.
    for (QPalette::ColorGroup group : kColourGroups) {
        palette.setBrush(group, edit->backgroundRole(), QBrush(Qt::transparent));
        palette.setBrush(group, QPalette::Base, QBrush(Qt::transparent));
    }
    edit->setPalette(palette);
}

// Events.

void kzComboBox::mousePressEvent(QMouseEvent* e)
{
    // Accepted without the base class, so a right click doesn't open the list; the context menu
    // arrives as an event of its own.
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    QComboBox::mousePressEvent(e);
}

void kzComboBox::contextMenuEvent(QContextMenuEvent* e)
{
    Q_EMIT contextMenuRequested(mapToGlobal(e->pos()));
}

void kzComboBox::focusInEvent(QFocusEvent* e)
{
    QComboBox::focusInEvent(e);
    // Focus changes the picture only if a focus layer is set; zero means none.
    if (focusLayer >= 1)
        scheduleRepaint();
}

void kzComboBox::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    if (focusLayer >= 1)
        scheduleRepaint();
}

void kzComboBox::resizeEvent(QResizeEvent* e)
{
    QComboBox::resizeEvent(e);
    scheduleRepaint();
}

void kzComboBox::changeEvent(QEvent* e)
{
    // Qt's own handling would make the popup early.
    const bool container = hasPopupContainer();
    // A font change with an edit field still goes to QComboBox, which looks after that field too.
    if ((e->type() == QEvent::PaletteChange && !container) ||
        (e->type() == QEvent::FontChange && !container && !lineEdit())) {
        QWidget::changeEvent(e);
        return;
    }
    QComboBox::changeEvent(e);
}

// Painting.

int kzComboBox::mainLayerIndex() const
{
    // Layer numbers count from one: with focus, number 3 selects layer(2). Without focus, or with
    // a number out of range, layer(0) is used.
    return kzWidgets::isLayerNumber(focusLayer) && hasFocus() ? focusLayer - 1 : 0;
}

bool kzComboBox::needsRender()
{
    return ChildPainter::needsRender() || _neverPainted || currentText() != _lastText;
}

void kzComboBox::paintContent(QPainter* painter)
{
    // Number 3 gives 1 << 2, the bit of layer(2). Number 1 gives no bit, as that layer is the main
    // one already.
    const unsigned focusMask =
        focusLayer >= 2 && focusLayer <= kLayerCount ? 1u << static_cast<unsigned>(focusLayer - 1) : 0u;
    drawLayers(painter, 0, 1, focusMask);
    RenderData& main = layer(mainLayerIndex());
    main.draw(painter, main.frameImage(0), main.pixmapOffset);
    _neverPainted = false;
    // Stored after drawing, so needsRender() compares against the text this picture belongs to.
    _lastText = currentText();
}

void kzComboBox::paintEvent(QPaintEvent* e)
{
    paintChildEvent(e);
}

void kzComboBox::drawLayerText(QPainter& painter, const RenderData& l, bool singleLine)
{
    QString text = l.text;
    // An empty layer text stands for the item text alone; "Mode: %s" with item "Saw" gives "Mode:
    // Saw".
    if (text.isEmpty())
        text = currentText();
    else
        text.replace(QLatin1String("%s"), currentText(), Qt::CaseSensitive);
    painter.setPen(l.textColor);
    painter.setFont(font());
    int flags = static_cast<int>(RenderData::qtAlignment(l.textAlignment));
    if (singleLine)
        flags |= Qt::TextSingleLine;
    // The offset moves the rectangle without shrinking it, so aligned text shifts by exactly that
    // amount.
    painter.drawText(QRect(l.textOffset, size()), flags, text);
}

bool kzComboBox::paintChildEvent(QPaintEvent* event)
{
    ChildPainter::paintChildEvent(event);
    // Opened after the base class has painted, because a widget takes one active painter at a time
    // and the text must lie on top.
    QPainter painter(this);
    drawLayerText(painter, layer(mainLayerIndex()), false);
    // The last layer goes over the main text. Its own text is drawn only if not empty, since
    // drawLayerText() would otherwise repeat the current item.
    const RenderData& top = layer(kLayerCount - 1);
    if (top.prerender && !top.prerenderedImage.isNull())
        painter.drawImage(0, 0, top.prerenderedImage);
    else if (!top.text.isEmpty())
        drawLayerText(painter, top, true);
    return false;
}
