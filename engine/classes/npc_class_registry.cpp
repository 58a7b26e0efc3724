// The registry and the engine's class operations.
#include "engine/classes/npc_class_registry.h"

#include "engine/core/orvik_engine.h"

#include <cstdio>

namespace OrvikOnline {

namespace {

// Inline classes run their client code after "//clientside".
constexpr const char *kClientSideMarker = "//clientside";

} // namespace

NpcClass *NpcClassRegistry::findNamed(uint32_t nameHash) const
{
    auto it = m_named.find(nameHash);
    return it == m_named.end() ? nullptr : it->second;
}

NpcClass *NpcClassRegistry::findInline(const std::string &code) const
{
    auto it = m_inline.find(code);
    return it == m_inline.end() ? nullptr : it->second;
}

void NpcClassRegistry::replace(NpcClass *&slot, NpcClass *held)
{
    // slot is a map entry, and a new entry is null, so only a real predecessor is moved out of
    // m_owned into m_replaced.
    if (slot) {
        auto owned = m_owned.find(slot);
        // Relies on every class held in m_named or m_inline having been put into m_owned first by
        // addNamed or addInline.
        m_replaced.push_back(std::move(owned->second));
        m_owned.erase(owned);
    }
    slot = held;
    // Replaced classes are freed only here, so one whose last use has ended waits for the next
    // registration.
    freeUnusedReplaced();
}

void NpcClassRegistry::freeUnusedReplaced()
{
    std::erase_if(m_replaced, [this](const std::unique_ptr<NpcClass> &replaced) {
        if (replaced->uses() != 0)
            return false;
        // The missing mark is dropped before the class is deleted, so a later class at the same
        // address is not taken for missing.
        m_missing.erase(replaced.get());
        return true;
    });
}

NpcClass *NpcClassRegistry::addNamed(std::unique_ptr<NpcClass> npcClass)
{
    NpcClass *held = npcClass.get();
    m_owned.emplace(held, std::move(npcClass));
    // operator[] makes a null entry for a new hash; two names with the same hash share one entry,
    // and the later class replaces the earlier.
    replace(m_named[held->name().hash()], held);
    return held;
}

NpcClass *NpcClassRegistry::addInline(const std::string &code, std::unique_ptr<NpcClass> npcClass)
{
    NpcClass *held = npcClass.get();
    m_owned.emplace(held, std::move(npcClass));
    replace(m_inline[code], held);
    return held;
}

bool isMissingNpcClass(OrvikEngine &engine, const NpcClass *npcClass)
{
    return engine.npcClassRegistry().isMissing(npcClass);
}

NpcClassRegistry &OrvikEngine::npcClassRegistry()
{
    if (!m_npcClasses)
        m_npcClasses = makeOpaqueOwner(new NpcClassRegistry);
    return *m_npcClasses;
}

NpcClass *OrvikEngine::getNpcClass(const HashedString &name)
{
    NpcClassRegistry &registry = npcClassRegistry();
    if (NpcClass *found = registry.findNamed(name.hash()))
        return found;
    // Without local authority no file is read, and the class can only arrive through
    // registerNpcClass.
    if (!hasLocalAuthority())
        return nullptr;
    std::printf("GET NPC CLASS: %s\n", name.c_str());
    // Registered whatever the read gives, so that it is not read again.
    auto npcClass = std::make_unique<NpcClass>(name);
    const bool loaded = npcClass->load(*this);
    NpcClass *held = registry.addNamed(std::move(npcClass));
    // Marked after addNamed, whose freeing touches only replaced classes and not the new one.
    if (!loaded)
        registry.markMissing(held);
    return held;
}

NpcClass *OrvikEngine::getInlineNpcClass(const std::string &code)
{
    NpcClassRegistry &registry = npcClassRegistry();
    if (NpcClass *found = registry.findInline(code))
        return found;
    const HashedString codeKey(code);
    // The made-up name is "__Npc" followed by the decimal hash, which isClassName accepts.
    auto npcClass = std::make_unique<NpcClass>(HashedString("__Npc" + std::to_string(codeKey.hash())));
    const size_t marker = code.find(kClientSideMarker);
    if (marker == std::string::npos) {
        npcClass->compileServerCode(*this, code);
    } else {
        // The client part starts at the marker and keeps it: "a();//clientside b();" gives server
        // code "a();" and client code "//clientside b();".
        npcClass->compileClientCode(*this, code.substr(marker), !isServer());
        npcClass->compileServerCode(*this, code.substr(0, marker));
    }
    // Registered whatever the compiles returned, so the same text later finds this class without
    // compiling again.
    return registry.addInline(code, std::move(npcClass));
}

NpcClass *OrvikEngine::registerNpcClass(std::unique_ptr<NpcClass> npcClass)
{
    return npcClassRegistry().addNamed(std::move(npcClass));
}

} // namespace OrvikOnline
