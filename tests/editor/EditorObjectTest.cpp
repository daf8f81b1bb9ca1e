// The editor object as the plug-in instance builds it: its first idle ticks,
// its size, the last parameter a MIDI controller moved, its page state for
// the host (also from another thread) and what goes with the editor.

#include "EditorRig.h"

#include "editor/Action.h"
#include "editor/CSolvaneController.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/Ormel2Controller.h"
#include "editor/Ormel2GUI.h"
#include "editor/Page.h"
#include "editor/PageActions.h"
#include "editor/QDataStreamQt43.h"
#include "kiv/MidiMessage.h"
#include "kivPlugin/InstanceAssignments.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPushButton.h"
#include "parameters/kzParameterType.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

namespace {

using editortest::EditorRig;

constexpr int kPartALevel = 13;
constexpr int kPartAPan = 14;

// Counts the texts the display line shows (it says so for each with autoHide).
struct ShownTexts {
    explicit ShownTexts(MultiPurposeDisplay* display)
    {
        QObject::connect(display, &MultiPurposeDisplay::showingInfoText, [this](bool on) { count += on ? 1 : 0; });
    }
    int count = 0;
};

QByteArray pageState(const QString& action, const QMap<QString, QByteArray>& states = {})
{
    QByteArray bytes;
    QDataStreamQt43 stream(&bytes, QIODevice::WriteOnly);
    stream << action << states;
    return bytes;
}

// The level's display text as its row writes it: name, value text, unit.
std::string levelText(kivPlugin::IDSPInterface* dsp, const kzParameterDescriptor* row)
{
    char value[64] = {};
    char unit[64] = {};
    const float v = dsp->getParameter(kPartALevel);
    row->type->valueToText(value, sizeof value, v);
    row->type->getUnit(unit, sizeof unit, v);
    return std::string(row->name) + ": " + value + " " + unit;
}

TEST(EditorObject, FactoryToThreeIdleTicksShowsTheProductName)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(editor->windowFlags() & Qt::FramelessWindowHint);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    editor->getSize(&width, &height);
    EXPECT_EQ(width, 860u);
    EXPECT_EQ(height, 537u);

    const ShownTexts shown(editor->MultiDisplay);
    editor->attach(nullptr, 0, 0);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isWindow());
    for (int tick = 0; tick < 3; ++tick)
        rig.tick();
    EXPECT_EQ(editor->MultiDisplay->shownText(), "Ormel!2");
    EXPECT_EQ(editor->MultiDisplay->textIntensity(), 255);
    EXPECT_TRUE(editor->MultiDisplay->isVisible());
    // The line lies over the preset name, which hides while it shows a text.
    EXPECT_TRUE(editor->PatchName->isHidden());
    // Later idles show nothing new.
    EXPECT_EQ(shown.count, 1);

    const QImage look = editortest::grabWidget(editor, QStringLiteral("EditorAfterThreeTicks"));
    EXPECT_EQ(look.size(), QSize(860, 537));
    // The footer's frame is drawn at the bottom, the display's text colour in the line.
    EXPECT_NE(look.pixel(430, 530), look.pixel(430, 10));
}

TEST(EditorObject, AParameterMovedByAMidiControllerShowsOnceAtTheNextIdle)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    rig.tick();
    const ShownTexts shown(editor->MultiDisplay);
    rig.tick();
    EXPECT_EQ(shown.count, 0);

    ASSERT_NE(rig.assignments()->addAssignment(rig.root(), 20, kPartALevel), nullptr);
    // The controller moves the level on the audio thread.
    std::thread audio([&] {
        const MidiMessage cc{0xB0, 20, 32, 0};
        rig.assignments()->receiveMidi(&cc, 0, true);
    });
    audio.join();
    rig.tick();
    EXPECT_EQ(shown.count, 1);
    const kzParameterDescriptor* const row = rig.router()->getParameterInfo(kPartALevel);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, "Part A Level");
    EXPECT_EQ(editor->MultiDisplay->shownText().toStdString(), levelText(rig.root(), row));
    rig.tick();
    EXPECT_EQ(shown.count, 1);
}

