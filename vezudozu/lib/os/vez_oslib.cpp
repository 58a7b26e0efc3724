// The os library's functions and loader.
#include "vezudozu/lib/os/vez_oslib.h"

#include <sys/wait.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "vezudozu/api/vez_loadargs.h"
#include "vezudozu/api/vez_native.h"
#include "vezudozu/lib/core/vez_corelib.h"
#include "vezudozu/lib/core/vez_corelib_util.h"
#include "vezudozu/types/vez_dict.h"
#include "vezudozu/vm/vez_trust.h"

using namespace vez_corelib;

namespace {

// Names the frame and closes the library to untrusted code.
bool enter(vez_Context *C, const char *name)
{
    if (name)
        vez_SetFuncName(C, name);
    // True when the code may run; every function returns 0 without pushing a value when this is
    // false.
    return !vez_RefuseUntrusted(C);
}

// The platform's category for the script's number, or -1.
int platformCategory(int64_t category)
{
    // Category 2 is mapped here, although the published constants give it no name.
    switch (category) {
    case 0:
        return LC_ALL;
    case 1:
        return LC_COLLATE;
    case 2:
        return LC_CTYPE;
    case 3:
        return LC_MONETARY;
    case 4:
        return LC_NUMERIC;
    case 5:
        return LC_TIME;
    default:
        return -1;
    }
}

struct tm localOf(time_t t)
{
    // Called first because localtime_r need not read TZ again, so a zone set through os_putenv
    // takes effect.
    tzset();
    struct tm local {};
    localtime_r(&t, &local);
    return local;
}

struct tm utcOf(time_t t)
{
    struct tm utc {};
    gmtime_r(&t, &utc);
    return utc;
}

int os_gettype(vez_Context *C)
{
    if (!enter(C, nullptr))
        return 0;
    vez_PushCString(C, "Linux");
    return 1;
}

int os_command(vez_Context *C)
{
    const char *command = nullptr;
    if (!enter(C, "os_command") || !vez_LoadArgs(C, "s", &command))
        return 0;
    // system gives -1 when no child could run; that value is passed through unchanged.
    const int status = std::system(command);
    // The command's exit status; a command ended by a signal gives 128 plus
    // the signal, as shells report it.
    int64_t result = status;
    // For example, a command killed by signal 9 gives 137.
    if (status != -1 && WIFEXITED(status))
        result = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status))
        result = 128 + WTERMSIG(status);
    pushInt(C, result);
    return 1;
}

int os_getenv(vez_Context *C)
{
    const char *name = nullptr;
    if (!enter(C, "os_getenv") || !vez_LoadArgs(C, "s", &name))
        return 0;
    const char *value = std::getenv(name);
    // An unset variable pushes nothing.
    if (!value)
        return 0;
    vez_PushCString(C, value);
    return 1;
}

int os_putenv(vez_Context *C)
{
    const char *assignment = nullptr;
    if (!enter(C, "os_putenv") || !vez_LoadArgs(C, "s", &assignment))
        return 0;
    // setenv copies both parts; the script's string is never handed to the
    // C library to keep.
    const char *equals = std::strchr(assignment, '=');
    bool ok = false;
    // No '=' or an empty name leaves the environment untouched and gives false; everything after
    // the first '=' is the value, so "A=b=c" sets A to "b=c".
    if (equals && equals != assignment) {
        const std::string name(assignment, static_cast<size_t>(equals - assignment));
        ok = setenv(name.c_str(), equals + 1, 1) == 0;
    }
    pushBool(C, ok);
    return 1;
}

int os_time(vez_Context *C)
{
    double zone = 0;
    if (!enter(C, "os_time") || !vez_LoadArgs(C, "|r", &zone))
        return 0;
    const time_t now = std::time(nullptr);
    // With no argument, the plain current time is returned.
    if (frameSize(C) == 0) {
        pushInt(C, static_cast<int64_t>(now));
        return 1;
    }
    tzset();
    struct tm utc = utcOf(now);
    // mktime reads the UTC fields as local time, so in a zone two hours east with no daylight
    // saving the result is now minus 7200.
    const time_t asLocal = std::mktime(&utc);
    // The zone is truncated to whole half hours: 5.75 gives 11, or 19800 seconds. A non-finite or
    // huge zone adds nothing.
    const double halfHours = std::trunc(zone * 2);
    const int64_t shift =
        std::isfinite(halfHours) && std::fabs(halfHours) < 1e12 ? static_cast<int64_t>(halfHours) * 1800 : 0;
    pushInt(C, static_cast<int64_t>(asLocal) + shift);
    return 1;
}

