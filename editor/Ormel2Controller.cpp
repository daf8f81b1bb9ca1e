/*
 * Joins the instrument's root DSP node, its preset files and its menus. Construction opens the
 * content archive, registers the named actions and makes the preset list, whose picks come back
 * through loadItem. Saving and loading mirror each other: parameter values pass through the
 * plug-in's router in index order, and the plug-in's setup chunk travels beside them under a
 * vendor tag. The root DSP and the router may both be missing, so code that calls them tests for
 * null first. The part-load menu packs a choice into its entries' data, which loadPart turns into
 * two parameter writes.
 */
#include "editor/Ormel2Controller.h"

#include "Libs/kivPresetBrowser/src/PresetBrowser.h"
#include "editor/Action.h"
#include "editor/InstrumentActions.h"
#include "kiv/FourCC.h"
#include "kiv/kivTfx.h"
#include "kivPlugin/contracts/DataIds.h"
#include "kivPlugin/contracts/EditorServices.h"
#include "kivPlugin/contracts/InterfaceIds.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "kzShell/kzQtGUI/kzModalDialogs.h"
#include "parameters/kzDSP.h"
#include "parameters/kzParameterDescriptor.h"
#include "parameters/kzParameterType.h"
#include "platform/win/KeyState.h"
#include "platform/win/ProgramFilesFolder.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>
#include <map>

namespace {

constexpr std::uint32_t kProductId = kiv::fourCC("GDL1");
constexpr std::uint32_t kVendorTag = kiv::fourCC("Kzmo");
// The vendor tag as a file written on a machine of the other byte order holds it.
constexpr std::uint32_t kVendorTagReversed = kiv::fourCC("omzK");
constexpr int kMaxBanks = 128;
// Part, bank and patch: the three values showPartLoadMenu stores in an entry and loadPart expects
// back.
constexpr int kPartLoadDataSize = 3;
// Banks numbered from here on put their patches before those of an earlier
// bank of the same category.
constexpr int kFirstPrependedBank = 28;
// The digits read as the bank's number: "028 Bass" gives 28, and skipping the four-character
// prefix leaves "Bass" as the category.
constexpr int kBankNumberDigits = 3;
// "NNN " in front of a bank's category, and of a patch's key.
constexpr int kNumberPrefix = 4;

// QSettings opens its files as it is made, and opening a FIFO waits for a
// writer to come: any settings file that is not a regular file would hold
// the host here. True when every file the default settings read is a
// regular file or missing.
bool settingsFilesAreFiles()
{
    // Four files are looked at: the application's own and the organization-wide one, in the user
    // scope and in the system scope. One that is not a regular file is enough to refuse.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        // A name no product uses reads no file and tells the scope's folder.
        const QSettings probe(QSettings::NativeFormat, scope, QStringLiteral("Ormel2 settings folder probe"));
        const QString folder = QFileInfo(probe.fileName()).path();
        for (const QString& name : {organization + QLatin1Char('/') + application, organization}) {
            // A missing file passes, since exists() is false for it; a folder or a FIFO exists
            // without being a regular file and ends the search.
            const QFileInfo file(folder + QLatin1Char('/') + name + QStringLiteral(".conf"));
            if (file.exists() && !file.isFile())
                return false;
        }
    }
    return true;
}

// The closing NUL counts in the array's size: "abc" gives 4 bytes and an empty text 1, so a caller
// passing size() along sends the terminator too.
QByteArray nulTerminated(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\0');
    return bytes;
}

// The part counts from 0 while the action names count from 1: "IncP3Part" steps part 2 forward.
struct ActionEntry {
    const char* name;
    bool forward;
    int part;
};

// The part arrows, in registration order.
const ActionEntry kPartArrows[] = {
    {"IncP1Part", true, 0},
    {"DecP1Part", false, 0},
    {"IncP2Part", true, 1},
    {"DecP2Part", false, 1},
    {"IncP3Part", true, 2},
    {"DecP3Part", false, 2},
    {"IncP4Part", true, 3},
    {"DecP4Part", false, 3},
};

} // namespace

QString defaultContentFolder()
{
    return platform::win::programFilesFolder();
}

