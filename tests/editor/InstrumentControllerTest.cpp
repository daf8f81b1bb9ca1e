// The instrument's controller node on a whole instance: its actions, preset
// files written and read back byte by byte, MIDI program changes over a
// preset folder, and the part-load menu over content archives.

#include "EditorRig.h"

#include "Libs/kivPresetBrowser/src/PresetBrowser.h"
#include "editor/Action.h"
#include "editor/InstrumentActions.h"
#include "editor/Ormel2Controller.h"
#include "kiv/FourCC.h"
#include "kiv/kivTfx.h"
#include "kivPlugin/Ormel2Plugin.h"
#include "kivPlugin/Router.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/PluginChunkEnvelope.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "parameters/kzDSP.h"
#include "platform/win/KeyState.h"
#include "support/ScriptedDialogs.h"
#include "tools/common/ContentWriter.h"
#include "tools/common/TempDir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using editortest::EditorRig;
using ormel2test::HostCall;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// How many values the router offers the host and a saved preset holds, at indexes 0 to 147. The
// root DSP has parameters beyond these, which tests below read at 158 and from 162 to 168.
constexpr int kHostParameters = 148;

// Where the instance finds its presets: a program-files folder of the test's own.
class PresetFolder {
public:
    // Must run before the instance is built, which gets the same folder. The old value is saved
    // with a separate flag, since qgetenv() returns an empty array both for an unset variable and
    // for an empty one.
    PresetFolder()
        : m_hadPrevious(qEnvironmentVariableIsSet("ProgramFiles"))
        , m_previous(qgetenv("ProgramFiles"))
    {
        qputenv("ProgramFiles", QByteArray::fromStdString(m_programFiles.path()));
    }
    ~PresetFolder()
    {
        // Removes the variable if it was not there before, rather than leaving it set but empty
        // for later tests.
        if (m_hadPrevious)
            qputenv("ProgramFiles", m_previous);
        else
            qunsetenv("ProgramFiles");
    }
    const std::string& programFiles() const { return m_programFiles.path(); }
    // Ends in a slash, so callers append a relative path directly.
    QString root() const { return QString::fromStdString(m_programFiles.path()) + "/Kivvora/Ormel!2/Presets/"; }
    // Makes an empty file, with its folders, which is enough for tests that only list or pick
    // presets. A failed ASSERT here leaves only this helper: the calling test is marked failed but
    // runs on.
    void add(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(root() + relative).path());
        QFile file(root() + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

private:
    ormel2test::TempDir m_programFiles;
    bool m_hadPrevious;
    QByteArray m_previous;
};

// Global because scriptedModifiers() takes no arguments and has nowhere else to find the value.
Qt::KeyboardModifiers g_modifiers = Qt::NoModifier;
Qt::KeyboardModifiers scriptedModifiers()
{
    return g_modifiers;
}

// Fixes the modifier keys that the code under test sees for as long as the object lives. The
// destructor clears the source instead of putting an earlier one back, so two of these must not
// overlap: the end of an inner one would also end the outer one.
class ScopedModifiers {
public:
    explicit ScopedModifiers(Qt::KeyboardModifiers modifiers)
    {
        g_modifiers = modifiers;
        platform::win::setKeyModifierSource(&scriptedModifiers);
    }
    ~ScopedModifiers() { platform::win::setKeyModifierSource(nullptr); }
};

// A button in a parent widget that triggers the named action as its sender.
struct BoundButton {
    // An unknown action name leaves action null and the button unconnected, so a click does
    // nothing. The object name and geometry matter because actions look at their sender, for its
    // part or for the place to open a menu. parent owns the button and deletes it.
    BoundButton(Ormel2Controller* controller, const char* actionName, const char* objectName)
    {
        button = new QPushButton(&parent);
        button->setObjectName(objectName);
        button->setGeometry(10, 20, 50, 16);
        action = controller->action(actionName);
        if (action)
            QObject::connect(button, &QPushButton::clicked, action, &Action::trigger);
    }
    QWidget parent;
    QPushButton* button;
    Action* action;
};

// Reads four bytes, highest first: 00 00 07 2C gives 7 * 256 + 44 = 1836. The cast to an unsigned
// byte keeps values from 0x80 up from being sign-extended into the higher bits. There is no range
// check, so callers test the size first.
std::uint32_t be32(const QByteArray& bytes, int offset)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return v;
}

