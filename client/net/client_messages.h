// Messages the network code builds itself (the entities and the script
// bindings build the others): the login, the script request, the position
// acknowledgement and the keep-alive. Type byte first, fields as the
// protocol lays them out; texts carry a u16 length and are cut at 65535
// bytes so the length always counts the bytes that follow.
#pragma once

#include "core/util/byte_buffer.h"

#include <string>

namespace OrvikOnline {

// CLIENT_PACKET_LOGIN: str16 user name, str16 login token, str16 nickname.
ByteBuffer buildLoginMessage(const std::string &username, const std::string &token, const std::string &nickname);

}  // namespace OrvikOnline
