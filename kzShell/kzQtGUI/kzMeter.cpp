/*
 * Paints a value as a stack of skin layers with a handle on top, and lets the user edit that value
 * with mouse and wheel. Painting only reads the stored state: first the layers, then the handle in
 * one of five modes, then an optional marker for the offset value. The fader half never stores an
 * edited value itself. It turns pointer positions and wheel notches into signals and expects the
 * receiver to call the setters back before the signal returns, because the code after the emit
 * reads the fields again. Drags are bracketed by a begin and an end signal.
 */
#include "kzShell/kzQtGUI/kzMeter.h"

#include "kzShell/kzQtGUI/kzWidgetSupport.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using kzWidgets::clampValue;
using kzWidgets::isFilled;
using kzWidgets::isLayerNumber;

namespace {

constexpr double kFullOpacity = 255.0;
constexpr int kOpaqueIntensity = 255;
// The wheel's delta counts 120 per notch: 0.02 per notch.
constexpr double kWheelDeltaPerUnit = 6000.0;
// With Shift a notch of 0.02 becomes 0.002.
constexpr double kFineWheel = 0.1;
constexpr double kFineDrag = 0.25;
// Notches that moved nothing grow the step by one up to this count, then
// double it.
constexpr int kLinearWheelSteps = 2;
// Qt::WheelFocus also contains the Tab and click bits; this value has the wheel bit alone, so
// neither a click nor the Tab key moves the focus here.
constexpr auto kWheelBitOnly = static_cast<Qt::FocusPolicy>(4);

// A layer counts as drawable if it has a pixmap, stands in for one, or carries text; the text
// alone is enough.
bool hasContent(const RenderData& l)
{
    return !l.pixmapAnimation.isEmpty() || l.fakePixmap || !l.text.isEmpty();
}

// Compares only the four named modifiers, so the keypad flag does not matter, while Alt with Shift
// or Control does not count.
bool onlyAlt(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
        Qt::AltModifier;
}

int roundCoordinate(double c)
{
    // Rounds halves upward on both sides of zero, so -0.5 becomes 0 and 2.5 becomes 3. std::round
    // would send -0.5 to -1.
    return static_cast<int>(std::floor(c + 0.5));
}

// Clears every visible pixel outside the inclusive rectangle x1..x2, y1..y2.
void keepOnly(kzPixmap& image, int x1, int x2, int y1, int y2)
{
    // The loop below treats each pixel as a 32-bit QRgb, which holds only in a 32-bit format, and
    // in this one a zero word is a fully transparent pixel.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // An empty range, such as y1 = 50 with y2 = 49, keeps no row, and the same holds for
        // columns; a bar of no length therefore clears the whole image.
        const bool rowKept = y >= y1 && y <= y2;
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0 && !(rowKept && x >= x1 && x <= x2))
                line[x] = 0;
        }
    }
}

// The painter's opacity for a layer, kept until the state is restored.
class LayerOpacity {
public:
    LayerOpacity(QPainter* painter, const RenderData& l)
        : m_painter(painter)
    {
        // The save also covers the clip rectangles that the clipping handle modes set later; the
        // restore in the destructor removes them on every way out.
        m_painter->save();
        if (l.drawIntensity != kOpaqueIntensity)
            m_painter->setOpacity(l.drawIntensity / kFullOpacity);
    }
    ~LayerOpacity() { m_painter->restore(); }
    // A copy would restore the painter a second time and unbalance its state stack.
    LayerOpacity(const LayerOpacity&) = delete;
    LayerOpacity& operator=(const LayerOpacity&) = delete;

private:
    QPainter* m_painter;
};

} // namespace

kzMeter::kzMeter(QWidget* parent)
    : kzFrame(parent)
{ }

kzMeter::~kzMeter() = default;

int kzMeter::valueToPixels()
{
    return static_cast<int>(travelLength() * travelShare() + beginHandleOffset);
}

// Setters: a changed value is stored and repainted, unless said otherwise.