// Collects the bits in an integer and copies them over, so the result does not depend on this
// machine's byte order. 3F E0 followed by six zero bytes gives 0.5.
double beDouble(const QByteArray& bytes, int offset)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A file that cannot be opened and an empty one both give an empty array, so a size of 0 does not
// prove that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text may end at a zero byte before size or have none at all; strnlen covers both without
// reading past the data. No data gives an empty string.
QString presetPath(kzDSP* root)
{
    int size = 0;
    const auto* const data = static_cast<const char*>(root->getData(kivPlugin::kPresetPathId, &size));
    return data && size > 0 ? QString::fromUtf8(data, static_cast<int>(strnlen(data, size))) : QString();
}

// These tags are written as be32() returns them, so they compare directly with words of the file.
constexpr std::uint32_t kElck = 0x656C636B;
constexpr std::uint32_t kKzmo = 0x4B7A6D6F;
constexpr std::uint32_t kGdl1 = 0x47444C31;
// Bytes in front of each chunk's data: six 32-bit words and 32 further bytes, 24 + 32 = 56.
constexpr int kHeader = 56;

class InstrumentController : public ::testing::Test {
protected:
    Ormel2Controller* controller() const { return rig->instance()->controller(); }
    // The rig is built here, after the constructor of presets has redirected the environment. It
    // is also declared after presets, so it is destroyed first, while the folder is still in
    // place.
    void SetUp() override { rig = std::make_unique<EditorRig>(presets.programFiles()); }

    PresetFolder presets;
    std::unique_ptr<EditorRig> rig;
};

} // namespace

TEST_F(InstrumentController, NamedActionsResolveByPathAndUnknownNamesDoNothing)
{
    Ormel2Controller* const c = controller();
    for (const char* name :
        {"ShowPartLoadMenu", "IncP1Part", "DecP4Part", "OpenPatchMenu", "PresetRight", "PresetLeft", "SavePatch"}) {
        EXPECT_TRUE(c->hasAttribute(name)) << name;
        // The lookup gets the address of this pointer, so each round starts again from the root.
        kiv::INode* start = rig->root();
        // The cast picks the attribute base of the action, whose address may differ from that of
        // the Action itself.
        EXPECT_EQ(kiv::resolveAttributePath(&start, std::string("./OrmelController/") + name),
            static_cast<kiv::INode::IAttribute*>(c->action(name)))
            << name;
    }
    kiv::INode* start = rig->root();
    EXPECT_EQ(kiv::resolveAttributePath(&start, "./OrmelController/SwitchPart"), nullptr);
    // The name is not registered, so the call must pass without effect: the browser is still the
    // widget on display.
    c->triggerAction("SwitchPart");
    EXPECT_EQ(c->displayWidget(), c->presetBrowser());
}

TEST_F(InstrumentController, ANewerRegistrationRuns)
{
    struct Counting : Action {
        int runs = 0;
        bool trigger() override { return ++runs > 0; }
    };
    auto* const first = new Counting;
    auto* const second = new Counting;
    controller()->registerAction("Probe", first);
    controller()->registerAction("Probe", second);
    controller()->triggerAction("Probe");
    // Both counters are read after the second registration, so replacing an action must not delete
    // the older one.
    EXPECT_EQ(first->runs, 0);
    EXPECT_EQ(second->runs, 1);
}

