// VEZudozu, the game's script language: the public interface of its engine.
#pragma once

#include "vezudozu/vez_value.h"
#include "vezudozu/vez_memory.h"
#include "vezudozu/vez_vartable.h"
#include "vezudozu/vez_number.h"
#include "vezudozu/vez_sort.h"
#include "vezudozu/vez_utf8.h"
#include "vezudozu/vez_string.h"
#include "vezudozu/vez_object.h"
#include "vezudozu/vez_function.h"
#include "vezudozu/vez_opcodes.h"
#include "vezudozu/vez_context.h"
#include "vezudozu/vez_engine.h"
#include "vezudozu/vez_msg.h"
#include "vezudozu/vez_gc.h"
#include "vezudozu/vez_disasm.h"
