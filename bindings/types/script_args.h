// Argument helpers shared by the natives of the script object types:
// what every one of them checks the same way before it touches the world.
#pragma once

#include "vezudozu/vezudozu.h"

#include <string>
#include <vector>

namespace OrvikOnline {

class NpcClass;
class OrvikEngine;

// A position a script may place an object at: finite and within what a
// position on the wire can carry.
bool isScriptPosition(double value);

// The NPC class named by the string at stack item `index`; null when the
// item is no string or no identifier, or no such class exists (a class
// whose file could not be read counts as none).
NpcClass *findScriptNpcClass(OrvikEngine &engine, vez_Context *C, int index);

// The text of argument `index`: a string's own bytes (NULs included), else
// `loaded`, the text the argument loader made of the value (may be null).
std::string textArgument(vez_Context *C, int index, const char *loaded);

// Plain copies (no references taken) of the stack items from `first` on:
// the further arguments of a native, in the order the script passed them.
std::vector<vez_Variable> stackItemsFrom(vez_Context *C, int first);

} // namespace OrvikOnline
