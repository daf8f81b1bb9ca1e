/*
 * Turns mouse and wheel gestures into value requests and paints the knob's layers for the current
 * value. A press opens an edit, fixes what is edited and sets the anchor; moves compute a new
 * value from that anchor or the pointer's angle and send it out through emitValueChange. That
 * method only emits: the drawn value changes when a listener calls setValue, so the up/down drag
 * and the wheel compare values after emitting to see whether a request was accepted. Painting
 * takes the layers from the highest number down, while texts and the layers above them follow in
 * paintChildEvent.
 */
#include "kzShell/kzQtGUI/kzPoti.h"

#include "kzShell/kzQtGUI/kzValueText.h"
#include "kzShell/kzQtGUI/kzWidgetSupport.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using kzWidgets::clampValue;
using kzWidgets::isFilled;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int kFullTurn = 360;
constexpr double kDegree = kPi / 180.0;
// The wheel's delta counts 120 per notch.
constexpr double kWheelDeltaPerStep = 120.0 / kzPoti::kWheelStep;
constexpr double kFineFactor = 0.1;
// A relative turn of 270 degrees spans the whole range.
constexpr double kRelativeSpan = 3.0 * kPi / 2.0;
constexpr int kMaxTextAlpha = 255;
constexpr double kFullOpacity = 255.0;
// Beyond this many refused notches one step spans the whole range for any
// wheel, so the count stops growing (and cannot overflow).
constexpr int kMaxWheelRepeat = 1 << 20;
// The plain focus-policy value with the wheel bit alone: never focused by
// the mouse or the Tab key.
constexpr auto kWheelBitOnly = static_cast<Qt::FocusPolicy>(4);

// Mouse positions to whole pixels, halves rounded up.
int roundCoordinate(double c)
{
    return static_cast<int>(std::floor(c + 0.5));
}

QPoint roundedPosition(const QMouseEvent* e)
{
    return {roundCoordinate(e->localPos().x()), roundCoordinate(e->localPos().y())};
}

bool onlyAlt(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
        Qt::AltModifier;
}

} // namespace

kzPoti::kzPoti(QWidget* parent)
    : kzFrame(parent)
{
    setFocusPolicy(kWheelBitOnly);
}

kzPoti::~kzPoti() = default;

// Negative angles count back from a full turn: -90 gives 270. Multiples of 360 give 0 when
// positive and 360 when negative.
int kzPoti::normaliseAngle(int degrees)
{
    if (degrees >= 0)
        return degrees % kFullTurn;
    // -a as a wider type: the lowest int has no positive twin.
    return kFullTurn - static_cast<int>((-static_cast<long long>(degrees)) % kFullTurn);
}

// An end angle below the start means that the arc passes through 0. From 300 to 60 degrees the end
// becomes 420, so v = 0.75 gives 390, which wraps to 30.
double kzPoti::valueToAngle(double v) const
{
    const double minR = minAngle * kDegree;
    double maxR = maxAngle * kDegree;
    if (maxR < minR)
        maxR += kTwoPi;
    double angle = minR + (maxR - minR) * v;
    if (angle >= kTwoPi)
        angle -= kTwoPi;
    return angle;
}

// The angle, in radians, starts at the bottom and grows clockwise: left is 90 degrees, up 180,
// right 270. Straight down gives 360 and not 0, so the result lies above 0 and reaches up to a
// full turn.
double kzPoti::pointToAngle(QPoint p) const
{
    const double phi = std::atan2(height() / 2.0 - p.y(), p.x() - width() / 2.0);
    return phi >= -kPi / 2.0 ? 3.0 * kPi / 2.0 - phi : -kPi / 2.0 - phi;
}

// Properties and slots.

void kzPoti::setKnobMode(KnobMode mode)
{
    knobMode = mode;
}

void kzPoti::setReleaseMode(ReleaseMode mode)
{
    releaseMode = mode;
}

void kzPoti::setMinAngle(int angle)
{
    const int normalised = normaliseAngle(angle);
    if (normalised == minAngle)
        return;
    minAngle = normalised;
    scheduleRepaint();
}

