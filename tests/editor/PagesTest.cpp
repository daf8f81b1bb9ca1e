// Pages and page switching on a controller node of their own: states kept
// across switches, the toggle's way back, full-screen pages over a sharp and
// a blurred picture of the page they replace, and the picture treatment.

#include "editor/BlurThread.h"
#include "editor/CSolvaneController.h"
#include "editor/MultiPurposeDisplay.h"
#include "editor/Page.h"
#include "editor/PageActions.h"
#include "editor/QDataStreamQt43.h"
#include "kiv/Node.h"
#include "kzShell/kzQtGUI/kzFrame.h"

#include "support/ScopedApplication.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps a number as its state; says whether the state came before the DSP.
class NumberPage : public PageWithRootDSP {
public:
    using PageWithRootDSP::PageWithRootDSP;
    // Writes one qint32, which restoreState() must read back as the same type. The fixed width
    // also lets a test read the stored bytes directly.
    bool saveState(QDataStream& stream) override
    {
        stream << number;
        return true;
    }
    bool restoreState(QDataStream& stream) override
    {
        stream >> number;
        restored = true;
        return true;
    }
    // Copies the restored flag at this moment, so stateBeforeDsp is true just when a state was
    // read before the DSP arrived. A page shown for the first time has no state and leaves it
    // false.
    void setRootDSP(kivPlugin::IDSPInterface* root) override
    {
        dsp = root;
        stateBeforeDsp = restored;
    }
    qint32 number = 0;
    bool restored = false;
    bool stateBeforeDsp = false;
    kivPlugin::IDSPInterface* dsp = nullptr;
};

// A full-screen page that notes where its pictures came from.
class CoverPage : public FullScreenPage, public SetControllerInterface {
public:
    using FullScreenPage::FullScreenPage;
    // sender() is non-null only inside a call made by a signal, so blurredFrom tells a delivery
    // from the blur thread from a direct call. The current thread is noted too, because the
    // picture must reach the widget on the application's thread. The base class still gets the
    // picture, and the checks on layer 1 depend on that.
    void setBackground(QImage picture) override
    {
        blurredFrom = qobject_cast<BlurThread*>(sender());
        deliveredOn = QThread::currentThread();
        FullScreenPage::setBackground(picture);
    }
    void setController(CSolvaneController* c) override { controller = c; }
    // No flag of its own is needed: deliveredOn is null until the first picture arrives.
    bool blurred() const { return deliveredOn != nullptr; }

    BlurThread* blurredFrom = nullptr;
    QThread* deliveredOn = nullptr;
    CSolvaneController* controller = nullptr;
};

// Gives a constructor the shape of a creator function, which is what the page factory registers
// under a name.
template <class P> Page* create(QWidget* parent)
{
    return new P(parent);
}

// These objects register their names while being constructed at namespace scope, before a test
// runs. NumberPage is entered under two names, so the tests can show that states are kept by
// registered name and not by C++ type.
const kiv::CFactoryRegistration<PageFactory> g_number("PagesTestNumber", &create<NumberPage>);
const kiv::CFactoryRegistration<PageFactory> g_other("PagesTestOther", &create<NumberPage>);
const kiv::CFactoryRegistration<PageFactory> g_cover("PagesTestCover", &create<CoverPage>);

// The node tree, the page frame and the controller with one action per page.
class Pages : public testing::Test {
protected:
    // The members below are already built when this body runs, whatever their place in the class.
    // The lambdas write to closed and log through this, and the connections have no receiver
    // object that would end them earlier than their sender.
    Pages()
    {
        frame.resize(860, 501);
        controller.setPageFrame(&frame);
        // ShowNumber hands the DSP tag to its page, while ShowOther uses the plain action without
        // one.
        controller.registerAction("ShowNumber", new CreatePageWithDSPAction(&controller, dspTag, "PagesTestNumber"));
        controller.registerAction("ShowOther", new CreatePageAction(&controller, "PagesTestOther"));
        auto* const toggle = new TogglePageAction(&controller, "PagesTestCover");
        controller.registerAction("Cover", toggle);
        QObject::connect(toggle, &TogglePageAction::pageClosed, [this] { ++closed; });
        QObject::connect(&controller, &CSolvaneController::pageAboutToBeDestroyed, [this] { log.push_back("leave"); });
        QObject::connect(&controller, &CSolvaneController::pageCreated, [this] { log.push_back("created"); });
    }