// The letters A to D and the prefixes P1 to P4 give parts 0 to 3. Case matters: "p4_name" is not
// taken for part 3 but falls back to part 0, as the empty name does.
TEST_F(InstrumentController, SendersNameTheirPart)
{
    const struct {
        const char* name;
        int part;
    } cases[] = {{"PartALoadButton", 0}, {"P1_Name", 0}, {"PartBLoadButton", 1}, {"P2_Name", 1}, {"PartCLoadButton", 2},
        {"P3_Name", 2}, {"PartDLoadButton", 3}, {"P4_Name", 3}, {"p4_name", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PartLoadMenuAction::partOfSender(c.name), c.part) << c.name;
}

TEST_F(InstrumentController, OpenPatchMenuWithoutPresetsShowsNothing)
{
    BoundButton field(controller(), "OpenPatchMenu", "PresetName");
    bool result = false;
    // Slots run in the order they were connected, so this one comes after the action. It shows
    // that the click got through and returned from the action, not what trigger() gave back.
    QObject::connect(field.button, &QPushButton::clicked, [&] { result = true; });
    field.button->click();
    EXPECT_TRUE(result);
    QMenu* const menu = controller()->patchMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->isVisible());
    // Without a sender there is no position: nothing happens.
    EXPECT_FALSE(field.action->trigger());
}

