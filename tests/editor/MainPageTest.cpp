// The main page on an instrument instance: the form's bindings, part and
// Easy mode, the part sub-pages, the info box and the page's look.

#include "EditorRig.h"

#include "editor/CSolvaneController.h"
#include "editor/Ormel2GUI.h"
#include "editor/OrmelMainPage.h"
#include "editor/PartSubPages.h"
#include "editor/QDataStreamQt43.h"
#include "kzShell/kzQtGUI/CSolvaneComboBox.h"
#include "kzShell/kzQtGUI/Dispatcher.h"
#include "kzShell/kzQtGUI/kzFrame.h"
#include "kzShell/kzQtGUI/kzPoti.h"
#include "kzShell/kzQtGUI/kzPushButton.h"
#include "parameters/kzDSP.h"
#include "tools/common/Bytes.h"
#include "tools/common/DemoContent.h"
#include "tools/common/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using editortest::EditorRig;

// Runs the event loop for at least the given time, so queued signals and timers that fall due are
// delivered. Each pass handles events for up to 20 ms and then sleeps 5 ms, which keeps the wait
// from spinning; the call can therefore overrun by about one pass.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

// Each test gets a new rig, and SetUp borrows the page, the dispatcher and the root DSP from it. A
// failed ASSERT in SetUp skips the test body, so the tests use the three pointers without checking
// them again.
class MainPage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(rig.editor(), nullptr);
        // The cast gives null when the rig opens on a page of another class, and the next line
        // then stops the test.
        page = qobject_cast<OrmelMainPage*>(rig.pages()->currentPage());
        ASSERT_NE(page, nullptr);
        dispatcher = rig.editor()->dispatcher();
        root = rig.root();
    }

    // The root DSP row the widget is bound to, -1 when none.
    std::vector<int> boundRows(QObject* widget)
    {
        // Stays empty when the widget has no binding on the root DSP; a widget with several gets
        // one entry for each.
        std::vector<int> rows;
        // Bindings to other DSPs are passed over, because a row index means something only within
        // its own DSP.
        for (const kzDSP::kzParameter& p : dispatcher->findParameter(widget))
            if (p.dsp == root)
                rows.push_back(p.index);
        return rows;
    }
    // A negative result means the key is unknown. The temporary UTF-8 copy lives until the call
    // has returned, so the pointer into it stays valid for the lookup.
    int row(const QString& key) { return root->findParameter(key.toUtf8().constData(), 0); }
    // The target is bound to the row its parameter key names.
    void expectBound(QObject* widget, const QString& key)
    {
        // An ASSERT here leaves only this helper: the calling test is marked as failed but goes on
        // with its next check.
        const int index = row(key);
        ASSERT_GE(index, 0) << key.toStdString();
        const std::vector<int> rows = boundRows(widget);
        // Looks for the row among the bindings instead of comparing the whole list, so a widget
        // may carry other bindings as well.
        EXPECT_NE(std::find(rows.begin(), rows.end(), index), rows.end())
            << widget->objectName().toStdString() << " " << key.toStdString();
    }
    std::vector<QString> knobTargets()
    {
        std::vector<QString> targets;
        for (kzPoti* knob : page->SmartKnob)
            targets.push_back(knob->property("target").toString());
        return targets;
    }
    static QString target(QObject* o) { return o->property("target").toString(); }

    EditorRig rig;
    OrmelMainPage* page = nullptr;
    Dispatcher* dispatcher = nullptr;
    kzDSP* root = nullptr;
};

