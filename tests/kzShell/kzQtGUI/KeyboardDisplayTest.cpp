// The keyboard display: key-switch and held-key marks, repaints only on
// change, and the keys it plays.
#include "SkinTestSupport.h"
#include "WidgetEvents.h"

#include "kzShell/kzQtGUI/kzKeyboardDisplay.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using ormel2test::grabWidget;

// Exercises the keyboard display through its properties, its note slots and mouse events, and
// checks its marks, its repaint requests and the notes it emits. SetUp shows two octaves, keys 48
// to 71, on 280 pixels and renders once. A repaint mark stays set until the next rendering, so a
// test settles or grabs the widget before it expects a new request.
class KeyboardDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        keyboard.setGeometry(0, 0, 280, 60);
        keyboard.setProperty("lowKey", 48);
        keyboard.setProperty("highKey", 71);
        keyboard.show();
        settle();
    }

    // Renders, so that the next change is seen as a new repaint request.
    void settle() { grabWidget(&keyboard, "Keyboard"); }
    bool repaintAsked() const { return keyboard.repaintMarked(); }
    // The slot is called by name; widget and caller share a thread, so it has run by the time the
    // call returns.
    void noteOn(int key) { QMetaObject::invokeMethod(&keyboard, "testNoteOn", Q_ARG(int, key), Q_ARG(int, 100)); }
    void noteOff(int key) { QMetaObject::invokeMethod(&keyboard, "testNoteOff", Q_ARG(int, key)); }

    ormel2test::WithApplication application;
    kzKeyboardDisplay keyboard;
};

TEST_F(KeyboardDisplayTest, OnlyTheCurrentKeySwitchIsMarked)
{
    // Key 36 lies below the lowest displayed key, 48, and is still marked: the displayed range
    // does not limit key switches.
    keyboard.setProperty("curKeyswitch", 36);
    EXPECT_TRUE(keyboard.isKeyswitchMarked(36));
    keyboard.setProperty("curKeyswitch", 40);
    EXPECT_FALSE(keyboard.isKeyswitchMarked(36));
    EXPECT_TRUE(keyboard.isKeyswitchMarked(40));
    EXPECT_EQ(keyboard.markedKeyswitchCount(), 1);
    keyboard.setProperty("curKeyswitch", -1);
    EXPECT_EQ(keyboard.markedKeyswitchCount(), 0);
    keyboard.setProperty("curKeyswitch", 300);
    EXPECT_EQ(keyboard.markedKeyswitchCount(), 0);
    // A number that is no key leaves nothing marked, but the property still returns it as written.
    EXPECT_EQ(keyboard.property("curKeyswitch").toInt(), 300);
}

TEST_F(KeyboardDisplayTest, HeldMarksChangeOnlyForKeysThatExist)
{
    noteOn(200);
    noteOff(-1);
    EXPECT_FALSE(repaintAsked());
    noteOn(60);
    EXPECT_TRUE(keyboard.isHeld(60));
    EXPECT_TRUE(repaintAsked());
    // Besides keeping the picture for comparison, this clears the repaint mark, so the second
    // note-on starts from a clean state.
    const QImage held = grabWidget(&keyboard, "KeyboardHeld");
    // A second note-on of a held key asks for nothing.
    noteOn(60);
    EXPECT_FALSE(repaintAsked());
    noteOff(60);
    EXPECT_FALSE(keyboard.isHeld(60));
    EXPECT_TRUE(repaintAsked());
    EXPECT_NE(grabWidget(&keyboard, "KeyboardReleased"), held);
}

TEST_F(KeyboardDisplayTest, UnchangedWritesAndGlissandoNeverRepaint)
{
    keyboard.setProperty("glissando", true);
    EXPECT_FALSE(repaintAsked());
    const char* const ints[] = {"lowKey", "highKey", "selectedKey", "octaveNoLayer", "activeLowKey",
        "inactiveDrawIntensity", "blackOffsetCis", "blackOffsetAis"};
    for (const char* name : ints) {
        keyboard.setProperty(name, keyboard.property(name));
        EXPECT_FALSE(repaintAsked()) << name;
        keyboard.setProperty(name, keyboard.property(name).toInt() + 1);
        EXPECT_TRUE(repaintAsked()) << name;
        // Puts the old value back and renders, so the next property starts with the original
        // keyboard and no request pending.
        keyboard.setProperty(name, keyboard.property(name).toInt() - 1);
        settle();
    }
    keyboard.setProperty("rexBlackColor", keyboard.property("rexBlackColor"));
    keyboard.setProperty("drawLeftToRight", keyboard.property("drawLeftToRight"));
    EXPECT_FALSE(repaintAsked());
    keyboard.setProperty("rexBlackColor", QColor(1, 2, 3));
    EXPECT_TRUE(repaintAsked());
}

TEST_F(KeyboardDisplayTest, APressPlaysTheKeyUnderThePointer)
{
    // Two octaves from C: fourteen white keys of 20 pixels.
    EXPECT_EQ(keyboard.keyAt(QPoint(5, 55)), 48);
    EXPECT_EQ(keyboard.keyAt(QPoint(25, 55)), 50);
    EXPECT_EQ(keyboard.keyAt(QPoint(20, 10)), 49);
    EXPECT_EQ(keyboard.keyAt(QPoint(275, 55)), 71);
    std::vector<std::pair<char, int>> played;
    QObject::connect(&keyboard, &kzKeyboardDisplay::noteOn, [&](int key, int vel) {
        // In MIDI a note-on with velocity 0 counts as a note-off, so a press must give at least 1.
        EXPECT_GE(vel, 1);
        EXPECT_LE(vel, 127);
        played.emplace_back('+', key);
    });
    QObject::connect(&keyboard, &kzKeyboardDisplay::noteOff, [&](int key) { played.emplace_back('-', key); });
    ormel2test::press(&keyboard, QPointF(25, 55));
    // Without glissando a drag plays nothing new.
    ormel2test::drag(&keyboard, QPointF(45, 55));
    ormel2test::release(&keyboard, QPointF(45, 55));
    keyboard.setProperty("glissando", true);
    ormel2test::press(&keyboard, QPointF(25, 55));
    ormel2test::drag(&keyboard, QPointF(45, 55));
    ormel2test::release(&keyboard, QPointF(45, 55));
    // The first pair is the press without glissando: the drag to x 45 adds nothing, and the
    // release ends 50. With glissando the same drag ends 50 before it starts 52, and the release
    // then ends 52, so no two keys sound together.
    const std::vector<std::pair<char, int>> expected = {
        {'+', 50}, {'-', 50}, {'+', 50}, {'-', 50}, {'+', 52}, {'-', 52}};
    EXPECT_EQ(played, expected);

    // Keys outside the sounding range do not play.
    keyboard.setProperty("activeLowKey", 60);
    played.clear();
    ormel2test::press(&keyboard, QPointF(25, 55));
    EXPECT_TRUE(played.empty());
}

} // namespace
