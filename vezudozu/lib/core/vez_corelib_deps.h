// What the containers and the core library use of the call machinery, the
// value operations, the native interface and the argument loader.
#pragma once

#include "vezudozu/vm/vez_call.h"
#include "vezudozu/vm/vez_convert.h"
#include "vezudozu/vm/vez_engine.h"
#include "vezudozu/vm/vez_index.h"
#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/vm/vez_operators.h"
#include "vezudozu/runtime/vez_value.h"

