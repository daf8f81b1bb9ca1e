/*
 * Builds a Qt resource tree in memory from named byte arrays and registers it, and makes and reads
 * colour-coded test frames. addFile() and addImage() collect bytes in m_files; publish() turns the
 * paths into a tree of nodes, orders them breadth first, writes them as three blocks and joins
 * these behind a header in m_tree. Qt reads straight from m_tree's bytes, so that buffer must keep
 * its address and contents from registration until the destructor unregisters it. Files added
 * after publish() are not in the registered tree.
 */
#include "MemoryResources.h"

#include <QBuffer>
#include <QResource>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

namespace ormel2test {

namespace {

// Resource tree, format version 1: the header "qres", version, offsets of
// the node table, the file contents and the names. A node is 14 bytes: name
// offset, flags, then child count and first child for a folder, or locale and
// content offset for a file. A folder's children are consecutive nodes
// sorted by the hash of their names.
constexpr quint16 kFolderFlag = 0x02;
// Four bytes of magic and four 32-bit numbers: 4 + 4 * 4 = 20. The offsets in the header count
// from the start of the tree.
constexpr int kHeaderSize = 20;
constexpr quint16 kAnyCountry = 0;
constexpr quint16 kLanguageC = 1;

// Must give the same result as Qt's own hash of resource names, because a lookup searches by it;
// with a different value the file would not be found. The result is cut to 28 bits. "ab" gives 97
// * 16 + 98 = 1650.
quint32 nameHash(const QString& name)
{
    quint32 h = 0;
    for (const QChar c : name) {
        h = (h << 4) + c.unicode();
        h ^= (h & 0xf0000000u) >> 23;
        h &= 0x0fffffffu;
    }
    return h;
}

void put16(QByteArray& out, quint16 v)
{
    char bytes[2];
    qToBigEndian(v, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char bytes[4];
    qToBigEndian(v, bytes);
    out.append(bytes, 4);
}

struct Node {
    QString name;
    const QByteArray* contents = nullptr; // null for a folder
    std::vector<std::unique_ptr<Node>> children;
    int index = 0;
    int firstChild = 0;
};

// Reuses an existing folder, so list/up.png and list/frame.png share one, and passes over a file
// of the same name. The returned pointer stays good when the vector grows, since the nodes
// themselves live on the heap.
Node* childFolder(Node& folder, const QString& name)
{
    for (auto& child : folder.children) {
        if (child->name == name && !child->contents)
            return child.get();
    }
    folder.children.push_back(std::make_unique<Node>());
    folder.children.back()->name = name;
    return folder.children.back().get();
}

} // namespace

MemoryResources::~MemoryResources()
{
    if (m_published)
        QResource::unregisterResource(reinterpret_cast<const uchar*>(m_tree.constData()));
}

void MemoryResources::addFile(const QString& path, const QByteArray& contents)
{
    m_files[path] = contents;
}

void MemoryResources::addImage(const QString& path, const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    addFile(path, png);
}

bool MemoryResources::publish()
{
    Node root;
    for (const auto& [path, contents] : m_files) {
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        Node* folder = &root;
        for (int i = 0; i + 1 < parts.size(); ++i)
            folder = childFolder(*folder, parts[i]);
        folder->children.push_back(std::make_unique<Node>());
        folder->children.back()->name = parts.last();
        folder->children.back()->contents = &contents;
    }

    // Breadth first, so that each folder's children are consecutive.
    std::vector<Node*> order{&root};
    for (std::size_t i = 0; i < order.size(); ++i) {
        Node* node = order[i];
        std::stable_sort(node->children.begin(), node->children.end(),
            [](const auto& a, const auto& b) { return nameHash(a->name) < nameHash(b->name); });
        // The children are appended next, so the current size is the index of the first one: the
        // root gets 1, and a single folder below it, at index 1, gets 2.
        node->firstChild = static_cast<int>(order.size());
        for (auto& child : node->children)
            order.push_back(child.get());
    }

    QByteArray names;
    QByteArray contents;
    QByteArray nodes;
    for (Node* node : order) {
        const quint32 nameOffset = static_cast<quint32>(names.size());
        if (node != &root) {
            put16(names, static_cast<quint16>(node->name.size()));
            put32(names, nameHash(node->name));
            for (const QChar c : node->name)
                put16(names, c.unicode());
        }
        put32(nodes, node == &root ? 0 : nameOffset);
        if (!node->contents) {
            put16(nodes, kFolderFlag);
            put32(nodes, static_cast<quint32>(node->children.size()));
            put32(nodes, static_cast<quint32>(node->firstChild));
        } else {
            put16(nodes, 0);
            put16(nodes, kAnyCountry);
            put16(nodes, kLanguageC);
            // Counted from the start of the contents block, not of the tree. Each file is preceded
            // by its 32-bit length, which tells Qt where it ends.
            put32(nodes, static_cast<quint32>(contents.size()));
            put32(contents, static_cast<quint32>(node->contents->size()));
            contents.append(*node->contents);
        }
    }

    m_tree.clear();
    m_tree.append("qres", 4);
    put32(m_tree, 1);
    put32(m_tree, kHeaderSize);
    // With three nodes of 14 bytes the contents start at 20 + 42 = 62.
    put32(m_tree, static_cast<quint32>(kHeaderSize + nodes.size()));
    put32(m_tree, static_cast<quint32>(kHeaderSize + nodes.size() + contents.size()));
    m_tree.append(nodes).append(contents).append(names);
    m_published = QResource::registerResource(reinterpret_cast<const uchar*>(m_tree.constData()));
    return m_published;
}

QImage codedFrame(int index, int width, int height)
{
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(qRgba(index & 0xff, 255 - (index & 0xff), 7, 255));
    return frame;
}

int codedIndex(const QImage& frame)
{
    if (frame.isNull())
        return -1;
    // Red alone carries the number, and it holds one byte, so a frame made with index 300 reads
    // back as 44.
    return qRed(frame.pixel(0, 0));
}

} // namespace ormel2test