int os_get_timezone(vez_Context *C)
{
    int asText = 0;
    if (!enter(C, "os_get_timezone") || !vez_LoadArgs(C, "|b", &asText))
        return 0;
    const time_t now = std::time(nullptr);
    struct tm local = localOf(now);
    struct tm utc = utcOf(now);
    const time_t localTime = std::mktime(&local);
    const time_t utcTime = std::mktime(&utc);
    double offset = 0;
    // Both broken-down times go through mktime so that their difference is the local offset; for
    // example, 19800 seconds divided by 1800 gives 11, so 5.5. A result below zero from either
    // mktime call leaves the offset at 0.
    if (localTime >= 0 && utcTime >= 0)
        offset = static_cast<double>(static_cast<int64_t>(std::difftime(localTime, utcTime) / 1800)) / 2;
    if (!asText) {
        pushReal(C, offset);
        return 1;
    }
    // For example, 5.5 gives 330 minutes, so "+05:30", and -3.5 gives "-03:30".
    const int64_t minutes = static_cast<int64_t>(std::fabs(offset) * 60);
    char text[32];
    std::snprintf(text, sizeof text, "%c%02d:%02d", offset >= 0 ? '+' : '-', static_cast<int>(minutes / 60),
                  static_cast<int>(minutes % 60));
    vez_PushCString(C, text);
    return 1;
}

int os_date_string(vez_Context *C)
{
    const char *format = nullptr;
    int length = 0;
    int64_t when = 0;
    if (!enter(C, "os_date_string") || !vez_LoadArgs(C, "m|i", &format, &length, &when))
        return 0;
    // The time argument comes second, after the format and its length.
    const time_t t = frameSize(C) < 2 ? std::time(nullptr) : static_cast<time_t>(when);
    const std::string text = vez_FormatDate(format, static_cast<size_t>(length), t, localOf(t));
    // Refused because vez_PushBytes takes an int length.
    if (text.size() > 2147483647u)
        return vez_Msg(C, VEZ_WARNING, "generated more string data than allowed to store");
    vez_PushBytes(C, text.data(), static_cast<int>(text.size()));
    return 1;
}

int os_parse_time(vez_Context *C)
{
    int64_t when = 0;
    if (!enter(C, "os_parse_time") || !vez_LoadArgs(C, "|i", &when))
        return 0;
    // Month and yearday start at 1 and year is the full year; tm_wday 0 (Sunday) becomes weekday
    // 7.
    const time_t t = frameSize(C) == 0 ? std::time(nullptr) : static_cast<time_t>(when);
    const struct tm local = localOf(t);
    const NamedInt fields[] = {
        {"year", local.tm_year + 1900}, {"month", local.tm_mon + 1},
        {"day", local.tm_mday},         {"weekday", local.tm_wday == 0 ? 7 : local.tm_wday},
        {"yearday", local.tm_yday + 1}, {"hours", local.tm_hour},
        {"minutes", local.tm_min},      {"seconds", local.tm_sec},
    };
    return pushIntDict(C, fields);
}

int os_make_time(vez_Context *C)
{
    // The defaults for the optional fields apply when they are left out; mktime normalizes fields
    // that are out of range, so 90 seconds counts as 1 minute 30.
    int64_t seconds = 0, minutes = 0, hours = 0, day = 0, month = 1, year = 1900;
    if (!enter(C, "os_make_time") || !vez_LoadArgs(C, "i|iiiii", &seconds, &minutes, &hours, &day, &month, &year))
        return 0;
    // Fields beyond an int cannot be a date; mktime reports that as -1.
    const auto field = [](int64_t v) {
        // Clamping keeps the conversion to int defined.
        return static_cast<int>(v < -2147483647 ? -2147483647 : v > 2147483647 ? 2147483647 : v);
    };
    struct tm t {};
    t.tm_sec = field(seconds);
    t.tm_min = field(minutes);
    t.tm_hour = field(hours);
    t.tm_mday = field(day);
    // The subtractions happen in 64 bits before clamping, so year 1900 gives tm_year 0.
    t.tm_mon = field(month - 1);
    t.tm_year = field(year - 1900);
    // The fields are read as standard time, never as daylight saving time.
    t.tm_isdst = 0;
    tzset();
    pushInt(C, static_cast<int64_t>(std::mktime(&t)));
    return 1;
}