void kzPoti::setMaxAngle(int angle)
{
    const int normalised = normaliseAngle(angle);
    if (normalised == maxAngle)
        return;
    maxAngle = normalised;
    scheduleRepaint();
}

void kzPoti::setMorphLength(double length)
{
    if (length == morphLength)
        return;
    morphLength = length;
    if (showMorph)
        scheduleRepaint();
}

void kzPoti::setShowMorph(bool on)
{
    if (on == showMorph)
        return;
    showMorph = on;
    scheduleRepaint();
}

void kzPoti::setMorphEnableLayer(int layer)
{
    if (layer == morphEnableLayer)
        return;
    morphEnableLayer = layer;
    scheduleRepaint();
}

void kzPoti::setMorphDisableLayer(int layer)
{
    if (layer == morphDisableLayer)
        return;
    morphDisableLayer = layer;
    scheduleRepaint();
}

void kzPoti::setMorphOffset(QPoint offset)
{
    if (offset == morphOffset)
        return;
    morphOffset = offset;
    scheduleRepaint();
}

void kzPoti::setKnobOffset(QPoint offset)
{
    if (offset == knobOffset)
        return;
    knobOffset = offset;
    scheduleRepaint();
}

void kzPoti::setKnobRadius(int radius)
{
    if (radius == knobRadius)
        return;
    knobRadius = radius;
    scheduleRepaint();
}

void kzPoti::setInverted(bool on)
{
    if (on == inverted)
        return;
    inverted = on;
    scheduleRepaint();
}

void kzPoti::setcontinuousDial(bool on)
{
    continuousDial = on;
}

void kzPoti::setcontinuousDialSteps(int steps)
{
    continuousDialSteps = steps;
}

void kzPoti::setAutomationLayer(int layer)
{
    kzFrame::setAutomationLayer(layer);
}

void kzPoti::setAutomation(int state)
{
    kzFrame::setAutomation(state);
}

void kzPoti::setMinWidth(double width)
{
    minWidth = clampValue(width);
    scheduleRepaint();
}

void kzPoti::setCoronaLayer(int layer)
{
    if (layer == coronaLayer)
        return;
    coronaLayer = layer;
    scheduleRepaint();
}

void kzPoti::setCoronaBackgroundLayer(int layer)
{
    if (layer == coronaBackgroundLayer)
        return;
    coronaBackgroundLayer = layer;
    scheduleRepaint();
}

void kzPoti::setEnableOffsetCorona(bool on)
{
    if (on == enableOffsetCorona)
        return;
    enableOffsetCorona = on;
    scheduleRepaint();
}

void kzPoti::setOffsetCoronaType(OffsetCoronaType type)
{
    if (type == offsetCoronaType)
        return;
    offsetCoronaType = type;
    scheduleRepaint();
}

void kzPoti::setValueOffset(double offset)
{
    valueOffset = clampValue(offset, -1.0, 1.0);
    scheduleRepaint();
}

void kzPoti::setZeroValue(double v)
{
    zeroValue = clampValue(v);
    scheduleRepaint();
}

void kzPoti::setDefaultValue(double v)
{
    defaultValue = clampValue(v);
}

void kzPoti::setResolution(double r)
{
    resolution = r;
}

void kzPoti::setCautionLayer(int layer)
{
    cautionLayer = layer;
    scheduleRepaint();
}

void kzPoti::setCaution(int frame)
{
    caution = frame;
    scheduleRepaint();
}

void kzPoti::setValue(double v)
{
    value = clampValue(v);
    const RenderData& first = layer(0);
    // The frame shown follows the value, rounded to the nearest: with 64 frames, 0.5 gives 31.5 +
    // 0.5 = 32. setPositionWithoutValue is used because setPosition would call back into setValue.
    const int n = first.fakePixmap ? 1 : static_cast<int>(first.frames.size());
    setPositionWithoutValue(static_cast<int>((n - 1) * value + 0.5));
    scheduleRepaint();
}

