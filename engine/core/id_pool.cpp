#include "engine/core/id_pool.h"

#include <algorithm>

namespace OrvikOnline {

int32_t IdPool::take()
{
    if (!m_released.empty()) {
        const int32_t id = m_released.front();
        m_released.pop_front();
        return id;
    }
    while (m_next <= m_limit && m_reservedAhead.erase(m_next))
        ++m_next;
    if (m_next > m_limit)
        return -1;
    return m_next++;
}

void IdPool::release(int32_t id)
{
    // A reserved id that take has not reached yet simply becomes new again.
    if (id >= m_next && m_reservedAhead.erase(id))
        return;
    m_released.push_back(id);
}

bool IdPool::reserve(int32_t id)
{
    if (id < 1 || id > m_limit)
        return false;
    if (id >= m_next)
        return m_reservedAhead.insert(id).second;
    // Below m_next an id is free only when it was released.
    auto it = std::find(m_released.begin(), m_released.end(), id);
    if (it == m_released.end())
        return false;
    m_released.erase(it);
    return true;
}

} // namespace OrvikOnline
