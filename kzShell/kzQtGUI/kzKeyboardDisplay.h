/*
 * Keeps a piano keyboard's ranges, marks, colours and offsets as plain members that Qt properties
 * read directly and write through setters. Two ranges act independently: lowKey to highKey decides
 * which keys are laid out, and activeLowKey to activeHighKey which of them play and are drawn
 * undimmed. Picture data goes into the ChildPainter layers through string properties, and mouse
 * input leaves as signals. Private helpers handle the geometry, on which both painting and hit
 * testing rest.
 */
#pragma once

#include "kzShell/kzQtGUI/ChildPainter.h"

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <bitset>

// The toolkit's on-screen piano keyboard: a visible key range inside a
// playable one, the current key-switch key and the held keys marked, keys
// outside the sounding range dimmed. It reports played notes, the hovered
// key and context-menu requests by MIDI note number (0..127). Its render
// layers are the keyboard's background; the keys are drawn over them.
class kzKeyboardDisplay : public QWidget, public ChildPainter {
    Q_OBJECT
    Q_PROPERTY(QString renderData READ renderData WRITE setRenderDataString)
    Q_PROPERTY(QString render2Data READ render2Data WRITE setRender2DataString)
    Q_PROPERTY(QString render3Data READ render3Data WRITE setRender3DataString)
    Q_PROPERTY(QString render4Data READ render4Data WRITE setRender4DataString)
    Q_PROPERTY(QString render5Data READ render5Data WRITE setRender5DataString)
    Q_PROPERTY(QString render6Data READ render6Data WRITE setRender6DataString)
    Q_PROPERTY(QString render7Data READ render7Data WRITE setRender7DataString)
    Q_PROPERTY(QString render8Data READ render8Data WRITE setRender8DataString)
    Q_PROPERTY(int lowKey MEMBER lowKey WRITE setLowKey)
    Q_PROPERTY(int highKey MEMBER highKey WRITE setHighKey)
    Q_PROPERTY(int selectedKey MEMBER selectedKey WRITE setSelectedKey)
    Q_PROPERTY(int curKeyswitch MEMBER curKeyswitch WRITE setCurKeyswitch)
    Q_PROPERTY(int octaveNoLayer MEMBER octaveNoLayer WRITE setOctaveNoLayer)
    Q_PROPERTY(int lowestKey MEMBER lowestKey WRITE setLowestKey)
    Q_PROPERTY(int highestKey MEMBER highestKey WRITE setHighestKey)
    Q_PROPERTY(int activeLowKey MEMBER activeLowKey WRITE setActiveLowKey)
    Q_PROPERTY(int activeHighKey MEMBER activeHighKey WRITE setActiveHighKey)
    Q_PROPERTY(int inactiveDrawIntensity MEMBER inactiveDrawIntensity WRITE setInactiveDrawIntensity)
    Q_PROPERTY(int blackOffsetCis MEMBER blackOffsetCis WRITE setBlackOffsetCis)
    Q_PROPERTY(int blackOffsetDis MEMBER blackOffsetDis WRITE setBlackOffsetDis)
    Q_PROPERTY(int blackOffsetFis MEMBER blackOffsetFis WRITE setBlackOffsetFis)
    Q_PROPERTY(int blackOffsetGis MEMBER blackOffsetGis WRITE setBlackOffsetGis)
    Q_PROPERTY(int blackOffsetAis MEMBER blackOffsetAis WRITE setBlackOffsetAis)
    Q_PROPERTY(bool drawLeftToRight MEMBER drawLeftToRight WRITE setDrawLeftToRight)
    Q_PROPERTY(bool glissando MEMBER glissando WRITE setGlissando)
    Q_PROPERTY(QColor keyswitchWhiteColor MEMBER keyswitchWhiteColor WRITE setKeyswitchWhiteColor)
    Q_PROPERTY(QColor keyswitchBlackColor MEMBER keyswitchBlackColor WRITE setKeyswitchBlackColor)
    Q_PROPERTY(QColor curKeyswitchWhiteColor MEMBER curKeyswitchWhiteColor WRITE setCurKeyswitchWhiteColor)
    Q_PROPERTY(QColor curKeyswitchBlackColor MEMBER curKeyswitchBlackColor WRITE setCurKeyswitchBlackColor)
    Q_PROPERTY(QColor rexWhiteColor MEMBER rexWhiteColor WRITE setRexWhiteColor)
    Q_PROPERTY(QColor rexBlackColor MEMBER rexBlackColor WRITE setRexBlackColor)

public:
    // Sizes both bit sets and bounds isKey, so the three stay in step.
    static constexpr int kKeyCount = 128;
    static constexpr int kMaxVelocity = 127;

    explicit kzKeyboardDisplay(QWidget* parent = nullptr);
    ~kzKeyboardDisplay() override;

    // Guards the bit sets: a key has to pass this test before it is used as an index.
    static bool isKey(int key) { return key >= 0 && key < kKeyCount; }
    // Works from the pitch class alone, so it accepts numbers outside 0..127 too.
    static bool isBlackKey(int key);
    bool isKeyswitchMarked(int key) const { return isKey(key) && _keyswitchMarks.test(static_cast<std::size_t>(key)); }
    bool isHeld(int key) const { return isKey(key) && _heldKeys.test(static_cast<std::size_t>(key)); }
    // Gives 0 or 1, because setCurKeyswitch clears the old mark before setting another.
    int markedKeyswitchCount() const { return static_cast<int>(_keyswitchMarks.count()); }
    // The key under a point of the widget; -1 for none.
    int keyAt(QPoint p) const;
    // The key's rectangle; empty for a key outside the shown range.
    QRect keyRect(int key) const;