void kzMeter::setValue(double val)
{
    // The test comes before the clamp, so an out-of-range argument is not filtered out here even
    // if the clamped result equals the stored value. No signal is emitted, so a receiver of
    // valueChanged can call this without starting a loop.
    if (val == value)
        return;
    value = clampValue(val);
    scheduleRepaint();
}

void kzMeter::setZeroValue(double val)
{
    if (val == zeroValue)
        return;
    zeroValue = val;
    scheduleRepaint();
}

void kzMeter::setDefaultValue(double defVal)
{
    if (defVal == defaultValue)
        return;
    defaultValue = defVal;
    scheduleRepaint();
}

void kzMeter::setFaderMode(FaderMode mode)
{
    if (mode == faderMode)
        return;
    faderMode = mode;
    scheduleRepaint();
}

void kzMeter::setHandleLayer(int number)
{
    if (number == handleLayer)
        return;
    handleLayer = number;
    scheduleRepaint();
}

void kzMeter::setCoronaLayer(int number)
{
    if (number == coronaLayer)
        return;
    coronaLayer = number;
    scheduleRepaint();
}

void kzMeter::setEnableOffsetCorona(bool enable)
{
    if (enable == enableOffsetCorona)
        return;
    enableOffsetCorona = enable;
    scheduleRepaint();
}

void kzMeter::setOffsetCoronaType(OffsetCoronaType type)
{
    if (type == offsetCoronaType)
        return;
    offsetCoronaType = type;
    scheduleRepaint();
}

void kzMeter::setBeginHandleOffset(int offset)
{
    if (offset == beginHandleOffset)
        return;
    beginHandleOffset = offset;
    scheduleRepaint();
}

void kzMeter::setEndHandleOffset(int offset)
{
    if (offset == endHandleOffset)
        return;
    endHandleOffset = offset;
    scheduleRepaint();
}

void kzMeter::setHorizontal(bool horz)
{
    if (horz == horizontal)
        return;
    horizontal = horz;
    scheduleRepaint();
}

void kzMeter::setInverted(bool on)
{
    if (on == inverted)
        return;
    inverted = on;
    scheduleRepaint();
}

void kzMeter::setInvMouseWheel(bool on)
{
    // Needs no repaint, as only the wheel handler uses the flag.
    invMouseWheel = on;
}

void kzMeter::setMorphLength(double length)
{
    if (length == morphLength)
        return;
    morphLength = length;
    // The length affects the bar only while the morph is shown.
    if (showMorph)
        scheduleRepaint();
}

void kzMeter::setShowMorph(bool on)
{
    if (on == showMorph)
        return;
    showMorph = on;
    scheduleRepaint();
}

void kzMeter::setMorphEnableLayer(int number)
{
    morphEnableLayer = number;
    scheduleRepaint();
}

void kzMeter::setMorphDisableLayer(int number)
{
    morphDisableLayer = number;
    scheduleRepaint();
}

void kzMeter::setMorphOffset(QPoint offset)
{
    morphOffset = offset;
    scheduleRepaint();
}

void kzMeter::setMinWidth(double width)
{
    // Does not ask for a repaint; paintBar() picks the width up the next time it runs.
    minWidth = width;
}

void kzMeter::setValueOffset(double off)
{
    // A full unit either way is enough to carry the value from one end of the travel to the other.
    valueOffset = clampValue(off, -1.0, 1.0);
    scheduleRepaint();
}

// Painting.

void kzMeter::paintContent(QPainter* painter)
{
    paintLayers(painter);
    paintHandle(painter);
    if (enableOffsetCorona && valueOffset != 0.0)
        paintOffsetCorona(painter);
}

void kzMeter::paintLayers(QPainter* painter)
{
    // Of the two bar layers only the one matching showMorph is painted; the other is passed over
    // below.
    const int barLayer = showMorph ? morphEnableLayer : morphDisableLayer;
    const int hiddenLayer = showMorph ? morphDisableLayer : morphEnableLayer;
    // Runs from the highest number down, so lower numbers are painted over higher ones, and stops
    // before kFirstLayerNumber. Layer numbers are one above the index that layer() takes.
    for (int number = kzWidgets::kLastLayerNumber; number > kzWidgets::kFirstLayerNumber; --number) {
        RenderData& l = layer(number - 1);
        // The corona layer is left out even if the corona is switched off, because it belongs to
        // paintOffsetCorona().
        if (l.drawIntensity < 1 || !hasContent(l) || number == coronaLayer)
            continue;
        if (number == automationLayer) {
            // A negative automation state hides the layer entirely; otherwise the state selects
            // the frame.
            if (automation >= 0)
                l.draw(painter, l.frameImage(automation), l.pixmapOffset);
        } else if (number == barLayer && isFilled(l)) {
            paintBar(painter, l);
        } else if (number != hiddenLayer) {
            drawLayerAtValue(painter, value, number - 1);
        }
    }
}

