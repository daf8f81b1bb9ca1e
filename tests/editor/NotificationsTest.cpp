// The notifications that put a DSP's data items into widgets, from a fake
// DSP that answers the data ids the editor shows.

#include "editor/NotificationFactory.h"
#include "kiv/FourCC.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzMeter.h"
#include "kzShell/kzQtGUI/kzPoti.h"
#include "kzShell/kzQtGUI/kzPushButton.h"
#include "parameters/kzDSP.h"
#include "parameters/kzObserver.h"

#include "support/ScopedApplication.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using Factory = NotificationFactory;

// Both caption ids are four-character codes packed into 32 bits, and they travel through the same
// int parameter as small ids such as 162. Under 'fx1c' a knob reads item 108, or 109 if its object
// name is FX1_SendParam2; under 'fx2c' it reads 111, or 112 if it is named FX2_SendParam2.
constexpr std::uint32_t kFx1 = kiv::fourCC("fx1c");
constexpr std::uint32_t kFx2 = kiv::fourCC("fx2c");

// Answers its data items as the root DSP does: texts and 4-byte levels.
class FakeDsp : public kzDSP {
public:
    FakeDsp()
        : kzDSP(nullptr, nullptr)
    { }

    // The pointer leads into the byte array kept in items, so it holds until that item is replaced
    // or erased. An id without an item gives null and size 0, while an empty text gives a non-null
    // pointer with size 0.
    const void* getData(std::uint32_t id, int* size) override
    {
        const auto it = items.find(id);
        if (size)
            *size = it == items.end() ? 0 : it->second.size();
        return it == items.end() ? nullptr : it->second.constData();
    }
    // count() is asked first because operator[] alone would add an entry for an index that was
    // merely read.
    float getParameter(int index) override { return values.count(index) ? values[index] : 0.0f; }

    // A text as the part items carry it: its length, no zero byte counted.
    void text(std::uint32_t id, const char* value) { items[id] = QByteArray(value); }
    void level(std::uint32_t id, float value)
    {
        // Copies the raw bytes of the float in the machine's own byte order. The item is then four
        // bytes long, the size a level must have to move a meter.
        items[id] = QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void raise(int event, int index) { notifyObserver(event, index, 0.0f); }

    std::map<std::uint32_t, QByteArray> items;
    std::map<int, float> values;
};

class Notifications : public testing::Test {
protected:
    // The factory hands out a raw pointer, which the unique_ptr takes over. An id the factory does
    // not know comes back as null, so the result has to be tested before use.
    std::unique_ptr<Notification> make(QObject* widget, std::uint32_t id)
    {
        return std::unique_ptr<Notification>(factory.createNotification(widget, "", &dsp, static_cast<int>(id)));
    }
    // Triggers the notification of id on the widget, as the Dispatcher does.
    bool show(QObject* widget, std::uint32_t id)
    {
        // False has two causes, no notification for the id or a trigger() that reports false, and
        // a caller cannot tell them apart. The notification is gone on return, so what the tests
        // read afterwards is what it left in the widget.
        std::unique_ptr<Notification> notification = make(widget, id);
        return notification && notification->trigger();
    }

