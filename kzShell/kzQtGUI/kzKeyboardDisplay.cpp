/*
 * Lays out, draws and plays a piano keyboard, with keyRect as the one source of geometry for
 * drawing, hit testing and velocity. Setters store a value and schedule a repaint if it changed;
 * paintContent then draws the layers and the keys over them. Mouse events turn a point into a key
 * with keyAt and emit notes through play and releasePlayed, which share _playedKey so that the
 * mouse sounds one note at a time. Held keys are separate state, changed by the two test slots and
 * not by the mouse.
 */
#include "kzShell/kzQtGUI/kzKeyboardDisplay.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kOctave = 12;
// Pitch classes 1, 3, 6, 8 and 10 are the black keys.
constexpr bool kBlack[kOctave] = {false, true, false, true, false, false, true, false, true, false, true, false};
constexpr double kBlackWidth = 0.6;
constexpr double kBlackHeight = 0.6;
// The intensity that means fully opaque; 128 gives an opacity of 0.5.
constexpr double kFullIntensity = 256.0;
const QColor kWhiteKey(236, 236, 230);
const QColor kBlackKey(28, 28, 30);
const QColor kKeyEdge(70, 70, 70);

// The second modulo keeps the result in 0..11 for negative keys, where C++ gives a negative
// remainder: -1 becomes -1 + 12 = 11.
int pitchClass(int key)
{
    return ((key % kOctave) + kOctave) % kOctave;
}

} // namespace

kzKeyboardDisplay::kzKeyboardDisplay(QWidget* parent)
    : QWidget(parent)
    , ChildPainter(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking Qt sends moves only while a button is down, and hoveringKey would miss
    // plain hovering.
    setMouseTracking(true);
}

kzKeyboardDisplay::~kzKeyboardDisplay() = default;

bool kzKeyboardDisplay::isBlackKey(int key)
{
    return kBlack[pitchClass(key)];
}

// The comparison keeps a property set again to the same value from causing a repaint.
template <typename T> void kzKeyboardDisplay::store(T& member, const T& v)
{
    if (member == v)
        return;
    member = v;
    scheduleRepaint();
}

void kzKeyboardDisplay::setLowKey(int key)
{
    store(lowKey, key);
}

void kzKeyboardDisplay::setHighKey(int key)
{
    store(highKey, key);
}

void kzKeyboardDisplay::setSelectedKey(int key)
{
    store(selectedKey, key);
}

void kzKeyboardDisplay::setOctaveNoLayer(int number)
{
    store(octaveNoLayer, number);
}

void kzKeyboardDisplay::setLowestKey(int key)
{
    store(lowestKey, key);
}

void kzKeyboardDisplay::setHighestKey(int key)
{
    store(highestKey, key);
}

void kzKeyboardDisplay::setActiveLowKey(int key)
{
    store(activeLowKey, key);
}

void kzKeyboardDisplay::setActiveHighKey(int key)
{
    store(activeHighKey, key);
}

void kzKeyboardDisplay::setInactiveDrawIntensity(int intensity)
{
    store(inactiveDrawIntensity, intensity);
}

void kzKeyboardDisplay::setBlackOffsetCis(int offset)
{
    store(blackOffsetCis, offset);
}

void kzKeyboardDisplay::setBlackOffsetDis(int offset)
{
    store(blackOffsetDis, offset);
}

void kzKeyboardDisplay::setBlackOffsetFis(int offset)
{
    store(blackOffsetFis, offset);
}

void kzKeyboardDisplay::setBlackOffsetGis(int offset)
{
    store(blackOffsetGis, offset);
}

void kzKeyboardDisplay::setBlackOffsetAis(int offset)
{
    store(blackOffsetAis, offset);
}

void kzKeyboardDisplay::setDrawLeftToRight(bool on)
{
    store(drawLeftToRight, on);
}

void kzKeyboardDisplay::setGlissando(bool on)
{
    // Not passed through store, since the flag changes how drags play and not how the keyboard
    // looks.
    glissando = on;
}

void kzKeyboardDisplay::setKeyswitchWhiteColor(const QColor& c)
{
    store(keyswitchWhiteColor, c);
}

void kzKeyboardDisplay::setKeyswitchBlackColor(const QColor& c)
{
    store(keyswitchBlackColor, c);
}

void kzKeyboardDisplay::setCurKeyswitchWhiteColor(const QColor& c)
{
    store(curKeyswitchWhiteColor, c);
}

