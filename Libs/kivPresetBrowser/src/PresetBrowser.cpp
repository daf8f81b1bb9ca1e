/*
 * Reads a preset folder from disk into one flat list and serves names, steps and menus from it.
 * Each item packs its folders into a 32-bit word, from which fullName rebuilds the path and
 * buildMenu the nesting of submenus. setCurrentPath ties a caller to an item and a variant, where
 * steps start and menus put their check mark. Menu triggers, steps and program numbers meet in
 * itemSelected, which hands the choice out by signal. A rescan deletes the items with their
 * actions, so item pointers and indices hold only until then.
 */
#include "Libs/kivPresetBrowser/src/PresetBrowser.h"

#include "kzShell/kzQtGUI/kzApplication.h"
#include "kzShell/kzQtGUI/kzContextMenu.h"
#include "platform/win/FolderLocations.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr unsigned int kLevelBits = 8;
constexpr std::uint32_t kLevelMask = 0xFFu;

// Levels of a folder word: up to its first zero byte.
int levelsOf(std::uint32_t word)
{
    int levels = 0;
    // The level limit is tested first, so the shift stays below 32 bits. 0x0503 gives 2: bytes 3
    // and 5, then a zero.
    while (levels < PresetBrowser::kMaxLevels && ((word >> (kLevelBits * levels)) & kLevelMask) != 0)
        ++levels;
    return levels;
}

// Cuts a word to its outermost folders: 0x070503 with 2 levels is masked with 0xFFFF and leaves
// 0x0503. Zero levels give 0 for any word; four return the word as it is, since shifting 1u by 32
// is undefined.
std::uint32_t firstLevels(std::uint32_t word, int levels)
{
    return levels >= PresetBrowser::kMaxLevels ? word : word & ((1u << (kLevelBits * levels)) - 1u);
}

int folderAt(std::uint32_t word, int level)
{
    return static_cast<int>((word >> (kLevelBits * level)) & kLevelMask);
}

// The family class of a menu; 0 for any other.
int menuKindOf(QMenu* menu)
{
    // qobject_cast also accepts derived classes, so the first test that matches decides. The
    // numbers must agree with the cases of newMenuOfKind.
    if (qobject_cast<CSolvaneContextMenu*>(menu))
        return 1;
    if (qobject_cast<SorrelMenu*>(menu))
        return 2;
    if (qobject_cast<GloamMenu*>(menu))
        return 3;
    if (qobject_cast<FennetMenu*>(menu))
        return 4;
    if (qobject_cast<WendleMenu*>(menu))
        return 5;
    if (qobject_cast<TarselMenu*>(menu))
        return 6;
    if (qobject_cast<DorvikMenu*>(menu))
        return 7;
    if (qobject_cast<CobrinMenu*>(menu))
        return 8;
    if (qobject_cast<PellumMenu*>(menu))
        return 9;
    return 0;
}

// Gives a submenu the class of the menu being filled. The parent serves only as a model for the
// look of a plain QMenu and does not become the Qt parent, so the caller has to keep and delete
// the result.
QMenu* newMenuOfKind(int kind, QMenu* parent)
{
    switch (kind) {
    case 1:
        return new CSolvaneContextMenu(nullptr);
    case 2:
        return new SorrelMenu();
    case 3:
        return new GloamMenu();
    case 4:
        return new FennetMenu();
    case 5:
        return new WendleMenu();
    case 6:
        return new TarselMenu();
    case 7:
        return new DorvikMenu();
    case 8:
        return new CobrinMenu();
    case 9:
        return new PellumMenu();
    default:
        break;
    }
    auto* const menu = new QMenu();
    if (parent) {
        menu->setStyle(parent->style());
        menu->setPalette(parent->palette());
        menu->setFont(parent->font());
        menu->setWindowOpacity(parent->windowOpacity());
    }
    return menu;
}

} // namespace

