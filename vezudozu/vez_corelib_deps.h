// What the containers and the core library use of the call machinery, the
// value operations, the native interface and the argument loader.
#pragma once

#include "vezudozu/vez_call.h"
#include "vezudozu/vez_convert.h"
#include "vezudozu/vez_engine.h"
#include "vezudozu/vez_index.h"
#include "vezudozu/vez_loadargs.h"
#include "vezudozu/vez_native.h"
#include "vezudozu/vez_operators.h"
#include "vezudozu/vez_value.h"