// Both casts of the root node may give null; loadContent then fails and the parameter writes are
// skipped. The steps run in order: the content is opened before the actions are registered, and
// the preset list exists before its root folder is read.
Ormel2Controller::Ormel2Controller(kiv::INode* rootDspNode, kiv::CInterfaceComponent* instance)
    : kiv::Node(rootDspNode)
    , m_rootDsp(dynamic_cast<kzDSP*>(rootDspNode))
    , m_rootContent(dynamic_cast<kivPlugin::IRootContent*>(rootDspNode))
    , m_instance(instance)
{
    setName(kNodeName);
    setId(kivPlugin::kProgramListId);
    qRegisterMetaType<QAction*>("QAction*");

    QString folder = defaultContentFolder() + QStringLiteral("/Kivvora/Ormel!2");
    // The settings object is made only after the check has passed; otherwise the default folder
    // stands.
    if (settingsFilesAreFiles())
        folder = QSettings().value(contentSettingsKey(), folder).toString();
    // loadContent joins folder and file name as they are, so the slash has to be added here.
    m_contentMissing = !loadContent(folder + QLatin1Char('/'));

    registerActions();
    m_presetBrowser = new PresetBrowser(QLatin1String(kProductName), QLatin1String(kPresetExtension),
        QStringList{QString()}, QLatin1String(kPresetFolderName));
    m_presetFolder = m_presetBrowser->rootFolder();
    m_displayWidget = m_presetBrowser;
    // A direct connection runs loadItem inside the emitting call, so the preset has been applied
    // by the time the emit returns.
    connect(m_presetBrowser, &PresetBrowser::loadItem, this, &Ormel2Controller::loadItem, Qt::DirectConnection);
}

Ormel2Controller::~Ormel2Controller()
{
    // The editor deletes the preset menu; when it went first there is nothing to clear.
    if (m_patchMenu)
        m_patchMenu->clear();
    // Some actions were handed this controller, so the registry is emptied before the preset list
    // and the part-load menu go.
    m_actions.clear();
    delete m_presetBrowser;
    m_presetBrowser = nullptr;
    // The menu has no Qt parent to delete it. The guarded pointer reads null if it is already
    // gone, and deleting null does nothing.
    delete m_partLoadMenu.data();
}

void Ormel2Controller::registerActions()
{
    registerAction(QStringLiteral("ShowPartLoadMenu"), new PartLoadMenuAction(this));
    for (const ActionEntry& arrow : kPartArrows)
        registerAction(QLatin1String(arrow.name), new ChangePartAction(m_rootDsp, arrow.forward, arrow.part));
    registerAction(QStringLiteral("OpenPatchMenu"), new OpenPatchMenuAction(this, 0));
    registerAction(QStringLiteral("PresetRight"), new PatchRightAction(this, 0));
    registerAction(QStringLiteral("PresetLeft"), new PatchLeftAction(this, 0));
    registerAction(QStringLiteral("SavePatch"), new SavePatchAction(this));
}

void Ormel2Controller::registerAction(QString name, Action* action)
{
    m_actions.add(name, action);
}

void Ormel2Controller::triggerAction(QString name)
{
    m_actions.trigger(name);
}

// Attributes of this node are its registered actions and nothing else; an unknown name gives null.
kiv::INode::IAttribute* Ormel2Controller::getAttribute(std::string name)
{
    Action* const action = m_actions.find(QString::fromUtf8(name.c_str()));
    return action ? static_cast<IAttribute*>(action) : nullptr;
}

bool Ormel2Controller::hasAttribute(std::string name)
{
    return m_actions.contains(QString::fromUtf8(name.c_str()));
}

// Passing the menu already held must not delete it, hence the comparison before the old one goes.
// Passing null deletes the held menu and leaves none.
void Ormel2Controller::setPartLoadMenu(QMenu* menu)
{
    if (m_partLoadMenu != menu)
        delete m_partLoadMenu.data();
    m_partLoadMenu = menu;
}

bool Ormel2Controller::loadContent(const QString& folder)
{
    // The file test comes before openContent, so a missing archive or a folder of that name is
    // answered with false without troubling the content.
    const QString path = folder + QLatin1String(kContentFileName);
    if (!m_rootContent || !QFileInfo(path).isFile())
        return false;
    return m_rootContent->openContent(path.toUtf8().constData(), kContentListingName);
}