    // The property numbers run one ahead of the layer index: renderData is layer 0 and render2Data
    // is layer 1, up to render8Data on layer 7.
    QString renderData() const { return layer(0).toString(); }
    QString render2Data() const { return layer(1).toString(); }
    QString render3Data() const { return layer(2).toString(); }
    QString render4Data() const { return layer(3).toString(); }
    QString render5Data() const { return layer(4).toString(); }
    QString render6Data() const { return layer(5).toString(); }
    QString render7Data() const { return layer(6).toString(); }
    QString render8Data() const { return layer(7).toString(); }

    // Takes the key as given, without comparing it to highKey. While highKey is below lowKey there
    // are no white keys, and keyRect is empty for each key.
    void setLowKey(int key);
    void setHighKey(int key);
    void setSelectedKey(int key);
    // A number outside 0..127, such as -1, is stored but marks no key.
    void setCurKeyswitch(int key);
    void setOctaveNoLayer(int number);
    void setLowestKey(int key);
    void setHighestKey(int key);
    void setActiveLowKey(int key);
    void setActiveHighKey(int key);
    // Out of 256 and clamped when drawn: 0 makes inactive keys invisible, 256 or more draws them
    // fully.
    void setInactiveDrawIntensity(int intensity);
    // The five offsets are in pixels and are added before mirroring, so a positive one moves the
    // key right, or left when the keyboard runs right to left.
    void setBlackOffsetCis(int offset);
    void setBlackOffsetDis(int offset);
    void setBlackOffsetFis(int offset);
    void setBlackOffsetGis(int offset);
    void setBlackOffsetAis(int offset);
    void setDrawLeftToRight(bool on);
    void setGlissando(bool on);
    void setKeyswitchWhiteColor(const QColor& c);
    void setKeyswitchBlackColor(const QColor& c);
    void setCurKeyswitchWhiteColor(const QColor& c);
    void setCurKeyswitchBlackColor(const QColor& c);
    void setRexWhiteColor(const QColor& c);
    void setRexBlackColor(const QColor& c);

    // Draws the layers at frame 0 and then the keys, so an opaque key hides the background under
    // it.
    void paintContent(QPainter* painter) override;

Q_SIGNALS:
    // Sent for mouse playing, with a velocity of 1..127.
    void noteOn(int key, int vel);
    // Names the key that noteOn reported, even if the pointer has since moved elsewhere.
    void noteOff(int key);
    // Sent when the key under the pointer changes, not for each move; -1 means no key.
    void hoveringKey(int key);
    // The key is -1 when the menu is asked for off the keys; the position is in global
    // coordinates.
    void contextMenuRequested(int key, QPoint pos);

public Q_SLOTS:
    void setRenderDataString(QString s) { layer(0).fromString(s, true); }
    void setRender2DataString(QString s) { layer(1).fromString(s, true); }
    void setRender3DataString(QString s) { layer(2).fromString(s, true); }
    void setRender4DataString(QString s) { layer(3).fromString(s, true); }
    void setRender5DataString(QString s) { layer(4).fromString(s, true); }
    void setRender6DataString(QString s) { layer(5).fromString(s, true); }
    void setRender7DataString(QString s) { layer(6).fromString(s, true); }
    void setRender8DataString(QString s) { layer(7).fromString(s, true); }

private Q_SLOTS:
    // Marks a key as held for drawing without emitting noteOn; the velocity is ignored. A second
    // call for a held key changes nothing.
    void testNoteOn(int key, int vel);
    void testNoteOff(int key);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    // Defined in the source file, so it can be used only from there.
    template <typename T> void store(T& member, const T& v);
    int whiteKeysBefore(int key) const;
    int whiteKeyCount() const;
    int blackOffset(int key) const;
    // Has to be the last step in computing a rectangle, as it may mirror it.
    QRect placed(QRect r) const;
    void drawKey(QPainter* painter, int key);
    // Both ends are included; with activeLowKey above activeHighKey no key sounds.
    bool sounds(int key) const { return key >= activeLowKey && key <= activeHighKey; }
    // Expects releasePlayed to have run first, as it overwrites the key to be released.
    void play(int key, const QPoint& at);
    void releasePlayed();

    // The defaults show 61 keys, five octaves from C to C.
    int lowKey = 36;
    int highKey = 96;
    int selectedKey = -1;
    int octaveNoLayer = 0;
    int curKeyswitch = -1;
    std::bitset<kKeyCount> _keyswitchMarks;
    bool glissando = false;
    int lowestKey = 0;
    int highestKey = kKeyCount - 1;
    int activeLowKey = 0;
    int activeHighKey = kKeyCount - 1;
    // Half opacity: 128 / 256 = 0.5.
    int inactiveDrawIntensity = 128;
    bool drawLeftToRight = true;
    // Set and cleared by the test slots alone; a key played with the mouse is not added here.
    std::bitset<kKeyCount> _heldKeys;
    int blackOffsetCis = 0;
    int blackOffsetDis = 0;
    int blackOffsetFis = 0;
    int blackOffsetGis = 0;
    int blackOffsetAis = 0;
    QColor keyswitchBlackColor{40, 90, 160};
    QColor keyswitchWhiteColor{120, 170, 230};
    QColor curKeyswitchBlackColor{160, 60, 30};
    QColor curKeyswitchWhiteColor{240, 130, 80};
    QColor rexBlackColor{40, 120, 60};
    QColor rexWhiteColor{130, 210, 140};
    // The key whose noteOff is still owed, or -1 when the mouse plays nothing.
    int _playedKey = -1;
    // The key last reported by hoveringKey, kept so that moves within one key stay silent.
    int _hoveredKey = -1;
};