// A deleted QAction takes itself out of the menus it was added to, so a menu still holding these
// entries loses them here.
PresetBrowser::PresetItem::~PresetItem()
{
    qDeleteAll(actions);
}

// The extension and the variants must be in place before the scan, which filters files by the one
// and makes an action for each of the others. rescan locks the mutex a second time, which works
// because it is recursive.
PresetBrowser::PresetBrowser(QString productName, QString extension, QStringList variants, QString presetFolderName)
    : m_extension(std::move(extension))
    , m_presetFolderName(std::move(presetFolderName))
    , m_variants(std::move(variants))
{
    m_rootFolder = findPresetFolder(productName, m_presetFolderName);
    m_folderFound = !m_rootFolder.isEmpty();
    QMutexLocker lock(&m_mutex);
    rescan();
    m_count.store(static_cast<unsigned int>(m_items.size()), std::memory_order_release);
    m_currentPathByCaller.clear();
    m_currentItemByCaller.clear();
    m_currentVariantByCaller.clear();
}

// Items and submenus are held by plain pointers, so both have to be deleted here.
PresetBrowser::~PresetBrowser()
{
    QMutexLocker lock(&m_mutex);
    clearItems();
    deleteLevelMenus();
}

// Answers with forward slashes and a slash at the end, because currentPresetPath and the scan
// append to it directly; an empty string means there is no folder.
QString PresetBrowser::findPresetFolder(const QString& productName, const QString& presetFolderName)
{
    QString folder = vendorFolderPath(productName, presetFolderName, kProgramSubFolder, false);
    // A folder that already exists is kept as it is. The second vendorFolderPath call is made only
    // when the first folder is missing and the program-files folder is unknown or not writable.
    if (!folder.isEmpty() && !QDir(folder).exists()) {
        QString programFiles;
        if (!platform::win::getFolderPath(platform::win::kProgramFilesFolder, &programFiles) ||
            !QFileInfo(programFiles).isWritable())
            folder = vendorFolderPath(productName, presetFolderName, kProgramSubFolder, true);
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    }
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Also catches an mkpath that failed, whose result is not looked at above.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        kzDebugLog(" Error: PresetBrowser could not find PlugIns settings dir! \n");
        return QString();
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void PresetBrowser::clearItems()
{
    qDeleteAll(m_items);
    m_items.clear();
}

// Rebuilds the list from disk. Item indices may shift, so callers' paths are kept and looked up
// again at the end.
void PresetBrowser::rescan()
{
    QMutexLocker lock(&m_mutex);
    if (!m_folderFound)
        return;
    m_scanning = true;
    // Must be empty before the paths are set again: setCurrentPath returns early for an unchanged
    // path whose caller still has an entry here.
    m_currentItemByCaller.clear();
    clearItems();
    // Index 0 is taken by the root because a zero byte ends a folder word; real folders start at
    // 1.
    m_folderNames.assign(1, QStringLiteral("Root/"));
    m_folderIndexByName.clear();
    m_folderCount = 1;
    m_folderCapLogged = false;
    scanFolder(m_rootFolder, 0, 0);
    m_count.store(static_cast<unsigned int>(m_items.size()), std::memory_order_release);
    m_menuHasCurrent = false;
    // Cleared before the loop below, since setCurrentPath calls rescan while this flag is set and
    // the two would call each other without end.
    m_rescanNeeded = false;
    // A copy, because setCurrentPath inserts into the member map while this loop runs.
    const QMap<int, QString> paths = m_currentPathByCaller;
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        setCurrentPath(it.key(), it.value());
    m_scanning = false;
}

// Gives one index per distinct folder name, not per path: "Bass/" under two parents shares one.
// The limit of 255 therefore counts names.
int PresetBrowser::folderIndex(const QString& name)
{
    // The root's own entry is not looked up: a subfolder named "Root" is a
    // folder like any other and keeps its place in the path.
    const auto found = m_folderIndexByName.constFind(name);
    if (found != m_folderIndexByName.cend())
        return found.value();
    if (m_folderCount > kMaxFolderIndex)
        return -1;
    const int index = m_folderCount++;
    m_folderNames.push_back(name);
    m_folderIndexByName.insert(name, index);
    return index;
}

// Adds the presets below path, depth first. Subfolders come before files, so the items of a folder
// and its subfolders form one unbroken run in the list; buildMenu depends on that.
void PresetBrowser::scanFolder(const QString& path, int depth, std::uint32_t word)
{
    const QFileInfo folderInfo(path);
    if (!folderInfo.isDir() || !folderInfo.isReadable())
        return;
    QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        // Folders sort before files, then names by case-sensitive order; buildMenu adds its
        // entries in this same order.
        if (a.isDir() != b.isDir())
            return a.isDir();
        return a.fileName().compare(b.fileName(), Qt::CaseSensitive) < 0;
    });
    for (const QFileInfo& entry : qAsConst(entries)) {
        const QString fileName = entry.fileName();
        if (entry.isDir()) {
            if (fileName.isEmpty())
                continue;
            // The slash is part of the stored name, so fullName can join the pieces without adding
            // separators.
            const int index = folderIndex(fileName + QLatin1Char('/'));
            if (index < 0) {
                if (!m_folderCapLogged)
                    kzDebugLog(" PresetBrowser: more than %d folder names, the others are skipped \n", kMaxFolderIndex);
                m_folderCapLogged = true;
                continue;
            }
            // Each nesting level fills the next byte: folder 5 inside folder 3 gives 3 | (5 << 8)
            // = 0x0503. Folders of level 4 are still read, but deeper ones have no byte left and
            // are skipped.
            if (depth + 1 <= kMaxLevels)
                scanFolder(entry.absoluteFilePath(), depth + 1,
                    word | (static_cast<std::uint32_t>(index) << (kLevelBits * depth)));
            continue;
        }
        if (!m_extension.isEmpty() && !entry.absoluteFilePath().endsWith(m_extension, Qt::CaseSensitive))
            continue;
        auto* const item = new PresetItem();
        item->name = fileName.left(fileName.size() - m_extension.size());
        item->folderWord = word;
        // The position the item is about to take. itemSelected reads it back from the action, and
        // it stays right because items are only appended until the next clear.
        const int index = m_items.size();
        for (const QString& suffix : qAsConst(m_variants)) {
            auto* const action = new QAction(item->name + suffix, nullptr);
            action->setData(index);
            item->actions.push_back(action);
        }
        m_items.push_back(item);
    }
}