void kzPoti::setPosition(int p)
{
    if (p != position)
        setPositionWithoutValue(p);
    const RenderData& first = layer(0);
    const int n = static_cast<int>(first.frames.size());
    // The frame number, counted from 0, becomes a value: frame 8 of 33 gives 8 / 32 = 0.25, and
    // setValue maps that back to frame 8. With fewer than two frames there is no scale, so the
    // value is 0.
    if (!first.fakePixmap && n > 1)
        setValue(static_cast<double>(position) / (n - 1));
    else
        setValue(0.0);
}

// Editing.

void kzPoti::emitValueChange(double v)
{
    switch (_morphEditMode) {
    case kMorphEndEdit:
        Q_EMIT changeMorphLength(v - value);
        break;
    case kKeepMorphEnd: {
        // The end is noted before emitting because value may change during the call. With value
        // 0.3 and length 0.4 the end is 0.7; once 0.5 is accepted the new length is 0.2, and if it
        // is refused 0.4 goes out again.
        const double end = morphLength + value;
        Q_EMIT valueChanged(v);
        // A bound parameter has answered by now.
        Q_EMIT changeMorphLength(end - value);
        break;
    }
    default:
        Q_EMIT valueChanged(v);
        break;
    }
}

// The amount is not clamped, so a listener for relative changes still hears of a move at the end
// of the range.
void kzPoti::emitValueChangedBy(double by)
{
    Q_EMIT valueChangedBy(0.0, by);
}

void kzPoti::setMorphEditMode(Qt::KeyboardModifiers modifiers)
{
    // Ctrl is masked out because it only selects fine steps. The mode is chosen on a press or a
    // wheel turn, so changing Shift during a drag does not switch what is edited.
    const Qt::KeyboardModifiers shiftAlt = modifiers & (Qt::ShiftModifier | Qt::AltModifier);
    if (shiftAlt == Qt::ShiftModifier)
        _morphEditMode = kMorphEndEdit;
    else if (shiftAlt == Qt::NoModifier && showMorph)
        _morphEditMode = kKeepMorphEnd;
    else
        _morphEditMode = kValueEdit;
}

double kzPoti::editedValue() const
{
    return _morphEditMode == kMorphEndEdit ? value + morphLength : value;
}

void kzPoti::setAnchor(const QMouseEvent* e)
{
    const QPoint p = roundedPosition(e);
    _anchorX = p.x();
    _anchorY = p.y();
    _anchorValue = editedValue();
}

void kzPoti::endChange()
{
    // Release, menu and hiding may all end the same edit; the flag lets endValueChange go out once
    // for each beginValueChange.
    if (!_changing)
        return;
    _changing = false;
    Q_EMIT endValueChange();
}

void kzPoti::mousePressEvent(QMouseEvent* e)
{
    kzFrame::mousePressEvent(e);
    if (!_changing) {
        Q_EMIT beginValueChange();
        _changing = true;
    }
    setMorphEditMode(e->modifiers());
    if (onlyAlt(e->modifiers()) && (e->buttons() & Qt::LeftButton)) {
        if (showMorph)
            Q_EMIT unassignMorph();
        else
            emitValueChange(defaultValue);
    }
    // Comes last because the anchor value depends on the edit mode and on a reset just made.
    setAnchor(e);
}

void kzPoti::mouseMoveEvent(QMouseEvent* e)
{
    if (onlyAlt(e->modifiers()) || !_changing || !(e->buttons() & Qt::LeftButton))
        return;
    // Circular mode follows the pointer's absolute angle and cannot go finer, so Ctrl switches it
    // to relative turning.
    const bool fine = e->modifiers() & Qt::ControlModifier;
    if (knobMode == UpDown || knobMode == Default)
        dragUpDown(e);
    else if (knobMode == Circular && !fine)
        dragCircular(e);
    else
        dragRelative(e);
}