    // Null both when no page is shown and when the shown page has another type, so a non-null
    // result also proves the type.
    template <class P> P* shown() const { return dynamic_cast<P*>(controller.currentPage()); }

    // Lets the blur thread finish and its picture arrive.
    CoverPage* waitForBlur()
    {
        CoverPage* const cover = shown<CoverPage>();
        // Allows 2000 rounds of 2 ms, about four seconds. No event loop runs in the tests, so the
        // picture queued by the blur thread arrives only when the posted events are sent here.
        // After the last round the cover is returned unblurred, so callers check blurred()
        // themselves; without a cover the loop ends at once.
        for (int i = 0; cover && !cover->blurred() && i < 2000; ++i) {
            QThread::msleep(2);
            QCoreApplication::sendPostedEvents();
        }
        return cover;
    }

    ormel2test::ScopedApplication application;
    kiv::Node root;
    kzFrame frame;
    // Stands for the root DSP handed to the DSP page; only its address counts.
    char dspTagStorage = 0;
    // The address of a char posing as an interface. It may be stored and compared, as NumberPage
    // does, but a call through it would be undefined.
    kivPlugin::IDSPInterface* const dspTag = reinterpret_cast<kivPlugin::IDSPInterface*>(&dspTagStorage);
    // Before the controller: its end reports to them.
    int closed = 0;
    std::vector<std::string> log;
    // The last member is destroyed first, so the page frame and the root node still exist while
    // the controller takes its page down.
    CSolvaneController controller{&root, nullptr, nullptr, nullptr, true};
};

TEST_F(Pages, EachPageGetsBackTheStateItLeftAndTheDspAfterIt)
{
    controller.triggerAction("ShowNumber");
    ASSERT_NE(shown<NumberPage>(), nullptr);
    EXPECT_EQ(shown<NumberPage>()->dsp, dspTag);
    // Nothing is stored under this name yet, so restoreState() has not been called.
    EXPECT_FALSE(shown<NumberPage>()->restored);
    EXPECT_EQ(controller.currentPageAction(), "ShowNumber");
    EXPECT_EQ(controller.currentPageClass(), "PagesTestNumber");
    shown<NumberPage>()->number = 42;

    controller.triggerAction("ShowOther");
    // The other name starts at 0 although both pages are NumberPage objects and 42 has just been
    // stored.
    EXPECT_EQ(shown<NumberPage>()->number, 0);
    shown<NumberPage>()->number = 7;
    controller.triggerAction("ShowNumber");
    NumberPage* const back = shown<NumberPage>();
    EXPECT_EQ(back->number, 42);
    // The order matters to a page: its state comes back first, then the DSP is set.
    EXPECT_TRUE(back->stateBeforeDsp);
    controller.triggerAction("ShowOther");
    EXPECT_EQ(shown<NumberPage>()->number, 7);
    // Restoring a state does not remove it from the store, so both names are still there.
    EXPECT_EQ(controller.pageStates().size(), 2);
}

TEST_F(Pages, TheToggleGoesBackToThePageItOpenedFromAndSaysSoOnce)
{
    controller.triggerAction("ShowNumber");
    shown<NumberPage>()->number = 3;
    controller.triggerAction("Cover");
    ASSERT_NE(shown<CoverPage>(), nullptr);
    EXPECT_EQ(shown<CoverPage>()->controller, &controller);
    EXPECT_EQ(closed, 0);
    // The same action opens and closes. The second trigger goes back to the action that was
    // current before the cover, and that page is created anew with its stored 3.
    controller.triggerAction("Cover");
    EXPECT_EQ(closed, 1);
    ASSERT_NE(shown<NumberPage>(), nullptr);
    EXPECT_EQ(controller.currentPageAction(), "ShowNumber");
    EXPECT_EQ(shown<NumberPage>()->number, 3);
    // The full-screen page stored an empty state.
    EXPECT_TRUE(controller.pageStates().value("PagesTestCover").isEmpty());
    // value() returns an empty array for an unknown name as well, so this check is what proves
    // that an entry was stored.
    EXPECT_TRUE(controller.pageStates().contains("PagesTestCover"));
}

