/*
 * Objects with a protected destructor, so that outside code cannot delete them directly and their
 * lifetime runs through addRef and release. A message owns its attribute list, and whoever holds
 * the message reaches the values through it. The list owns copies of what it is given, whereas the
 * stream keeps only a pointer and a size.
 */
#pragma once

// What the VST2 adapter hands its processor and controller as their host:
// messages with attribute lists for the two sides' connection, and a
// read-only stream over a host's chunk bytes.

#include "platform/vst3/FObject.h"
#include "platform/vst3/Messages.h"
#include "platform/vst3/Stream.h"

#include <cstddef>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kivvst {

// An id holds one value at a time: setting it again replaces the old value, even one of another
// kind.
class Vst2AttributeList : public vst3::FObject, public vst3::IAttributeList {
public:
    Vst2AttributeList() = default;

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    vst3::tresult setInt(vst3::AttrID id, vst3::int64 value) override;
    vst3::tresult getInt(vst3::AttrID id, vst3::int64& value) override;
    vst3::tresult setFloat(vst3::AttrID id, double value) override;
    vst3::tresult getFloat(vst3::AttrID id, double& value) override;
    vst3::tresult setString(vst3::AttrID id, const vst3::TChar* string) override;
    vst3::tresult getString(vst3::AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
    vst3::tresult setBinary(vst3::AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
    vst3::tresult getBinary(vst3::AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

protected:
    ~Vst2AttributeList() override = default;

private:
    using Value = std::variant<vst3::int64, double, std::u16string, std::vector<char>>;

    // kResultFalse when id holds no value of that kind.
    template <class T> vst3::tresult fetch(vst3::AttrID id, T& value) const;

    // Keyed by the text of the id, not by its address, so sender and receiver may use different
    // pointers to equal text.
    std::map<std::string, Value> m_values;
};

class Vst2Message : public vst3::FObject, public vst3::IMessage {
public:
    Vst2Message();

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    vst3::FIDString getMessageID() override;
    void setMessageID(vst3::FIDString id) override;
    vst3::IAttributeList* getAttributes() override;

protected:
    ~Vst2Message() override = default;

private:
    std::string m_id;
    // Created in the constructor and never replaced, so getAttributes returns the same list for
    // the message's whole life.
    vst3::IPtr<Vst2AttributeList> m_attributes;
};

// Reads bytes that someone else owns and keeps alive; refuses writes.
class Vst2BytesStream : public vst3::FObject, public vst3::IBStream {
public:
    // Null data is fine with size 0, because read then finds nothing available and never touches
    // the pointer.
    Vst2BytesStream(const char* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    { }

    vst3::tresult queryInterface(const vst3::TUID queriedIid, void** obj) override;
    VST3_REFCOUNT_METHODS

    vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead = nullptr) override;
    vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten = nullptr) override;
    vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result = nullptr) override;
    vst3::tresult tell(vst3::int64* pos) override;

protected:
    ~Vst2BytesStream() override = default;

private:
    const char* m_data;
    std::size_t m_size;
    // Stays within 0 .. m_size: seek refuses targets outside, and read advances only by what it
    // copied.
    std::size_t m_position = 0;
};

} // namespace kivvst