void kzMeter::paintBar(QPainter* painter, RenderData& l)
{
    QPoint position = l.pixmapOffset;
    kzPixmap image = l.renderWithText(l.frameImage(0), l.text, position);
    if (image.isNull())
        return;
    // The offset is added before clamping, so the bar shows the shifted value and stops at the end
    // of the travel.
    const double v = clampValue(value + valueOffset);
    double start;
    double end;
    if (!showMorph) {
        // The bar runs from zeroValue to v and reaches at least half of minWidth to each side of
        // zero, within the travel. With zeroValue 0.5, minWidth 0.25 and v 0.75 it covers 0.375 to
        // 0.75, which in an image 200 pixels wide keeps columns 75 to 149.
        start = clampValue(std::min(zeroValue - minWidth / 2.0, v));
        end = std::max(zeroValue + minWidth / 2.0, v);
        end = end < start ? start : std::min(end, 1.0);
    } else {
        // The morph length may be negative, hence the sorting into lo and hi.
        const double m = v + morphLength;
        double lo = std::min(m, v);
        double hi = std::max(m, v);
        // Too short a range grows equally on both sides: v 0.5 with length 0 and minWidth 0.25
        // gives 0.375 to 0.625. The clamp comes afterwards, so at an end of the travel the bar can
        // be narrower than minWidth.
        if (hi - lo < minWidth) {
            const double widen = (minWidth - (hi - lo)) / 2.0;
            lo -= widen;
            hi += widen;
        }
        start = clampValue(lo);
        end = clampValue(hi);
    }
    // Mirroring swaps the two ends, so a stays the smaller one: 0 to 0.25 becomes 0.75 to 1.
    const double a = inverted ? 1.0 - end : start;
    const double b = inverted ? 1.0 - start : end;
    const int w = image.width();
    const int h = image.height();
    const QPoint o = morphOffset;
    if (horizontal) {
        // The last column is inclusive, hence the minus one. morphOffset moves the visible window
        // over the image, not the image itself.
        keepOnly(image, static_cast<int>(w * a + o.x()), static_cast<int>(w * b + o.x()) - 1, o.y(), h - 1 + o.y());
    } else {
        keepOnly(image, o.x(), w - 1 + o.x(), static_cast<int>(h * a + o.y()), static_cast<int>(h * b + o.y()) - 1);
    }
    l.drawWithEffects(painter, image, position);
}

void kzMeter::paintHandle(QPainter* painter)
{
    if (!isLayerNumber(handleLayer))
        return;
    RenderData& l = layer(handleLayer - 1);
    // Created before the early return and kept to the end of the method, so the handle modes below
    // all draw with the layer's opacity.
    LayerOpacity opacity(painter, l);
    if (l.drawIntensity < 1 || !hasContent(l))
        return;
    switch (faderMode) {
    case MoveFader:
        paintMovedHandle(painter, l);
        break;
    case ResizeFader:
        paintResizedHandle(painter, l);
        break;
    case ClipFader:
        paintClippedHandle(painter, l);
        break;
    case ClipFaderRelative:
        paintRelativeHandle(painter, l);
        break;
    case AnimatedFader:
        if (!l.fakePixmap && l.frames.size() > 1)
            l.draw(painter, l.frameImage(kzWidgets::frameOfValue(l, travelShare())), l.pixmapOffset);
        break;
    }
}