TEST_F(InstrumentController, SavedPresetHoldsTheValuesAndTheEnvelopeAndLoadsBackAsEdits)
{
    // The save dialog starts in the User folder if there is one, and otherwise in the preset
    // folder itself, as the Shift test below shows. It has to exist before the click.
    QDir().mkpath(presets.root() + "User");
    Ormel2Controller* const c = controller();
    ASSERT_EQ(c->presetFolder(), presets.root());
    ormel2test::ScriptedDialogs dialogs;
    // The answer has no extension. The file is written as Warm.tfx, while the preset path given to
    // the root DSP stays without it.
    dialogs.fileNames.push_back(presets.root() + "User/Warm");
    ScopedModifiers plain(Qt::NoModifier);
    BoundButton save(c, "SavePatch", "PresetSave");
    save.button->click();

    ASSERT_EQ(dialogs.calls.size(), 1u);
    const auto& ask = dialogs.calls[0];
    EXPECT_EQ(ask.kind, ormel2test::ScriptedDialogs::Call::SaveFile);
    EXPECT_EQ(ask.parent, save.button);
    EXPECT_EQ(ask.caption, "Save Setting");
    EXPECT_EQ(ask.path, presets.root() + "User/");
    EXPECT_EQ(ask.filter, "Settings (*.tfx)");
    // The file dialog's own overwrite question is switched off.
    EXPECT_EQ(ask.options, static_cast<int>(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(presetPath(rig->root()), "User/Warm");

    // The file, read by hand: 'elck' with every host value, then 'Kzmo'.
    const QByteArray file = readFile(presets.root() + "User/Warm.tfx");
    // One word in front, then 12 bytes for each value: 4 + 12 * 148 = 1780. With both headers the
    // file has at least 56 + 1780 + 56 = 1892 bytes, and checking that first keeps the fixed
    // offsets below in range.
    const int valuesSize = 4 + 12 * kHostParameters;
    ASSERT_GE(file.size(), kHeader + valuesSize + kHeader);
    // The length in a header includes the header itself: 56 + 1780 = 1836.
    EXPECT_EQ(be32(file, 0), static_cast<std::uint32_t>(kHeader + valuesSize));
    EXPECT_EQ(be32(file, 4), 1u);
    EXPECT_EQ(be32(file, 8), kKzmo);
    EXPECT_EQ(be32(file, 12), kGdl1);
    EXPECT_EQ(be32(file, 16), kGdl1);
    EXPECT_EQ(be32(file, 20), kElck);
    EXPECT_EQ(file.mid(24, 32), QByteArray(32, '\0'));
    EXPECT_EQ(be32(file, kHeader), 0x01010101u);
    Router* const router = rig->router();
    ASSERT_EQ(router->getParameterCount(false), kHostParameters);
    for (int k = 0; k < kHostParameters; ++k) {
        // Each entry is a four-byte id and an eight-byte double. Entry 2 starts at 56 + 4 + 24 =
        // 84 and its value at 88.
        const int entry = kHeader + 4 + 12 * k;
        // The explicit length is needed because the id contains zero bytes, where a plain literal
        // would end.
        ASSERT_EQ(file.mid(entry, 4), QByteArray("d_\0\0", 4)) << k;
        // Every float converts to double without loss, so exact equality is right.
        EXPECT_EQ(beDouble(file, entry + 4), static_cast<double>(router->getParameter(k))) << k;
    }
    const int second = kHeader + valuesSize;
    // The second header's length also counts its own 56 bytes. Taking them off gives the
    // envelope's size, and the ASSERT below checks that the envelope ends exactly where the file
    // does.
    const auto envelopeSize = static_cast<int>(be32(file, second)) - kHeader;
    EXPECT_EQ(be32(file, second + 20), kKzmo);
    EXPECT_EQ(be32(file, second + 12), kGdl1);
    ASSERT_EQ(second + kHeader + envelopeSize, file.size());
    const QByteArray envelope = file.mid(second + kHeader);
    ASSERT_TRUE(PluginChunkEnvelope::isEnvelope(envelope.constData(), envelope.size()));
    const PluginChunkEnvelope read = PluginChunkEnvelope::read(envelope.constData(), envelope.size(), false);
    int setupSize = 0;
    const void* const setup = rig->root()->getData(kivPlugin::kSetupChunkId, &setupSize);
    ASSERT_NE(setup, nullptr);
    // The envelope must wrap the same bytes that the root DSP gives out as its setup chunk.
    EXPECT_EQ(read.payload, QByteArray(static_cast<const char*>(setup), setupSize));
    // The list has it, as the current preset.
    ASSERT_EQ(c->presetBrowser()->count(), 1u);
    EXPECT_EQ(c->presetBrowser()->currentItem(0), 0);

    // Two values move; loading the preset sets them back and tells the host.
    const int changed[] = {0, 1};
    float saved[2];
    for (int i = 0; i < 2; ++i) {
        saved[i] = router->getParameter(changed[i]);
        // Picks a value on the other side of the middle, so it cannot equal the saved one: 0.7
        // becomes 0.125 and 0.2 becomes 0.875.
        router->setParameter(changed[i], saved[i] > 0.5f ? 0.125f : 0.875f);
        ASSERT_NE(router->getParameter(changed[i]), saved[i]);
    }
    // The edits above may have reported to the host too; from here on only calls made by the load
    // are recorded.
    rig->host.calls.clear();
    // With a single preset in the list, a step forward arrives at that same preset and loads it
    // again.
    c->presetBrowser()->nextPreset(0, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(router->getParameter(changed[i]), saved[i]);
        EXPECT_THAT(rig->host.calls,
            Contains(HostCall{HostCall::ParameterChanged, changed[i], saved[i], {},
                static_cast<kivPlugin::IDSPInterface*>(rig->root())}));
    }
    EXPECT_EQ(presetPath(rig->root()), "User/Warm");
}

TEST_F(InstrumentController, ShiftOverwritesTheCurrentPresetAfterAsking)
{
    presets.add("Pads/Soft.tfx");
    Ormel2Controller* const c = controller();
    // The file was added after the instance was built, so the list has to be read again before
    // index 0 can be loaded and become the current preset.
    c->presetBrowser()->rescan();
    ASSERT_TRUE(c->presetBrowser()->loadPatchByIndex(0));
    ormel2test::ScriptedDialogs dialogs;
    BoundButton save(c, "SavePatch", "PresetSave");
    {
        // A plain click proposes the current file's name in the preset folder (no User folder).
        ScopedModifiers plain(Qt::NoModifier);
        save.button->click();
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].path, presets.root() + "Soft.tfx");
    }
    ScopedModifiers shift(Qt::ShiftModifier);
    dialogs.calls.clear();
    dialogs.answers = {QMessageBox::No};
    save.button->click();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, ormel2test::ScriptedDialogs::Call::Question);
    EXPECT_EQ(dialogs.calls[0].caption, "Confirm overwrite");
    EXPECT_EQ(dialogs.calls[0].defaultButton, static_cast<int>(QMessageBox::Yes));
    // The preset was created empty, so a size of 0 shows that the answer No wrote nothing.
    EXPECT_EQ(readFile(presets.root() + "Pads/Soft.tfx").size(), 0);
    dialogs.answers = {QMessageBox::Yes};
    save.button->click();
    // More than one header means that chunk data was written. No file name was scripted: Shift
    // goes to the current preset's own file.
    EXPECT_GT(readFile(presets.root() + "Pads/Soft.tfx").size(), kHeader);
    EXPECT_EQ(presetPath(rig->root()), "Pads/Soft");
}

