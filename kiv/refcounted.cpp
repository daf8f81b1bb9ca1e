/*
 * Counts strong references in the object and weak ones in a separate control block. The object
 * itself holds one share of the block, which is why weakCount starts at 1 and the destructor
 * releases one.
 */
#include "kiv/refcounted.h"

namespace kiv {

refcounted::refcounted()
    : m_control(new ControlBlock)
{
    m_control->object.store(this, std::memory_order_relaxed);
}

refcounted::~refcounted()
{
    std::int32_t expected = 1;
    m_control->alive.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    m_control->object.store(nullptr, std::memory_order_release);
    releaseControlBlock(m_control);
}

void refcounted::addRef()
{
    m_count.fetch_add(1, std::memory_order_relaxed);
}

void refcounted::release()
{
    // The acquire-release order makes writes by other former holders visible before the object is
    // deleted.
    if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

refcounted::ControlBlock* refcounted::retainControlBlock()
{
    m_control->weakCount.fetch_add(1, std::memory_order_relaxed);
    return m_control;
}

void refcounted::releaseControlBlock(ControlBlock* block)
{
    if (block && block->weakCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete block;
}

} // namespace kiv