void kzMeter::paintMovedHandle(QPainter* painter, RenderData& l)
{
    const kzPixmap frame = l.frameImage(0);
    const int fw = frame.width();
    const int fh = frame.height();
    const kzPixmap handle = l.bumpScale(frame, fw, fh);
    // The position is the handle's centre, not its edge.
    const int p = static_cast<int>(span() * travelShare() + beginHandleOffset);
    const QPoint centre = horizontal ? QPoint(p, height() / 2) : QPoint(width() / 2, p);
    // An even size puts the extra pixel after the centre: width 6 at centre 50 covers 48 to 53.
    const QRect target(
        centre.x() - (fw - 1) / 2 + l.pixmapOffset.x(), centre.y() - (fh - 1) / 2 + l.pixmapOffset.y(), fw, fh);
    if (!handle.isNull())
        painter->drawImage(target, handle);
}

void kzMeter::paintResizedHandle(QPainter* painter, RenderData& l)
{
    const kzPixmap frame = l.frameImage(0);
    const int length = static_cast<int>(span() * travelShare());
    QRect target;
    if (horizontal) {
        // Inverted, the handle starts at the value and fills up to the far margin. With width 200,
        // both offsets 10, length 50 and no pixmap offset, it covers 50 pixels from x = 10
        // normally and 130 pixels from x = 60 inverted.
        const int x1 = (inverted ? length : l.pixmapOffset.x()) + beginHandleOffset;
        const int extent = inverted ? width() - x1 - endHandleOffset : length;
        target = QRect(x1, height() / 2 - frame.height() / 2 + l.pixmapOffset.y(), extent, frame.height());
    } else {
        const int y1 = (inverted ? length : l.pixmapOffset.y()) + beginHandleOffset;
        const int extent = inverted ? height() - y1 - endHandleOffset : length;
        target = QRect(width() / 2 - frame.width() / 2 + l.pixmapOffset.x(), y1, frame.width(), extent);
    }
    // A handle shorter than one pixel is dropped before any scaling is tried.
    if (target.width() < 1 || target.height() < 1)
        return;
    const kzPixmap handle = l.bumpScale(frame, target.width(), target.height());
    if (!handle.isNull())
        painter->drawImage(target, handle);
}

void kzMeter::paintClippedHandle(QPainter* painter, RenderData& l)
{
    const kzPixmap frame = l.frameImage(0);
    QRect target;
    if (horizontal)
        target = QRect(beginHandleOffset, height() / 2 - frame.height() / 2, span(), frame.height());
    else
        target = QRect(width() / 2 - frame.width() / 2, beginHandleOffset, frame.width(), span());
    // The handle is scaled to the whole span whatever the value is; the clip alone decides how
    // much shows, so the artwork does not stretch as the value moves.
    const kzPixmap handle = l.bumpScale(frame, target.width(), target.height());
    const int p = static_cast<int>(span() * travelShare() + beginHandleOffset);
    if (horizontal)
        painter->setClipRect(QRect(inverted ? p : 0, 0, inverted ? width() - p : p, height()), Qt::ReplaceClip);
    else
        painter->setClipRect(QRect(0, inverted ? p : 0, width(), inverted ? height() - p : p), Qt::ReplaceClip);
    if (!handle.isNull())
        painter->drawImage(target, handle);
}

void kzMeter::paintRelativeHandle(QPainter* painter, RenderData& l)
{
    const kzPixmap frame = l.frameImage(0);
    const QPoint o = l.pixmapOffset;
    QRect target;
    if (horizontal)
        target = QRect(beginHandleOffset + o.x(), height() / 2 - frame.height() / 2 + o.y(), span(), frame.height());
    else
        target = QRect(width() / 2 - frame.width() / 2 + o.x(), beginHandleOffset + o.y(), frame.width(), span());
    const kzPixmap handle = l.bumpScale(frame, target.width(), target.height());
    // The bar grows from the middle of the travel toward the value.
    const double t = travelShare();
    const int p = static_cast<int>(span() * t + beginHandleOffset);
    const int mid = span() / 2 + beginHandleOffset;
    // With a span of 100 and no offset, a share of 0.25 shows 25 to 50 and a share of 0.75 shows
    // 50 to 75.
    int lo = t < 0.5 ? p : mid;
    int hi = t < 0.5 ? mid : p;
    // At the middle the bar would shrink to a single line, so it is widened by one pixel on each
    // side, for example 49 to 51.
    if (lo == hi) {
        --lo;
        ++hi;
    }
    if (horizontal)
        painter->setClipRect(QRect(QPoint(lo, 0), QPoint(hi, height())), Qt::ReplaceClip);
    else
        painter->setClipRect(QRect(QPoint(0, lo), QPoint(width(), hi)), Qt::ReplaceClip);
    if (!handle.isNull())
        painter->drawImage(target, handle);
}