TEST_F(InstrumentController, APresetWithMoreValuesThanTheTableSetsOnlyTheTable)
{
    kiv::ref_ptr<kivTfxData> data(new kivTfxData());
    // 200 values against a table of 148, so 52 have no place in it.
    data->values().assign(200, 0.5f);
    kiv::ref_ptr<kivTfxWriter> writer(new kivTfxWriter(kGdl1));
    QDir().mkpath(presets.root());
    ASSERT_TRUE(writer->write(data.get(), QFile::encodeName(presets.root() + "Big.tfx").constData()));
    kzDSP* const root = rig->root();
    // Index 158 lies past the table but is a real parameter of the root DSP. Without a limit in
    // the load, value 158 of the file would end up here.
    const float hidden = root->getParameter(kHostParameters + 10);
    rig->host.calls.clear();
    controller()->loadItem(0, "Big.tfx", 0);
    // Index 147, the last of the table, is still set.
    EXPECT_EQ(rig->router()->getParameter(kHostParameters - 1), 0.5f);
    EXPECT_EQ(root->getParameter(kHostParameters + 10), hidden);
    for (const HostCall& call : rig->host.calls)
        EXPECT_LT(call.index, kHostParameters);
    EXPECT_EQ(presetPath(root), "Big");
}

// Only the direction from the last program to the new one counts, not the number itself. From B, 4
// to 5 loads C and 5 to 4 loads A. The ends join up: 0 to 127 is a step back and 127 to 0 a step
// forward. The same number twice loads nothing.
TEST_F(InstrumentController, MidiProgramChangesStepByTheirDirection)
{
    for (const char* name : {"A.tfx", "B.tfx", "C.tfx"})
        presets.add(name);
    Ormel2Controller* const c = controller();
    PresetBrowser* const browser = c->presetBrowser();
    browser->rescan();
    std::vector<QString> loaded;
    QObject::connect(browser, &PresetBrowser::loadItem, [&](int, QString path, int) { loaded.push_back(path); });
    const struct {
        int from;
        int to;
        const char* expected; // from B; null: nothing loads
    } cases[] = {{4, 5, "C.tfx"}, {5, 4, "A.tfx"}, {0, 127, "A.tfx"}, {127, 0, "C.tfx"}, {3, 3, nullptr}};
    for (const auto& step : cases) {
        // The order matters. This call sets the program to step from and may itself load a preset;
        // loading index 1 then returns to B, and clearing the list leaves only what the second
        // change loads.
        c->programChange(step.from);
        ASSERT_TRUE(browser->loadPatchByIndex(1));
        loaded.clear();
        c->programChange(step.to);
        if (step.expected)
            EXPECT_THAT(loaded, ElementsAre(step.expected)) << step.from << " " << step.to;
        else
            EXPECT_TRUE(loaded.empty()) << step.from;
        // The number is remembered even when nothing was loaded, as the next direction is worked
        // out from it.
        EXPECT_EQ(c->lastProgram(), step.to);
    }
}

