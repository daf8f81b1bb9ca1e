#pragma once

// Reference counting and interface answers for the objects on either side of
// the boundary. Header-only: hosts use it without the module's bases.

#include "platform/vst3/Base.h"

#include <atomic>
#include <type_traits>
#include <utility>

namespace vst3 {

// Holds the reference count of an object that implements interfaces. A new
// object starts at 1; releaseObject deletes it when the count reaches 0.
// Classes that add interfaces implement FUnknown with VST3_REFCOUNT_METHODS
// and a queryInterface from answerInterfaces (or offerInterface for their own
// interfaces, then their base's queryInterface).
class FObject {
public:
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;

    uint32 refCount() const { return m_refCount.load(std::memory_order_relaxed); }

protected:
    FObject() = default;
    virtual ~FObject() = default;

    uint32 addRefObject() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    uint32 releaseObject()
    {
        const uint32 count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }

private:
    std::atomic<uint32> m_refCount{1};
};

#define VST3_REFCOUNT_METHODS                                                                                          \
    ::vst3::uint32 addRef() override                                                                                   \
    {                                                                                                                  \
        return addRefObject();                                                                                         \
    }                                                                                                                  \
    ::vst3::uint32 release() override                                                                                  \
    {                                                                                                                  \
        return releaseObject();                                                                                        \
    }

template <class I> bool idNamesInterface(const int8* iid)
{
    if constexpr (std::is_same_v<I, FUnknown>)
        return false; // answered once per object, see offerUnknown
    else
        return uidEquals(iid, I::iid) || idNamesInterface<typename I::Base>(iid);
}

// Answers the sub-object of I when iid names I or one of its bases other than FUnknown.
template <class I, class Self> bool offerInterface(Self* self, const int8* iid, void** obj)
{
    if (!idNamesInterface<I>(iid))
        return false;
    I* answer = static_cast<I*>(self);
    answer->addRef();
    *obj = answer;
    return true;
}

// Answers FUnknown through the object's primary interface, so that every
// query for FUnknown gives the same address.
template <class Primary, class Self> bool offerUnknown(Self* self, const int8* iid, void** obj)
{
    if (!uidEquals(iid, FUnknown::iid))
        return false;
    FUnknown* answer = static_cast<Primary*>(self);
    answer->addRef();
    *obj = answer;
    return true;
}

inline tresult noInterface(void** obj)
{
    if (obj)
        *obj = nullptr;
    return kNoInterface;
}

// The whole queryInterface of an object that implements Primary and Others
// (and their bases), with FUnknown answered through Primary.
template <class Primary, class... Others, class Self> tresult answerInterfaces(Self* self, const int8* iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (offerInterface<Primary>(self, iid, obj) || (offerInterface<Others>(self, iid, obj) || ...) ||
        offerUnknown<Primary>(self, iid, obj))
        return kResultOk;
    return noInterface(obj);
}

// Holds one reference to an interface.
template <class I> class IPtr {
public:
    IPtr() = default;
    // Takes a reference of its own.
    IPtr(I* pointer)
        : m_pointer(pointer)
    {
        if (m_pointer)
            m_pointer->addRef();
    }
    IPtr(const IPtr& other)
        : IPtr(other.m_pointer)
    { }
    IPtr(IPtr&& other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    { }
    ~IPtr() { reset(); }

    IPtr& operator=(const IPtr& other)
    {
        IPtr copy(other);
        std::swap(m_pointer, copy.m_pointer);
        return *this;
    }
    IPtr& operator=(IPtr&& other) noexcept
    {
        IPtr moved(std::move(other));
        std::swap(m_pointer, moved.m_pointer);
        return *this;
    }

    // Takes over the reference that pointer already carries.
    static IPtr adopt(I* pointer)
    {
        IPtr p;
        p.m_pointer = pointer;
        return p;
    }

    void reset()
    {
        if (m_pointer)
            std::exchange(m_pointer, nullptr)->release();
    }

    I* get() const { return m_pointer; }
    I* operator->() const { return m_pointer; }
    I& operator*() const { return *m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    I* m_pointer = nullptr;
};

// Queries unknown for I; null when it does not answer.
template <class I> IPtr<I> queryAs(FUnknown* unknown)
{
    void* obj = nullptr;
    if (!unknown || unknown->queryInterface(I::iid, &obj) != kResultOk)
        return {};
    return IPtr<I>::adopt(static_cast<I*>(obj));
}

// A new FObject-based object, owned by the returned pointer.
template <class T, class... Args> IPtr<T> makeObject(Args&&... args)
{
    return IPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace vst3