// Every target the form sets, and what each part of it binds.
TEST_F(MainPage, EveryFormWidgetBindsTheRowItsTargetNames)
{
    // Pairs an object name with its complete target text. A bar joins several targets on one
    // widget, and the loop at the end takes them apart again.
    std::vector<std::pair<QString, QString>> expected = {
        {"MasterLevelKnob", "MASTER_LEVEL"},
        {"kzMeter_1", "./idle:186"},
        {"kzMeter_2", "./idle:187"},
        {"FX1_PRESET_BOX", "FX1_PRESET"},
        {"FX2_PRESET_BOX", "FX2_PRESET"},
        {"FX1_SendParam1", "FX1_KNOB1|./user:fx1c"},
        {"FX1_SendParam2", "FX1_KNOB2|./user:fx1c"},
        {"FX2_SendParam1", "FX2_KNOB1|./user:fx2c"},
        {"FX2_SendParam2", "FX2_KNOB2|./user:fx2c"},
        {"FX1_ToFx2", "FX2_TO_FX1"},
        {"FX1_Power", "FX1_ON"},
        {"FX2_Power", "FX2_ON"},
    };
    // These four arrays are indexed by part, 0 for A to 3 for D. The form's object names don't
    // follow that order: part A's channel widget is called P2_Channel but its target is
    // P1_CHANNEL. They have to be listed, as they can't be built from the part number.
    const char* const channelNames[] = {"P2_Channel", "P1_Channel", "P3_Channel", "P4_Channel"};
    const char* const lights[] = {"kzFrame_2", "kzFrame_4", "kzFrame_6", "kzFrame_8"};
    const char* const decs[] = {"kzPushButton_8", "kzPushButton_5", "kzPushButton_4", "kzPushButton_1"};
    const char* const incs[] = {"kzPushButton_7", "kzPushButton_6", "kzPushButton_3", "kzPushButton_2"};
    // For p = 1 this gives n = "2" and l = "B", hence the targets ./user:163, ./user:167,
    // ./idle:183 and the P2_ keys. The fader and the light of a part share one level key, so two
    // widgets are bound to the same row.
    for (int p = 0; p < 4; ++p) {
        const QString n = QString::number(p + 1);
        const QString l(QLatin1Char(static_cast<char>('A' + p)));
        expected.insert(expected.end(),
            {
                {l + "Power", "P" + n + "_ON"},
                {channelNames[p], "P" + n + "_CHANNEL"},
                {"Part" + l + "LoadButton", QString("./user:%1|./OrmelController/ShowPartLoadMenu").arg(162 + p)},
                {"P" + n + "_Name", QString("./OrmelController/ShowPartLoadMenu|./user:%1").arg(166 + p)},
                {decs[p], "./OrmelController/DecP" + n + "Part"},
                {incs[p], "./OrmelController/IncP" + n + "Part"},
                {"Part" + l + "LevelMeter", QString("./idle:%1").arg(182 + p)},
                {"Part" + l + "LevelFader", "P" + n + "_LEVEL"},
                {lights[p], "P" + n + "_LEVEL"},
                {"P" + n + "_Pan", "P" + n + "_PAN"},
                {"P" + n + "_FX1", "P" + n + "_FX1"},
                {"P" + n + "_FX2", "P" + n + "_FX2"},
            });
    }
    std::vector<std::uint32_t> idleIds;
    for (const DispatcherRecord* r : dispatcher->idleRecords())
        idleIds.push_back(r->id);
    for (const auto& [name, text] : expected) {
        QObject* const widget = page->findChild<QObject*>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        EXPECT_EQ(target(widget), text) << name.toStdString();
        // Three kinds of target are told apart. An idle target must carry an id the dispatcher has
        // a record for; mid(7) drops "./idle:", so "./idle:186" leaves 186. Other targets that
        // begin with "./" are checked by their text alone. What remains is a parameter key and
        // must be bound to its row.
        for (const QString& part : text.split(QLatin1Char('|'))) {
            if (part.startsWith(QLatin1String("./idle:")))
                EXPECT_NE(std::find(idleIds.begin(), idleIds.end(), part.mid(7).toUInt()), idleIds.end())
                    << part.toStdString();
            else if (!part.startsWith(QLatin1String("./")))
                expectBound(widget, part);
        }
    }
}

