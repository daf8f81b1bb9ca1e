#pragma once

#include <atomic>
#include <cstdint>

namespace kiv {

class Irefcounted {
public:
    virtual ~Irefcounted() = default;
    virtual void addRef() = 0;
    virtual void release() = 0;
};

// An intrusive reference count. A new object has count 0: whoever receives
// it takes the first reference with addRef, and the release that drops the
// count from 1 to 0 deletes it. The control block outlives the object while
// weak holders keep it, so they can still ask whether the object is alive.
class refcounted : public virtual Irefcounted {
public:
    struct ControlBlock {
        std::atomic<std::int32_t> weakCount{1};
        std::atomic<std::int32_t> alive{1};
        std::atomic<refcounted*> object{nullptr};
    };

    refcounted();
    refcounted(const refcounted&) = delete;
    refcounted& operator=(const refcounted&) = delete;
    ~refcounted() override;

    void addRef() override;
    void release() override;

    std::int32_t referenceCount() const { return m_count.load(std::memory_order_relaxed); }

    // For a weak holder: takes a weak count on the block; drop it with releaseControlBlock.
    ControlBlock* retainControlBlock();
    static void releaseControlBlock(ControlBlock* block);

private:
    std::atomic<std::int32_t> m_count{0};
    ControlBlock* m_control;
};

// Holds one reference for its lifetime.
template <class T> class ref_ptr {
public:
    ref_ptr() = default;
    explicit ref_ptr(T* object)
        : m_object(object)
    {
        if (m_object)
            m_object->addRef();
    }
    ref_ptr(const ref_ptr& other)
        : ref_ptr(other.m_object)
    { }
    ref_ptr(ref_ptr&& other) noexcept
        : m_object(other.m_object)
    {
        other.m_object = nullptr;
    }
    ref_ptr& operator=(ref_ptr other) noexcept
    {
        T* const previous = m_object;
        m_object = other.m_object;
        other.m_object = previous;
        return *this;
    }
    ~ref_ptr()
    {
        if (m_object)
            m_object->release();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace kiv
