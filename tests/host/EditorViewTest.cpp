// The editor view the controller hands to the host: its size, the one
// platform type it takes, the keys it passes to Qt's focus widget, and the
// run loop of its plug frame serving the idle tick. On an X display (the
// EditorViewOnX11 suite, run under Xvfb) the editor is checked as a child
// of another client's window with xwininfo.

#include "HostRig.h"

#include "editor/CSolvaneController.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/Ormel2GUI.h"
#include "host/KivVstController.h"
#include "host/KivVstView.h"
#include "kivPlugin/CPlugin.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "platform/vst3/View.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QWidget>

#include <xcb/xcb.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vst3;
using hosttest::Controller;
using hosttest::Processor;

// The host's codes as the key table names them, written out here.
constexpr int16 kShift = 1;
constexpr int16 kAlternate = 2;
constexpr int16 kCommand = 4;
constexpr int16 kControl = 8;

// What a focus widget saw of each key event; it takes or ignores them.
class KeyRecorder : public QWidget {
public:
    struct Seen {
        QEvent::Type type;
        int key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int count;
    };

    explicit KeyRecorder(QWidget* parent)
        : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

    bool takes = true;
    std::vector<Seen> seen;

protected:
    void keyPressEvent(QKeyEvent* event) override { record(event); }
    void keyReleaseEvent(QKeyEvent* event) override { record(event); }

private:
    void record(QKeyEvent* event)
    {
        // The modifiers as sent: QKeyEvent's own answer flips a modifier key's own bit.
        seen.push_back({event->type(), event->key(), event->text(), event->QInputEvent::modifiers(),
            event->isAutoRepeat(), event->count()});
        event->setAccepted(takes);
    }
};

// A host frame that hands out its run loop, as Linux hosts do.
class RunLoopFrame : public FObject, public IPlugFrame {
public:
    explicit RunLoopFrame(IPtr<ormel2host::RunLoop> loop)
        : m_loop(std::move(loop))
    { }

    tresult queryInterface(const TUID queriedIid, void** obj) override
    {
        if (m_loop && offerInterface<Linux::IRunLoop>(m_loop.get(), queriedIid, obj))
            return kResultOk;
        return answerInterfaces<IPlugFrame>(this, queriedIid, obj);
    }
    VST3_REFCOUNT_METHODS

    tresult resizeView(IPlugView*, ViewRect*) override { return kResultFalse; }

private:
    IPtr<ormel2host::RunLoop> m_loop;
};

// A processor (whose host context may lack a run loop) and its controller,
// with a view made for the instance's editor.
class EditorView : public testing::Test {
protected:
    explicit EditorView(bool contextRunLoop = true)
        : m_processor(contextRunLoop)
    {
        EXPECT_EQ(m_processor.initialize(), kResultOk);
        EXPECT_EQ(m_controller.initialize(m_processor.context()), kResultOk);
        m_controller.connect(m_processor);
        // As the host's first view request would: the editor is built on demand.
        editor = dynamic_cast<Ormel2GUI*>(m_controller.get().instance()->queryInterface(kivPlugin::kEditorId));
        if (editor)
            view = IPtr<KivVstView>::adopt(new KivVstView(&m_controller.get(), editor));
    }
    ~EditorView() override
    {
        if (view && view->isAttached())
            view->removed();
        view = nullptr;
        m_host.reset();
        m_controller.terminate();
        m_processor.terminate();
    }

    // A window of this process stands for the host's on the headless platform.
    void* hostWindow()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(1000, 700);
        m_host->show();
        return reinterpret_cast<void*>(m_host->winId());
    }

    hosttest::IsolatedSettings m_settings{std::string()};
    Processor m_processor;
    Controller m_controller;
    Ormel2GUI* editor = nullptr;
    IPtr<KivVstView> view;
    std::unique_ptr<QWidget> m_host;
};

