// Member tables of the game's script object types: a member name, known by
// the 32-bit hash every script string carries (hashString), maps to the
// native handler that reads or writes it.
//
// Contract:
// - Names are never compared as text: two names with one hash are one
//   member. A lookup is one probe of an open-addressed table with the
//   hash the script string already holds; nothing is hashed per access.
// - A handler gets the context, the native object and whether it reads:
//   - read: pushes the member's value and returns 1; a read that has
//     nothing to give pushes nothing and returns 0. A read handler never
//     looks at the key: the interpreter's fast property reads call it
//     outside the get-index callback's frame (member_resolution.h). Only
//     the getters of script-added methods read their key, and fast reads
//     leave those to the callback.
//   - write: takes the new value at stack index 1, converts it as the
//     member needs and applies it; returns 0. Read-only members ignore
//     writes. Script input is untrusted: a value of the wrong kind, NaN or
//     a huge number never fails the write, at worst it changes nothing.
// - Tables live as long as the process; they are filled when their type is
//   registered and only grow (script-added methods) afterwards.
// Main thread only.
#pragma once

#include "vezudozu/vezudozu.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OrvikOnline {

class AdvancedLevelObject;

using ScriptMemberHandler = int (*)(vez_Context *C, AdvancedLevelObject *object, bool isGet);

class ScriptMemberTable {
public:
    ScriptMemberTable() = default;
    ScriptMemberTable(const ScriptMemberTable &) = delete;
    ScriptMemberTable &operator=(const ScriptMemberTable &) = delete;

    // The handler of the name with that hash, or null.
    ScriptMemberHandler find(uint32_t hash) const
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (!slot.handler)
                return nullptr;
            if (slot.hash == hash)
                return slot.handler;
        }
    }
    bool contains(uint32_t hash) const { return find(hash) != nullptr; }
    // Adds the member unless the table has one of that hash: false then,
    // and the existing one stays.
    bool insert(uint32_t hash, ScriptMemberHandler handler);
    // Adds or replaces the member.
    void set(uint32_t hash, ScriptMemberHandler handler);
    void clear();
    size_t size() const { return m_count; }

private:
    struct Slot {
        uint32_t hash = 0;
        ScriptMemberHandler handler = nullptr;  // null: the slot is free
    };
    Slot *slotFor(uint32_t hash);
    void grow();

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// The tables of the "Player" and "Npc" types.
extern ScriptMemberTable playerMemberTable;
extern ScriptMemberTable npcMemberTable;

// The hash of a member name as the tables key it: FNV-1a over every byte,
// which equals hashString for names shorter than 127 bytes.
uint32_t memberNameHash(const char *name);

// The handler of the key at stack index 0 when it is a string the table
// holds; null otherwise.
ScriptMemberHandler findMemberOfKey(vez_Context *C, const ScriptMemberTable &table);

}  // namespace OrvikOnline
