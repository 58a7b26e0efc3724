/*
 * Holds the process-wide Player and Npc member tables as open-addressed hash tables with linear
 * probing over a power-of-two slot array. set grows the array before it passes half full, so every
 * probe in slotFor and find reaches a free slot.
 */
#include "bindings/framework/script_member_table.h"

namespace OrvikOnline {

ScriptMemberTable playerMemberTable;
ScriptMemberTable npcMemberTable;

ScriptMemberTable::Slot *ScriptMemberTable::slotFor(uint32_t hash)
{
    // The mask wraps the probe: hash 0x47 in 64 slots starts at slot 7, then tries 8, 9 and so on.
    // The loop needs no end test because a free slot always exists.
    for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        Slot &slot = m_slots[i];
        if (!slot.handler || slot.hash == hash)
            return &slot;
    }
}

void ScriptMemberTable::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    // Capacities stay powers of two (64, 128 and so on), as the mask requires.
    const size_t capacity = old.empty() ? 64 : old.size() * 2;
    m_slots.assign(capacity, Slot{});
    m_mask = capacity - 1;
    for (const Slot &slot : old)
        if (slot.handler)
            *slotFor(slot.hash) = slot;
}

bool ScriptMemberTable::insert(uint32_t hash, ScriptMemberHandler handler)
{
    if (!handler || contains(hash))
        return false;
    set(hash, handler);
    return true;
}

void ScriptMemberTable::set(uint32_t hash, ScriptMemberHandler handler)
{
    if (!handler)
        return;
    // At most half full, so that a miss ends after a short probe.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    Slot *slot = slotFor(hash);
    if (!slot->handler)
        ++m_count;
    slot->hash = hash;
    slot->handler = handler;
}

void ScriptMemberTable::clear()
{
    m_slots.clear();
    m_mask = 0;
    m_count = 0;
}

uint32_t memberNameHash(const char *name)
{
    uint32_t hash = 0x811c9dc5u;
    for (const char *p = name; *p; ++p)
        hash = (hash ^ static_cast<uint8_t>(*p)) * 16777619u;
    return hash;
}

ScriptMemberHandler findMemberOfKey(vez_Context *C, const ScriptMemberTable &table)
{
    if (vez_StackSize(C) < 1)
        return nullptr;
    const vez_Variable &key = C->frameBase[0];
    if (key.type != VT_STRING)
        return nullptr;
    return table.find(key.u.s->hash);
}

}  // namespace OrvikOnline