TEST_F(EditorView, HasTheEditorsFixedSizeAndTakesOnlyAnX11Window)
{
    ASSERT_TRUE(view);
    ViewRect rect{};
    ASSERT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.getWidth(), 860);
    EXPECT_EQ(rect.getHeight(), 537);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    for (const char* other : {"HWND", "NSView", "X11Window"})
        EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_EQ(view->attached(hostWindow(), "HWND"), kResultFalse);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(view->onSize(&rect), kResultFalse);
    EXPECT_EQ(view->checkSizeConstraint(&rect), kResultFalse);
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(view->onFocus(true), kResultFalse);

    ASSERT_EQ(view->attached(hostWindow(), "X11EmbedWindowID"), kResultOk);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(EditorView, KeysReachTheFocusWidgetAsTheTableMapsThem)
{
    ASSERT_TRUE(view);
    ASSERT_EQ(view->attached(hostWindow(), "X11EmbedWindowID"), kResultOk);
    auto* const recorder = new KeyRecorder(editor);
    recorder->show();
    QApplication::setActiveWindow(editor);
    recorder->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), recorder);

    struct Case {
        char16 key;
        int16 code;
        int16 modifiers;
        int qtKey;
        const char* text;
        Qt::KeyboardModifiers qtModifiers;
    };
    const Case cases[] = {
        {u'a', 0, 0, 0x41, "a", Qt::NoModifier},
        {u'a', 0, kShift, 0x41, "A", Qt::ShiftModifier},
        {u'Q', 0, 0, 0x51, "q", Qt::NoModifier},
        {u'7', 0, kCommand, 0x37, "7", Qt::ControlModifier},
        {u'x', 0, kControl, 0x58, "x", Qt::ControlModifier},
        {u'x', 0, kControl | kAlternate, 0x58, "x", Qt::ControlModifier | Qt::AltModifier},
        {u'x', 0, kCommand | kAlternate, 0x58, "x", Qt::ControlModifier | Qt::AltModifier},
        {u'x', 0, kAlternate, 0x58, "x", Qt::AltModifier},
        // Not in the table: the host's character is the key.
        {0x1b, 6, 0, 0x1b, "\x1b", Qt::NoModifier},
        {0, 1, 0, 0x01000003, "", Qt::NoModifier},
        {u'\r', 4, 0, 0x01000004, "\r", Qt::NoModifier},
        {0, 9, 0, 0x01000011, "", Qt::NoModifier},
        {0, 10, 0, 0x01000010, "", Qt::NoModifier},
        {0, 11, 0, 0x01000012, "", Qt::NoModifier},
        {0, 12, 0, 0x01000013, "", Qt::NoModifier},
        {0, 13, kShift, 0x01000014, "", Qt::ShiftModifier},
        {0, 14, 0, 0x01000015, "", Qt::NoModifier},
        {0, 19, 0, 0x01000005, "", Qt::NoModifier},
        {0, 22, 0, 0x01000007, "", Qt::NoModifier},
        {0, 54, kShift, 0x01000020, "", Qt::ShiftModifier},
        {0, 55, kControl, 0x01000021, "", Qt::ControlModifier},
        {0, 56, kAlternate, 0x01000023, "", Qt::AltModifier},
    };
    for (const Case& c : cases) {
        recorder->seen.clear();
        EXPECT_EQ(view->onKeyDown(c.key, c.code, c.modifiers), kResultTrue) << c.code << " " << c.key;
        EXPECT_EQ(view->onKeyUp(c.key, c.code, c.modifiers), kResultTrue);
        ASSERT_EQ(recorder->seen.size(), 2u);
        const QEvent::Type types[] = {QEvent::KeyPress, QEvent::KeyRelease};
        for (int i = 0; i < 2; ++i) {
            const KeyRecorder::Seen& seen = recorder->seen[static_cast<std::size_t>(i)];
            EXPECT_EQ(seen.type, types[i]);
            EXPECT_EQ(seen.key, c.qtKey) << c.code << " " << c.key;
            EXPECT_EQ(seen.text.toStdString(), c.text) << c.code << " " << c.key;
            EXPECT_EQ(seen.modifiers, c.qtModifiers) << c.code << " " << c.key;
            EXPECT_FALSE(seen.autoRepeat);
            EXPECT_EQ(seen.count, 1);
        }
    }

    // A widget that ignores the key leaves it to the host; so does no focus.
    recorder->takes = false;
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
    recorder->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    recorder->seen.clear();
    EXPECT_EQ(view->onKeyDown(u'a', 0, 0), kResultFalse);
    EXPECT_TRUE(recorder->seen.empty());
}

class EditorViewInAContextWithoutRunLoop : public EditorView {
protected:
    EditorViewInAContextWithoutRunLoop()
        : EditorView(false)
    { }
};

TEST_F(EditorViewInAContextWithoutRunLoop, TheFramesRunLoopDrivesTheIdleTickWhileAttached)
{
    ASSERT_TRUE(view);
    const auto loop = makeObject<ormel2host::RunLoop>();
    const auto frame = makeObject<RunLoopFrame>(loop);
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(view->attached(hostWindow(), "X11EmbedWindowID"), kResultOk);
    EXPECT_TRUE(view->drivesIdleTick());
    EXPECT_EQ(loop->timerCount(), 1);
    // Three ticks of the host's loop bring the product name to the display line.
    for (int tick = 0; tick < 3; ++tick)
        loop->advance(40);
    EXPECT_EQ(editor->MultiDisplay->shownText(), "Ormel!2");
    // The delayed page switch waits for a tick of that loop too.
    const std::string before = editor->controller()->currentPageAction().toStdString();
    editor->setSettingsCompatible(false);
    EXPECT_EQ(editor->controller()->currentPageAction().toStdString(), before);
    loop->advance(40);
    EXPECT_EQ(editor->controller()->currentPageAction().toStdString(), "IncompatibleSettingsPage");

    view->removed();
    EXPECT_FALSE(view->drivesIdleTick());
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(loop->eventHandlerCount(), 0);
}

