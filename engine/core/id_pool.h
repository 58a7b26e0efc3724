// Hands out entity ids: 1, 2, 3, ... up to a limit, reusing released ids
// first, oldest released first.
//
// The pool trusts its callers: release neither checks the range nor looks
// for an id released twice, so the engine releases an id only when it
// takes it back from the one entity that held it.
//
// An id may also be taken out of turn (reserve): take then never hands it
// out while it is in use, and it comes back through release as any other.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_set>

namespace OrvikOnline {

class IdPool {
public:
    static constexpr int32_t DEFAULT_LIMIT = 1000000000;

    explicit IdPool(int32_t limit = DEFAULT_LIMIT) : m_limit(limit) {}

    // The oldest released id, else the next new one; -1 when every id from
    // 1 to the limit is in use.
    int32_t take();
    void release(int32_t id);
    // Takes this id out of turn; false when it is in use (or out of range).
    bool reserve(int32_t id);

private:
    int32_t m_next = 1;
    int32_t m_limit;
    std::deque<int32_t> m_released;
    // Ids at or above m_next that reserve took; take steps over them.
    std::unordered_set<int32_t> m_reservedAhead;
};

} // namespace OrvikOnline
