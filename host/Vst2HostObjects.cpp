/*
 * Keeps attribute values in a map of variants and serves stream reads from a borrowed buffer. A
 * setter stores its own copy under the id, and a getter succeeds only when the stored value has
 * the kind it asks for. A message holds one such list, which callers fill and read through
 * getAttributes. In the stream, read and seek move one shared position that tell reports.
 */
#include "host/Vst2HostObjects.h"

#include "platform/vst3/Strings.h"

#include <algorithm>
#include <cstring>

using namespace vst3;

namespace kivvst {

tresult Vst2AttributeList::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IAttributeList>(this, queriedIid, obj);
}

// The variant's active type must be exactly T: an id stored with setInt answers kResultFalse to
// getFloat, with no conversion. On failure value is left as it was.
template <class T> tresult Vst2AttributeList::fetch(AttrID id, T& value) const
{
    if (!id)
        return kInvalidArgument;
    const auto it = m_values.find(id);
    const T* const found = it == m_values.end() ? nullptr : std::get_if<T>(&it->second);
    if (!found)
        return kResultFalse;
    value = *found;
    return kResultOk;
}

tresult Vst2AttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
        return kInvalidArgument;
    m_values[id] = value;
    return kResultOk;
}

tresult Vst2AttributeList::getInt(AttrID id, int64& value)
{
    return fetch(id, value);
}

tresult Vst2AttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    m_values[id] = value;
    return kResultOk;
}

tresult Vst2AttributeList::getFloat(AttrID id, double& value)
{
    return fetch(id, value);
}

tresult Vst2AttributeList::setString(AttrID id, const TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    m_values[id] = std::u16string(string);
    return kResultOk;
}

// The lookup comes before the buffer check, so an id without a string answers kResultFalse even
// when the buffer is null.
tresult Vst2AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    std::u16string text;
    const tresult result = fetch(id, text);
    if (result != kResultOk)
        return result;
    if (!string || sizeInBytes < sizeof(TChar))
        return kInvalidArgument;
    // The caller gives bytes, copyString gets whole characters: a buffer of 9 bytes counts as 4.
    copyString(string, sizeInBytes / sizeof(TChar), text.c_str());
    return kResultOk;
}

tresult Vst2AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted with size 0 and stores an empty block, which getBinary then finds with
    // size 0.
    if (!id || (!data && sizeInBytes > 0))
        return kInvalidArgument;
    const auto* const bytes = static_cast<const char*>(data);
    m_values[id] = std::vector<char>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult Vst2AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (!id)
        return kInvalidArgument;
    const auto it = m_values.find(id);
    const auto* const bytes = it == m_values.end() ? nullptr : std::get_if<std::vector<char>>(&it->second);
    if (!bytes)
        return kResultFalse;
    // Lends the stored bytes instead of copying them: the pointer holds until this id is set again
    // or the list is destroyed.
    data = bytes->data();
    sizeInBytes = static_cast<uint32>(bytes->size());
    return kResultOk;
}

Vst2Message::Vst2Message()
    : m_attributes(makeObject<Vst2AttributeList>())
{ }

tresult Vst2Message::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IMessage>(this, queriedIid, obj);
}

FIDString Vst2Message::getMessageID()
{
    // The pointer leads into m_id, so a later setMessageID can invalidate it.
    return m_id.empty() ? nullptr : m_id.c_str();
}

void Vst2Message::setMessageID(FIDString id)
{
    m_id = id ? id : "";
}

IAttributeList* Vst2Message::getAttributes()
{
    return m_attributes.get();
}

tresult Vst2BytesStream::queryInterface(const TUID queriedIid, void** obj)
{
    return answerInterfaces<IBStream>(this, queriedIid, obj);
}

tresult Vst2BytesStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead)
        *numBytesRead = 0;
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    // A short read is no error: with 10 bytes and the position at 8, a request for 4 copies 2 and
    // moves to 10. The next read answers kResultOk with 0 bytes, which is how a reader notices the
    // end.
    const std::size_t available = m_position < m_size ? m_size - m_position : 0;
    const std::size_t n = std::min(available, static_cast<std::size_t>(numBytes));
    if (n > 0)
        std::memcpy(buffer, m_data + m_position, n);
    m_position += n;
    if (numBytesRead)
        *numBytesRead = static_cast<int32>(n);
    return kResultOk;
}

tresult Vst2BytesStream::write(void*, int32, int32* numBytesWritten)
{
    if (numBytesWritten)
        *numBytesWritten = 0;
    return kResultFalse;
}

tresult Vst2BytesStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64>(m_position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(m_size);
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // Within the bytes: a reader that seeks past them learns so at once.
    if (pos < -base || pos > static_cast<int64>(m_size) - base)
        return kInvalidArgument;
    // The range test compares pos with the distances to both ends, so base + pos is formed only
    // once it is known to fit. With 100 bytes and the position at 40, kIBSeekCur accepts -40 to
    // 60. A refused seek leaves both the position and result untouched.
    m_position = static_cast<std::size_t>(base + pos);
    if (result)
        *result = static_cast<int64>(m_position);
    return kResultOk;
}

tresult Vst2BytesStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = static_cast<int64>(m_position);
    return kResultOk;
}

} // namespace kivvst
