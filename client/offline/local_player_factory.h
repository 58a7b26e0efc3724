// The two things of an offline start that other parts of the game provide:
// the local player entity, and the level of a world map under the start.
#pragma once

#include <memory>
#include <string>

namespace OrvikOnline {

class OrvikEngine;
class Player;

// The local player, without a connection, at (x, y) world pixels.
std::unique_ptr<Player> makeLocalPlayer(double x, double y);

// When `path` is a world map the engine can read and a level of it lies
// under (x, y): makes those levels ready, sets `levelName` to the first and
// returns true.
bool findWorldMapStartLevel(OrvikEngine &engine, const std::string &path, double x, double y, std::string &levelName);

}  // namespace OrvikOnline
