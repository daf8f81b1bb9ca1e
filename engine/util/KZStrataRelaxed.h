#pragma once

#include <atomic>

namespace strata {

// A word that one thread writes while another reads it, where no order with
// other words matters: relaxed loads and stores, the cost of a plain field.
// Hand-overs that need an order (the element's stamps, its effect pointer)
// use std::atomic with release and acquire instead.
template <class T> class Relaxed {
public:
    constexpr Relaxed(T value = T()) noexcept
        : m_value(value)
    { }
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;

    T get() const { return m_value.load(std::memory_order_relaxed); }
    void set(T value) { m_value.store(value, std::memory_order_relaxed); }
    T exchange(T value) { return m_value.exchange(value, std::memory_order_relaxed); }

    operator T() const { return get(); }
    Relaxed& operator=(T value)
    {
        set(value);
        return *this;
    }

private:
    std::atomic<T> m_value;
};

} // namespace strata