// Asked of the instance at each call and not kept; callers have to expect null.
kivPlugin::IDSPInterface* Ormel2Controller::routerDsp() const
{
    return kiv::queryInterfaceAs<kivPlugin::IDSPInterface>(m_instance, kivPlugin::kDspInterfaceId);
}

// Without a root DSP nothing happens, and the preset list is not told either. The size passed on
// includes the closing NUL. The name is the preset's path below the preset folder, without
// extension.
void Ormel2Controller::setPresetName(const QString& name)
{
    if (!m_rootDsp)
        return;
    const QByteArray bytes = nulTerminated(name);
    m_rootDsp->setData(kivPlugin::kPresetPathId, bytes.constData(), bytes.size());
    // The editor's path notification tells the list too; without an editor
    // the list must still know where the steps start from.
    if (m_presetBrowser)
        m_presetBrowser->setCurrentPath(0, name);
}

// ---------------------------------------------------------------------------
// Part-load menu.

void Ormel2Controller::showPartLoadMenu(QPoint globalPos, int part)
{
    auto* const menu = new kzContextMenu();
    // Handing the menu over first deletes the one shown before, so at most one part-load menu is
    // owned at a time.
    setPartLoadMenu(menu);
    auto* const banks = dynamic_cast<kivPlugin::IRootPatchBanks*>(m_rootDsp);
    // Per category: its submenu and where a later bank's patches go in.
    std::map<QString, kzContextMenu*> byCategory;
    for (int b = 0; banks && b < kMaxBanks; ++b) {
        std::string bankName;
        int itemCount = 0;
        // The first bank that cannot be read, or has no name, ends the list: banks after a gap are
        // not shown.
        if (!banks->patchBank(b, &bankName, &itemCount) || itemCount < 0 || bankName.empty())
            break;
        const QString full = QString::fromUtf8(bankName.c_str());
        const QString category = full.mid(kNumberPrefix);
        bool isNumber = false;
        // A name that does not start with three digits counts as bank 0, so its patches are
        // appended, not put in front.
        int number = full.left(kBankNumberDigits).toInt(&isNumber);
        if (!isNumber)
            number = 0;
        kzContextMenu* sub = nullptr;
        QAction* insertBefore = nullptr;
        const bool isNew = byCategory.find(category) == byCategory.end();
        if (isNew) {
            sub = new kzContextMenu(menu);
            // The submenu's title keeps the number of the first bank of its category; later banks
            // of that category add patches without changing it.
            sub->setTitle(full);
            byCategory[category] = sub;
        } else {
            sub = byCategory[category];
            // The front entry is taken before this bank adds its own, and stays the fixed mark.
            // With A, B present, a bank holding X, Y inserts X before A, then Y before A, giving
            // X, Y, A, B. A null mark makes insertAction append.
            insertBefore = sub->actions().isEmpty() ? nullptr : sub->actions().front();
        }
        // In item order (the keys' order).
        for (int i = 0; i < itemCount; ++i) {
            QString text = QString::fromUtf8(banks->patchName(b, i).c_str());
            if (text.isEmpty())
                break;
            // Only the shown text changes; the entry is found by the indices in its data, so
            // loading does not depend on the wording.
            text.replace(QStringLiteral("Slave"), QStringLiteral("Pirate"), Qt::CaseSensitive);
            auto* const entry = new QAction(text, sub);
            entry->setData(QVariantList{part, b, i});
            if (number < kFirstPrependedBank)
                sub->addAction(entry);
            else
                sub->insertAction(insertBefore, entry);
        }
        if (isNew) {
            menu->subMenus.append(QPointer<QObject>(sub));
            menu->addMenu(sub);
        }
    }
    QAction* const none = menu->addAction(QStringLiteral("None"));
    none->setData(QVariantList{part, kNoCategory, kNoPatch});
    // A menu also reports the entries triggered in its submenus, so this one connection serves
    // every patch and "None".
    connect(menu, &QMenu::triggered, this, &Ormel2Controller::loadPart);
    menu->popup(globalPos);
}