namespace {

struct Bank {
    int number;
    const char* name;
    std::vector<const char*> patches;
};

// Opens an archive of these patch banks in the rig's root DSP.
void openBanks(EditorRig& rig, const std::vector<Bank>& banks)
{
    ormel2test::TempDir folder;
    ormel2test::ContentWriter content;
    for (const Bank& bank : banks) {
        auto& writer = content.addBank(1, bank.number, bank.name);
        // The items are empty, since the menus under test need only names and numbers.
        for (const char* patch : bank.patches)
            writer.addEmptyItem(patch);
    }
    // As in any helper, a failing ASSERT returns from here only, and the calling test goes on with
    // no content loaded.
    ASSERT_TRUE(content.write(folder.file("Ormel2.big")));
    ASSERT_TRUE(rig.instance()->controller()->loadContent(QString::fromStdString(folder.path()) + "/"));
}

// Submenus appear by their titles, as each is an action of the menu too. A separator would show up
// as an empty string.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << action->text();
    return out;
}

// Gives null if no submenu has this title, so callers check before they use it.
QMenu* subMenuOf(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

} // namespace

TEST_F(InstrumentController, PartLoadMenuMergesCategoriesAsTheBankNumbersSay)
{
    std::vector<Bank> banks = {{0, "Pads", {"Warm Pad", "Slave Choir", "slave"}}, {1, "Keys", {"EP"}}};
    // Banks 2 to 4 fill the numbers up to 5, because the menu stops at the first number without a
    // bank.
    for (int n = 2; n < 5; ++n)
        banks.push_back({n, "Fill", {"F"}});
    banks.push_back({5, "Pads", {"Glass"}});
    openBanks(*rig, banks);
    Ormel2Controller* const c = controller();
    c->showPartLoadMenu(QPoint(0, 0), 1);
    QMenu* const menu = c->partLoadMenu();
    ASSERT_NE(menu, nullptr);
    // One submenu per category, named after its first bank; "Fill" repeats.
    EXPECT_EQ(menuTexts(menu), QStringList({"000 Pads", "001 Keys", "002 Fill", "None"}));
    QMenu* const pads = subMenuOf(menu, "000 Pads");
    ASSERT_NE(pads, nullptr);
    // Bank 5 is also called Pads, so its patch joins the end of bank 0's submenu. "Slave" is shown
    // as "Pirate", but only in that spelling: the lower-case "slave" stays.
    EXPECT_EQ(menuTexts(pads), QStringList({"Warm Pad", "Pirate Choir", "slave", "Glass"}));
    // The merged entry keeps its own bank number 5 and patch index 0, not the 0 of the submenu it
    // stands in, so choosing it still finds the right patch.
    EXPECT_EQ(pads->actions()[3]->data().toList(), QVariantList({1, 5, 0}));
    EXPECT_TRUE(menu->isVisible());
}

TEST_F(InstrumentController, PartLoadMenuPutsLaterBanksFirstFromNumber28)
{
    std::vector<Bank> banks = {{0, "Pads", {"Warm Pad", "Air"}}};
    for (int n = 1; n < 28; ++n)
        banks.push_back({n, "Fill", {"F"}});
    banks.push_back({28, "Pads", {"Glass", "Ice"}});
    openBanks(*rig, banks);
    controller()->showPartLoadMenu(QPoint(0, 0), 0);
    QMenu* const pads = subMenuOf(controller()->partLoadMenu(), "000 Pads");
    ASSERT_NE(pads, nullptr);
    // Bank 28's patches stand in front of bank 0's as a block, in their own order, whereas those
    // of bank 5 in the test above go behind.
    EXPECT_EQ(menuTexts(pads), QStringList({"Glass", "Ice", "Warm Pad", "Air"}));
}