void kzPoti::dragUpDown(const QMouseEvent* e)
{
    const QPoint p = roundedPosition(e);
    const int dx = p.x() - _anchorX;
    const int dy = p.y() - _anchorY;
    // The larger movement wins; up and right both give a negative d and raise the value. With
    // resolution 0.01, 20 pixels up add 0.2, or 0.02 with Ctrl.
    const int d = std::abs(dx) > std::abs(dy) ? -dx : dy;
    const double step = resolution * ((e->modifiers() & Qt::ControlModifier) ? kFineFactor : 1.0);
    double v = _anchorValue - d * step;
    if (continuousDial) {
        // Half a step beyond each end still belongs to that end before the dial wraps. With 10
        // steps the margin is 0.05: 1.04 is left to the clamp, 1.06 becomes 0.06. A step count of
        // -1 wraps at once.
        const double margin = continuousDialSteps == -1 ? 0.0 : 0.5 / continuousDialSteps;
        if (v > 1.0 + margin)
            v -= 1.0;
        else if (v < -margin)
            v += 1.0;
    }
    emitValueChange(clampValue(v));
    emitValueChangedBy(-d * step);
    // A refused move keeps the anchor, so small moves add up.
    if (_anchorValue != value)
        setAnchor(e);
}

void kzPoti::dragCircular(const QMouseEvent* e)
{
    double phi = pointToAngle(roundedPosition(e));
    const int maxDegrees = maxAngle < minAngle ? maxAngle + kFullTurn : maxAngle;
    const double minR = minAngle * kDegree;
    const double maxR = maxDegrees * kDegree;
    // An arc across the bottom continues above 360 degrees: from 300 to 60, a pointer at 30 counts
    // as 390 and gives 90 / 120 = 0.75.
    if (phi < minR && phi > 0.0)
        phi += kTwoPi;
    // The dead zone snaps to the end nearer the current value.
    if (phi < minR || phi > maxR)
        phi = editedValue() > 0.5 ? maxR : minR;
    double v = (phi - minR) / (maxR - minR);
    if (inverted)
        v = 1.0 - v;
    emitValueChange(clampValue(v));
    setAnchor(e);
}

void kzPoti::dragRelative(const QMouseEvent* e)
{
    const QPoint anchor(_anchorX, _anchorY);
    double delta = pointToAngle(roundedPosition(e)) - pointToAngle(anchor);
    // Takes the short way across the bottom: from 350 to 10 degrees is +20, not -340.
    if (delta > kPi)
        delta -= kTwoPi;
    else if (delta < -kPi)
        delta += kTwoPi;
    if (e->modifiers() & Qt::ControlModifier)
        delta *= kFineFactor;
    if (inverted)
        delta = -delta;
    // Each move adds to the value the listener has accepted so far, since the anchor follows the
    // pointer; 27 degrees are a tenth of the range.
    emitValueChange(clampValue(editedValue() + delta / kRelativeSpan));
    setAnchor(e);
}

void kzPoti::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    // The jump to the default comes before endChange, so it belongs to the edit it closes.
    if (releaseMode == snapToDefault) {
        setValue(defaultValue);
        Q_EMIT valueChanged(defaultValue);
    }
    endChange();
    if (e->button() == Qt::LeftButton)
        Q_EMIT displayValueRequested();
    _morphEditMode = showMorph ? kKeepMorphEnd : kValueEdit;
}

void kzPoti::contextMenuEvent(QContextMenuEvent* e)
{
    // The press that asked for the menu began an edit, and the menu takes
    // the release away: the edit ends before the menu opens.
    endChange();
    kzFrame::contextMenuEvent(e);
}

void kzPoti::hideEvent(QHideEvent* e)
{
    // A hidden knob gets no release either.
    endChange();
    kzFrame::hideEvent(e);
}

void kzPoti::wheelEvent(QWheelEvent* e)
{
    setMorphEditMode(e->modifiers());
    const QPoint angle = e->angleDelta();
    const bool horizontal = std::abs(angle.x()) > std::abs(angle.y());
    double d = (horizontal ? angle.x() : angle.y()) / kWheelDeltaPerStep;
    if (e->modifiers() & Qt::ControlModifier)
        d *= kFineFactor;
    if (horizontal)
        d = -d;
    // Refused notches in one direction make the next step larger, until a coarse parameter moves:
    // after three refusals the fourth notch counts three times. Turning back or an accepted change
    // starts over.
    if (_wheelRepeat * d > 0.0)
        d *= std::abs(_wheelRepeat);
    else
        _wheelRepeat = 0;
    const double base = editedValue();
    emitValueChange(clampValue(base + d));
    emitValueChangedBy(d);
    if (editedValue() == base) {
        if (std::abs(_wheelRepeat) < kMaxWheelRepeat)
            _wheelRepeat += d > 0.0 ? 1 : -1;
    } else {
        _wheelRepeat = 0;
    }
    e->accept();
}

