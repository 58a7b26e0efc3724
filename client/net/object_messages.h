// The server's messages that update objects that exist: player movement
// with the configured smoothing, property updates, lifting and throwing,
// warps, script events, positional sounds, the local player's flags, and
// the values of user tables and NPC variables. Each handler gets the reader
// on the first byte after the type.
//
// A message whose object is missing, or not of the kind the message needs,
// changes nothing and says nothing (the server may speak of an object that
// has just gone). A message cut short changes nothing (one "Warning: "
// line); a property list applies its whole values and drops the rest from
// the first id the object does not have or the first value cut short (one
// "Warning: " line). Serialized values are rebuilt by the serializer, which
// makes only plain values, dicts and arrays and the objects registered for
// serialized data. Main thread only.
#pragma once

#include <cstdint>

namespace OrvikOnline {

class ByteBuffer;
class OrvikClient;

// How the client smooths the server's player movement (the configuration's
// movementTween).
enum MovementTween : int32_t {
    MOVEMENT_TWEEN_NONE = 0,    // the player stands where the message puts it
    MOVEMENT_TWEEN_BEHIND = 1,  // glides from where it was to the new place over one step
    MOVEMENT_TWEEN_AHEAD = 2,   // stays at the new place and moves on at the received speeds for one step
};

void handlePlayerMoveMessage(OrvikClient &client, ByteBuffer &reader);
void handlePlayerPropsMessage(OrvikClient &client, ByteBuffer &reader);
void handleObjectPropsMessage(OrvikClient &client, ByteBuffer &reader);
void handleLiftMessage(OrvikClient &client, ByteBuffer &reader);
void handleThrowMessage(OrvikClient &client, ByteBuffer &reader);
void handleNpcMoveMessage(OrvikClient &client, ByteBuffer &reader);
void handleWarpMessage(OrvikClient &client, ByteBuffer &reader);
void handleScriptEventMessage(OrvikClient &client, ByteBuffer &reader);
void handlePlaySoundMessage(OrvikClient &client, ByteBuffer &reader);
void handleFlagListMessage(OrvikClient &client, ByteBuffer &reader);
void handleFlagMessage(OrvikClient &client, ByteBuffer &reader);
void handleObjectTableValueMessage(OrvikClient &client, ByteBuffer &reader);
void handleNpcVariableMessage(OrvikClient &client, ByteBuffer &reader);
void handleServerTableValueMessage(OrvikClient &client, ByteBuffer &reader);

}  // namespace OrvikOnline