// -- On an X display -------------------------------------------------------

// A window of another X client: the test's own connection, not Qt's.
class ForeignWindow {
public:
    ForeignWindow()
    {
        m_library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            return;
        connectTo = symbol<decltype(&xcb_connect)>("xcb_connect");
        disconnect = symbol<decltype(&xcb_disconnect)>("xcb_disconnect");
        const auto hasError = symbol<decltype(&xcb_connection_has_error)>("xcb_connection_has_error");
        const auto setup = symbol<decltype(&xcb_get_setup)>("xcb_get_setup");
        const auto roots = symbol<decltype(&xcb_setup_roots_iterator)>("xcb_setup_roots_iterator");
        const auto generateId = symbol<decltype(&xcb_generate_id)>("xcb_generate_id");
        const auto create = symbol<decltype(&xcb_create_window)>("xcb_create_window");
        const auto map = symbol<decltype(&xcb_map_window)>("xcb_map_window");
        const auto flush = symbol<decltype(&xcb_flush)>("xcb_flush");
        if (!connectTo || !disconnect || !hasError || !setup || !roots || !generateId || !create || !map || !flush)
            return;
        m_connection = connectTo(nullptr, nullptr);
        if (hasError(m_connection))
            return;
        const xcb_screen_t* const screen = roots(setup(m_connection)).data;
        id = generateId(m_connection);
        create(m_connection, XCB_COPY_FROM_PARENT, id, screen->root, 0, 0, 1000, 700, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, 0, nullptr);
        map(m_connection, id);
        flush(m_connection);
    }
    ~ForeignWindow()
    {
        if (m_connection && disconnect)
            disconnect(m_connection);
        if (m_library)
            dlclose(m_library);
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    std::uint32_t id = 0;

private:
    template <typename F> F symbol(const char* name) { return reinterpret_cast<F>(dlsym(m_library, name)); }

    void* m_library = nullptr;
    xcb_connection_t* m_connection = nullptr;
    decltype(&xcb_connect) connectTo = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
};

struct Child {
    int width;
    int height;
    int x;
    int y;
};

// The direct children of a window as `xwininfo -tree` lists them.
std::vector<Child> childrenOf(std::uint32_t window)
{
    // What Qt asked of the server must be there before another client looks.
    QCoreApplication::processEvents();
    QGuiApplication::sync();
    const std::string command = "xwininfo -tree -id " + std::to_string(window);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    // "     N child(ren):" then one line per child, deeper ones indented further.
    const QRegularExpression line(
        QStringLiteral(R"(^(\s+)0x[0-9a-f]+ .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+-?\d+\+-?\d+\s*$)"));
    std::vector<Child> children;
    int indent = -1;
    for (const QString& text : QString::fromStdString(output).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch())
            continue;
        const int depth = match.capturedLength(1);
        if (indent < 0)
            indent = depth;
        if (depth == indent)
            children.push_back({match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4).toInt(),
                match.captured(5).toInt()});
    }
    return children;
}

class EditorViewOnX11 : public EditorView {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs Qt on an X display (the test runs under xvfb-run)";
    }
};

TEST_F(EditorViewOnX11, TheEditorBecomesAChildOfTheHostsWindowAtItsOffset)
{
    ASSERT_TRUE(view);
    // With a display the controller answers a view of its own.
    IPlugView* const answered = m_controller.get().createView("editor");
    ASSERT_NE(answered, nullptr);
    answered->release();

    const ForeignWindow host;
    ASSERT_NE(host.id, 0u) << "no X connection of the test's own";
    EXPECT_TRUE(childrenOf(host.id).empty());

    const auto loop = makeObject<ormel2host::RunLoop>();
    const auto frame = makeObject<RunLoopFrame>(loop);
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{host.id}), "X11EmbedWindowID"), kResultOk);
    EXPECT_TRUE(view->watchesDisplay());
    EXPECT_EQ(loop->eventHandlerCount(), 1);
    std::vector<Child> children = childrenOf(host.id);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].width, 860);
    EXPECT_EQ(children[0].height, 537);
    EXPECT_EQ(children[0].x, 0);
    EXPECT_EQ(children[0].y, 0);

    // The editor's own attach at an offset moves it there.
    editor->attach(reinterpret_cast<void*>(std::uintptr_t{host.id}), 10, 20);
    children = childrenOf(host.id);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].width, 860);
    EXPECT_EQ(children[0].height, 537);
    EXPECT_EQ(children[0].x, 10);
    EXPECT_EQ(children[0].y, 20);

    view->removed();
    EXPECT_FALSE(view->watchesDisplay());
    EXPECT_EQ(loop->eventHandlerCount(), 0);
    EXPECT_TRUE(childrenOf(host.id).empty());
}

} // namespace