// With no page before the cover there is nothing to return to: the cover stays shown, yet
// pageClosed is still emitted once.
TEST_F(Pages, AToggleWithNowhereToGoBackClosesNothingAndStillSaysSo)
{
    controller.triggerAction("Cover");
    controller.triggerAction("Cover");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(controller.currentPageClass(), "PagesTestCover");
}

TEST_F(Pages, ShowingNoPageStoresAndDeletesTheShownOne)
{
    controller.triggerAction("ShowNumber");
    // The QPointer turns null when the page is destroyed. No events are sent before it is checked,
    // so the page has to be deleted within showPage() itself.
    const QPointer<Page> page = controller.currentPage();
    shown<NumberPage>()->number = 9;
    log.clear();
    EXPECT_EQ(controller.showPage(QString()), nullptr);
    EXPECT_TRUE(page.isNull());
    // pageCreated is emitted even though no page was made, so a listener has to cope with
    // currentPage() being null.
    EXPECT_EQ(log, (std::vector<std::string>{"leave", "created"}));
    QDataStreamQt43 stream(controller.pageStates().value("PagesTestNumber"));
    qint32 number = 0;
    stream >> number;
    EXPECT_EQ(number, 9);
}

TEST_F(Pages, AClassWithoutACreatorLeavesTheFrameEmptyUnderItsName)
{
    auto* const missing = new CreatePageAction(&controller, "NoSuchPage");
    controller.registerAction("ShowMissing", missing);
    controller.triggerAction("ShowNumber");
    log.clear();
    controller.triggerAction("ShowMissing");
    EXPECT_EQ(controller.currentPage(), nullptr);
    EXPECT_EQ(controller.currentPageClass(), "NoSuchPage");
    EXPECT_EQ(controller.currentPageAction(), "ShowMissing");
    EXPECT_EQ(log, (std::vector<std::string>{"leave", "created"}));
    // The old page is gone as a child widget of the frame too, and nothing has been put in its
    // place.
    EXPECT_TRUE(frame.findChildren<QWidget*>().isEmpty());

    // An action the controller does not know shows nothing and changes nothing.
    CreatePageAction stranger(&controller, "PagesTestNumber");
    // The class name has a creator, so the refusal comes from the action, which was never
    // registered.
    EXPECT_EQ(controller.createPage(&stranger, "PagesTestNumber"), nullptr);
    EXPECT_EQ(controller.currentPageAction(), "ShowMissing");
}

TEST_F(Pages, TheDisplayLineIsOffWhileThePagesSwitch)
{
    MultiPurposeDisplay display(&frame);
    controller.setDisplay(&display);
    // Starts true and is combined with &&, so a single report with the display off turns it false
    // for good.
    bool activeDuringSwitch = true;
    QObject::connect(&controller, &CSolvaneController::pageAboutToBeDestroyed,
        [&] { activeDuringSwitch = activeDuringSwitch && display.isActive(); });
    EXPECT_FALSE(display.isActive());
    controller.triggerAction("ShowNumber");
    EXPECT_TRUE(display.isActive());
    controller.triggerAction("ShowOther");
    EXPECT_FALSE(activeDuringSwitch);
    EXPECT_TRUE(display.isActive());
    controller.showPage(QString());
    EXPECT_FALSE(display.isActive());
    // The display is a local of this test and goes before the fixture's controller, which must
    // therefore let go of it here.
    controller.setDisplay(nullptr);
}