void Ormel2Controller::loadPart(QAction* action)
{
    if (!action || !m_rootDsp)
        return;
    // The entry's data must be the list of three made by showPartLoadMenu; anything else is
    // ignored without touching a parameter.
    const QVariant data = action->data();
    if (data.type() != QVariant::List)
        return;
    const QVariantList values = data.toList();
    if (values.size() != kPartLoadDataSize)
        return;
    const int part = values[0].toInt();
    const int category = values[1].toInt();
    const int patch = values[2].toInt();
    // The first part's rows supply the index-to-value conversion for all parts; only the row
    // written moves with the part. Part 2 writes category row 162 + 2 = 164 and patch row 166 + 2
    // = 168.
    const kzParameterDescriptor* const categoryRow = m_rootDsp->getParameterInfo(kFirstCategoryRow);
    const kzParameterDescriptor* const patchRow = m_rootDsp->getParameterInfo(kFirstPatchRow);
    if (!categoryRow || !categoryRow->type || !patchRow || !patchRow->type)
        return;
    const float categoryValue = categoryRow->type->indexToNormalised(category);
    const float patchValue = patchRow->type->indexToNormalised(patch);
    m_rootDsp->setParameter(kFirstCategoryRow + part, categoryValue);
    m_rootDsp->setParameter(kFirstPatchRow + part, patchValue);
    Q_EMIT partLoaded();
}

// ---------------------------------------------------------------------------
// Preset files.