TEST_F(MainPage, EasyAndPartModeBindTheSmartKnobs)
{
    // The button is held as a pointer to a member of the page, so the table can name it before a
    // page is at hand. A null button means the page as it opens, with nothing clicked.
    struct Case {
        kzPushButton* OrmelMainPage::*click;
        std::vector<QString> knobs;
        QString display;
        QString label;
        int infoId;
    };
    // The order matters: the cases share one page and each starts where the last one ended. Easy
    // mode after part C shows the P3_ keys because C is still the chosen part. In part mode the
    // info id is 170 plus the part index, so 172 for C and 171 for B; in Easy mode it is 174.
    const Case cases[] = {
        {nullptr, {"ATTACK", "DECAY", "Release", "CUTOFF", "ENV_DEPTH", "FINE_TUNE"}, "P1_CHANNEL", "MIDI", 174},
        {&OrmelMainPage::CSmart, {"P3_KNOB1", "P3_KNOB2", "P3_KNOB3", "P3_KNOB4", "P3_KNOB5", "P3_KNOB6"}, "", "PART",
            172},
        {&OrmelMainPage::EasySmart,
            {"P3_ATTACK", "P3_DECAY", "P3_RELEASE", "P3_CUTOFF", "P3_ENV_DEPTH", "P3_FINE_TUNE"}, "P3_CHANNEL", "MIDI",
            174},
        // Easy again: the same targets, bound afresh.
        {&OrmelMainPage::EasySmart,
            {"P3_ATTACK", "P3_DECAY", "P3_RELEASE", "P3_CUTOFF", "P3_ENV_DEPTH", "P3_FINE_TUNE"}, "P3_CHANNEL", "MIDI",
            174},
        {&OrmelMainPage::BSmart, {"P2_KNOB1", "P2_KNOB2", "P2_KNOB3", "P2_KNOB4", "P2_KNOB5", "P2_KNOB6"}, "", "PART",
            171},
    };
    for (const Case& c : cases) {
        if (c.click)
            (page->*c.click)->click();
        EXPECT_EQ(knobTargets(), c.knobs);
        // The target text and the real binding are checked apart, since a knob could carry the new
        // text and still be bound to its former row.
        for (int m = 0; m < 6; ++m)
            expectBound(page->SmartKnob[m], c.knobs[static_cast<std::size_t>(m)]);
        EXPECT_EQ(target(page->MidiChannelDisplay), c.display);
        EXPECT_EQ(page->MidiLabel->layer(0).text, c.label);
        EXPECT_EQ(page->infoTextId(), c.infoId);
    }
    // Choosing B in the top row chose it in the column too.
    EXPECT_EQ(page->partSelectGroup().checkedId(), 1);
    // In part mode the display has no target, and its first layer shows the part's letter.
    EXPECT_EQ(page->MidiChannelDisplay->layer(0).text, "B");

    // The column's part C returns the page to part mode for C.
    page->EasySmart->click();
    page->Select[2]->click();
    EXPECT_EQ(page->topPartGroup().checkedId(), 2);
    EXPECT_EQ(knobTargets()[0], "P3_KNOB1");
    EXPECT_EQ(page->MidiChannelDisplay->layer(0).text, "C");
    EXPECT_EQ(page->infoTextId(), 172);
}

TEST_F(MainPage, WideCaptionsTakeTwoLines)
{
    for (int m = 0; m < 6; ++m) {
        kzPoti* const knob = page->SmartKnob[m];
        // A split caption has its first line in layer 2 and its second in layer 1; an unsplit one
        // is in layer 1 alone. Joining them gives back the full caption, so the width test below
        // doesn't depend on how the page laid it out.
        const QString caption = knob->layer(2).text.isEmpty()
            ? knob->layer(1).text
            : knob->layer(2).text + QLatin1Char(' ') + knob->layer(1).text;
        const bool wide = QFontMetrics(knob->font()).boundingRect(caption).width() > knob->width() - 4;
        // A wide caption without a space has no place to break and stays on one line.
        const bool split = wide && caption.contains(QLatin1Char(' '));
        EXPECT_EQ(!knob->layer(2).text.isEmpty(), split) << caption.toStdString();
        // A single line is raised by 5 pixels; the lower line of a split caption keeps its place.
        EXPECT_EQ(knob->layer(1).textOffset, split ? QPoint(0, 0) : QPoint(0, -5)) << caption.toStdString();
    }
    // The knobs are narrower than "Env. Depth" in the form's font.
    EXPECT_EQ(page->SmartKnob[4]->layer(2).text, "Env.");
    EXPECT_EQ(page->SmartKnob[4]->layer(1).text, "Depth");
}

