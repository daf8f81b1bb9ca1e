#pragma once

#include <QDataStream>

// The editor's state streams: QDataStream fixed to Qt 4.3's encodings
// (stream version 9), big-endian.
class QDataStreamQt43 : public QDataStream {
public:
    static constexpr int kVersion = QDataStream::Qt_4_3;

    QDataStreamQt43(QByteArray* bytes, QIODevice::OpenMode mode)
        : QDataStream(bytes, mode)
    {
        setVersion(kVersion);
    }
    explicit QDataStreamQt43(const QByteArray& bytes)
        : QDataStream(bytes)
    {
        setVersion(kVersion);
    }
};
