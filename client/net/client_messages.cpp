/*
 * Builds the login message in one buffer: the login packet's start from makePacket, then user
 * name, token and nickname, in the protocol's order.
 */
#include "client/net/client_messages.h"

#include "engine/netprops/client_message_type.h"

namespace OrvikOnline {

ByteBuffer buildLoginMessage(const std::string &username, const std::string &token, const std::string &nickname)
{
    ByteBuffer message = *makePacket(CLIENT_PACKET_LOGIN);
    // The server reads these three texts in this order, so swapping two lines would mix up the
    // fields without any error.
    writeStr16(message, username);
    writeStr16(message, token);
    writeStr16(message, nickname);
    return message;
}

}  // namespace OrvikOnline