int os_get_locale(vez_Context *C)
{
    int64_t category = 0;
    if (!enter(C, "os_get_locale") || !vez_LoadArgs(C, "i", &category))
        return 0;
    const int platform = platformCategory(category);
    // A null name only queries the setting; an unknown category pushes nothing.
    const char *name = platform < 0 ? nullptr : std::setlocale(platform, nullptr);
    if (!name)
        return 0;
    vez_PushCString(C, name);
    return 1;
}

int os_set_locale(vez_Context *C)
{
    int64_t category = 0;
    const char *name = nullptr;
    if (!enter(C, "os_set_locale") || !vez_LoadArgs(C, "is", &category, &name))
        return 0;
    const int platform = platformCategory(category);
    // False for an unknown category or a locale name the platform refuses.
    pushBool(C, platform >= 0 && std::setlocale(platform, name) != nullptr);
    return 1;
}

int os_get_locale_format(vez_Context *C)
{
    if (!enter(C, nullptr))
        return 0;
    // Drops any arguments so the stack holds only the key/value pairs pushed below.
    vez_Pop(C, frameSize(C));
    const struct lconv *lc = std::localeconv();
    const struct {
        const char *key;
        const char *value;
    } texts[] = {
        {"decimal_point", lc->decimal_point},
        {"thousands_sep", lc->thousands_sep},
        {"grouping", lc->grouping},
        {"int_curr_symbol", lc->int_curr_symbol},
        {"currency_symbol", lc->currency_symbol},
        {"mon_decimal_point", lc->mon_decimal_point},
        {"mon_thousands_sep", lc->mon_thousands_sep},
        {"mon_grouping", lc->mon_grouping},
        {"positive_sign", lc->positive_sign},
        {"negative_sign", lc->negative_sign},
    };
    const struct {
        const char *key;
        char value;
    } numbers[] = {
        {"frac_digits", lc->frac_digits},       {"p_cs_precedes", lc->p_cs_precedes},
        {"n_cs_precedes", lc->n_cs_precedes},   {"p_sep_by_space", lc->p_sep_by_space},
        {"n_sep_by_space", lc->n_sep_by_space}, {"p_sign_posn", lc->p_sign_posn},
        {"n_sign_posn", lc->n_sign_posn},       {"int_frac_digits", lc->int_frac_digits},
    };
    for (const auto &t : texts) {
        vez_PushCString(C, t.key);
        // A null field is given as an empty string.
        vez_PushCString(C, t.value ? t.value : "");
    }
    for (const auto &n : numbers) {
        vez_PushCString(C, n.key);
        // Read through signed char, so a byte above 127, such as CHAR_MAX where char is unsigned,
        // comes out negative.
        pushInt(C, static_cast<signed char>(n.value));
    }
    vez_Variable dict;
    // The count is the 36 values pushed for 18 pairs; on failure nothing is pushed.
    if (!vez_CreateDict(C, &dict, 2 * static_cast<int32_t>(std::size(texts) + std::size(numbers))))
        return 0;
    pushOwned(C, &dict);
    return 1;
}

int os_locale_strcmp(vez_Context *C)
{
    const char *a = nullptr;
    const char *b = nullptr;
    if (!enter(C, "os_locale_strcmp") || !vez_LoadArgs(C, "ss", &a, &b))
        return 0;
    // Compares under the LC_COLLATE setting that os_set_locale can change; only the sign of the
    // result carries meaning.
    pushInt(C, std::strcoll(a, b));
    return 1;
}

}  // namespace

void vez_LoadOSLibrary(vez_Context *C)
{
    static const vez_FunctionDef functions[] = {
        {"os_gettype", os_gettype},
        {"os_command", os_command},
        {"os_getenv", os_getenv},
        {"os_putenv", os_putenv},
        {"os_time", os_time},
        {"os_get_timezone", os_get_timezone},
        {"os_date_string", os_date_string},
        {"os_parse_time", os_parse_time},
        {"os_make_time", os_make_time},
        {"os_get_locale", os_get_locale},
        {"os_set_locale", os_set_locale},
        {"os_get_locale_format", os_get_locale_format},
        {"os_locale_strcmp", os_locale_strcmp},
    };
    // No constant is published for category 2, although platformCategory accepts it.
    static const vez_ConstantDef constants[] = {
        {"LC_ALL", 0}, {"LC_COLLATE", 1}, {"LC_MONETARY", 3}, {"LC_NUMERIC", 4}, {"LC_TIME", 5},
    };
    vez_PublishFunctions(C, functions, std::size(functions));
    vez_PublishConstants(C, constants, std::size(constants));
}
