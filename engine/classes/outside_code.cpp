/*
 * Turns on the script engine's untrusted-code setting for the given context.
 */
#include "engine/classes/outside_code.h"

#include "vezudozu/vm/vez_trust.h"

namespace OrvikOnline {

void distrustOutsideCode(vez_Context *C)
{
    vez_SetUntrusted(C, true);
}

} // namespace OrvikOnline
