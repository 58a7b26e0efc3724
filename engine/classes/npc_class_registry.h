// The engine's NPC classes: named classes by the hash of their name (one
// hash, one entry), inline classes of level code by their whole code text
// (two different codes never share a class, whatever their hashes).
//
// Invariants:
// - The registry owns every class it holds, and every class a later
//   registration replaced while an object still uses it (NpcClass::uses),
//   until the engine goes.
// - A replaced class that no object uses is freed at the next
//   registration, so a server that sends one class over and over holds one
//   class, not one per message.
#pragma once

#include "engine/classes/npc_class.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OrvikOnline {

class NpcClassRegistry {
public:
    NpcClass *findNamed(uint32_t nameHash) const;
    NpcClass *findInline(const std::string &code) const;
    // Stores the class under its name's hash, replacing the class held
    // there (kept while objects use it), and frees the replaced classes no
    // object uses any more.
    NpcClass *addNamed(std::unique_ptr<NpcClass> npcClass);
    NpcClass *addInline(const std::string &code, std::unique_ptr<NpcClass> npcClass);
    // Classes whose class file was asked for and could not be read.
    void markMissing(const NpcClass *npcClass) { m_missing.insert(npcClass); }
    bool isMissing(const NpcClass *npcClass) const { return m_missing.count(npcClass) != 0; }
    // The classes held under a name or an inline code. Those a later
    // registration replaced are not counted: no lookup finds them again.
    size_t size() const { return m_named.size() + m_inline.size(); }
    // Replaced classes still owned because objects use them.
    size_t replacedKept() const { return m_replaced.size(); }

private:
    // Makes `slot` hold `held`, moving the class it held to the replaced ones.
    void replace(NpcClass *&slot, NpcClass *held);
    void freeUnusedReplaced();

    std::unordered_map<const NpcClass *, std::unique_ptr<NpcClass>> m_owned;  // the classes held
    std::vector<std::unique_ptr<NpcClass>> m_replaced;
    std::unordered_map<uint32_t, NpcClass *> m_named;
    std::unordered_map<std::string, NpcClass *> m_inline;
    std::unordered_set<const NpcClass *> m_missing;
};

// Whether the engine's class of that name is one whose class file could
// not be read (it is registered all the same, and stays empty).
bool isMissingNpcClass(OrvikEngine &engine, const NpcClass *npcClass);

} // namespace OrvikOnline
