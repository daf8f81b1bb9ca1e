#include "kivPlugin/contracts/PluginChunkEnvelope.h"

#include "kiv/FourCC.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>

namespace {

constexpr int kStreamVersion = 9;

} // namespace

QByteArray PluginChunkEnvelope::write() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << static_cast<quint32>(writerVersion) << QString::fromUtf8(kProductName)
           << static_cast<quint32>(minimumReaderVersion) << payload;
    if (hasAssignments)
        stream << assignments;
    stream << static_cast<quint32>(tailMarker);
    return stream.status() == QDataStream::Ok ? bytes : QByteArray();
}

bool PluginChunkEnvelope::isEnvelope(const void* data, int size, std::uint32_t marker)
{
    if (!data || size < 5)
        return false;
    return kiv::fourCC(static_cast<const char*>(data) + size - 4, 4) == marker;
}

PluginChunkEnvelope PluginChunkEnvelope::read(const void* data, int size, bool withAssignments)
{
    PluginChunkEnvelope envelope;
    envelope.writerVersion = 0;
    if (!data || size < 4)
        return envelope;
    // The tail marker is not part of the fields: a damaged field never reads into it.
    const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), size - 4);
    QDataStream stream(bytes);
    stream.setVersion(kStreamVersion);
    quint32 writer = 0;
    QString name;
    quint32 minimum = 0;
    stream >> writer >> name >> minimum;
    envelope.writerVersion = writer;
    // A head the stream could not read whole is damaged, not newer: what
    // stands where the minimum version belongs is no version.
    if (stream.status() != QDataStream::Ok)
        return envelope;
    envelope.minimumReaderVersion = minimum;
    // Byte arrays are read into buffers of their own.
    stream >> envelope.payload;
    if (withAssignments && stream.status() == QDataStream::Ok) {
        stream >> envelope.assignments;
        // A null stream stands for assignments that could not be written.
        envelope.hasAssignments = stream.status() == QDataStream::Ok && !envelope.assignments.isNull();
    }
    return envelope;
}
