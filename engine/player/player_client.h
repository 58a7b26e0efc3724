// The user's own player, online (with the game-server connection) and
// offline (without one). It reads no input itself: client scripts set its
// speeds and direction and call its actions through its script object.
// Every tick it applies gravity, moves with collision (or, without
// blocking, only within the level's bounds), touches what it walks into,
// runs its jump and slash handlers and its knock-back, crosses into
// neighbouring levels of a world map, follows level links (with local
// authority; online the server does), and sends its changed properties.
//
// What it tells the server (all through sendPacket, which drops them
// offline): the level requests (6), its properties (7), weapon fire (9),
// throws (13), and the action messages of the player (10, 12, 14); the game
// screen sends its movement (4) from PLAYER_STATUS_MOVED.
//
// Invariants:
// - `anis` is one script array for the player's life: replacing the ganis
//   replaces its items, so scripts holding the array see the new ones.
// - `requestedLevels` only grows: a level is asked for once per player.
// - Speeds are finite: a non-finite speed from a script or the wire is
//   refused, so positions and message fields never see NaN.
// Main thread only. Owned by the engine once registered.
#pragma once

#include "engine/player/player_client_server.h"
#include "engine/script/script_value.h"

#include <cstdint>
#include <set>

namespace OrvikOnline {

class PlayerClient : public PlayerClientServer {
public:
    static constexpr double kStartHearts = 4.5;
    static constexpr int64_t kStartFullHearts = 6;

    // connection: null offline. The level, position, nickname and
    // PLAYER_STATUS_LOCAL are given by the spawn or the offline start.
    PlayerClient(Connection *connection, double x, double y);
    ~PlayerClient() override;

    // --- The gani of each action ---
    vez_Variable getAnis() const override { return m_anis.get(); }
    // The items of `array` (any type) replace those of `anis`; anything
    // but an array changes nothing.
    void setAnis(const vez_Variable &array) override;
    // The action's gani when `anis` holds a string for it (the action then
    // reads -1 until stored); false, keeping the gani, otherwise.
    bool applyActionAni(int32_t action) override;
    // Marks the action (35), and the gani (36) when it changed.
    bool setAction(int32_t action) override;
    // The server's action (35) shows its gani as setAction would, marking
    // only the gani; every other id as a player.
    bool readProperty(int32_t id, ByteBuffer &buffer) override;

    // --- Movement ---
    // False when unchanged or not finite; else marks the player moved.
    bool setHSpeed(double v) override;
    bool setVSpeed(double v) override;
    bool update(double dt) override;
    // A frozen player's knock-back runs down without pushing it; while it
    // runs the player counts as moved.
    bool updateHurt(double dt, bool collide) override;
    // As a player, then asks for every level of its world map in range.
    void onEnterLevel() override;
    // Message 6 for a level not asked for before.
    void requestLevel(Level *level);
    const std::set<Level *> &requestedLevels() const { return m_requestedLevels; }

    // --- Actions and messages ---
    // The game screen's report, at most once per game cycle: the movement
    // (4) when the player moved, clearing the mark, and the pending
    // properties (7): the movement unreliable, the properties reliably (each
    // is sent once). Nothing without a connection.
    void sendCycleReport();
    // A throw that happened is sent (13).
    bool throwCarriedFrom(double x, double y, int32_t dir) override;
    // Marks the chat (37).
    void setChat(const std::string &text) override;
    // Message 9, then the weapon's onWeaponFired.
    void fireWeapon(int32_t index) override;
    // With local authority the hit pushes the player away from the hit
    // area's centre (power 1); online the server decides: false.
    bool onWasHit(const IRectangle &hit, AbstractLevelEntity *attacker, double power) override;
    // Also the weapons' animations.
    void updateAni(double dt) override;

private:
    // Moves the player by its speeds within the level's bounds, walls and
    // objects ignored.
    void moveWithoutBlocking(double dt);
    void followLinks();
    // A new action: its gani shown (marked when it changed), the action
    // stored, and marked when `markAction`; a dying player stops. False when
    // it is the action already.
    bool changeAction(int32_t action, bool markAction);

    std::set<Level *> m_requestedLevels;
    ScriptValue m_anis;
};

}  // namespace OrvikOnline
