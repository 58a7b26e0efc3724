// The player with a connection: the base of the local player. It holds the
// player's weapons (scripted objects outside every level that it owns), its
// selected weapon, its named flags, a lower-case copy of its user name and
// its player table, and, with local authority (offline), decides damage,
// death and respawn itself.
//
// Weapons: a weapon is registered with the engine as an entity outside the
// levels (ENTITY_OUTSIDE_LEVELS) whose owner is this player. The list and
// the owner links agree: a weapon that is removed from the world leaves its
// owner's list, and the player's destruction takes every weapon it still
// holds out of the world. A weapon's place in the list may differ from the
// index stored in it once an earlier weapon was removed.
//
// Health with local authority: hurt takes `power` hearts off; at 0 the
// player dies (or a GAME_EVENT_PLAYER_DIES handler decides), and the
// "_respawn" timer (5000 ms) brings it back (or a GAME_EVENT_PLAYER_RESPAWN
// handler does). Without authority the server decides: a hurt only pushes.
//
// Main thread only. Owned by the engine once registered; owns its player
// table.
#pragma once

#include "engine/player/player.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace OrvikOnline {

class Connection;

class PlayerClientServer : public Player {
public:
    static constexpr int32_t kRespawnMs = 5000;

    // connection: the game-server connection, null offline (kept, not owned).
    PlayerClientServer(Connection *connection, double x, double y);
    ~PlayerClientServer() override;

    Connection *connection() const { return m_connection; }
    // With a connection: the message goes out through the engine's send
    // hook; offline it is dropped.
    void sendPacket(const ByteBuffer &message, bool unreliable) override;

    // Also keeps the name lower-cased (byte by byte) with its own hash.
    void setUsername(const HashedString &name) override;
    const HashedString &lowercaseName() const { return m_lowercaseName; }
    UserTable *getPlayerTable() override { return m_playerTable.get(); }

    // --- Weapons ---
    // Appends the weapon, becomes its owner and stores its index in it;
    // returns the index. A weapon held already keeps its place (its index
    // is returned); one held by another player leaves that player first;
    // null gives -1.
    int32_t addWeapon(ScriptableLevelObject *weapon) override;
    // A new weapon of the class (read from its class file with local
    // authority), registered with deferred activation and appended. Null,
    // adding nothing, when there is no such class or its registration
    // failed.
    ScriptableLevelObject *addWeaponByClass(const HashedString &className) override;
    // Its first occurrence leaves the list (later ones move down; the
    // indexes stored in them stay); one not held changes nothing.
    void removeWeapon(ScriptableLevelObject *weapon) override;
    ScriptableLevelObject *getWeapon(int32_t index) const override;
    int32_t getWeaponCount() const override { return int32_t(m_weapons.size()); }
    // Weapons without a class never match.
    bool hasWeapon(const HashedString &className) const override;
    // Any index is stored; firing an index outside the list does nothing.
    void setSelectedWeapon(int32_t index) override { m_selectedWeapon = index; }
    int32_t getSelectedWeapon() const override { return m_selectedWeapon; }
    // The weapon's onWeaponFired (client side, then server side with local
    // authority) with this player as the argument.
    void fireWeapon(int32_t index) override;

    // --- Flags ---
    // One entry per hash: a second name with the same hash replaces it.
    void setFlag(uint32_t hash, const std::string &name) override { m_flags[hash] = name; }
    void unsetFlag(uint32_t hash) override { m_flags.erase(hash); }
    bool isFlagSet(uint32_t hash) const override { return m_flags.count(hash) != 0; }
    const std::unordered_map<uint32_t, std::string> &flags() const { return m_flags; }

    // --- Health ---
    // Dead: true, nothing happens. Refused by the knock-back (hurt or
    // invulnerable): false. Else pushed (a carried object is thrown), and
    // with local authority `power` hearts are taken off: hurt (52) and
    // hearts (17) marked changed; at 0 the player dies.
    bool hurt(double dx, double dy, double power) override;
    // With local authority: hurt away from the area's centre with power 1.
    bool onWasExploded(KelvoExplosion *explosion, const IRectangle &area) override;
    // "_respawn" brings a dead player back; the rest as a plain player.
    bool onTimer(const HashedString &name) override;

private:
    void die();

    Connection *m_connection;
    std::vector<ScriptableLevelObject *> m_weapons;
    std::unique_ptr<UserTable> m_playerTable;
    std::unordered_map<uint32_t, std::string> m_flags;
    int32_t m_selectedWeapon = 0;
    HashedString m_lowercaseName;
};

}  // namespace OrvikOnline
