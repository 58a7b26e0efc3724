// A small backtracking regular-expression engine over byte strings.
//
// A pattern and its modifiers compile into a flat program of fixed-size
// instructions; a search finds the leftmost match from an offset and records
// up to ten capture groups; a replacement fills the groups into a text. The
// engine knows nothing of script values: it works on byte ranges and takes
// every block through the caller's memory function.
//
// Patterns and subjects may come from untrusted scripts, so matching never
// recurses (choice points live on an explicit stack in the record) and every
// record carries a work budget and stack limits: a search that would exceed
// them gives up, reports no match and leaves the reason in `gaveUp`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vezudozu/runtime/vez_memory.h"

// Modifier flags ('m', 'i', 's').
enum {
    VEZ_RE_MULTILINE = 1,   // '^' and '$' also act at line breaks
    VEZ_RE_IGNORECASE = 2,  // ASCII letters compare without regard to case
    VEZ_RE_DOTALL = 4,      // '.' also matches line breaks
};

// Compile errors (the code; an offset goes with it).
enum {
    VEZ_RE_EMODIFIER = -1,   // unknown modifier letter
    VEZ_RE_EPARTIAL = -2,    // the pattern ends too early
    VEZ_RE_EUNEXPECTED = -3, // a byte that cannot stand there
    VEZ_RE_ERANGE = -4,      // bounds in the wrong order
    VEZ_RE_EDIGITS = -5,     // a number wraps 32 bits, or groups nest too deep
    VEZ_RE_EEMPTY = -6,      // the pattern matches nothing of its own
    VEZ_RE_EBACKREF = -7,    // back-reference to group 0 or a group not opened yet
    VEZ_RE_ETOOBIG = -8,     // the pattern is too long, or memory ran out
};

// Why a search gave up (vez_Regex::gaveUp); 0 while it has not.
enum {
    VEZ_RE_GAVE_UP_STEPS = 1,   // the work budget ran out
    VEZ_RE_GAVE_UP_STACK = 2,   // too many choice points or undo records
    VEZ_RE_GAVE_UP_MEMORY = 3,  // the memory function returned null
    VEZ_RE_GAVE_UP_SUBJECT = 4, // the subject is too long to search
    VEZ_RE_GAVE_UP_OUTPUT = 5,  // a replacement would grow past maxOutput
};

constexpr int VEZ_RE_MAX_GROUPS = 10;
constexpr uint32_t VEZ_RE_UNSET = 0xFFFFFFFFu;
// Longest pattern accepted: far beyond any real pattern, and short enough
// that compiling stays quick (a quantifier or '|' moves the code after the
// place it inserts at).
constexpr size_t VEZ_RE_MAX_PATTERN = size_t{1} << 18;
// Defaults of the limits a new record starts with.
constexpr uint64_t VEZ_RE_DEFAULT_STEPS = 5000000;  // some 50 ms of matching
constexpr uint64_t VEZ_RE_DEFAULT_MAX_CHOICES = uint64_t{1} << 20;
constexpr uint64_t VEZ_RE_DEFAULT_MAX_UNDO = uint64_t{1} << 21;
constexpr uint64_t VEZ_RE_DEFAULT_MAX_OUTPUT = 0x7FFFFFFF;

// One instruction: kind in bits 0-3 of `op`, target instruction in bits
// 4-31, and two operands.
struct vez_RegexInstr {
    uint32_t op;
    uint32_t a;
    uint32_t b;
};

// A choice point: where to go on when the path after it fails.
struct vez_RegexChoice {
    uint32_t pos;
    uint32_t instr;  // the alternative or repeat instruction that made it
    uint32_t count;  // the loop's round count when it was made
    uint32_t undo;   // undo-log length when it was made
};

// One running loop: rounds done and where the current round started.
struct vez_RegexLoop {
    uint32_t count;
    uint32_t roundStart;
};

// One undo record: restores a capture or the loop stack on backtracking.
struct vez_RegexUndo {
    uint32_t what;
    uint32_t v1;
    uint32_t v2;
};

struct vez_RegexCapture {
    uint32_t start;  // VEZ_RE_UNSET when unset
    uint32_t end;
};

// A compiled expression, owned by the caller until vez_FreeRegex.
struct vez_Regex {
    vez_MemFunc memFunc;
    void *userData;
    vez_RegexInstr *program;
    uint32_t programLength;
    uint8_t *pool;        // literal bytes and class range pairs
    uint8_t flags;
    uint8_t groupCount;   // group 0 included: 1 to 10
    int16_t firstByte;    // a byte every match starts with, or -1
    vez_RegexChoice *stack;
    uint64_t stackCount;
    uint64_t stackCapacity;
    vez_RegexLoop *counts;
    uint64_t countCount;
    uint64_t countCapacity;
    vez_RegexUndo *undo;
    uint64_t undoCount;
    uint64_t undoCapacity;
    const char *subject;  // of the last search; captures are relative to it
    vez_RegexCapture captures[VEZ_RE_MAX_GROUPS];
    // Limits, shared by every search made with this record; callers may
    // change them between compiling and searching.
    uint64_t stepsLeft;
    uint64_t maxChoices;
    uint64_t maxUndo;
    uint64_t maxOutput;
    int gaveUp;           // VEZ_RE_GAVE_UP_*; once set, searches find nothing
};

// Compiles pattern[0..length) with the NUL-terminated modifiers (or null).
// error, when not null, receives the code (0 on success) and the offset.
// memFunc null means vez_DefaultMemFunc. Null when compiling failed.
vez_Regex *vez_CompileRegex(const char *pattern, size_t length, const char *modifiers, int32_t *error,
                            vez_MemFunc memFunc, void *userData);
void vez_FreeRegex(vez_Regex *rx);

// Searches subject[0..length) for the leftmost match starting at offset or
// later (never at the end itself): 1 with the captures set, else 0.
int vez_MatchRegex(vez_Regex *rx, const char *subject, size_t length, size_t offset);

// The subject with every match replaced: a new NUL-terminated block made
// through the record's memory function (the caller frees it the same way),
// its length in *outLength. In the replacement a backslash or '$' and a
// digit N insert group N; "\\\\" and "$$" give one. Null when a search gave
// up or memory ran out (see gaveUp).
char *vez_ReplaceRegex(vez_Regex *rx, const char *subject, size_t length, const char *replacement,
                       size_t replacementLength, size_t *outLength);
