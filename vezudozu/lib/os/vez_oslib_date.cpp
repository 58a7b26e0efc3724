// os_date_string's directives.
#include "vezudozu/lib/os/vez_oslib.h"

#include <cinttypes>
#include <cstdio>

namespace {

void appendNumber(std::string *out, int64_t value, int width)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*" PRId64, width, value);
    *out += digits;
}

// The platform's text of one directive in the current locale.
void appendPlatform(std::string *out, char directive, const struct tm &local)
{
    const char format[3] = {'%', directive, 0};
    char text[256];
    // strftime returns 0 when the text is empty or does not fit in 256 bytes, so in either case
    // nothing is appended.
    const size_t n = std::strftime(text, sizeof text, format, &local);
    out->append(text, n);
}

}  // namespace

// Builds the output in one pass over format[0..length). Numeric directives are computed directly
// from t, locale-dependent ones go through strftime, and `time` is used only by %t.
std::string vez_FormatDate(const char *format, size_t length, time_t time, const struct tm &t)
{
    std::string out;
    // The value is widened before adding, so a tm_year near the int limit cannot overflow.
    const int64_t year = int64_t{t.tm_year} + 1900;
    for (size_t i = 0; i < length; ++i) {
        // A '%' as the last byte has no directive after it and is copied as is.
        if (format[i] != '%' || i + 1 == length) {
            out += format[i];
            continue;
        }
        const char d = format[++i];
        switch (d) {
        case '%':
            out += '%';
            break;
        case 'a':
        case 'A':
        case 'b':
        case 'B':
        case 'c':
        case 'U':
        case 'W':
        case 'x':
        case 'X':
        case 'Z':
            appendPlatform(&out, d, t);
            break;
        case 'C':
            // A tm_year of 87 gives year 1987, so %C gives 19 and %y gives 87.
            appendNumber(&out, (year / 100) % 100, 2);
            break;
        case 'd':
            appendNumber(&out, t.tm_mday, 2);
            break;
        case 'e':
            // The day is space-padded to two places, so a day of 5 becomes " 5".
            if (t.tm_mday < 10)
                out += ' ';
            appendNumber(&out, t.tm_mday, 1);
            break;
        case 'F':
        case 'f':
            appendNumber(&out, year, 4);
            out += '-';
            appendNumber(&out, t.tm_mon + 1, 2);
            out += '-';
            appendNumber(&out, t.tm_mday, 2);
            // %f extends %F with the time, separated by '_' and '-', e.g. "_14-07-09".
            if (d == 'f') {
                out += '_';
                appendNumber(&out, t.tm_hour, 2);
                out += '-';
                appendNumber(&out, t.tm_min, 2);
                out += '-';
                appendNumber(&out, t.tm_sec, 2);
            }
            break;
        case 'H':
            appendNumber(&out, t.tm_hour, 2);
            break;
        case 'I':
            // Hour 0 becomes 12 and hour 13 becomes 01.
            appendNumber(&out, t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12, 2);
            break;
        case 'j':
            appendNumber(&out, t.tm_yday + 1, 3);
            break;
        case 'm':
            appendNumber(&out, t.tm_mon + 1, 2);
            break;
        case 'M':
            appendNumber(&out, t.tm_min, 2);
            break;
        case 'p':
            // The AM and PM texts are fixed, unlike the strftime directives, and do not follow the
            // locale.
            out += t.tm_hour < 12 ? "AM" : "PM";
            break;
        case 'R':
        case 'T':
            appendNumber(&out, t.tm_hour, 2);
            out += ':';
            appendNumber(&out, t.tm_min, 2);
            if (d == 'T') {
                out += ':';
                appendNumber(&out, t.tm_sec, 2);
            }
            break;
        case 'S':
            appendNumber(&out, t.tm_sec, 2);
            break;
        case 't':
            // Prints the given time value itself, unpadded.
            appendNumber(&out, static_cast<int64_t>(time), 1);
            break;
        case 'u':
            // Counts Monday as 1 through Sunday as 7, so a tm_wday of 0 becomes 7.
            appendNumber(&out, t.tm_wday == 0 ? 7 : t.tm_wday, 1);
            break;
        case 'w':
            appendNumber(&out, t.tm_wday, 1);
            break;
        case 'y':
            appendNumber(&out, year % 100, 2);
            break;
        case 'Y':
            // Keeps only the last four digits, so year 12345 prints as 2345.
            appendNumber(&out, year % 10000, 4);
            break;
        default:
            // An unknown directive is copied through unchanged, '%' included.
            out += '%';
            out += d;
            break;
        }
    }
    return out;
}