    // Declared first, so it is built before the other members and torn down after them. The
    // widgets are locals of the test bodies and so live wholly within its lifetime.
    ormel2test::ScopedApplication application;
    FakeDsp dsp;
    Factory factory;
};

TEST_F(Notifications, TheFactoryKnowsTheEditorsDataIdsOnly)
{
    QObject widget;
    struct Case {
        std::uint32_t id;
        const char* kind;
    };
    // The first matching type wins. A dynamic_cast of null gives null, so a missing notification
    // falls through to the last line and becomes "none", while an unlisted type becomes "other".
    const auto kindOf = [](Notification* n) -> std::string {
        if (dynamic_cast<Factory::TextNotification*>(n))
            return "text";
        if (dynamic_cast<Factory::FloatValueNotification*>(n))
            return "level";
        if (dynamic_cast<Factory::PartNameNotification*>(n))
            return "name";
        if (dynamic_cast<Factory::PathNotification*>(n))
            return "path";
        if (dynamic_cast<Factory::DynamicTextNotification*>(n))
            return "caption";
        return n ? "other" : "none";
    };
    // The ids sit on both sides of the range ends: 162 and 169 are texts but 161 and 170 are
    // unknown, 182 and 187 are levels but 181 and 188 are unknown.
    for (const Case c : {Case{161, "none"}, Case{162, "text"}, Case{165, "text"}, Case{166, "text"}, Case{169, "text"},
             Case{170, "none"}, Case{181, "none"}, Case{182, "level"}, Case{187, "level"}, Case{188, "none"},
             Case{3000, "name"}, Case{3001, "path"}, Case{3002, "none"}, Case{kFx1, "caption"}, Case{kFx2, "caption"},
             Case{kiv::fourCC("fx3c"), "none"}}) {
        const std::unique_ptr<Notification> n = make(&widget, c.id);
        EXPECT_EQ(kindOf(n.get()), c.kind) << c.id;
        if (auto* const held = dynamic_cast<Factory::BaseNotification*>(n.get())) {
            EXPECT_EQ(held->source(), &dsp);
            EXPECT_EQ(held->id(), static_cast<int>(c.id));
            EXPECT_EQ(held->widget(), &widget);
        }
    }
}

TEST_F(Notifications, ACategoryShowsOnTheLoadButtonUnderItsButtonNumber)
{
    kzPushButton button;
    struct Case {
        const char* name;
        const char* shown;
    };
    // Three digits and a space replace the four digits, and the rest of the name follows with its
    // own space, hence two before Organ. In these cases 28 comes off the number: 40 gives 012, 31
    // gives 003, 56 gives 028. The exceptions are 54 and 55, which trade places as 027 and 026. 27
    // would fall below zero and keeps its name, as does a name without a number.
    for (const Case c : {Case{"0040 Organ", "012  Organ"}, Case{"Piano", "Piano"}, Case{"0027 Bass", "0027 Bass"},
             Case{"0031", "003 "}, Case{"0055 Pads", "026  Pads"}, Case{"0054 Pads", "027  Pads"},
             Case{"0056 Pads", "028  Pads"}, Case{"", ""}}) {
        dsp.text(163, c.name);
        EXPECT_TRUE(show(&button, 163)) << c.name;
        EXPECT_EQ(button.layer(0).text.toStdString(), c.shown) << c.name;
        EXPECT_EQ(button.onLayer().text.toStdString(), c.shown) << c.name;
    }
    // With part B's patch parameter at its end the button shows no category.
    dsp.text(163, "0040 Organ");
    dsp.values[167] = 1.0f;
    show(&button, 163);
    EXPECT_EQ(button.layer(0).text, "");
    // 0.99 still counts as short of the end, so the category comes back.
    dsp.values[167] = 0.99f;
    show(&button, 163);
    EXPECT_EQ(button.layer(0).text, "012  Organ");
}

TEST_F(Notifications, APatchNameShowsOnTheNameFrameWithPiratesForSlaves)
{
    kzFrame frame;
    dsp.text(166, "Slave Lead Slave");
    // The frame reports false although its text has changed, so the result of trigger() does not
    // say whether a text arrived. Both occurrences of the word are replaced, not just the first.
    EXPECT_FALSE(show(&frame, 166));
    EXPECT_EQ(frame.layer(0).text, "Pirate Lead Pirate");
    // Only the frame changes the word; a button keeps it.
    kzPushButton button;
    EXPECT_TRUE(show(&button, 166));
    EXPECT_EQ(button.layer(0).text, "Slave Lead Slave");
    // A missing item is an empty text; other widgets are left alone.
    dsp.items.erase(166);
    show(&frame, 166);
    EXPECT_EQ(frame.layer(0).text, "");
    QObject plain;
    EXPECT_FALSE(show(&plain, 166));
}

TEST_F(Notifications, ALevelOfFourBytesMovesTheMeterAndNothingElseDoes)
{
    kzMeter meter;
    dsp.level(184, 0.25f);
    EXPECT_TRUE(show(&meter, 184));
    EXPECT_DOUBLE_EQ(meter.currentValue(), 0.25);
    // An item that is present but eight bytes long is refused just like a missing one. The meter
    // keeps its 0.25 through both instead of dropping to zero.
    dsp.items[184] = QByteArray(8, '\0');
    EXPECT_FALSE(show(&meter, 184));
    dsp.items.erase(184);
    EXPECT_FALSE(show(&meter, 184));
    EXPECT_DOUBLE_EQ(meter.currentValue(), 0.25);
    kzFrame frame;
    dsp.level(186, 0.5f);
    EXPECT_FALSE(show(&frame, 186));
}

TEST_F(Notifications, APresetNameLongerThanTheButtonIsShortenedInTheMiddle)
{
    kzPushButton button;
    button.resize(193, 20);
    const QString longName = QStringLiteral("A very long preset name that does not fit the button at all");
    // The item carries its terminating zero byte inside its size. The limit checked below is 193 -
    // 40 = 153 pixels, measured in the button's own font, and U+2026 is the single ellipsis
    // character.
    dsp.items[3000] = longName.toUtf8() + '\0';
    EXPECT_TRUE(show(&button, 3000));
    const QString shown = button.layer(0).text;
    EXPECT_NE(shown, longName);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A ")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("all")));
    EXPECT_LE(QFontMetrics(button.font()).horizontalAdvance(shown), 193 - 40);
    EXPECT_EQ(button.onLayer().text, shown);
    // Five bytes are the four letters and the zero byte. The comparison below would fail if that
    // zero ended up in the shown text.
    dsp.items[3000] = QByteArray("Init", 5);
    show(&button, 3000);
    EXPECT_EQ(button.layer(0).text, "Init");
}

TEST_F(Notifications, EffectCaptionsNameTheKnobsAndHideTheUnusedOne)
{
    kzPoti first;
    kzPoti second;
    second.setObjectName(QStringLiteral("FX1_SendParam2"));
    kzPoti other;
    other.setObjectName(QStringLiteral("FX2_SendParam2"));
    // A widget that was never shown already counts as hidden, so without this the isHidden() check
    // on the second knob would hold even if the notification did nothing.
    for (kzPoti* knob : {&first, &second, &other})
        knob->show();
    dsp.text(108, "Time");
    dsp.text(109, "");
    dsp.text(111, "Rate");
    dsp.text(112, "Depth");
    // The first knob has no object name and so reads item 108. The second reads 109, whose text is
    // empty, and an empty caption hides the knob.
    EXPECT_TRUE(show(&first, kFx1));
    EXPECT_TRUE(show(&second, kFx1));
    EXPECT_EQ(first.layer(0).text, "Time");
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(second.isHidden());
    // The FX2 knob named for the second caption reads it; under 'fx1c' it reads the first.
    show(&other, kFx2);
    EXPECT_EQ(other.layer(0).text, "Depth");
    show(&other, kFx1);
    EXPECT_EQ(other.layer(0).text, "Time");
    EXPECT_EQ(Factory::DynamicTextNotification::captionId(static_cast<int>(kFx2), "FX1_SendParam2"), 111u);
}

// Both bases are needed: show() takes a QObject, and the path arrives through PresetPathTarget.
// Calls are kept as "callerId path", so one string comparison checks both arguments.
class PathLog : public QObject, public PresetPathTarget {
public:
    void setCurrentPath(int callerId, const QString& path) override
    {
        calls.push_back(std::to_string(callerId) + " " + path.toStdString());
    }
    std::vector<std::string> calls;
};

TEST_F(Notifications, ThePresetPathGoesToThePresetList)
{
    PathLog list;
    // The text has 21 characters, and the 22nd byte is its terminating zero, which must not reach
    // the target.
    dsp.items[3001] = QByteArray("Factory/Pads/Warm.tfx", 22);
    EXPECT_TRUE(show(&list, 3001));
    dsp.items.erase(3001);
    // Unlike the texts and levels, a path notification reports true even with nothing to deliver
    // or no target to take it. The single entry in list.calls shows that the missing item caused
    // no call.
    EXPECT_TRUE(show(&list, 3001));
    QObject other;
    EXPECT_TRUE(show(&other, 3001));
    EXPECT_EQ(list.calls, std::vector<std::string>{"0 Factory/Pads/Warm.tfx"});
}

TEST_F(Notifications, UserItemsChangeWhenReportedIdleItemsAtEveryFlush)
{
    // Built before the widgets, so it is destroyed after them. The children get no dispatcher of
    // their own; it is set on their parent before their targets are assigned.
    Dispatcher dispatcher(&dsp);
    dispatcher.setHook(new Factory());
    kzFrame parent;
    setDispatcherProperty(&parent, &dispatcher);
    auto* const name = new kzFrame(&parent);
    auto* const meter = new kzMeter(&parent);
    dsp.text(166, "Strings");
    dsp.level(182, 0.5f);
    // The data is in place before the target is set, because a user item is read at that moment.
    // Set the other way round, the frame would miss "Strings" until a change was reported.
    name->setProperty("target", QStringLiteral("./user:166"));
    meter->setProperty("target", QStringLiteral("./idle:182"));
    // A user item shows at once, an idle item at the next flush.
    EXPECT_EQ(name->layer(0).text, "Strings");
    EXPECT_DOUBLE_EQ(meter->currentValue(), 0.0);
    dispatcher.flushPending();
    EXPECT_DOUBLE_EQ(meter->currentValue(), 0.5);

    dsp.text(166, "Brass");
    dsp.level(182, 0.75f);
    // Replacing the bytes in the DSP is not enough; the frame keeps the old text until the change
    // event for item 166 is raised. That event leaves the idle meter alone, which waits for the
    // next flush.
    EXPECT_EQ(name->layer(0).text, "Strings");
    dsp.raise(kzEventDataChanged, 166);
    EXPECT_EQ(name->layer(0).text, "Brass");
    EXPECT_DOUBLE_EQ(meter->currentValue(), 0.5);
    dispatcher.flushPending();
    EXPECT_DOUBLE_EQ(meter->currentValue(), 0.75);
    setDispatcherProperty(&parent, nullptr);
}

} // namespace
