// Host window embedding on Qt's headless platform: a window of this process
// stands for the host's, since that platform wraps no foreign windows.

#include "EditorRig.h"

#include "editor/Ormel2GUI.h"
#include "kzShell/kzQtGUI/kzApplication.h"
#include "platform/win/WindowEmbedding.h"

#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using editortest::EditorRig;
namespace win = platform::win;

// The destructor body runs before the members go, so the editor is detached while its host still
// exists. Then host, declared last, is destroyed first, and rig with the editor after it. rig must
// stay above editor, which is initialised from it.
class HostWindow : public testing::Test {
protected:
    HostWindow()
        : editor(rig.editor())
    {
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
    }
    ~HostWindow() override
    {
        // A null editor ends a test at its ASSERT_NE, yet the destructor still runs, hence the
        // check here too.
        if (editor)
            editor->detach();
    }

    void* hostHandle() const { return reinterpret_cast<void*>(host->winId()); }
    // winId() creates the native window if there is none yet, so this handle can be used as soon
    // as the editor exists.
    win::WindowHandle editorHandle() const { return static_cast<win::WindowHandle>(editor->winId()); }

    EditorRig rig;
    Ormel2GUI* const editor;
    std::unique_ptr<QWidget> host;
};

TEST_F(HostWindow, WithoutAParentTheEditorStandsOnItsOwnFrameless)
{
    ASSERT_NE(editor, nullptr);
    editor->attach(nullptr, 5, 6);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isWindow());
    EXPECT_TRUE(editor->windowFlags() & Qt::FramelessWindowHint);
    // Zero means no host. The offset is kept in dx and dy all the same.
    EXPECT_EQ(editor->hostWindow(), 0u);
    EXPECT_EQ(editor->dx, 5);
    EXPECT_EQ(editor->dy, 6);
}

TEST_F(HostWindow, AttachedTheEditorIsAChildOfTheHostWindowAtItsOffset)
{
    ASSERT_NE(editor, nullptr);
    editor->attach(hostHandle(), 10, 20);
    EXPECT_EQ(editor->hostWindow(), static_cast<std::uintptr_t>(host->winId()));
    EXPECT_EQ(editor->windowHandle()->parent(), host->windowHandle());
    // Relative to the host, whose 1000 by 700 holds it whole: 10 + 860 = 870 across and 20 + 537 =
    // 557 down.
    EXPECT_EQ(editor->geometry(), QRect(10, 20, 860, 537));
    EXPECT_TRUE(editor->isVisible());
    const std::uint32_t style = win::getWindowLongW(editorHandle(), win::kGwlStyle);
    EXPECT_TRUE(style & win::kWsChild);
    EXPECT_FALSE(style & win::kWsPopup);

    // Again, elsewhere, without a detach in between.
    editor->attach(hostHandle(), 0, 0);
    // The new offset replaces the old one instead of adding to it; the size stays.
    EXPECT_EQ(editor->geometry(), QRect(0, 0, 860, 537));

    editor->detach();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->hostWindow(), 0u);
    // A child QWindow is deleted with its parent, so the editor's window must be free of the host
    // before that goes.
    EXPECT_EQ(editor->windowHandle()->parent(), nullptr);
}

TEST_F(HostWindow, ADetachWithoutAttachHidesAndLeavesNoParent)
{
    ASSERT_NE(editor, nullptr);
    editor->detach();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->hostWindow(), 0u);
}

TEST_F(HostWindow, ADetachClosesTheMenusAndTheEditorsFloatingWindows)
{
    ASSERT_NE(editor, nullptr);
    editor->attach(hostHandle(), 0, 0);
    // Qt::Tool makes it a window of its own although the editor is its parent and owner. The
    // parentless stranger below shows that a detach does not simply close every window of the
    // process.
    auto* const floating = new QWidget(editor, Qt::Tool);
    floating->show();
    QWidget stranger;
    stranger.show();
    // Last: a window shown after it would take the popup down by itself.
    QMenu menu;
    menu.addAction(QStringLiteral("Learn MIDI CC"));
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(menu.isVisible());
    editor->detach();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(floating->isVisible());
    EXPECT_TRUE(stranger.isVisible());
}

TEST_F(HostWindow, AParentThatCannotBeWrappedLeavesTheEditorOnItsOwn)
{
    ASSERT_NE(editor, nullptr);
    // The headless platform cannot take windows of other clients.
    editor->attach(reinterpret_cast<void*>(std::uintptr_t{0x5a5a5a}), 10, 20);
    // The made-up handle 0x5a5a5a names no window here. The failed attach must record no host and
    // leave nothing in the count of foreign windows.
    EXPECT_EQ(editor->hostWindow(), 0u);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(win::foreignWindowCount(), 0);
}

// What the host side gives for the modifier state of control-clicks.
class Modifiers : public kzModifierSource {
public:
    int modifierFlags(QObject*, QEvent*) override { return 0; }
};

TEST_F(HostWindow, TheModifierSourceGoesToTheApplication)
{
    ASSERT_NE(editor, nullptr);
    Modifiers source;
    editor->setApplicationValue(&source);
    EXPECT_EQ(kzApplication::instance()->modifierSource, &source);
    // source lives on this test's stack, so the application must let go of it before the test
    // returns.
    editor->setApplicationValue(nullptr);
    EXPECT_EQ(kzApplication::instance()->modifierSource, nullptr);
}

} // namespace