// A page of this test's own: it writes one marker into its state.
class MarkerPage : public Page {
public:
    using Page::Page;
    bool saveState(QDataStream& stream) override
    {
        stream << QStringLiteral("marker");
        return true;
    }
};

Page* createMarkerPage(QWidget* parent)
{
    return new MarkerPage(parent);
}

const kiv::CFactoryRegistration<PageFactory> g_markerPage("EditorMarkerPage", &createMarkerPage);

TEST(EditorObject, SavedStateNamesThePageActionAndEachCallGivesAFreshBuffer)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    // The main page is shown from the start: the state names its action.
    int shown = -7;
    ASSERT_NE(rig.pages()->currentPage(), nullptr);
    const char* const start = editor->saveState(&shown);
    ASSERT_NE(start, nullptr);
    QString startAction;
    QDataStreamQt43 startStream(QByteArray(start, shown));
    startStream >> startAction;
    EXPECT_EQ(startAction, "ShowMainPage");

    rig.pages()->registerAction(
        QStringLiteral("ShowMarkerPage"), new CreatePageAction(rig.pages(), QStringLiteral("EditorMarkerPage")));
    rig.pages()->triggerAction(QStringLiteral("ShowMarkerPage"));
    ASSERT_NE(rig.pages()->currentPage(), nullptr);
    int first = 0;
    const char* const a = editor->saveState(&first);
    ASSERT_NE(a, nullptr);
    const QByteArray firstCopy(a, first);
    int second = 0;
    const char* const b = editor->saveState(&second);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(QByteArray(b, second), firstCopy);

    QDataStreamQt43 stream(firstCopy);
    QString action;
    QMap<QString, QByteArray> states;
    stream >> action >> states;
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_EQ(action, "ShowMarkerPage");
    ASSERT_EQ(states.keys(), (QStringList{"EditorMarkerPage", "MainPage"}));
    EXPECT_TRUE(stream.atEnd());
    QDataStreamQt43 pageStream(states.value("EditorMarkerPage"));
    QString marker;
    pageStream >> marker;
    EXPECT_EQ(marker, "marker");
}

// A command that is no page action, registered under a name a state might carry.
class CountingAction : public Action {
public:
    bool trigger() override
    {
        ++runs;
        return true;
    }
    int runs = 0;
};

TEST(EditorObject, ARestoredStateRunsPageActionsOnly)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    auto* const reset = new CountingAction();
    rig.pages()->registerAction(QStringLiteral("ResetAssignments"), reset);
    const ShownTexts shown(editor->MultiDisplay);

    for (const char* name : {"ResetAssignments", "ShowVersion", "NoSuchAction"}) {
        const QByteArray state = pageState(QString::fromLatin1(name), {{"Kept", "x"}});
        EXPECT_TRUE(editor->restoreState(state.constData(), state.size(), false)) << name;
        EXPECT_EQ(rig.pages()->currentPageAction(), "ShowMainPage") << name;
        EXPECT_EQ(rig.pages()->pageStates().value("Kept"), "x") << name;
    }
    EXPECT_EQ(reset->runs, 0);
    EXPECT_EQ(shown.count, 0);

    const QByteArray setup = pageState(QStringLiteral("SetupPage"));
    // As a preset nothing switches; the states are replaced all the same.
    editor->restoreState(setup.constData(), setup.size(), true);
    EXPECT_EQ(rig.pages()->currentPageClass(), "MainPage");
    EXPECT_TRUE(rig.pages()->pageStates().isEmpty());
    editor->restoreState(setup.constData(), setup.size(), false);
    EXPECT_EQ(rig.pages()->currentPageClass(), "SetupPage");
}

TEST(EditorObject, SettingsThatFitLeaveTheMainPageAlone)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    int created = 0;
    QObject::connect(rig.pages(), &CSolvaneController::pageCreated, [&created] { ++created; });
    editor->setSettingsCompatible(true);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(created, 0);
    EXPECT_EQ(rig.pages()->currentPageAction(), "ShowMainPage");
}

