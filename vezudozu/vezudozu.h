// VEZudozu, the game's script language: the public interface of its engine.
//
// Folders, one concern each:
//   runtime/        values, memory, the collector, objects, strings and the
//                   string table, the hash table (vez_vartable), numbers,
//                   UTF-8, sorting
//   types/          arrays, dicts, closures, events
//   compiler/       tokenizer, syntax tree and parser; compiler/codegen/ turns
//                   the tree into byte code
//   bytecode/       opcodes, functions, byte-code files, the verifier
//   vm/             the interpreter loop (vez_interp.cpp), calls, contexts,
//                   the engine, coroutines, messages, indexing, operators,
//                   conversions, running script files
//   api/            the native interface and the argument loader
//   serial/         the three serialization forms (binary, value table, VEZON)
//   lib/<name>/     the standard libraries: core (with include, eval and the
//                   system functions), fmt, io, json, math, os, re, string
//   debug/          disassembler, statistics and dumps
//   platform/       native modules, the current folder, the executable's
//                   path, error names (POSIX and dlopen)
#pragma once

#include "vezudozu/runtime/vez_value.h"
#include "vezudozu/runtime/vez_memory.h"
#include "vezudozu/runtime/vez_vartable.h"
#include "vezudozu/runtime/vez_number.h"
#include "vezudozu/runtime/vez_sort.h"
#include "vezudozu/runtime/vez_utf8.h"
#include "vezudozu/runtime/vez_string.h"
#include "vezudozu/runtime/vez_object.h"
#include "vezudozu/bytecode/vez_function.h"
#include "vezudozu/bytecode/vez_opcodes.h"
#include "vezudozu/vm/vez_context.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_msg.h"
#include "vezudozu/runtime/vez_gc.h"
#include "vezudozu/compiler/vez_token.h"
#include "vezudozu/compiler/vez_syntax.h"
#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/bytecode/vez_interp_verify.h"
#include "vezudozu/types/vez_array.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/types/vez_closure.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/vm/vez_coro.h"
#include "vezudozu/types/vez_event.h"
#include "vezudozu/lib/core/vez_metaobj.h"
#include "vezudozu/bytecode/vez_bytecode.h"
#include "vezudozu/serial/vez_serialize.h"
#include "vezudozu/serial/vez_valuetable.h"
#include "vezudozu/debug/vez_disasm.h"
#include "vezudozu/debug/vez_stats.h"
#include "vezudozu/vm/vez_trust.h"
#include "vezudozu/vm/vez_deadline.h"
