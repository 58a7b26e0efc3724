// The script library "os": the system's name, shell commands, environment
// variables, the clock, date formatting and splitting, time zones and the
// locale. Scripts reach it through include("os") or include_library("os");
// under the untrusted-code setting it is not loaded and every function
// refuses to run.
//
// Times are integer seconds since 1970-01-01 00:00 UTC; broken-down times
// are local time (the TZ variable is read again on every call, so a script
// that changes it with os_putenv sees the new zone). The locale categories
// keep the script's numbers (LC_ALL 0, LC_COLLATE 1, LC_MONETARY 3,
// LC_NUMERIC 4, LC_TIME 5; 2 is the character-type category) and are mapped
// to the platform's.
#pragma once

#include <ctime>
#include <string>

#include "vezudozu/runtime/vez_value.h"

// Sets the 13 functions as globals and symbols, then the five constants.
void vez_LoadOSLibrary(vez_Context *C);

// The text of os_date_string's format for the time and its local
// broken-down form.
std::string vez_FormatDate(const char *format, size_t length, time_t time, const struct tm &local);