// Joins the folder names from the outermost inwards: word 0x0503 gives the name of folder 3, that
// of folder 5, then the item's name.
QString PresetBrowser::fullName(unsigned int index)
{
    QMutexLocker lock(&m_mutex);
    if (index >= static_cast<unsigned int>(m_items.size()))
        return QString();
    const PresetItem* const item = m_items[static_cast<int>(index)];
    QString path;
    for (int level = 0; level < kMaxLevels; ++level) {
        const int folder = folderAt(item->folderWord, level);
        if (folder == 0)
            break;
        if (folder >= m_folderCount)
            return QString();
        path += m_folderNames[static_cast<std::size_t>(folder)];
    }
    return path + item->name;
}

// Finds the item and variant whose full name plus suffix equals path, which carries no extension.
// A path that matches nothing is still stored, with item -1, so a later rescan can find it.
void PresetBrowser::setCurrentPath(int callerId, const QString& path)
{
    QMutexLocker lock(&m_mutex);
    if (m_rescanNeeded && m_folderFound)
        rescan();
    const auto known = m_currentPathByCaller.constFind(callerId);
    // A caller already marked -1 counts as known too, so an unmatched path is not searched again
    // until a rescan clears the entry.
    if (known != m_currentPathByCaller.cend() && known.value() == path && m_currentItemByCaller.contains(callerId))
        return;
    m_currentPathByCaller.insert(callerId, path);
    int found = -1;
    for (int i = 0; i < m_items.size() && found < 0; ++i) {
        const QString name = fullName(static_cast<unsigned int>(i));
        for (int j = m_variants.size() - 1; j >= 0; --j) {
            if (name + m_variants[j] == path) {
                found = i;
                m_currentVariantByCaller.insert(callerId, j);
                break;
            }
        }
    }
    // Without a match the variant map keeps its old value, so readers must look at the item first.
    m_currentItemByCaller.insert(callerId, found);
    if (found >= 0)
        m_currentIndex.store(static_cast<unsigned int>(found), std::memory_order_release);
}

