// Reading one JSON string for json_decode.
#pragma once

#include "vezudozu/runtime/vez_memory.h"

// Reads the string whose opening quote is just before *cursor, appends its
// bytes to *bytes and moves the cursor past the closing quote. Escapes are
// resolved (\" \\ \/ \b \f \n \r \t and \u with exactly four hex digits,
// written as UTF-8; a surrogate pair written as two escapes gives the one
// character it stands for, a lone half its own three bytes); other bytes,
// 0x80 and above included, are copied as they are. False for a byte below
// 0x20, any other escape, a bad hex digit or a missing closing quote.
bool vez_JsonReadString(vez_Context *C, const char **cursor, const char *end, vez_MemBuf *bytes);
