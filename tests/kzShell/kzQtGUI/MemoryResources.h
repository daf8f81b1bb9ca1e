#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <map>

namespace ormel2test {

// Files a test makes itself, registered with Qt's resource system as a
// compiled resource tree built in memory, so that ":/" + path reaches them.
// The tree is removed again when the object goes.
class MemoryResources {
public:
    MemoryResources() = default;
    ~MemoryResources();
    MemoryResources(const MemoryResources&) = delete;
    MemoryResources& operator=(const MemoryResources&) = delete;

    void addFile(const QString& path, const QByteArray& contents);
    void addImage(const QString& path, const QImage& image);
    // Registers every file added so far; false when Qt refuses the tree.
    bool publish();

private:
    std::map<QString, QByteArray> m_files;
    QByteArray m_tree;
    bool m_published = false;
};

// A strip frame whose pixels carry their frame number: red = index, green =
// 255 - index, blue = 7, opaque.
QImage codedFrame(int index, int width = 4, int height = 3);
int codedIndex(const QImage& frame);

} // namespace ormel2test