TEST_F(MainPage, SubPagesEditTheirOwnPart)
{
    for (int p = 0; p < 4; ++p) {
        const QString prefix = QStringLiteral("P%1_").arg(p + 1);
        // Arp comes twice, so the last click has to bring back a page that others have replaced
        // since.
        for (kzPushButton* button : {page->Arp[p], page->Mod[p], page->Play[p], page->Arp[p]}) {
            button->click();
            // Fetched anew after each click, because the click may have put another page in the
            // frame.
            QWidget* const sub = page->subPage(p);
            ASSERT_NE(sub, nullptr);
            int targets = 0;
            // The search covers the descendants and not the sub-page itself, so a target set on
            // the page is not counted.
            for (QObject* o : sub->findChildren<QObject*>()) {
                const QString t = target(o);
                if (t.isEmpty())
                    continue;
                ++targets;
                EXPECT_TRUE(t.startsWith(prefix)) << t.toStdString() << " on part " << p;
                expectBound(o, t);
            }
            // Without a lower bound a page with no targets would pass, as the loop would have
            // nothing to check.
            EXPECT_GE(targets, 4);
            EXPECT_EQ(page->Labels[p]->currentIndex(), page->subPageIndex(p));
            // Only the shown page lies in the part's frame.
            EXPECT_EQ(page->SubPageParent[p]->findChildren<kzFrame*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        }
        // The shown page's button again keeps the page.
        QWidget* const shown = page->subPage(p);
        // Arp was the last button of the loop, so its page is the one showing here.
        page->Arp[p]->click();
        EXPECT_EQ(page->subPage(p), shown);
    }
}

TEST_F(MainPage, MonoModeComboFollowsTheVoiceMode)
{
    page->Play[1]->click();
    auto* const play = qobject_cast<PlaySubPage*>(page->subPage(1));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(target(play), "P2_VOICEMODE");
    const int voiceMode = row(QStringLiteral("P2_VOICEMODE"));
    ASSERT_GE(voiceMode, 0);
    // Goes back to 0 at the end, so the combo has to change its binding in both directions.
    const std::pair<float, const char*> steps[] = {
        {0.0f, "P2_POLYPHONY"}, {1.0f, "P2_MONOMODE"}, {0.0f, "P2_POLYPHONY"}};
    for (const auto& [value, expected] : steps) {
        // The value is set on the DSP and not through a widget. The tick and the wait give it time
        // to reach the page before the combo is read.
        root->setParameter(voiceMode, value);
        rig.tick();
        settle(50);
        EXPECT_EQ(target(play->MonoMode), expected) << value;
        expectBound(play->MonoMode, QLatin1String(expected));
    }
}

TEST_F(MainPage, CommentsAreCutAtWholeCharacters)
{
    const QString a126(126, QLatin1Char('a'));
    const QString a124(124, QLatin1Char('a'));
    const QString euro = QString::fromUtf8("\xE2\x82\xAC");
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");
    struct Case {
        QString typed;
        QString kept;
    };
    // The limit is 127 bytes of UTF-8, not characters. 126 letters and a two-byte character make
    // 128, so that character goes whole. 124 letters and the three-byte euro sign make exactly 127
    // and stay. The clef takes four bytes, 128 in all, and is dropped; it is also two QChars,
    // which must not be parted.
    const Case cases[] = {
        {QString(130, QLatin1Char('x')), QString(127, QLatin1Char('x'))},
        {a126 + QString::fromUtf8("\xC3\xA9"), a126},
        {a124 + euro, a124 + euro},
        {a124 + euro + "b", a124 + euro},
        {a124 + clef, a124},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrmelMainPage::cutToUtf8Bytes(c.typed, 127), c.kept) << c.typed.size();
        EXPECT_LE(c.kept.toUtf8().size(), 127);
    }

    // Typed into the box and stored when the box loses the focus.
    page->infoEdit->setPlainText(a126 + QString::fromUtf8("\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(page->infoEdit->toPlainText(), a126);
    // Called by hand with the box as the widget losing the focus and none gaining it, so the test
    // needs no real window focus.
    page->onFocusChanged(page->infoEdit, nullptr);
    int size = 0;
    // 174 is the info id of Easy mode, in which the page opens.
    const char* const stored = static_cast<const char*>(root->getData(174, &size));
    ASSERT_NE(stored, nullptr);
    // The stored block may be longer than its text. The count ends at the first zero byte, or at
    // the block's size if there is none.
    EXPECT_EQ(QByteArray(stored, static_cast<int>(strnlen(stored, static_cast<std::size_t>(size)))), a126.toUtf8());
}

TEST_F(MainPage, OffsetEditsOnTheEditorLinkPartsOnOneChannel)
{
    constexpr int kAttackA = 0;
    constexpr int kAttackB = 118;
    // Checks the fixed row number against its key, so a shifted parameter table fails here and not
    // in the comparisons below.
    ASSERT_EQ(row(QStringLiteral("P2_ATTACK")), kAttackB);
    // A value that reaches the widgets from elsewhere stays on its part.
    const float before = root->getParameter(kAttackB);
    root->setParameter(kAttackA, 0.25f);
    rig.tick();
    settle(50);
    EXPECT_FLOAT_EQ(root->getParameter(kAttackB), before);
    // An edit on the editor's knob reaches part B on the same channel.
    Q_EMIT dispatcher->valueChanged(root, kAttackA, 0.75f);
    rig.tick();
    EXPECT_FLOAT_EQ(root->getParameter(kAttackB), 0.75f);
}

TEST_F(MainPage, PageStateNamesTheCheckedButtons)
{
    page->BSmart->click();
    page->Arp[0]->click();
    page->Mod[3]->click();
    QByteArray bytes;
    {
        // The inner block ends the stream's life before the bytes are compared.
        QDataStreamQt43 stream(&bytes, QIODevice::WriteOnly);
        page->saveState(stream);
    }
    // Five big-endian 32-bit ints, written out by hand.
    const char expected[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // The length is passed because the data starts with a zero byte, which would end a plain C
    // string at once.
    EXPECT_EQ(bytes, QByteArray(expected, sizeof expected));
}

// Mean and spread of the luminance over a rectangle.
std::pair<double, double> luminance(const QImage& image, const QRect& rect)
{
    double sum = 0.0;
    double squares = 0.0;
    // Divides both sums below, so the rectangle must not be empty. The loops include right() and
    // bottom(), which QRect places on the last pixel, so they visit exactly this many.
    const int count = rect.width() * rect.height();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const double l = qGray(image.pixel(x, y));
            sum += l;
            squares += l * l;
        }
    const double mean = sum / count;
    // The variance is the mean of the squares less the square of the mean. Two pixels of 0 and 20
    // give 200 - 100 = 100, a spread of 10. Rounding can push a flat area slightly below zero, and
    // the clamp keeps the root from becoming NaN.
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

TEST(MainPageLook, LooksLikeAnInstrument)
{
    // With the demo content in the default folder the rows show its patches.
    ormel2test::TempDir programFiles;
    // The folder and the archive must exist before the rig is made, since it is given this path
    // when it is constructed.
    QDir().mkpath(QString::fromStdString(programFiles.path()) + QStringLiteral("/Kivvora/Ormel!2"));
    ormel2test::writeFile(programFiles.path() + "/Kivvora/Ormel!2/Ormel2.big", ormel2test::demoArchive());
    EditorRig rig(programFiles.path());
    ASSERT_NE(rig.editor(), nullptr);
    rig.editor()->attach(nullptr, 0, 0);
    for (int tick = 0; tick < 3; ++tick)
        rig.tick();
    auto* const page = qobject_cast<OrmelMainPage*>(rig.pages()->currentPage());
    ASSERT_NE(page, nullptr);
    page->Arp[1]->click();
    settle(200);
    rig.tick();
    const QImage look = editortest::grabWidget(rig.editor(), QStringLiteral("MainPage"));
    // Stops the test on another size, as the rectangles below are pixel positions in an image of
    // just this size.
    ASSERT_EQ(look.size(), QSize(860, 537));
    const QImage sub = editortest::grabWidget(page->SubPageParent[1], QStringLiteral("ArpSubPagePartB"));
    ASSERT_EQ(sub.size(), QSize(206, 41));
    // Knobs, rows and the sub-page carry detail; no region is one flat colour.
    const QRect regions[] = {
        QRect(131, 34, 421, 56), // smart knobs
        QRect(0, 129, 590, 60), // part row A
        QRect(743, 14, 76, 74), // master knob
    };
    // A flat area has a spread of 0, so the test asks for contrast and doesn't compare exact
    // pixels, which vary with fonts and platform.
    for (const QRect& r : regions)
        EXPECT_GT(luminance(look, r).second, 10.0) << r.x() << "," << r.y();
    EXPECT_GT(luminance(sub, sub.rect()).second, 5.0);
}

} // namespace
