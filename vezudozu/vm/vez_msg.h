// Script messages: levels, the message function, output writers and the
// backtrace that goes with every message on standard error.
#pragma once

#include <cstdarg>

#include "vezudozu/runtime/vez_memory.h"

enum {
    VEZ_INFO = 100,
    VEZ_WARNING = 200,
    VEZ_ERROR = 300,
    VEZ_APIERR = 330,
    VEZ_INTERNAL = 360,  // code generator and function encoding failures
};

// "Info", "Warning" or "Error" for a level.
const char *vez_LevelName(int level);

// Formats and delivers a message to the context's message callback, unless
// the level is filtered or the last frame suppresses messages. Always 0, so
// a native function can report and return in one step.
int vez_Msg(vez_Context *C, int level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int vez_MsgV(vez_Context *C, int level, const char *format, va_list args);

// Names the running native function (message prefix, backtraces).
void vez_SetFuncName(vez_Context *C, const char *name);

// Format to the output / error-output callback: 1, or 0 when formatting fails.
int vez_Writef(vez_Context *C, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vez_ErrWritef(vez_Context *C, const char *format, ...) __attribute__((format(printf, 2, 3)));

// printf-style writer used by vez_WriteBacktrace.
typedef int (*vez_WriterFunc)(void *writerData, const char *format, ...);

// Writer data for vez_AppendToMemBuf.
struct vez_MemBufWriter {
    vez_Context *C;
    vez_MemBuf *buf;
};
// Appends formatted text (no terminator) to writer->buf.
int vez_AppendToMemBuf(void *writer, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Writes to the error output of the vez_Context given as writer data.
int vez_ErrWriter(void *context, const char *format, ...) __attribute__((format(printf, 2, 3)));

enum {
    VEZ_BT_FRAMES = 1,
    VEZ_BT_MESSAGE = 2,
};
void vez_WriteBacktrace(vez_Context *C, int what, vez_WriterFunc writer, void *writerData,
                        int level, const char *text);

// Default message callback: backtrace and message to the error output, then
// at level 300 or more the running script frames are aborted.
void vez_DefaultMsgFunc(void *userData, vez_Context *C, int level, const char *text);
// The same without the abort.
void vez_PrintMsgFunc(void *userData, vez_Context *C, int level, const char *text);
// Aborts the running script frames: 1 when any was aborted.
int vez_AbortContext(vez_Context *C);