void kzKeyboardDisplay::setCurKeyswitchBlackColor(const QColor& c)
{
    store(curKeyswitchBlackColor, c);
}

void kzKeyboardDisplay::setRexWhiteColor(const QColor& c)
{
    store(rexWhiteColor, c);
}

void kzKeyboardDisplay::setRexBlackColor(const QColor& c)
{
    store(rexBlackColor, c);
}

void kzKeyboardDisplay::setCurKeyswitch(int key)
{
    if (key == curKeyswitch)
        return;
    // The old mark goes before the new one is set, so at most one key is marked. The isKey checks
    // matter because std::bitset throws on an index out of range.
    if (isKey(curKeyswitch))
        _keyswitchMarks.reset(static_cast<std::size_t>(curKeyswitch));
    curKeyswitch = key;
    if (isKey(key) && !_keyswitchMarks.test(static_cast<std::size_t>(key))) {
        _keyswitchMarks.set(static_cast<std::size_t>(key));
        scheduleRepaint();
    }
}

void kzKeyboardDisplay::testNoteOn(int key, int)
{
    if (!isKey(key) || _heldKeys.test(static_cast<std::size_t>(key)))
        return;
    _heldKeys.set(static_cast<std::size_t>(key));
    scheduleRepaint();
}

void kzKeyboardDisplay::testNoteOff(int key)
{
    if (!isKey(key) || !_heldKeys.test(static_cast<std::size_t>(key)))
        return;
    _heldKeys.reset(static_cast<std::size_t>(key));
    scheduleRepaint();
}

// Geometry: the white keys share the width; a black key sits on the edge
// between two white ones, shifted by its offset.

int kzKeyboardDisplay::whiteKeysBefore(int key) const
{
    // Counts from lowKey up to but not including key. With lowKey 36 and key 40, the keys 36 and
    // 38 are white, so the result is 2.
    int count = 0;
    for (int k = lowKey; k < key; ++k)
        count += isBlackKey(k) ? 0 : 1;
    return count;
}

int kzKeyboardDisplay::whiteKeyCount() const
{
    // The + 1 includes highKey itself: 36..96 holds 36 white keys.
    return highKey < lowKey ? 0 : whiteKeysBefore(highKey + 1);
}

int kzKeyboardDisplay::blackOffset(int key) const
{
    switch (pitchClass(key)) {
    case 1:
        return blackOffsetCis;
    case 3:
        return blackOffsetDis;
    case 6:
        return blackOffsetFis;
    case 8:
        return blackOffsetGis;
    case 10:
        return blackOffsetAis;
    default:
        return 0;
    }
}

// Mirrors a rectangle when the keyboard runs right to left: in a width of 200, x 10 and width 20
// move to x = 200 - 10 - 20 = 170. The geometry before this step is worked out left to right.
QRect kzKeyboardDisplay::placed(QRect r) const
{
    if (!drawLeftToRight)
        r.moveLeft(width() - r.x() - r.width());
    return r;
}

QRect kzKeyboardDisplay::keyRect(int key) const
{
    const int whites = whiteKeyCount();
    if (!isKey(key) || key < lowKey || key > highKey || whites == 0)
        return {};
    // Stays a double so that rounding errors do not add up across the keys. With a width of 360
    // and 36 white keys each is 10 wide; key 38 has one white key before it and starts at 10.
    const double keyWidth = static_cast<double>(width()) / whites;
    const double edge = whiteKeysBefore(key) * keyWidth;
    if (!isBlackKey(key)) {
        const int x = static_cast<int>(std::lround(edge));
        // The width is the difference of two rounded edges, so neighbours meet without a gap:
        // three white keys in 100 pixels get 33, 34 and 33.
        return placed(QRect(x, 0, static_cast<int>(std::lround(edge + keyWidth)) - x, height()));
    }
    const int w = std::max(1, static_cast<int>(keyWidth * kBlackWidth));
    // Centred on the edge between its white neighbours: with white keys 10 wide, key 37 is 6 wide
    // and starts at 10 - 3 = 7 before its offset.
    const int x = static_cast<int>(std::lround(edge - w / 2.0)) + blackOffset(key);
    return placed(QRect(x, 0, w, static_cast<int>(height() * kBlackHeight)));
}

int kzKeyboardDisplay::keyAt(QPoint p) const
{
    if (!rect().contains(p))
        return -1;
    // Black keys lie on top.
    for (const bool black : {true, false}) {
        // The shown range may reach beyond 0..127, so the loop is held to valid keys.
        for (int key = std::max(lowKey, 0); key <= std::min(highKey, kKeyCount - 1); ++key) {
            if (isBlackKey(key) == black && keyRect(key).contains(p))
                return key;
        }
    }
    return -1;
}