// Painting.

void kzPoti::paintContent(QPainter* painter)
{
    const double v = inverted ? 1.0 - value : value;
    // Layer 1 is painted last and so lies on top. AboveText layers are left to drawAboveText,
    // which runs after the texts.
    for (int number = kzWidgets::kLastLayerNumber; number >= kzWidgets::kFirstLayerNumber; --number) {
        const RenderData& l = layer(number - 1);
        if (l.drawIntensity <= 0 || l.drawMode == RenderData::AboveText)
            continue;
        paintLayer(painter, number, v);
    }
}

void kzPoti::paintLayer(QPainter* painter, int number, double v)
{
    RenderData& l = layer(number - 1);
    const bool filled = isFilled(l);
    const int frames = static_cast<int>(l.frames.size());
    const bool strip = !l.fakePixmap && frames > 1;
    // The order of the tests matters: a layer number given to two roles takes the first one that
    // matches.
    if (number == automationLayer) {
        // A layer with text is drawn for states beyond its frames too; a negative state hides it.
        if (automation >= 0 && (automation < kzWidgets::frameCount(l) || !l.text.isEmpty()))
            drawFrame(painter, l, automation);
    } else if (number == cautionLayer) {
        if (caution >= 0 && caution < kzWidgets::frameCount(l))
            drawFrame(painter, l, caution);
    } else if (number == coronaBackgroundLayer && filled) {
        drawFrame(painter, l, strip && enableOffsetCorona ? 1 : 0);
    } else if (number == coronaLayer && filled) {
        if (!enableOffsetCorona)
            return;
        if (strip)
            drawFrame(painter, l, kzWidgets::frameOfValue(l, v));
        else
            drawArc(painter, l, coronaArc(), QPoint(0, 0));
    } else if (filled && number == (showMorph ? morphEnableLayer : morphDisableLayer)) {
        drawArc(painter, l, morphArc(), morphOffset);
    } else if (number == (showMorph ? morphDisableLayer : morphEnableLayer)) {
        return;
    } else if (knobRadius > 0) {
        drawOrbit(painter, l, v);
    } else {
        drawLayerAtValue(painter, v, number - 1);
    }
}

void kzPoti::drawFrame(QPainter* painter, RenderData& l, int frame)
{
    l.draw(painter, l.frameImage(frame), l.pixmapOffset);
}

kzPoti::Arc kzPoti::absoluteArc() const
{
    const double m = clampValue(value + valueOffset);
    // The bar runs from the zero point to the value plus offset and covers at least minWidth
    // around zero. With zero 0.5 and minWidth 0.1, 0.52 gives 0.45 to 0.55 and 0.8 gives 0.45 to
    // 0.8.
    const double a = clampValue(std::min(zeroValue - minWidth / 2.0, m));
    double b = std::max(zeroValue + minWidth / 2.0, m);
    b = b < a ? a : std::min(b, 1.0);
    return {a, b};
}

kzPoti::Arc kzPoti::coronaArc() const
{
    if (offsetCoronaType == Absolute)
        return absoluteArc();
    const double s = value;
    const double t = value + valueOffset;
    return {clampValue(std::min(s, t)), clampValue(std::max(s, t))};
}

kzPoti::Arc kzPoti::morphArc() const
{
    Arc arc = absoluteArc();
    if (showMorph) {
        const double m = clampValue(value + valueOffset);
        arc.from = std::min(m, m + morphLength);
        arc.to = std::max(m, m + morphLength);
        // A short range is widened evenly on both sides: 0.5 to 0.52 with minWidth 0.1 becomes
        // 0.46 to 0.56. Clamping follows, so near an end the bar may be narrower than minWidth.
        if (arc.to - arc.from < minWidth) {
            const double widen = (minWidth - (arc.to - arc.from)) / 2.0;
            arc.from -= widen;
            arc.to += widen;
        }
        arc.from = clampValue(arc.from);
        arc.to = clampValue(arc.to);
    }
    // Mirroring swaps the ends too, so from stays the smaller: 0.2 to 0.5 becomes 0.5 to 0.8.
    if (inverted)
        arc = {1.0 - arc.to, 1.0 - arc.from};
    return arc;
}