int PresetBrowser::currentItem(int callerId)
{
    QMutexLocker lock(&m_mutex);
    return m_currentItemByCaller.value(callerId, -1);
}

QString PresetBrowser::currentPresetPath()
{
    QMutexLocker lock(&m_mutex);
    const auto path = m_currentPathByCaller.constFind(0);
    if (path == m_currentPathByCaller.cend())
        return QString();
    return m_rootFolder + path.value() + m_extension;
}

// Turns an action into a loadItem signal. The caller's current item is left alone: until
// setCurrentPath is called for the loaded preset, another step starts from the same place.
void PresetBrowser::itemSelected(QAction* action)
{
    QMutexLocker lock(&m_mutex);
    if (!action)
        return;
    int variant = -1;
    // Suffixes are tried from the last to the first because an empty one matches any text. With
    // the variants "" and " B", "Lead B" gives 1, while "Lead" fails on " B" and gives 0.
    for (int j = m_variants.size() - 1; j >= 0; --j) {
        if (m_variants[j].isEmpty() || action->text().endsWith(m_variants[j], Qt::CaseSensitive)) {
            variant = j;
            break;
        }
    }
    if (variant < 0)
        return;
    const unsigned int index = action->data().toUInt();
    if (index < count()) {
        m_currentIndex.store(index, std::memory_order_release);
        // Emitted with the mutex held; a slot called directly on this thread can use the browser
        // again because the mutex is recursive. The caller id is that of the last step or menu
        // fill.
        Q_EMIT loadItem(m_currentCaller, fullName(index) + m_extension, variant);
    } else {
        m_currentIndex.store(0, std::memory_order_release);
        Q_EMIT loadUnknownItem(action->text());
    }
}

// Steps through the variants of an item before going to the next item, and from the last item to
// the first. Bit j of typeMask admits variant j.
void PresetBrowser::nextPreset(int callerId, unsigned int typeMask)
{
    QMutexLocker lock(&m_mutex);
    if (m_items.isEmpty() || m_variants.isEmpty())
        return;
    m_currentCaller = callerId;
    if (typeMask < 1)
        return;
    if (m_rescanNeeded)
        rescan();
    // Read only after the rescan, which can empty the list or renumber the items.
    const int itemCount = m_items.size();
    if (itemCount == 0)
        return;
    const int variants = m_variants.size();
    int item = m_currentItemByCaller.value(callerId, -1);
    int variant = item < 0 ? 0 : m_currentVariantByCaller.value(callerId, 0);
    // As many tries as variants visit each variant once. With two variants and mask 1, item 4
    // variant 0 goes to variant 1, which is refused, then to item 5 variant 0.
    for (int tries = 0; tries < variants; ++tries) {
        if (variant < variants - 1 && variants >= 2) {
            ++variant;
            // Without a current item this is -1, and a step between variants does not raise it to
            // a valid index.
            item = std::max(item, 0);
        } else {
            variant = 0;
            item = item + 1 >= itemCount ? 0 : item + 1;
        }
        if (typeMask & (1u << variant))
            break;
    }
    itemSelected(m_items[item]->actions[variant]);
}