TEST(EditorObject, ParameterAtAPointNeedsAnAutomationLayer)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    // A knob-sized frame bound to part A's pan, at (100, 100) of the editor.
    auto* const knob = new kzFrame(editor->PageFrame);
    knob->setGeometry(100, 100, 30, 30);
    knob->setProperty("target", QStringLiteral("P1_PAN"));
    knob->show();
    ASSERT_EQ(editor->dispatcher()->findParameter(knob).size(), 1u);
    EXPECT_EQ(editor->getParameterAt(110, 110), -1);
    knob->setAutomationLayer(1);
    EXPECT_EQ(editor->getParameterAt(110, 110), kPartAPan);
    EXPECT_EQ(editor->getParameterAt(5, 5), -1);
}

TEST(EditorObject, DetachClosesTheMenusAndHidesTheEditor)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    editor->attach(nullptr, 0, 0);
    auto partLoad = std::make_unique<QMenu>();
    partLoad->addAction(QStringLiteral("001 Piano"));
    partLoad->popup(QPoint(10, 10));
    rig.instance()->controller()->setPartLoadMenu(partLoad.release());
    QMenu* const shownMenu = rig.instance()->controller()->partLoadMenu();
    ASSERT_TRUE(shownMenu->isVisible());
    editor->detach();
    EXPECT_FALSE(shownMenu->isVisible());
    EXPECT_FALSE(editor->isVisible());
}

TEST(EditorObject, ThePresetMenuMayGoWithTheEditorBeforeTheControllerGoes)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    Ormel2Controller* const controller = rig.instance()->controller();
    // The preset menu's Qt parent is the editor; the part-load menu has none.
    auto* const presets = new QMenu(editor);
    presets->addAction(QStringLiteral("Default"));
    controller->setPatchMenu(presets);
    controller->setPartLoadMenu(new QMenu());
    const QPointer<QMenu> partLoad = controller->partLoadMenu();
    // The instance releases the editor, which takes the preset menu with it,
    // then deletes the controller: nothing of the menu is touched then.
    rig.releasePlugin();
    EXPECT_TRUE(partLoad.isNull());
}

TEST(EditorObject, TheEditorGoesWithItsControllerAndLeavesNoNodeBehind)
{
    EditorRig rig;
    ASSERT_NE(rig.editor(), nullptr);
    kzDSP* const root = rig.root();
    EXPECT_NE(root->getChild("SV_Controller"), nullptr);
    EXPECT_EQ(rig.pages()->instance(), rig.plugin());
    EXPECT_EQ(rig.router()->dispatcher(), rig.editor()->dispatcher());
    rig.releasePlugin();
    EXPECT_TRUE(rig.host.getChildren("").empty());
}

// A state restored from another thread is carried to the editor thread with
// a copy of its bytes: the caller's buffer is gone before the editor reads.
TEST(EditorThreaded, ARestoreFromAnotherThreadAppliesItsOwnCopyOnTheEditorThread)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    bool answered = false;
    std::thread host([&] {
        const QByteArray state = pageState(QStringLiteral("SetupPage"), {{"MainPage", "kept"}});
        auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(state.size()));
        std::memcpy(buffer.get(), state.constData(), static_cast<std::size_t>(state.size()));
        answered = editor->restoreState(buffer.get(), state.size(), false);
        std::memset(buffer.get(), 0xEE, static_cast<std::size_t>(state.size()));
    });
    host.join();
    EXPECT_TRUE(answered);
    // Nothing happened yet on the editor thread.
    EXPECT_EQ(rig.pages()->currentPageClass(), "MainPage");
    rig.tick();
    EXPECT_EQ(rig.pages()->currentPageClass(), "SetupPage");
    EXPECT_EQ(rig.pages()->pageStates().value("MainPage"), "kept");
}

TEST(EditorThreaded, SettingsToldFromAnotherThreadSwitchOnTheEditorThread)
{
    EditorRig rig;
    Ormel2GUI* const editor = rig.editor();
    ASSERT_NE(editor, nullptr);
    std::thread([editor] { editor->setSettingsCompatible(false); }).join();
    EXPECT_EQ(rig.pages()->currentPageAction(), "ShowMainPage");
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.pages()->currentPageAction(), "IncompatibleSettingsPage");
    std::thread([editor] { editor->setSettingsCompatible(true); }).join();
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.pages()->currentPageAction(), "ShowMainPage");
}

} // namespace
