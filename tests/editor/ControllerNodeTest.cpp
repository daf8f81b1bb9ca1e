// The family's controller node: named actions found by path, the default
// page, the delayed trigger, the editor page state and the startup snapshot.

#include "editor/Action.h"
#include "editor/CSolvaneController.h"
#include "editor/ControllerActions.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/Page.h"
#include "editor/PageActions.h"
#include "editor/QDataStreamQt43.h"
#include "kiv/Node.h"
#include "kzShell/kzQtGUI/kzFrame.h"

#include "support/ScopedApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs its runs by name, with the signals around them.
class LoggingAction : public Action {
public:
    // Keeps a reference to the log, which therefore has to outlive the action.
    LoggingAction(std::vector<std::string>& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
        // Sender and receiver are the same object in one thread, so the lambdas run inside the
        // emit and the log shows the true order of the calls.
        connect(this, &Action::triggerStart, [this] { m_log.push_back("start"); });
        connect(this, &Action::triggerEnd, [this] { m_log.push_back("end"); });
    }
    bool trigger() override
    {
        Q_EMIT triggerStart();
        m_log.push_back(m_name);
        Q_EMIT triggerEnd();
        return true;
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

Page* createPlainPage(QWidget* parent)
{
    return new Page(parent);
}

// Both names share one creator, so the pages differ only in the name they are registered under.
// That name, not the C++ class, is what currentPageClass() reports.
const kiv::CFactoryRegistration<PageFactory> g_plain("ControllerTestPage", &createPlainPage);
const kiv::CFactoryRegistration<PageFactory> g_toggled("ControllerTestToggled", &createPlainPage);

// Supplies fixed bytes as the assignment stream, so a test can tell which source a controller took
// its snapshot from.
class StreamOnly : public kivPlugin::IEditorAssignments {
public:
    explicit StreamOnly(QByteArray bytes)
        : m_bytes(std::move(bytes))
    { }
    // Reports that nothing was applied and leaves both out parameters untouched.
    bool takeLastApplied(kivPlugin::IDSPInterface**, int*) override { return false; }
    QByteArray assignmentStream() override { return m_bytes; }

private:
    QByteArray m_bytes;
};

class ControllerNode : public testing::Test {
protected:
    ControllerNode()
    {
        // The lookups by "./SV_Controller/..." go through this name, so it has to be set before
        // they run.
        controller.setName(CSolvaneController::kNodeName);
        frame.resize(400, 300);
        controller.setPageFrame(&frame);
        // The two names play different parts: "ShowPlain" is the action that currentPageAction()
        // reports and a saved state begins with, while "ControllerTestPage" finds the creator and
        // is the key of the page's state.
        controller.registerAction("ShowPlain", new CreatePageAction(&controller, "ControllerTestPage"));
        controller.registerAction("Toggle", new TogglePageAction(&controller, "ControllerTestToggled"));
    }

    kiv::INode::IAttribute* find(const std::string& path)
    {
        kiv::INode* start = &root;
        return kiv::resolveAttributePath(&start, path);
    }

    // The order of these members matters. Qt widgets need the application first, and the
    // controller comes last so that it is destroyed before the root, the frame and the log it
    // works with.
    ormel2test::ScopedApplication application;
    kiv::Node root;
    kzFrame frame;
    std::vector<std::string> log;
    CSolvaneController controller{&root, nullptr, nullptr, nullptr, true};
};

TEST_F(ControllerNode, ActionsAreFoundByPathAndANewerOneRunsInstead)
{
    // The fixture registers none of these three; the controller brings them itself.
    for (const char* name : {"ShowVersion", "ShowMissingContentPage", "ShowDefaultPage"})
        EXPECT_TRUE(controller.hasAttribute(name)) << name;
    EXPECT_EQ(controller.productName(), "Ormel!2");
    EXPECT_EQ(
        find("./SV_Controller/ShowVersion"), static_cast<kiv::INode::IAttribute*>(controller.action("ShowVersion")));
    EXPECT_EQ(find("./SV_Controller/NoSuchAction"), nullptr);
    EXPECT_FALSE(controller.hasAttribute("NoSuchAction"));
    EXPECT_EQ(controller.getAttribute("NoSuchAction"), nullptr);
    // Asked again after getAttribute(), because a failed lookup must not leave an entry behind
    // under that name.
    EXPECT_FALSE(controller.hasAttribute("NoSuchAction"));

    controller.registerAction("Run", new LoggingAction(log, "first"));
    controller.registerAction("Run", new LoggingAction(log, "second"));
    controller.triggerAction("Run");
    controller.triggerAction("NoSuchAction");
    // A single run in the log shows two things: the replaced action stays silent, and triggering
    // an unknown name does nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"start", "second", "end"}));
}

TEST_F(ControllerNode, TheDefaultPageStandsInForItsName)
{
    controller.triggerAction("_defaultpage_");
    EXPECT_EQ(controller.currentPage(), nullptr);
    controller.setDefaultPageAction("ShowPlain");
    controller.triggerAction("ShowDefaultPage");
    EXPECT_EQ(controller.currentPageAction(), "ShowPlain");
    // Takes the page away first; otherwise the last check would pass on the page that is already
    // up.
    controller.showPage(QString());
    controller.triggerAction("_defaultpage_");
    EXPECT_NE(controller.currentPage(), nullptr);
}

TEST_F(ControllerNode, ADelayedTriggerRunsAtTheNextDeliveryOfPostedEvents)
{
    controller.showPageDelayed("ShowPlain");
    // The call only queues the trigger. Without an event loop in the test, the page appears when
    // the posted events are delivered by hand.
    EXPECT_EQ(controller.currentPage(), nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(controller.currentPageAction(), "ShowPlain");
}

TEST_F(ControllerNode, TheVersionGoesToTheDisplayLine)
{
    MultiPurposeDisplay display(&frame);
    display.setActive(true);
    controller.setDisplay(&display);
    controller.triggerAction("ShowVersion");
    EXPECT_EQ(display.shownText(), "Ormel!2 V2.4.0.82a3f41");
    controller.showInfoText("Ormel!2");
    EXPECT_EQ(display.shownText(), "Ormel!2");
    // The display is a local and dies before the controller, so the controller must let go of the
    // pointer here.
    controller.setDisplay(nullptr);
}

TEST_F(ControllerNode, ThePageStateIsThePageActionThenEveryPagesState)
{
    QByteArray empty;
    {
        QDataStreamQt43 stream(&empty, QIODevice::WriteOnly);
        controller.saveState(stream);
    }
    // Without a page the state is no bytes at all, not even the length of an empty name.
    EXPECT_TRUE(empty.isEmpty());

    controller.triggerAction("ShowPlain");
    QByteArray saved;
    {
        QDataStreamQt43 stream(&saved, QIODevice::WriteOnly);
        controller.saveState(stream);
    }
    // A QString of UTF-16 code units behind its byte count, then a map of
    // one entry whose page wrote nothing: a null byte array.
    QByteArray expected;
    // Writes the most significant byte first, the default order of QDataStream: 18 becomes 00 00
    // 00 12.
    const auto be32 = [&expected](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            expected.append(static_cast<char>((v >> shift) & 0xff));
    };
    // The length counts bytes, not characters: the 9 letters of "ShowPlain" take 18 bytes, and the
    // 18 of "ControllerTestPage" further down take 36.
    be32(2 * 9);
    for (const char c : std::string("ShowPlain")) {
        // The names are ASCII, so the high byte of each code unit is zero and comes first.
        expected.append('\0');
        expected.append(c);
    }
    be32(1);
    be32(2 * 18);
    for (const char c : std::string("ControllerTestPage")) {
        expected.append('\0');
        expected.append(c);
    }
    // QDataStream marks a null byte array with this length and no data; an empty one that is not
    // null would have length 0.
    be32(0xFFFFFFFFu);
    EXPECT_EQ(saved.toHex().toStdString(), expected.toHex().toStdString());
}

TEST_F(ControllerNode, ARestoreSwitchesUnlessAPresetAndTheStatesApplyAtTheNextShowing)
{
    // Writes what saveState() writes, the action name and then the states by page class, and feeds
    // it back. The inner block ends the writing stream before the bytes are read.
    const auto restore = [this](const QString& action, bool isPreset) {
        QByteArray bytes;
        {
            QDataStreamQt43 stream(&bytes, QIODevice::WriteOnly);
            stream << action << QMap<QString, QByteArray>{{"ControllerTestPage", "later"}};
        }
        QDataStreamQt43 stream(bytes);
        return controller.restoreState(stream, isPreset);
    };
    EXPECT_TRUE(restore("ShowPlain", true));
    // A preset leaves the shown page alone, but its page states are still taken over for later.
    EXPECT_EQ(controller.currentPage(), nullptr);
    EXPECT_EQ(controller.pageStates().value("ControllerTestPage"), "later");

    EXPECT_TRUE(restore("ShowPlain", false));
    EXPECT_EQ(controller.currentPageAction(), "ShowPlain");
    // Showing the page does not remove its entry from the map.
    EXPECT_EQ(controller.pageStates().value("ControllerTestPage"), "later");

    // A state saved on the toggled page, arriving while it is shown, closes it.
    controller.triggerAction("Toggle");
    EXPECT_EQ(controller.currentPageClass(), "ControllerTestToggled");
    // Restoring runs the saved action, and a toggle run while its own page is up goes back to the
    // page before it, here ControllerTestPage.
    restore("Toggle", false);
    EXPECT_EQ(controller.currentPageClass(), "ControllerTestPage");

    // While the missing-content page is shown it stays (its class has no
    // creator here: the page frame is empty under its name).
    controller.triggerAction("ShowMissingContentPage");
    restore("ShowPlain", false);
    EXPECT_EQ(controller.currentPageClass(), "MissingContentPage");

    // A stream that does not read leaves no states.
    QDataStreamQt43 broken(QByteArray("\x00\x00\x00\x02", 4));
    // The four bytes announce a string of 2 bytes and then end, so neither the name nor the map
    // can be read. The states kept from the earlier restores must go as well.
    controller.restoreState(broken, false);
    EXPECT_TRUE(controller.pageStates().isEmpty());
}

TEST(ControllerSnapshot, EachNewControllerTakesTheAssignmentsAsTheyAre)
{
    const ormel2test::ScopedApplication application;
    kiv::Node root;
    StreamOnly first(QByteArray("first"));
    StreamOnly second(QByteArray("second"));
    {
        const CSolvaneController a(&root, nullptr, nullptr, &first, true);
        // The snapshot is static and read through the class, so it belongs to the controller built
        // last and not to one instance.
        EXPECT_EQ(CSolvaneController::startupAssignments(), "first");
    }
    {
        const CSolvaneController learn(&root, nullptr, nullptr, &second, false);
        EXPECT_EQ(CSolvaneController::startupAssignments(), "second");
        // The last constructor argument decides the product name: false leaves it empty, while the
        // fixture passes true and gets "Ormel!2".
        EXPECT_EQ(learn.productName(), "");
    }
    const CSolvaneController none(&root, nullptr, nullptr, nullptr, false);
    // A controller without an assignment source clears the snapshot instead of leaving "second"
    // from the one before.
    EXPECT_TRUE(CSolvaneController::startupAssignments().isEmpty());
    // The two controllers in the blocks are gone from the root after their destruction, which
    // leaves one child.
    EXPECT_TRUE(root.getChildren("").size() == 1);
}

} // namespace