TEST_F(InstrumentController, PartLoadMenuEndsAtAGapAndNoneClearsThePart)
{
    // Number 2 is missing, so the menu ends after 001 and bank 3 does not appear although the
    // archive has it.
    openBanks(*rig, {{0, "Pads", {"Warm Pad"}}, {1, "Keys", {"EP"}}, {3, "Bass", {"Sub"}}});
    Ormel2Controller* const c = controller();
    c->showPartLoadMenu(QPoint(0, 0), 2);
    QMenu* const menu = c->partLoadMenu();
    EXPECT_EQ(menuTexts(menu), QStringList({"000 Pads", "001 Keys", "None"}));
    int loadedParts = 0;
    QObject::connect(c, &Ormel2Controller::partLoaded, [&] { ++loadedParts; });
    kzDSP* const root = rig->root();
    // 164 and 168 hold the category and patch of part 2, for which the menu was opened. Both start
    // at 0.5, so that the 0.0 and 1.0 expected later are real changes. 162 and 166 belong to
    // another part and must not move.
    root->setParameter(164, 0.5f);
    root->setParameter(168, 0.5f);
    const float otherParts[] = {root->getParameter(162), root->getParameter(166)};
    menu->actions().back()->trigger();
    EXPECT_EQ(loadedParts, 1);
    // No category, and the patch row at its top (127 of 127).
    // Category -1 lies below the list's first entry: the row's bottom.
    EXPECT_EQ(root->getParameter(164), 0.0f);
    EXPECT_FLOAT_EQ(root->getParameter(168), 1.0f);
    EXPECT_EQ(root->getParameter(162), otherParts[0]);
    EXPECT_EQ(root->getParameter(166), otherParts[1]);
}

TEST_F(InstrumentController, TheEnvelopeIsTakenUnderItsTagInEitherByteOrder)
{
    PluginChunkEnvelope newer;
    // Asks for a reader one version above what this code writes, so taking the envelope in must
    // raise the incompatible flag. The flag thus shows that the chunk was found under its tag.
    newer.minimumReaderVersion = PluginChunkEnvelope::kWriterVersion + 1;
    const QByteArray envelope = newer.write();
    QDir().mkpath(presets.root());
    for (const char* tag : {"Kzmo", "omzK"}) {
        SCOPED_TRACE(tag);
        kiv::ref_ptr<kivTfxData> data(new kivTfxData());
        data->chunk(static_cast<int>(kiv::fourCC(tag))).assign(envelope.begin(), envelope.end());
        kiv::ref_ptr<kivTfxWriter> writer(new kivTfxWriter(kGdl1));
        ASSERT_TRUE(writer->write(data.get(), QFile::encodeName(presets.root() + tag + ".tfx").constData()));
        auto* const state = dynamic_cast<kivPlugin::ISettingsState*>(rig->plugin());
        ASSERT_NE(state, nullptr);
        // A current envelope first, so that only this load can raise the flag.
        int size = 0;
        // The caller owns this buffer and frees it once setChunk() has read it. The second round
        // needs this reset too, since the first leaves the flag raised.
        void* const current = rig->plugin()->getChunk(kivPlugin::kSetupChunkId, &size);
        rig->plugin()->setChunk(kivPlugin::kSetupChunkId, current, size);
        std::free(current);
        ASSERT_FALSE(state->isIncompatible());
        controller()->loadItem(0, QString(tag) + ".tfx", 0);
        EXPECT_TRUE(state->isIncompatible());
    }
}

