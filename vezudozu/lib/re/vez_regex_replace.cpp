// Replacing every match of a compiled regular expression in a subject.
#include <cstring>

#include "vezudozu/lib/re/vez_regex.h"
#include "vezudozu/lib/re/vez_regex_internal.h"

namespace {

// The output block, grown through the record's memory function.
struct Output {
    vez_Regex *rx;
    char *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    bool append(const char *bytes, size_t n)
    {
        if (n == 0)
            return true;
        if (n > rx->maxOutput || size > rx->maxOutput - n) {
            rx->gaveUp = VEZ_RE_GAVE_UP_OUTPUT;
            return false;
        }
        // One byte more for the terminating NUL.
        if (capacity < size + n + 1) {
            size_t wanted = capacity * 2;
            if (wanted < size + n + 1)
                wanted = size + n + 1;
            void *block = rx->memFunc(rx->userData, data, wanted);
            if (!block) {
                rx->gaveUp = VEZ_RE_GAVE_UP_MEMORY;
                return false;
            }
            data = static_cast<char *>(block);
            capacity = wanted;
        }
        std::memcpy(data + size, bytes, n);
        size += n;
        return true;
    }

    // The replacement text with its group references filled in.
    bool appendReplacement(const char *subject, const char *text, size_t length)
    {
        // Reading the replacement once per match is work too: a long one
        // with many empty matches must not run on without end.
        if (!vez_regex::spendSteps(rx, length / 16 + 1))
            return false;
        for (size_t i = 0; i < length; ++i) {
            const char c = text[i];
            const char next = i + 1 < length ? text[i + 1] : 0;
            if ((c == '\\' || c == '$') && next >= '0' && next <= '9') {
                const int group = next - '0';
                const vez_RegexCapture cap = rx->captures[group];
                ++i;
                if (group < rx->groupCount && cap.start != VEZ_RE_UNSET && cap.end != VEZ_RE_UNSET &&
                    cap.start <= cap.end && !append(subject + cap.start, cap.end - cap.start))
                    return false;
                continue;
            }
            if ((c == '\\' || c == '$') && next == c)
                ++i;  // a doubled backslash or '$' gives one
            if (!append(&c, 1))
                return false;
        }
        return true;
    }
};

} // namespace

char *vez_ReplaceRegex(vez_Regex *rx, const char *subject, size_t length, const char *replacement,
                       size_t replacementLength, size_t *outLength)
{
    Output out{rx};
    size_t cursor = 0;
    bool ok = true;
    while (ok && cursor < length && vez_MatchRegex(rx, subject, length, cursor)) {
        const size_t start = rx->captures[0].start;
        const size_t end = rx->captures[0].end;
        if (start < cursor || end < start || end > length)
            break;  // cannot happen with a sound program; stop rather than loop
        ok = out.append(subject + cursor, start - cursor) &&
             out.appendReplacement(subject, replacement, replacementLength);
        cursor = end;
        if (ok && end == start) {
            // An empty match: keep the byte after it and search past it.
            ok = out.append(subject + cursor, 1);
            ++cursor;
        }
    }
    if (ok && !rx->gaveUp && cursor < length)
        ok = out.append(subject + cursor, length - cursor);
    if (!ok || rx->gaveUp) {
        if (out.data)
            rx->memFunc(rx->userData, out.data, 0);
        return nullptr;
    }
    if (!out.data) {
        // An empty result still gets its own block for the NUL.
        out.data = static_cast<char *>(rx->memFunc(rx->userData, nullptr, 1));
        if (!out.data) {
            rx->gaveUp = VEZ_RE_GAVE_UP_MEMORY;
            return nullptr;
        }
    }
    out.data[out.size] = '\0';
    if (outLength)
        *outLength = out.size;
    return out.data;
}