void kzMeter::paintOffsetCorona(QPainter* painter)
{
    if (!isLayerNumber(coronaLayer))
        return;
    RenderData& l = layer(coronaLayer - 1);
    LayerOpacity opacity(painter, l);
    if (l.drawIntensity < 1 || !hasContent(l))
        return;
    const kzPixmap frame = l.frameImage(0);
    const int fw = frame.width();
    const int fh = frame.height();
    const kzPixmap marker = l.bumpScale(frame, fw, fh);
    double u = clampValue(value + valueOffset);
    if (inverted)
        u = 1.0 - u;
    const int p = static_cast<int>(span() * u + beginHandleOffset);
    // The centre is held back by one marker size from the far end: a marker of 20 in a width of
    // 200 is centred at 180 at most. The near end has no such limit.
    const QPoint centre =
        horizontal ? QPoint(std::min(p, width() - fw), height() / 2) : QPoint(width() / 2, std::min(p, height() - fh));
    const QRect target(
        centre.x() - (fw - 1) / 2 + l.pixmapOffset.x(), centre.y() - (fh - 1) / 2 + l.pixmapOffset.y(), fw, fh);
    if (!marker.isNull())
        painter->drawImage(target, marker);
}

// The fader.

kzFader::kzFader(QWidget* parent)
    : kzMeter(parent)
{
    // Makes Qt send moves with no button held too, which mouseMoveEvent() has to filter out.
    setMouseTracking(true);
    setFocusPolicy(kWheelBitOnly);
}

kzFader::~kzFader() = default;

// Picks what an edit changes: the value alone, the morph length, or the value while the morph's
// far end stays put. Presses and wheel turns call it but moves do not, so changing Shift in the
// middle of a drag does not switch the target.
void kzFader::setMorphEditMode(Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (!showMorph || alt)
        _morphEditMode = kValueEdit;
    else
        _morphEditMode = shift ? kMorphLengthEdit : kKeepMorphEnd;
}

double kzFader::rawValue(const QMouseEvent* e) const
{
    // Maps a pixel to a share of the travel between the two offsets: with both offsets 10,
    // travelLength() 220 and c 60 the result is 50 / 200 = 0.25, or 0.75 inverted. It is not
    // clamped, and travelLength() has to exceed the two offsets together.
    const int c = roundCoordinate(horizontal ? e->localPos().x() : e->localPos().y());
    const double raw =
        static_cast<double>(c - beginHandleOffset) / (travelLength() - endHandleOffset - beginHandleOffset);
    return inverted ? 1.0 - raw : raw;
}

double kzFader::editedValue() const
{
    // In length mode the user moves the far end of the morph, so that end is what a new position
    // is compared with.
    return _morphEditMode == kMorphLengthEdit ? value + morphLength : value;
}

void kzFader::emitValue(double x)
{
    switch (_morphEditMode) {
    case kKeepMorphEnd: {
        // Both are saved before the emit, because the receiver may change them. From value 0.25
        // and length 0.5, moving to 0.5 gives length 0.25 and the end stays at 0.75. The stored
        // value is read back, so a receiver that rounds or refuses the change still gets a
        // matching length.
        const double old = value;
        const double oldLength = morphLength;
        Q_EMIT valueChanged(x);
        // value + morphLength stays where it was.
        Q_EMIT changeMorphLength(oldLength + old - value);
        break;
    }
    case kMorphLengthEdit:
        // Here x is the position of the far end, so the length turns negative when it lies below
        // the value.
        Q_EMIT changeMorphLength(x - value);
        break;
    default:
        Q_EMIT valueChanged(x);
        break;
    }
}