TEST_F(InstrumentController, OpenPatchMenuPopsUpTheListBelowTheField)
{
    presets.add("Pads/Soft.tfx");
    presets.add("Lead.tfx");
    BoundButton field(controller(), "OpenPatchMenu", "PresetName");
    // The files were added after the instance was built and nothing here rescans, so the click
    // itself has to bring them into the list.
    field.button->click();
    QMenu* const menu = controller()->patchMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(qobject_cast<CSolvaneContextMenu*>(menu), nullptr);
    EXPECT_EQ(menu->parent(), controller()->editor());
    // Folders come before files; by name alone, Lead would stand first.
    EXPECT_EQ(menuTexts(menu), QStringList({"Pads", "Lead"}));
    EXPECT_TRUE(menu->isVisible());
    // A second opening refills the same menu, with one connection.
    menu->hide();
    field.button->click();
    EXPECT_EQ(controller()->patchMenu(), menu);
    EXPECT_EQ(menuTexts(menu), QStringList({"Pads", "Lead"}));
    std::vector<QString> loaded;
    QObject::connect(controller()->presetBrowser(), &PresetBrowser::loadItem,
        [&](int, QString path, int) { loaded.push_back(path); });
    menu->actions().back()->trigger();
    // Exactly one entry: if the second opening had connected the menu again, the path would be
    // there twice.
    EXPECT_THAT(loaded, ElementsAre("Lead.tfx"));
}

using InstrumentControllerThreaded = InstrumentController;

TEST_F(InstrumentControllerThreaded, AHostProgramFromAnotherThreadLoadsAtTheNextIdle)
{
    presets.add("A.tfx");
    presets.add("B.tfx");
    controller()->presetBrowser()->rescan();
    const QString before = presetPath(rig->root());
    // From another thread setProgram() only leaves a request. The join makes sure the call is over
    // before the path is compared, so an unchanged path means that the load was put off, not that
    // the thread was slow.
    std::thread audio([this] { controller()->setProgram(1); });
    audio.join();
    EXPECT_EQ(presetPath(rig->root()), before);
    // The idle tick does the load on this thread. Programs count from 0, so 1 is B.
    rig->tick();
    EXPECT_EQ(presetPath(rig->root()), "B");
    EXPECT_EQ(controller()->getProgram(), 1);
}

// An ending of ".tfx" is not added twice, but the check is case-sensitive: Caps.TFX is written as
// Caps.TFX.tfx. The name still loses both endings and becomes "Caps". A file outside the preset
// folder keeps its full path as its name.
TEST_F(InstrumentController, SavedNamesDropThePresetFolderAndEveryExtension)
{
    ormel2test::TempDir outside;
    const QString elsewhere = QString::fromStdString(outside.path()) + "/Out";
    const struct {
        QString answer; // what the save dialog gives
        QString file; // what is written
        QString name; // the preset path the root DSP gets
    } cases[] = {
        {presets.root() + "Warm.tfx", presets.root() + "Warm.tfx", "Warm"},
        {presets.root() + "Caps.TFX", presets.root() + "Caps.TFX.tfx", "Caps"},
        {elsewhere, elsewhere + ".tfx", elsewhere},
    };
    QDir().mkpath(presets.root());
    ScopedModifiers plain(Qt::NoModifier);
    BoundButton save(controller(), "SavePatch", "PresetSave");
    for (const auto& c : cases) {
        // A new object for each case, so its list holds just that case's answer.
        ormel2test::ScriptedDialogs dialogs;
        dialogs.fileNames.push_back(c.answer);
        save.button->click();
        EXPECT_TRUE(QFileInfo::exists(c.file)) << c.file.toStdString();
        EXPECT_EQ(presetPath(rig->root()), c.name);
    }
    // A cancelled dialog writes nothing and keeps the name.
    ormel2test::ScriptedDialogs cancelled;
    save.button->click();
    // The name is still the one from the last case. The single recorded call shows that the dialog
    // did open and that the save stopped there.
    EXPECT_EQ(presetPath(rig->root()), elsewhere);
    EXPECT_EQ(cancelled.calls.size(), 1u);
}
