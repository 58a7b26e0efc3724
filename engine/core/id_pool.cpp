#include "engine/core/id_pool.h"

namespace OrvikOnline {

int32_t IdPool::take()
{
    if (!m_released.empty()) {
        const int32_t id = m_released.front();
        m_released.pop_front();
        return id;
    }
    if (m_next > m_limit)
        return -1;
    return m_next++;
}

} // namespace OrvikOnline
