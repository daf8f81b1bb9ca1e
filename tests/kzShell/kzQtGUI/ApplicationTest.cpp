// Event delivery inside a host, and the toolkit's small system functions.
#include "SkinTestSupport.h"

#include "kzShell/kzQtGUI/kzApplication.h"
#include "platform/win/KeyState.h"
#include "support/DebugCapture.h"
#include "tools/common/TempDir.h"

#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The key-state source is a plain function, so the answer it gives has to live outside it.
Qt::KeyboardModifiers g_heldKeys = Qt::NoModifier;

Qt::KeyboardModifiers heldKeys()
{
    return g_heldKeys;
}

// Holds modifier keys down for the key-state queries while it lives.
struct HeldKeys {
    explicit HeldKeys(Qt::KeyboardModifiers keys)
    {
        g_heldKeys = keys;
        platform::win::setKeyModifierSource(&heldKeys);
    }
    // Goes back to no keys and no source, not to what was set before, so two of these must not be
    // nested.
    ~HeldKeys()
    {
        g_heldKeys = Qt::NoModifier;
        platform::win::setKeyModifierSource(nullptr);
    }
};

// One recorded event; key events leave local at (0, 0).
struct Seen {
    QEvent::Type type;
    QPointF local;
    Qt::KeyboardModifiers modifiers;
};

// Records the mouse and key events that reach it.
class RecordingWidget : public QWidget {
public:
    explicit RecordingWidget(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        // Qt does not deliver a move without a pressed button to a widget that lacks mouse
        // tracking, and the Alt test sends just such a move.
        setMouseTracking(true);
        resize(40, 30);
    }
    std::vector<Seen> seen;
    // Stays -1 until a press arrives.
    int depthSeen = -1;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Has to be read during delivery: the depth is back at 0 once the press has returned to
        // the sender.
        depthSeen = kzApplication::instance()->mouseDepth;
        record(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override { record(e); }
    void mouseMoveEvent(QMouseEvent* e) override { record(e); }
    // The base handler is not called, since it would ignore the event and let it travel on to the
    // parent.
    void keyPressEvent(QKeyEvent* e) override { seen.push_back({e->type(), {}, e->modifiers()}); }
    void keyReleaseEvent(QKeyEvent* e) override { seen.push_back({e->type(), {}, e->modifiers()}); }

private:
    // Keeps the position in floating point, so a test can tell a rounded position from the one it
    // sent.
    void record(QMouseEvent* e) { seen.push_back({e->type(), e->localPos(), e->modifiers()}); }
};

// Sends a mouse event synchronously through the application, so its effects can be checked as soon
// as this returns.
bool send(QObject* receiver, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers,
    Qt::MouseButton button = Qt::LeftButton)
{
    // buttons() means the buttons down after the event, so a release carries none while a press
    // includes its own.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, button, buttons, modifiers);
    return QCoreApplication::sendEvent(receiver, &event);
}

bool sendKey(QObject* receiver, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    return QCoreApplication::sendEvent(receiver, &event);
}

class ApplicationTest : public testing::Test {
protected:
    ApplicationTest()
    {
        // With context as the receiver, the connection ends with the fixture and the lambda cannot
        // run on a dead this.
        QObject::connect(app(), &kzApplication::requestAutomationAt, &context, [this](QWidget* widget, QPoint pos) {
            requests.push_back({widget, pos});
        });
        window.resize(100, 60);
        first.move(0, 0);
        second.move(50, 0);
    }
    static kzApplication* app() { return &ormel2test::skinTestApplication(); }