void kzPoti::drawArc(QPainter* painter, RenderData& l, Arc arc, QPoint centreOffset)
{
    QPoint position = l.pixmapOffset;
    kzPixmap image = l.renderWithText(l.frameImage(0), l.text, position);
    if (image.isNull())
        return;
    const QPointF centre(image.width() / 2 + centreOffset.x(), image.height() / 2 + centreOffset.y());
    // The direction of the end points decides the cut, not their distance; a long reach keeps
    // nearby rays apart in clipToSector, which tests their closeness in pixels.
    const double reach = std::max(width(), height());
    auto end = [&](double v) {
        const double theta = valueToAngle(v);
        return centre + QPointF(-reach * std::sin(theta), reach * std::cos(theta));
    };
    // Two equal ends clear the image, so an arc of no length leaves nothing visible.
    kzPixmap::clipToSector(image, centre, end(arc.from), end(arc.to));
    l.drawWithEffects(painter, image, position);
}

void kzPoti::drawOrbit(QPainter* painter, RenderData& l, double v)
{
    const bool textOnly = !isFilled(l);
    if (textOnly && l.text.isEmpty())
        return;
    const double theta = valueToAngle(v);
    // The layer moves on a circle of knobRadius around the widget's middle plus knobOffset; at 90
    // degrees it sits knobRadius to the left.
    const int x = static_cast<int>(width() / 2 + knobOffset.x() - knobRadius * std::sin(theta) + l.pixmapOffset.x());
    const int y = static_cast<int>(height() / 2 + knobOffset.y() + knobRadius * std::cos(theta) + l.pixmapOffset.y());
    l.draw(painter, l.frameImage(kzWidgets::frameOfValue(l, v)), QPoint(x, y));
}

bool kzPoti::paintChildEvent(QPaintEvent* event)
{
    ChildPainter::paintChildEvent(event);
    const double v = inverted ? 1.0 - value : value;
    QPainter painter(this);
    for (int index = 0; index < kLayerCount; ++index) {
        RenderData& l = layer(index);
        if (l.text.isEmpty())
            continue;
        // False means that a prerendered image has been drawn, which ends the painting here,
        // drawAboveText included.
        if (!drawText(painter, l, v))
            return false;
    }
    drawAboveText(painter);
    return false;
}

bool kzPoti::drawText(QPainter& painter, RenderData& l, double v)
{
    if (l.prerender && !l.prerenderedImage.isNull()) {
        painter.drawImage(0, 0, l.prerenderedImage);
        const kzPixmap frame = l.frameImage(position);
        if (!frame.isNull())
            painter.drawImage(l.pixmapOffset, frame);
        return false;
    }
    const QString text = formatValueText(l.text, v, this);
    painter.save();
    // The intensity counts twice: 128 gives half opacity and a half transparent pen, about a
    // quarter in all.
    painter.setOpacity(l.drawIntensity / kFullOpacity);
    QColor colour = l.textColor;
    colour.setAlpha(std::clamp(l.drawIntensity, 0, kMaxTextAlpha));
    painter.setPen(colour);
    painter.setFont(font());
    const int flags = static_cast<int>(RenderData::qtAlignment(l.textAlignment)) | Qt::TextSingleLine;
    painter.drawText(QRect(l.textOffset, size()), flags, text);
    painter.restore();
    return true;
}

void kzPoti::drawAboveText(QPainter& painter)
{
    // Same order as paintContent, so layer 1 again ends on top.
    for (int index = kLayerCount - 1; index >= 0; --index) {
        RenderData& l = layer(index);
        if (l.drawMode != RenderData::AboveText || l.prerender)
            continue;
        const kzPixmap frame = l.frameImage(position);
        if (frame.isNull())
            continue;
        const QPoint at = l.pixmapOffset + RenderData::alignmentOffset(frame.size(), size(), l.pixmapAlignment);
        painter.drawImage(at, frame);
    }
}