TEST_F(Pages, AFullScreenPageLiesOverTheOldPageSharpAtOnceThenBlurredFromItsThread)
{
    controller.triggerAction("ShowNumber");
    // Something to see on the old page.
    auto* const patch = new QWidget(controller.currentPage());
    patch->setGeometry(400, 220, 60, 60);
    // The palette's window colour is painted only for a widget that fills its background, so
    // without this the patch would not show red. It covers 400 to 459 by 220 to 279, which
    // contains both pixels sampled below.
    patch->setAutoFillBackground(true);
    QPalette palette = patch->palette();
    palette.setColor(QPalette::Window, Qt::red);
    patch->setPalette(palette);
    patch->show();
    // The picture is taken from the page, so the page needs the full frame size for the expected
    // 860 by 501.
    controller.currentPage()->resize(860, 501);

    controller.triggerAction("Cover");
    CoverPage* const cover = shown<CoverPage>();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->geometry(), QRect(0, 0, 860, 501));
    // The sharp picture is there before the blurred one.
    ASSERT_EQ(cover->layer(0).frames.size(), 1u);
    // An exact red shows that the first picture has been neither blurred nor desaturated.
    EXPECT_EQ(cover->layer(0).frames[0].pixelColor(410, 230), QColor(Qt::red));
    EXPECT_EQ(cover->layer(0).frames[0].size(), QSize(860, 501));
    // The blurred picture is delivered through a posted event, and none has been sent yet, however
    // quickly the thread finished.
    EXPECT_FALSE(cover->blurred());

    waitForBlur();
    ASSERT_TRUE(cover->blurred());
    EXPECT_NE(cover->blurredFrom, nullptr);
    EXPECT_EQ(cover->deliveredOn, QCoreApplication::instance()->thread());
    ASSERT_EQ(cover->layer(1).frames.size(), 1u);
    // Desaturated: the red patch keeps a fifth of its saturation (no
    // vignette reaches the middle of the picture).
    const QColor blurred = cover->layer(1).frames[0].pixelColor(430, 250);
    // Deep inside the patch the blur sees nothing but red, so it scales the channels alike and
    // leaves the saturation as desaturation made it. The tolerance covers 8-bit rounding.
    EXPECT_NEAR(blurred.hsvSaturationF(), 0.2, 0.02);
    EXPECT_TRUE(cover->dissolving());

    // The dissolve takes the sharp picture away over its time line.
    ASSERT_NE(cover->dissolve(), nullptr);
    // Setting the time by hand avoids waiting for the clock. The halfway check asks merely for a
    // value strictly between 0 and 255 and so does not depend on the shape of the curve.
    cover->dissolve()->setCurrentTime(FullScreenPage::kDissolveMs / 2);
    const int halfway = cover->layer(0).drawIntensity;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 255);
    cover->dissolve()->setCurrentTime(FullScreenPage::kDissolveMs);
    EXPECT_EQ(cover->layer(0).drawIntensity, 0);
}

// With no old page the empty picture still travels through the blur thread, so a cover gets its
// second picture in this case too.
TEST_F(Pages, AFullScreenPageOverNoPageGetsAnEmptyPicture)
{
    controller.triggerAction("Cover");
    CoverPage* const cover = waitForBlur();
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(cover->blurred());
    EXPECT_TRUE(cover->layer(0).frames[0].isNull());
    EXPECT_TRUE(cover->layer(1).frames[0].isNull());
}

TEST(PagesThreaded, TheBlurThreadIsWaitedForBeforeTheControllerGoes)
{
    const ormel2test::ScopedApplication application;
    // Compared as a difference, so threads counted before this test do not matter.
    const int before = BlurThread::liveCount();
    {
        kiv::Node root;
        kzFrame frame;
        // A large picture keeps the thread busy past the controller's end.
        frame.resize(1200, 800);
        // Declared last in the block and so destroyed first at its end, while the thread may still
        // be at work. The count being back at its old value afterwards shows that the controller
        // waited for the thread.
        CSolvaneController controller(&root, nullptr, nullptr, nullptr, false);
        controller.setPageFrame(&frame);
        controller.registerAction("ShowNumber", new CreatePageAction(&controller, "PagesTestNumber"));
        controller.registerAction("Cover", new TogglePageAction(&controller, "PagesTestCover"));
        controller.triggerAction("ShowNumber");
        controller.triggerAction("Cover");
        EXPECT_EQ(controller.blurThreadCount(), 1);
    }
    EXPECT_EQ(BlurThread::liveCount(), before);
    // Nothing of it arrives later.
    QCoreApplication::sendPostedEvents();
}