// Mirrors nextPreset: down through the variants, then to the last variant of the item before.
// Without a current preset it starts at item 0 and so wraps to the end of the list.
void PresetBrowser::previousPreset(int callerId, unsigned int typeMask)
{
    QMutexLocker lock(&m_mutex);
    if (m_items.isEmpty() || m_variants.isEmpty())
        return;
    m_currentCaller = callerId;
    if (m_rescanNeeded)
        rescan();
    const int itemCount = m_items.size();
    if (itemCount == 0)
        return;
    const int variants = m_variants.size();
    int item = m_currentItemByCaller.value(callerId, -1);
    int variant = item < 0 ? 0 : m_currentVariantByCaller.value(callerId, 0);
    item = std::max(item, 0);
    for (int tries = 0; tries < variants; ++tries) {
        if (variant < 1 || variants < 2) {
            item = item - 1 < 0 ? itemCount - 1 : item - 1;
            // One past the last variant, because the decrement below applies to both cases.
            variant = variants;
        }
        --variant;
        if (typeMask & (1u << variant))
            break;
    }
    itemSelected(m_items[item]->actions[variant]);
}

// Loads the first variant of an item. True says that the item was handed to itemSelected, not that
// the owner loaded it.
bool PresetBrowser::loadPatchByIndex(unsigned int index)
{
    QMutexLocker lock(&m_mutex);
    if (index >= count() || index >= static_cast<unsigned int>(m_items.size()))
        return false;
    const PresetItem* const item = m_items[static_cast<int>(index)];
    if (!item || item->actions.isEmpty())
        return false;
    itemSelected(item->actions.front());
    return true;
}

