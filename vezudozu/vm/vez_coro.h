// Coroutines, timed threads and sub-threads, yield and abort, protected
// calls and assertions. A coroutine or thread is a context of its own,
// forked from the caller's, held by scripts as a VT_THREAD value.
#pragma once

#include "vezudozu/runtime/vez_value.h"

// How many contexts may run nested inside one another on the machine
// stack (a resume or thread start inside a resumed context, and so on).
// Deeper nesting is refused with VEZ_CORO_NESTING_MESSAGE (and the current
// depth) at error level; so is any nesting once three quarters of the
// thread's machine stack are in use, since each context may still nest
// native calls of its own.
constexpr int VEZ_MAX_CONTEXT_NESTING = 64;
#define VEZ_CORO_NESTING_MESSAGE "max. coroutine nesting depth reached (%d)"

// co_create(fn): a coroutine that runs fn at its first resume.
int vez_core_co_create(vez_Context *C);
// co_resume(co, args...) / co.resume(args...): runs the coroutine until it
// yields or ends; its yielded or returned values.
int vez_core_co_resume(vez_Context *C);
// yield(values...): pauses the calling script function's context.
int vez_core_yield(vez_Context *C);
// abort() / abort(threads...) / thr.abort(): ends the script frames.
int vez_core_abort(vez_Context *C);
// thread_create(fn, this, args...) / subthread_create(...): a thread run
// at once until it yields, then listed under its owner.
int vez_core_thread_create(vez_Context *C);
int vez_core_subthread_create(vez_Context *C);
// process_threads(dt = 0): advances the caller's threads by dt; the number
// of its direct subthreads still alive.
int vez_core_process_threads(vez_Context *C);
// pcall(fn, handler): calls fn with every message of the context passed
// through handler(level, text) (dropped without one).
int vez_core_pcall(vez_Context *C);
// assert(value, message): an error when value is false.
int vez_core_assert(vez_Context *C);

// When the context's message callback is a protected call's filter,
// puts back the callback that filter wraps and returns true. Forks do this,
// so that no context keeps a filter beyond the call that installed it.
bool vez_UnwrapMessageFilter(vez_Context *C);

// Publishes the functions above and the metaobject and event functions as
// globals and symbols of the engine.
void vez_LoadCoroutineLibrary(vez_Context *C);