// The picture treatment, step by step.
QImage uniform(int width, int height, QRgb colour)
{
    // A QImage made from a size alone has undefined pixels, so it has to be filled.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(PageBlur, EachPixelIsTheWeightedWindowOverTheFixedDivisor)
{
    // The divisor stays 3283 however much of the window lies outside the picture, so edges darken
    // and lose alpha. At the corner red becomes 200 * 1353 / 3283 = 82 and alpha 255 * 1353 / 3283
    // = 105. Even inside, 200 becomes 199.
    const QImage blurred = pageBlur::blur(uniform(12, 10, qRgba(200, 100, 40, 255)));
    ASSERT_EQ(blurred.size(), QSize(12, 10));
    // A corner sees 255 + 205 + 205 + 180 + 138 + 138 + 116 + 116 = 1353 of 3283.
    EXPECT_EQ(blurred.pixel(0, 0), qRgba(200 * 1353 / 3283, 100 * 1353 / 3283, 40 * 1353 / 3283, 255 * 1353 / 3283));
    EXPECT_EQ(blurred.pixel(11, 9), blurred.pixel(0, 0));
    // Inside, the whole window: its truncated weights sum to 3275.
    EXPECT_EQ(blurred.pixel(5, 5), qRgba(200 * 3275 / 3283, 100 * 3275 / 3283, 40 * 3275 / 3283, 255 * 3275 / 3283));
    // One from an edge: the window's outer row is missing (370 of its weights).
    EXPECT_EQ(qRed(blurred.pixel(5, 1)), 200 * (3275 - 370) / 3283);

    // One bright pixel spreads by the weights of the offsets.
    QImage dot = uniform(9, 9, qRgba(0, 0, 0, 0));
    // In a 9 by 9 picture the centre is far enough from the edges for the whole window, and leaves
    // room to check an offset of 3 outside it.
    dot.setPixel(4, 4, qRgba(255, 255, 255, 255));
    const QImage spread = pageBlur::blur(dot);
    struct Offset {
        int dx;
        int dy;
        int weight;
    };
    // The bright pixel lands on its neighbours by weight: 255 * 255 / 3283 = 19 on itself and 255
    // * 205 / 3283 = 15 one step aside. The window reaches two pixels, but its corners at (2, 2)
    // weigh 0, which makes it roughly round.
    for (const Offset o : {Offset{0, 0, 255}, Offset{1, 0, 205}, Offset{0, 2, 138}, Offset{1, 1, 180},
             Offset{2, 1, 116}, Offset{2, 2, 0}, Offset{3, 0, 0}})
        EXPECT_EQ(qAlpha(spread.pixel(4 + o.dx, 4 + o.dy)), 255 * o.weight / 3283) << o.dx << ' ' << o.dy;
}

TEST(PageBlur, PicturesWithoutPixelsOrOfAnotherDepthStayAsTheyAre)
{
    EXPECT_TRUE(pageBlur::blur(QImage()).isNull());
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(100);
    EXPECT_EQ(pageBlur::blur(grey), grey);
}

TEST(PageBlur, DesaturationKeepsAFifthOfTheSaturationAndLeavesClearPixels)
{
    QImage image = uniform(2, 1, qRgba(255, 0, 0, 255));
    // ARGB32 keeps colour and alpha unmultiplied, so a fully clear pixel can hold green. That
    // makes it visible whether the pixel was skipped or treated.
    image.setPixel(1, 0, qRgba(0, 255, 0, 0));
    const QImage pale = pageBlur::desaturate(image);
    // Saturation 1 becomes 0.2 at full value: the other channels rise to 0.8.
    EXPECT_EQ(pale.pixel(0, 0), qRgba(255, 204, 204, 255));
    EXPECT_EQ(pale.pixel(1, 0), qRgba(0, 255, 0, 0));
}

TEST(PageBlur, VignettesDarkenTwoCornersOrTheRimOrNothing)
{
    const QRgb grey = qRgba(128, 128, 128, 255);
    struct Case {
        int kind;
        bool diagonalDark;
        bool otherCornersDark;
    };
    // (0, 0) and (199, 199) form the dark diagonal of the first kind; the round one darkens all
    // four corners. Kinds 2 and 5 paint nothing. Dark means under 60, less than half of the grey's
    // 128.
    for (const Case c : {Case{pageBlur::kOppositeCorners, true, false}, Case{pageBlur::kRound, true, true},
             Case{2, false, false}, Case{5, false, false}}) {
        QImage image = uniform(200, 200, grey);
        pageBlur::paintVignette(image, c.kind);
        EXPECT_EQ(qRed(image.pixel(0, 0)) < 60, c.diagonalDark) << c.kind;
        EXPECT_EQ(qRed(image.pixel(199, 199)) < 60, c.diagonalDark) << c.kind;
        EXPECT_EQ(qRed(image.pixel(199, 0)) < 60, c.otherCornersDark) << c.kind;
        EXPECT_EQ(qRed(image.pixel(0, 199)) < 60, c.otherCornersDark) << c.kind;
        // The middle stays as it was.
        EXPECT_NEAR(qRed(image.pixel(100, 100)), 128, 2) << c.kind;
    }
}

} // namespace
