// VEZudozu, the game's script language: the public interface of its engine.
//
// Sections:
//   values, memory and utilities   (vez_value .. vez_utf8)
//   strings, objects, functions    (vez_string, vez_object, vez_function, vez_opcodes)
//   engine, contexts, messages, GC (vez_context, vez_engine, vez_msg, vez_gc)
//   compiling                      (vez_token, vez_syntax; the generator in vez_bcg/)
//   running and the native API     (vez_call, vez_index, vez_convert, vez_operators,
//                                   vez_native, vez_loadargs, vez_interp_verify)
//   containers and core library    (vez_array, vez_dict, vez_closure, vez_corelib,
//                                   vez_coro, vez_event, vez_metaobj)
//   byte code and serialization    (vez_bytecode, vez_serialize, vez_valuetable)
//   debugging                      (vez_disasm, vez_stats)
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
#include "vezudozu/vez_token.h"
#include "vezudozu/vez_syntax.h"
#include "vezudozu/vez_call.h"
#include "vezudozu/vez_index.h"
#include "vezudozu/vez_convert.h"
#include "vezudozu/vez_operators.h"
#include "vezudozu/vez_native.h"
#include "vezudozu/vez_loadargs.h"
#include "vezudozu/vez_interp_verify.h"
#include "vezudozu/vez_array.h"
#include "vezudozu/vez_dict.h"
#include "vezudozu/vez_closure.h"
#include "vezudozu/vez_corelib.h"
#include "vezudozu/vez_coro.h"
#include "vezudozu/vez_event.h"
#include "vezudozu/vez_metaobj.h"
#include "vezudozu/vez_bytecode.h"
#include "vezudozu/vez_serialize.h"
#include "vezudozu/vez_valuetable.h"
#include "vezudozu/vez_disasm.h"
#include "vezudozu/vez_stats.h"