void Ormel2Controller::saveSettings(QWidget* button)
{
    // The key state has its top bit set while the key is down, which makes the signed result
    // negative.
    const bool overwrite = platform::win::getAsyncKeyState(platform::win::kVkShift) < 0;
    const QString extension = QLatin1String(kPresetExtension);
    const QString current = m_presetBrowser ? m_presetBrowser->currentPresetPath() : QString();
    QString target;
    QString proposed;
    if (overwrite) {
        target = current;
        // When the current preset's file is gone there is nothing to overwrite, and the empty
        // target leads to the save dialog.
        if (!target.isEmpty() && !QFileInfo::exists(target))
            target.clear();
    } else {
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        // Only the file name is proposed: "/p/Presets/User/Warm.tfx" gives "Warm.tfx". A path
        // without a folder proposes nothing.
        if (slash > 0)
            proposed = current.mid(slash + 1);
    }
    const QString userFolder = m_presetFolder + QStringLiteral("User/");
    const QString startFolder = QDir(userFolder).exists() ? userFolder : m_presetFolder;
    if (target.isEmpty()) {
        // The dialog's own overwrite question is switched off because the one below asks about the
        // final name, after the extension has been added.
        target = kzModalDialogs::getSaveFileName(button,
            QCoreApplication::translate("Ormel2Controller", "Save Setting"), startFolder + proposed,
            QCoreApplication::translate("Ormel2Controller", "Settings (*.tfx)"), QFileDialog::DontConfirmOverwrite);
        if (target.isEmpty())
            return;
    }
    if (!target.endsWith(extension, Qt::CaseSensitive))
        target += extension;
    // The preset folder is matched with forward slashes below, so the separators are unified
    // before the name is cut out.
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo::exists(target) &&
        kzModalDialogs::question(button, QStringLiteral("Confirm overwrite"),
            QStringLiteral("A file with such name already exists. Do you want to overwrite it?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::No)
        return;
    // With the folder "/p/Presets/", the file "/p/Presets/User/Warm.tfx" becomes the name
    // "User/Warm". A file saved outside the preset folder keeps its whole path.
    QString name = target;
    if (!m_presetFolder.isEmpty())
        name.remove(m_presetFolder, Qt::CaseSensitive);
    name.remove(extension, Qt::CaseInsensitive);
    setPresetName(name);

    kiv::ref_ptr<kivTfxData> data(new kivTfxData());
    if (kivPlugin::IDSPInterface* const router = routerDsp()) {
        // A value's place in the file is its parameter index, which loadItem relies on. A negative
        // count is raised to 0 before the cast, where it would become a huge size.
        const int count = router->getParameterCount(false);
        data->values().reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i)
            data->values().push_back(router->getParameter(i));
    }
    if (auto* const chunks = dynamic_cast<kivPlugin::IPluginChunks*>(m_instance)) {
        int size = 0;
        // The buffer returned belongs to the caller: its bytes are copied into the file data and
        // it is then released with free.
        if (void* const bytes = chunks->getChunk(kivPlugin::kSetupChunkId, &size)) {
            const auto* const begin = static_cast<const char*>(bytes);
            data->chunk(static_cast<int>(kVendorTag)).assign(begin, begin + std::max(size, 0));
            std::free(bytes);
        }
    }
    kiv::ref_ptr<kivTfxWriter> writer(new kivTfxWriter(kProductId));
    writer->write(data.get(), QFile::encodeName(target).constData());
    // The list is read again so that a new file can be stepped to and picked.
    if (m_presetBrowser)
        m_presetBrowser->rescan();
    if (m_rootDsp)
        m_rootDsp->setData(kivPlugin::kRestoreEndId, nullptr, 0);
}

void Ormel2Controller::loadItem(int, QString path, int)
{
    // The file is read before anything is changed, so one that cannot be read leaves the current
    // sound and name alone.
    const QString file = m_presetFolder + path;
    kiv::ref_ptr<kivTfxReader> reader(new kivTfxReader(kProductId));
    kiv::ref_ptr<kivTfxData> data(reader->read(QFile::encodeName(file).constData()));
    if (!data)
        return;
    const QString name = QString(path).remove(QLatin1String(kPresetExtension), Qt::CaseInsensitive);
    setPresetName(name);
    auto* const chunks = dynamic_cast<kivPlugin::IPluginChunks*>(m_instance);
    for (const auto& [tag, bytes] : data->chunks()) {
        const auto code = static_cast<std::uint32_t>(tag);
        // Chunks under other tags are skipped; both byte orders of the vendor tag lead to the same
        // setup chunk.
        if (chunks && (code == kVendorTag || code == kVendorTagReversed))
            chunks->setChunk(kivPlugin::kSetupChunkId, bytes.data(), static_cast<int>(bytes.size()));
    }
    kivPlugin::IDSPInterface* const router = routerDsp();
    const std::vector<float>& values = data->values();
    // A file may hold more values than the instrument has parameters: only
    // the ones the table has are taken.
    const std::size_t taken =
        router ? std::min(values.size(), static_cast<std::size_t>(std::max(router->getParameterCount(false), 0))) : 0;
    // The values follow the chunk, so they win where both set the same parameter. A file with
    // fewer values than parameters leaves the rest as the chunk set them.
    for (std::size_t i = 0; i < taken; ++i)
        router->setParameter(static_cast<int>(i), values[i]);
    // The cast gives null for a null router too, so no separate test is needed.
    if (auto* const resend = dynamic_cast<kivPlugin::IParameterResend*>(router))
        resend->resendAllParameters();
    if (m_rootDsp) {
        if (kivPlugin::IDSPParentInterface* const host = m_rootDsp->getParentDsp()) {
            // The host is told what the root DSP holds now, read back from it, not the numbers
            // from the file.
            for (std::size_t i = 0; i < taken; ++i)
                host->parameterChanged(m_rootDsp, static_cast<long>(i), m_rootDsp->getParameter(static_cast<int>(i)));
        }
    }
    // Sent a second time so that the loaded preset's name is the last one set, whatever the chunk
    // and the values did to it.
    setPresetName(name);
    if (router)
        router->setData(kivPlugin::kRestoreEndId, nullptr, 0);
}

// ---------------------------------------------------------------------------
// MIDI program changes.

void Ormel2Controller::programChange(int index)
{
    // A repeated number is not a step. The first change always steps forward, since the start
    // value -1 lies below any program number.
    if (index == m_lastProgram)
        return;
    constexpr int kLastProgramNumber = 127;
    // The ends of the range are neighbours: 127 to 0 counts as one up and 0 to 127 as one down,
    // against plain comparison.
    const bool wrapsDown = m_lastProgram == 0 && index == kLastProgramNumber;
    const bool wrapsUp = m_lastProgram == kLastProgramNumber && index == 0;
    if (m_presetBrowser) {
        // Only the direction counts, not the distance: going from 10 to 40 moves one preset on,
        // and from 40 to 10 one back.
        if (wrapsDown || (index < m_lastProgram && !wrapsUp))
            m_presetBrowser->previousPreset(0, 1);
        else
            m_presetBrowser->nextPreset(0, 1);
    }
    m_lastProgram = index;
}
