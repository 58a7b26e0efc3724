// The server's messages that create or remove world content: an NPC class
// with its client-side byte code, a player or NPC object, a weapon of the
// local player, the removal of an object, and the two kinds of explosion
// (the level itself: level_message.h). Each handler gets the reader on the
// first byte after the type.
//
// Rules every handler keeps, whatever the server sends:
// - One object per network id: an object made for an id that another
//   object holds replaces it (the old one leaves the world first), so no
//   object is left registered but out of reach.
// - The local player is never replaced, removed or freed by a message: one
//   that names its id to make or remove an object is refused.
// - A message cut short, or whose lengths run past its end, makes nothing
//   (a property list at its end keeps the values that are whole).
// - The server's class code is checked by the byte-code verifier and runs
//   with the untrusted-code setting; serialized values are rebuilt by the
//   serializer, which makes only plain values, dicts and arrays and the
//   objects registered for serialized data.
// - What one server may make is bounded (world_support.h).
// Refusals print one "Warning: " line naming the message and why.
// Main thread only.
#pragma once

namespace OrvikOnline {

class ByteBuffer;
class OrvikClient;

void handleNpcClassMessage(OrvikClient &client, ByteBuffer &reader);
void handleAddObjectMessage(OrvikClient &client, ByteBuffer &reader);
void handleWeaponMessage(OrvikClient &client, ByteBuffer &reader);
void handleRemoveObjectMessage(OrvikClient &client, ByteBuffer &reader);
void handleExplosionMessage(OrvikClient &client, ByteBuffer &reader);
void handleSpriteExplosionMessage(OrvikClient &client, ByteBuffer &reader);

}  // namespace OrvikOnline
