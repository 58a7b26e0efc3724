// The two messages in which the local player reports itself to the server.
//
// Movement (CLIENT_PACKET_PLAYER_MOVE, 13 bytes, values only):
//   [u8 4][u8 sync byte][s24 x][s24 y][s16 hspeed x 100][s16 vspeed x 100][u8 dir]
// sent unreliably at most once per game cycle while PLAYER_STATUS_MOVED is
// set; building it clears that bit.
//
// Properties (CLIENT_PACKET_PROPS): [u8 7][u8 sync byte] then [u8 id][value]
// for every changed property; building it empties the changes. The local
// player's update sends it reliably, the game screen's once-per-cycle check
// unreliably.
#pragma once

#include "core/util/byte_buffer.h"

#include <memory>

namespace OrvikOnline {

class Player;

std::unique_ptr<ByteBuffer> makePlayerMoveMessage(Player &player);
std::unique_ptr<ByteBuffer> makePlayerPropsMessage(Player &player);

}  // namespace OrvikOnline