// Painting.

void kzKeyboardDisplay::drawKey(QPainter* painter, int key)
{
    const QRect r = keyRect(key);
    if (r.isEmpty())
        return;
    const bool black = isBlackKey(key);
    QColor fill = black ? kBlackKey : kWhiteKey;
    if (isKeyswitchMarked(key))
        fill = black ? curKeyswitchBlackColor : curKeyswitchWhiteColor;
    // Checked last, so a held key shows the highlight colour even when it is also the marked key
    // switch.
    if (isHeld(key))
        fill = palette().color(QPalette::Highlight);
    painter->save();
    if (!sounds(key))
        painter->setOpacity(std::clamp(inactiveDrawIntensity / kFullIntensity, 0.0, 1.0));
    painter->setPen(kKeyEdge);
    painter->setBrush(fill);
    // A one-pixel pen draws an outline one pixel wider and higher than the rectangle given, so
    // this keeps it inside the key.
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->restore();
}

void kzKeyboardDisplay::paintContent(QPainter* painter)
{
    drawLayers(painter, 0, 0, 0);
    const int first = std::max(lowKey, 0);
    const int last = std::min(highKey, kKeyCount - 1);
    // White keys go first, because a later white key would cover part of the black one before it;
    // keyAt searches in the opposite order to match.
    for (const bool black : {false, true}) {
        for (int key = first; key <= last; ++key) {
            if (isBlackKey(key) == black)
                drawKey(painter, key);
        }
    }
}

void kzKeyboardDisplay::paintEvent(QPaintEvent* e)
{
    paintChildEvent(e);
}

void kzKeyboardDisplay::resizeEvent(QResizeEvent* e)
{
    if (resizeEventHook(e))
        QWidget::resizeEvent(e);
    scheduleRepaint();
}

void kzKeyboardDisplay::moveEvent(QMoveEvent* e)
{
    if (moveEventHook(e))
        QWidget::moveEvent(e);
    scheduleRepaint();
}

// Playing: a press plays the key under the pointer, louder toward the
// key's front; with glissando a drag plays each key it reaches.

void kzKeyboardDisplay::play(int key, const QPoint& at)
{
    const QRect r = keyRect(key);
    // Depth is 0 at the key's top and nears 1 at its front. Halfway down, 0.5 * 126 = 63 gives
    // velocity 64.
    const double depth = r.height() > 0 ? static_cast<double>(at.y() - r.y()) / r.height() : 1.0;
    const int velocity = std::clamp(1 + static_cast<int>(depth * (kMaxVelocity - 1)), 1, kMaxVelocity);
    _playedKey = key;
    Q_EMIT noteOn(key, velocity);
}

void kzKeyboardDisplay::releasePlayed()
{
    if (_playedKey < 0)
        return;
    const int key = _playedKey;
    // Cleared before the signal goes out, so a slot that leads back here does not send a second
    // noteOff.
    _playedKey = -1;
    Q_EMIT noteOff(key);
}

void kzKeyboardDisplay::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const int key = keyAt(e->pos());
    // Ends a note still sounding before play overwrites _playedKey, which would lose the key to
    // release.
    releasePlayed();
    if (key >= 0 && sounds(key))
        play(key, e->pos());
    e->accept();
}

void kzKeyboardDisplay::mouseMoveEvent(QMouseEvent* e)
{
    const int key = keyAt(e->pos());
    if (key != _hoveredKey) {
        _hoveredKey = key;
        Q_EMIT hoveringKey(key);
    }
    // A drag counts only if the press started a note. Over a gap or a key outside the sounding
    // range the old note keeps sounding until another key is reached or the button is released.
    if (glissando && (e->buttons() & Qt::LeftButton) && _playedKey >= 0 && key != _playedKey && key >= 0 &&
        sounds(key)) {
        releasePlayed();
        play(key, e->pos());
    }
}

void kzKeyboardDisplay::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        releasePlayed();
}

void kzKeyboardDisplay::leaveEvent(QEvent*)
{
    if (_hoveredKey != -1) {
        _hoveredKey = -1;
        Q_EMIT hoveringKey(-1);
    }
}

void kzKeyboardDisplay::contextMenuEvent(QContextMenuEvent* e)
{
    Q_EMIT contextMenuRequested(keyAt(e->pos()), mapToGlobal(e->pos()));
}
