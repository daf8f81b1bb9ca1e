#include "dsp/DelayLine.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dsp {

bool DelayLine::allocate(int length, int guard)
{
    if (length <= 0 || guard < 0) {
        release();
        return false;
    }
    if (!m_data || length != m_length || guard != m_guard) {
        m_data.reset(new (std::nothrow) float[static_cast<std::size_t>(length) + static_cast<std::size_t>(guard)]);
        if (!m_data) {
            m_length = 0;
            m_guard = 0;
            m_write = 0;
            return false;
        }
        m_length = length;
        m_guard = guard;
    }
    clear();
    return true;
}

void DelayLine::release()
{
    m_data.reset();
    m_length = 0;
    m_guard = 0;
    m_write = 0;
}

void DelayLine::clear()
{
    m_write = 0;
    if (m_data)
        // A zero float is all bits zero; memset also stays out of coverage
        // instrumentation, which made clearing long lines the fuzzers' cost.
        std::memset(
            m_data.get(), 0, (static_cast<std::size_t>(m_length) + static_cast<std::size_t>(m_guard)) * sizeof(float));
}

} // namespace dsp
