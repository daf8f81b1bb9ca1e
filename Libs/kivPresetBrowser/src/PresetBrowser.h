#pragma once

#include "editor/NotificationFactory.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class QAction;
class QMenu;

// The family's preset list: the preset files of the preset folder and of up
// to four nested folder levels, in scan order (a folder's subfolders first,
// in name order, then its own files), with each caller's current preset.
// A choice from a menu, a step or a program number is handed to the owner
// through loadItem, with the path relative to the preset folder.
//
// Folder word: byte k (low first) holds the folder index of nesting level
// k + 1; the first zero byte ends it; presets in the preset folder have 0.
//
// Threads: the host may ask for names and counts from its own threads;
// everything that reads or changes the list holds the recursive mutex.
class PresetBrowser : public QObject, public PresetPathTarget {
    Q_OBJECT

public:
    static constexpr int kMaxLevels = 4;
    // A folder index is one byte of the folder word; index 0 is the root.
    static constexpr int kMaxFolderIndex = 255;
    // No kind: the first fill deletes no earlier submenus.
    static constexpr int kNoMenuKind = 10;

    struct PresetItem {
        PresetItem() = default;
        virtual ~PresetItem();
        PresetItem(const PresetItem&) = delete;
        PresetItem& operator=(const PresetItem&) = delete;

        // The file's name without the extension; inner dots stay.
        QString name;
        std::uint32_t folderWord = 0;
        // One per variant suffix, without Qt parent; owned.
        QVector<QAction*> actions;
    };

    // Finds (and makes, when missing) the product's preset folder below the
    // program-files folder's "Kivvora", and scans it.
    PresetBrowser(QString productName, QString extension, QStringList variants, QString presetFolderName);
    ~PresetBrowser() override;

    void rescan();
    void setCurrentPath(int callerId, const QString& path) override;
    // rootFolder + caller 0's current path + extension; empty without one.
    QString currentPresetPath();
    void nextPreset(int callerId, unsigned int typeMask);
    void previousPreset(int callerId, unsigned int typeMask);
    int indexOfPreset(const QString& name);
    // The path of item index relative to the preset folder, without the
    // extension; empty for an index beyond the list or an unknown folder.
    QString fullName(unsigned int index);
    // Fills menu (emptied by the caller) with one submenu per folder and the
    // presets as entries; false when there is no preset.
    bool fillMenu(QMenu* menu, int callerId, unsigned int typeMask);

    // Program list (any thread).
    unsigned int count() const { return m_count.load(std::memory_order_acquire); }
    unsigned int currentIndex() const { return m_currentIndex.load(std::memory_order_acquire); }
    // The item's name, or its full name; empty beyond the list.
    QString programName(unsigned int index, bool full);

    QString rootFolder() const { return m_rootFolder; }
    const QString& extension() const { return m_extension; }
    bool folderFound() const { return m_folderFound; }
    int folderCount() const { return m_folderCount; }
    int currentCaller() const { return m_currentCaller; }
    // The caller's current item: -1 when its path matches none or it has none.
    int currentItem(int callerId);
    // The submenus of the last fill at a level; null entries are unused indices.
    const std::vector<QMenu*>& levelMenus(int level) const { return m_levelMenus[level]; }

public Q_SLOTS:
    bool loadPatchByIndex(unsigned int index);
    void itemSelected(QAction* action);

Q_SIGNALS:
    void loadItem(int callerId, QString path, int actionType);
    void loadUnknownItem(QString name);

private:
    static QString findPresetFolder(const QString& productName, const QString& presetFolderName);
    void clearItems();
    void scanFolder(const QString& path, int depth, std::uint32_t word);
    // -1 when no index is left.
    int folderIndex(const QString& name);
    void deleteLevelMenus();
    int buildMenu(QMenu* menu, int callerId, unsigned int typeMask, int depth, std::uint32_t folder, int start);
    QMenu* makeSubMenu(int level, int index, QMenu* parent);

    QString m_extension;
    QString m_rootFolder;
    QString m_presetFolderName;
    bool m_rescanNeeded = true;
    int m_folderCount = 1;
    QList<PresetItem*> m_items;
    std::vector<QString> m_folderNames;
    // Name (ending with '/') to index, without the root's entry.
    QMap<QString, int> m_folderIndexByName;
    std::array<std::vector<QMenu*>, kMaxLevels> m_levelMenus;
    // Submenus of the last fill that a same-index folder displaced from the tables.
    std::vector<QMenu*> m_replacedMenus;
    int m_currentCaller = -1;
    QStringList m_variants;
    bool m_menuHasCurrent = false;
    QMap<int, QString> m_currentPathByCaller;
    QMap<int, int> m_currentItemByCaller;
    QMap<int, int> m_currentVariantByCaller;
    int m_menuKind = kNoMenuKind;
    int m_previousMenuKind = kNoMenuKind;
    bool m_scanning = false;
    bool m_folderFound = false;
    bool m_folderCapLogged = false;
    QRecursiveMutex m_mutex;
    std::atomic<unsigned int> m_count{0};
    std::atomic<unsigned int> m_currentIndex{0};
};