void kzFader::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (e->buttons() & Qt::RightButton)
        return;
    setMorphEditMode(e->modifiers());
    // Becomes the anchor for a fine drag, so it has to be set before mouseMoveEvent() is called
    // below.
    _lastRawValue = rawValue(e);
    if (onlyAlt(e->modifiers()) && (e->buttons() & Qt::LeftButton)) {
        // The reset is a whole edit of its own: the release that follows
        // may never come (a menu, a lost grab), so it ends here.
        Q_EMIT beginValueChange();
        if (showMorph)
            Q_EMIT unassignMorph();
        else
            emitValue(defaultValue);
        Q_EMIT endValueChange();
    } else if (_morphEditMode == kMorphLengthEdit) {
        // Starting a length edit leaves the length alone until the pointer moves; the other modes
        // jump to the pointer on the press.
        Q_EMIT beginValueChange();
        _dragging = true;
    } else {
        // Reuses the move handling, which starts the drag and takes over the pressed position at
        // once.
        mouseMoveEvent(e);
    }
}

void kzFader::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    // Keeps small movements after an Alt reset from starting a drag that would undo it.
    if (onlyAlt(e->modifiers()))
        return;
    if (!_dragging) {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        _dragging = true;
        // Sent once per drag and before its first value; the release or hideEvent() sends the
        // matching end.
        Q_EMIT beginValueChange();
    }
    double raw = rawValue(e);
    // With Control held the anchor stays fixed and only a quarter of the distance counts: anchor
    // 0.5 and pointer 0.7 give 0.55. Without it the anchor follows the pointer.
    if (e->modifiers() & Qt::ControlModifier)
        raw = (raw - _lastRawValue) * kFineDrag + _lastRawValue;
    else
        _lastRawValue = raw;
    if (raw != editedValue())
        emitValue(clampValue(raw));
}

void kzFader::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (_dragging) {
        // Cleared before the signal, so a receiver that hides the fader does not make hideEvent()
        // send a second end.
        _dragging = false;
        Q_EMIT endValueChange();
    } else if (e->button() == Qt::LeftButton) {
        // Reached when a left release ends no drag, as after an Alt reset.
        Q_EMIT displayValueRequested();
    }
}

void kzFader::hideEvent(QHideEvent* e)
{
    // A hidden fader gets no release: its drag ends here.
    if (_dragging) {
        _dragging = false;
        Q_EMIT endValueChange();
    }
    kzMeter::hideEvent(e);
}

void kzFader::wheelEvent(QWheelEvent* e)
{
    setMorphEditMode(e->modifiers());
    const QPoint angle = e->angleDelta();
    // A sideways wheel or tilt is used when there is no vertical turn.
    double step = (angle.y() != 0 ? angle.y() : angle.x()) / kWheelDeltaPerUnit;
    if (invMouseWheel)
        step = -step;
    if (e->modifiers() & Qt::ShiftModifier)
        step *= kFineWheel;
    // The sign of the counter remembers the direction, so turning back gives a negative product
    // and starts again from the basic step.
    if (_wheelSteps * step > 0.0)
        step *= std::abs(_wheelSteps);
    else
        _wheelSteps = 0;
    const double base = editedValue();
    emitValue(clampValue(base + step));
    // Reads the value again after the signal; if the receiver has not stored a different one by
    // now, the notch counts as swallowed. The counter then goes 0, 1, 2, 3, 6, 12, and both 0 and
    // 1 use the basic step.
    if (editedValue() != base) {
        _wheelSteps = 0;
    } else if (std::abs(_wheelSteps) <= kLinearWheelSteps) {
        _wheelSteps += step > 0.0 ? 1 : -1;
    } else {
        // A stepped parameter that swallows small steps gets 1, 2, 3, 6, 12 ...
        // times the basic step until the value moves.
        _wheelSteps = std::clamp(_wheelSteps * 2, -kMaxWheelSteps, kMaxWheelSteps);
    }
    // Qt passes an ignored wheel event on to the parent widget, so the parents see the notch as
    // well.
    e->ignore();
}