// Compares names without their folders and returns the first match in scan order. 0 stands both
// for the first item and for no match.
int PresetBrowser::indexOfPreset(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    if (m_items.isEmpty() || name.isEmpty())
        return 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

QString PresetBrowser::programName(unsigned int index, bool full)
{
    QMutexLocker lock(&m_mutex);
    if (index >= static_cast<unsigned int>(m_items.size()))
        return QString();
    return full ? fullName(index) : m_items[static_cast<int>(index)]->name;
}

// A submenu is either in a table or in the replaced list, not in both, so each is deleted once.
// QMenu::addMenu takes no ownership, which leaves the deletion to this method.
void PresetBrowser::deleteLevelMenus()
{
    for (std::vector<QMenu*>& level : m_levelMenus) {
        for (QMenu*& menu : level) {
            delete menu;
            menu = nullptr;
        }
        level.clear();
    }
    qDeleteAll(m_replacedMenus);
    m_replacedMenus.clear();
}

// Rescans on every call, so the menu shows what is on disk now. Each call also adds a connection:
// a menu that is filled again must be disconnected first, or one trigger runs itemSelected several
// times.
bool PresetBrowser::fillMenu(QMenu* menu, int callerId, unsigned int typeMask)
{
    QMutexLocker lock(&m_mutex);
    if (!menu)
        return false;
    m_menuKind = menuKindOf(menu);
    rescan();
    m_currentCaller = callerId;
    if (m_items.isEmpty()) {
        // Connected even without presets, so that entries the caller adds itself reach
        // itemSelected; with a count of 0 it can only report them through loadUnknownItem.
        connect(menu, &QMenu::triggered, this, &PresetBrowser::itemSelected);
        return false;
    }
    // Every fill's submenus go before the next fill (not only after a fill
    // of a plain menu): none outlives its fill or the browser.
    deleteLevelMenus();
    m_menuHasCurrent =
        m_currentItemByCaller.value(callerId, -1) >= 0 && m_currentVariantByCaller.value(callerId, -1) >= 0;
    buildMenu(menu, callerId, typeMask, 0, 0, 0);
    // Connecting the top menu is enough, since QMenu passes a submenu's trigger on to the menus it
    // was opened from.
    connect(menu, &QMenu::triggered, this, &PresetBrowser::itemSelected);
    m_previousMenuKind = m_menuKind;
    return true;
}

QMenu* PresetBrowser::makeSubMenu(int level, int index, QMenu* parent)
{
    if (level < 0 || level >= kMaxLevels || index < 0)
        return nullptr;
    QMenu* const menu = newMenuOfKind(m_menuKind, parent);
    std::vector<QMenu*>& table = m_levelMenus[static_cast<std::size_t>(level)];
    // The table is addressed by folder index and grows by doubling: index 5 in an empty table
    // gives 1, 2, 4, then 8 slots.
    if (table.size() <= static_cast<std::size_t>(index)) {
        std::size_t size = std::max<std::size_t>(table.size(), 1);
        while (size <= static_cast<std::size_t>(index))
            size *= 2;
        table.resize(size, nullptr);
    }
    // An earlier submenu of the same folder index (a folder of that name
    // elsewhere) stays owned: it is kept with this fill's other submenus.
    if (QMenu* const earlier = table[static_cast<std::size_t>(index)])
        m_replacedMenus.push_back(earlier);
    table[static_cast<std::size_t>(index)] = menu;
    return menu;
}

// Fills menu with the run of items that lie in folder, starting at start, and returns the index of
// the last one used. For the words 0x0201, 0x0001, 0 the innermost call returns 0, the one for
// folder 1 returns 1, and the top menu goes on with item 2.
int PresetBrowser::buildMenu(
    QMenu* menu, int callerId, unsigned int typeMask, int depth, std::uint32_t folder, int start)
{
    const int current = m_menuHasCurrent ? m_currentItemByCaller.value(callerId, -1) : -1;
    const int currentVariant = m_menuHasCurrent ? m_currentVariantByCaller.value(callerId, -1) : -1;
    const std::uint32_t currentWord = current >= 0 ? m_items[current]->folderWord : 0;
    const int itemCount = m_items.size();
    for (int u = start; u < itemCount; ++u) {
        std::uint32_t word = m_items[u]->folderWord;
        if (word == folder) {
            const QVector<QAction*>& actions = m_items[u]->actions;
            for (int j = 0; j < actions.size(); ++j) {
                if (!(typeMask & (1u << j)))
                    continue;
                QAction* const action = actions[j];
                action->setCheckable(m_menuHasCurrent);
                action->setChecked(m_menuHasCurrent && u == current && j == currentVariant);
                menu->addAction(action);
            }
            continue;
        }
        int levels = levelsOf(word);
        // Goes down one level at a time, so a folder that holds only subfolders still gets its own
        // submenu.
        if (levels > depth + 1) {
            word = firstLevels(word, depth + 1);
            levels = depth + 1;
        }
        // The first item outside this folder ends the run; the menu above handles it. The item at
        // start lies inside, so the result is not below start and the outer loop moves on.
        if (levels <= depth || firstLevels(word, depth) != firstLevels(folder, depth))
            return u - 1;
        const int index = folderAt(word, levels - 1);
        QMenu* const sub = makeSubMenu(levels - 1, index, menu);
        if (!sub)
            continue;
        QString title = index < m_folderCount ? m_folderNames[static_cast<std::size_t>(index)] : QString();
        if (title.endsWith(QLatin1Char('/')))
            title.chop(1);
        sub->setTitle(title);
        // Skips the items the submenu took; the loop's increment then leads to the first one after
        // them.
        u = buildMenu(sub, callerId, typeMask, levels, word, u);
        QAction* const entry = menu->addMenu(sub);
        entry->setCheckable(m_menuHasCurrent);
        // The whole folder path must lead to the current preset: a folder of
        // the same name elsewhere shares the index but is not checked.
        entry->setChecked(m_menuHasCurrent && current >= 0 && levelsOf(currentWord) >= levels &&
            firstLevels(currentWord, levels) == word);
    }
    return itemCount - 1;
}