    ormel2test::WithApplication application;
    std::vector<std::pair<QWidget*, QPoint>> requests;
    // Declared after requests, so the connection is gone before the vector it fills.
    QObject context;
    QWidget window;
    // Members declared after their parent are destroyed first and leave its child list, so window
    // does not try to delete them.
    RecordingWidget first{&window};
    RecordingWidget second{&window};
};

TEST_F(ApplicationTest, ACtrlClickAsksForAutomationOnceWithTheReleasePosition)
{
    send(&first, QEvent::MouseButtonPress, {3.4, 4.6}, Qt::ControlModifier);
    send(&first, QEvent::MouseButtonRelease, {5.6, 7.2}, Qt::ControlModifier);
    ASSERT_EQ(first.seen.size(), 2u);
    EXPECT_EQ(first.depthSeen, 1);
    EXPECT_EQ(app()->mouseDepth, 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, &first);
    // The release at (5.6, 7.2) rounds to (6, 7); the press at (3.4, 4.6) would have given (3, 5).
    EXPECT_EQ(requests[0].second, QPoint(6, 7));

    // Released over another widget: nothing, and nothing pending.
    send(&first, QEvent::MouseButtonPress, {3, 3}, Qt::ControlModifier);
    send(&second, QEvent::MouseButtonRelease, {3, 3}, Qt::ControlModifier);
    // Back over the first widget, this release makes no request either, because the one over the
    // second widget has already ended the click.
    send(&first, QEvent::MouseButtonRelease, {3, 3}, Qt::ControlModifier);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(app()->ctrlClickTarget.pending);
}

TEST_F(ApplicationTest, CtrlAltPressesAndConsumedPressesAreNotDelivered)
{
    {
        HeldKeys alt(Qt::AltModifier);
        send(&first, QEvent::MouseButtonPress, {3, 3}, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(first.seen.empty());
        send(&first, QEvent::MouseButtonRelease, {4, 4}, Qt::ControlModifier | Qt::AltModifier);
        // The press is withheld from the widget but still starts the click, so the release arrives
        // and the request is made.
        EXPECT_EQ(first.seen.size(), 1u);
        EXPECT_EQ(requests.size(), 1u);
    }
    struct Consuming : kzModifierSource {
        int modifierFlags(QObject*, QEvent*) override { return kConsumePress | 1; }
    } source;
    app()->modifierSource = &source;
    QMouseEvent press(QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    // A new event starts out accepted, so it is ignored first; acceptance afterwards must then
    // come from the application, as no widget saw the press.
    press.ignore();
    EXPECT_TRUE(QCoreApplication::sendEvent(&second, &press));
    // The source is a local object, so the application must let go of its address before this
    // scope ends.
    app()->modifierSource = nullptr;
    EXPECT_TRUE(press.isAccepted());
    EXPECT_TRUE(second.seen.empty());
    // Pairs the consumed press with a release, so the application is not left between the two.
    send(&second, QEvent::MouseButtonRelease, {3, 3}, Qt::ControlModifier);
}

TEST_F(ApplicationTest, AMouseEventWithoutTheHeldAltKeyArrivesWithIt)
{
    // The key state says Alt while the event below carries no modifiers; the widget is expected to
    // see the key state's answer.
    HeldKeys alt(Qt::AltModifier);
    send(&first, QEvent::MouseMove, {5.7, 2.2}, Qt::NoModifier, Qt::NoButton);
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_TRUE(first.seen[0].modifiers & Qt::AltModifier);
    // The event that arrives has whole coordinates: (5.7, 2.2) has become (6, 2).
    EXPECT_EQ(first.seen[0].local, QPointF(6, 2));
    EXPECT_EQ(keyboardModifiers(), Qt::AltModifier);
}

TEST_F(ApplicationTest, ArrowKeysOfOneKindTooCloseTogetherAreDropped)
{
    window.show();
    // A key needs a focus widget or an active window to be delivered, so both are set up first.
    QApplication::setActiveWindow(&window);
    first.setFocus();
    // Whatever arrow key came last before, it was not this one.
    sendKey(&first, QEvent::KeyRelease, Qt::Key_Up);
    // Drops the record of the Up release, so that the counts below start from zero.
    first.seen.clear();
    sendKey(&first, QEvent::KeyPress, Qt::Key_Down);
    sendKey(&first, QEvent::KeyPress, Qt::Key_Down);
    // As close in time as the second press, but a release counts as another kind, so two of the
    // three events arrive.
    sendKey(&first, QEvent::KeyRelease, Qt::Key_Down);
    ASSERT_EQ(first.seen.size(), 2u);
    EXPECT_EQ(first.seen[0].type, QEvent::KeyPress);
    EXPECT_EQ(first.seen[1].type, QEvent::KeyRelease);
}

TEST_F(ApplicationTest, ArrowKeysFollowAClickIntoAListsViewport)
{
    // The window owns the list and the button and deletes them with itself.
    auto* list = new QListWidget(&window);
    list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    list->setGeometry(0, 30, 100, 30);
    auto* button = new QPushButton(QStringLiteral("b"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    list->setCurrentRow(0);
    // An item view takes its mouse input in the viewport, so the click goes there and not to the
    // list itself.
    send(list->viewport(), QEvent::MouseButtonPress, {5, 5}, Qt::NoModifier);
    send(list->viewport(), QEvent::MouseButtonRelease, {5, 5}, Qt::NoModifier);
    // The click may have changed the current row, so it is put back to 0 to make the step to row 1
    // visible.
    list->setCurrentRow(0);
    button->setFocus();
    // The button has the focus and is the receiver, yet the list moves from row 0 to 1, because
    // the last click was in its viewport.
    sendKey(button, QEvent::KeyPress, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    // A space stays with its receiver.
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    sendKey(button, QEvent::KeyPress, Qt::Key_Space);
    sendKey(button, QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list->currentRow(), 1);
    // A press elsewhere ends it.
    send(&first, QEvent::MouseButtonPress, {5, 5}, Qt::NoModifier);
}

TEST_F(ApplicationTest, AKeyThatNoWidgetCanTakeIsNotDelivered)
{
    QApplication::setActiveWindow(nullptr);
    first.clearFocus();
    // Asserted, not just expected: with a focus widget or an active window the key could be
    // delivered and the checks below would mean nothing.
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_FALSE(sendKey(&first, QEvent::KeyPress, Qt::Key_A));
    EXPECT_TRUE(first.seen.empty());
}

TEST_F(ApplicationTest, ADropFromOutsideThatMayCopyIsACopy)
{
    class DropTarget : public QWidget {
    protected:
        // Asks for a move whatever was offered, so a copy in the result comes from the application
        // and not from the widget.
        void dropEvent(QDropEvent* e) override
        {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        }
    } target;
    QMimeData data;
    // Copy wins wherever it is possible, with or without Alt held; when a move is all that is
    // offered, the move stays.
    for (const auto& [held, possible, result] :
        {std::tuple{Qt::KeyboardModifiers(), Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
            {Qt::KeyboardModifiers(), Qt::DropActions(Qt::MoveAction), Qt::MoveAction},
            {Qt::KeyboardModifiers(Qt::AltModifier), Qt::CopyAction | Qt::MoveAction, Qt::CopyAction}}) {
        HeldKeys keys(held);
        // No Qt drag is running, so the event has no source widget and counts as coming from
        // outside.
        QDropEvent drop(QPointF(3, 3), possible, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
        EXPECT_EQ(drop.dropAction(), result) << int(possible);
    }
}

TEST_F(ApplicationTest, AModalDialogSwallowsClicksOnWindowsThatAreNotQts)
{
    kzAppNativeEventFilter filter;
    // A core X ButtonPress (4) or MotionNotify (6) to a foreign window.
    unsigned char event[32] = {};
    // Bytes 12 to 15 of such an event hold the window id, low byte first on a little-endian
    // machine, here 0x00012345.
    event[12] = 0x45;
    event[13] = 0x23;
    event[14] = 0x01;
    long result = 0;
    event[0] = 4;
    // Without a modal dialog the same press passes, which ties the later true to the dialog.
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", event, &result));
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_TRUE(filter.nativeEventFilter("xcb_generic_event_t", event, &result));
    EXPECT_EQ(result, 1);
    event[0] = 6;
    // Clears the 1 left by the press, so the 0 below shows that a passed event leaves result
    // alone.
    result = 0;
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", event, &result));
    EXPECT_EQ(result, 0);
}

TEST(SystemHooks, TheDebugLogKeeps511Characters)
{
    ormel2test::DebugCapture capture;
    // Longer than the limit, so the tail has to be cut: 511 characters and the closing zero fill
    // 512 bytes.
    const std::string text(600, 'x');
    kzDebugLog("%s", text.c_str());
    kzDebugLog("%d %.1f", 7, 0.5);
    ASSERT_EQ(capture.texts().size(), 2u);
    EXPECT_EQ(capture.texts()[0], std::string(511, 'x'));
    EXPECT_EQ(capture.texts()[1], "7 0.5");
}

TEST(SystemHooks, TopLevelAncestorsAndJoinedPaths)
{
    QObject top;
    QObject child(&top);
    QObject leaf(&child);
    // The walk goes up the parents until an object has none, so a parentless object is its own
    // answer and null gives null.
    EXPECT_EQ(topLevelAncestor(&leaf), &top);
    EXPECT_EQ(topLevelAncestor(&top), &top);
    EXPECT_EQ(topLevelAncestor(nullptr), nullptr);

    const QString sep = QDir::separator();
    // The separator goes in only between two non-empty parts, so an empty part leaves the other
    // unchanged.
    EXPECT_EQ(joinPath("", "x"), "x");
    EXPECT_EQ(joinPath("a", ""), "a");
    EXPECT_EQ(joinPath("", ""), "");
    EXPECT_EQ(joinPath("a", "b"), "a" + sep + "b");
}

// The program files folder is the environment's ProgramFiles here.
class VendorFolders : public testing::Test {
protected:
    VendorFolders()
    {
        const char* old = std::getenv("ProgramFiles");
        // Tells an unset variable from one set to an empty text, so the destructor knows whether
        // to restore or to unset it.
        m_hadOld = old != nullptr;
        // Copied before qputenv runs, since changing the environment may invalidate the pointer
        // from getenv.
        if (old)
            m_old = old;
        qputenv("ProgramFiles", QByteArray::fromStdString(programFiles.path()));
    }
    // The body runs before the members are destroyed, so the variable is restored while the
    // temporary folder object still exists.
    ~VendorFolders() override
    {
        if (m_hadOld)
            qputenv("ProgramFiles", QByteArray::fromStdString(m_old));
        else
            qunsetenv("ProgramFiles");
    }

    QString under(const QString& relative) const
    {
        return QString::fromStdString(programFiles.path()) + QDir::separator() + relative;
    }

    ormel2test::TempDir programFiles;

private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(VendorFolders, AProgramSubFolderIsTheFirstThatExistsElseTheFirstCandidate)
{
    const QString sep = QDir::separator();
    const QString relative = "Kivvora" + sep + "P" + sep + "S";
    // Nothing exists yet: with false the first candidate comes back anyway, with true the result
    // is empty.
    EXPECT_EQ(specialFolderPath(kProgramSubFolder, "Kivvora", "P", "S", false), under(relative));
    EXPECT_EQ(specialFolderPath(kProgramSubFolder, "Kivvora", "P", "S", true), "");
    // Creates the parent folders too, which is why the vendor folder alone is also found at the
    // end.
    ASSERT_TRUE(QDir().mkpath(under(relative)));
    EXPECT_EQ(specialFolderPath(kProgramSubFolder, "Kivvora", "P", "S", true), under(relative));
    EXPECT_EQ(vendorFolderPath("P", "S", kProgramSubFolder, false), under(relative));
    EXPECT_EQ(specialFolderPath(kVendorDataFolder, "Kivvora", "", "", true), under("Kivvora"));
}

TEST_F(VendorFolders, UnknownKindsAndEmptyNamesGiveNothing)
{
    EXPECT_EQ(specialFolderPath(7, "Kivvora", "P", "S", false), "");
    EXPECT_EQ(specialFolderPath(-1, "Kivvora", "P", "S", false), "");
    // Counts through the kinds, so it relies on their values being consecutive, from
    // kVendorDataFolder up to kProgramSubFolder.
    for (int kind = kVendorDataFolder; kind <= kProgramSubFolder; ++kind)
        EXPECT_EQ(specialFolderPath(kind, "", "", "", false), "") << kind;
}

} // namespace
