#pragma once

#include <QByteArray>

#include <cstdint>

// The wrapping of the plug-in chunk blocks ('chnk', 'midi'): a writer
// version, the product name and the minimum version of a reader that may
// apply the block, the root DSP's data and, in 'midi' blocks, the
// MidiAssignmentStream of the assignment table; a tail marker last. Written
// with a Qt data stream at version 9 (big-endian). Blocks without the tail
// marker come from older writers and are not envelopes.
struct PluginChunkEnvelope {
    static constexpr std::uint32_t kWriterVersion = 204000000;
    static constexpr std::uint32_t kTailMarker = 0xDEADBEEF;
    static constexpr const char* kProductName = "Ormel!2";

    std::uint32_t writerVersion = kWriterVersion;
    std::uint32_t minimumReaderVersion = 0;
    // Null: the root DSP gave no data.
    QByteArray payload;
    // Only written when set; a null array is written as such.
    bool hasAssignments = false;
    QByteArray assignments;
    std::uint32_t tailMarker = kTailMarker;

    QByteArray write() const;

    // At least 5 bytes whose last four, read big-endian, are the marker.
    static bool isEnvelope(const void* data, int size, std::uint32_t marker = kTailMarker);
    // Reads the fields before the tail marker as far as the bytes allow;
    // missing ones stay 0 or null. A head that does not read whole (cut
    // short, a product name of odd length) leaves the minimum reader version
    // 0 and the payload null: damage never reads as a newer writer. The
    // assignment stream is read when asked for; hasAssignments then says
    // whether it was there whole.
    static PluginChunkEnvelope read(const void* data, int size, bool withAssignments);
};
