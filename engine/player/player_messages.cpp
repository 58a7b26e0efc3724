/*
 * Each builder starts a packet with its type byte, lets the Player append the values, and clears
 * what it reported: the moved flag or the changed properties.
 */
#include "engine/player/player_messages.h"

#include "engine/netprops/client_message_type.h"
#include "engine/player/player.h"

namespace OrvikOnline {

std::unique_ptr<ByteBuffer> makePlayerMoveMessage(Player &player)
{
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_PLAYER_MOVE);
    // This order is the wire order; no id bytes separate the values.
    for (int32_t id : {NETPROP_SYNC, NETPROP_X, NETPROP_Y, NETPROP_HSPEED, NETPROP_VSPEED, NETPROP_DIR})
        player.writeProperty(id, *message);
    player.clearStatusFlags(PLAYER_STATUS_MOVED);
    return message;
}

std::unique_ptr<ByteBuffer> makePlayerPropsMessage(Player &player)
{
    std::unique_ptr<ByteBuffer> message = makePacket(CLIENT_PACKET_PROPS);
    message->append(player.makePropertyPacket(NETPROP_SYNC));
    message->append(player.writeChangedProperties());
    return message;
}

}  // namespace OrvikOnline
