/*
 * Implements CString's formatting and number parsing under the C locale. Formatting goes through
 * FormatToString, which switches the calling thread to the C locale for the call. The parsers
 * either do the same or pass the locale to the call itself.
 */
#include "runtime/CString.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The C locale, made once; used per call through uselocale so that the process
// locale never changes number formatting or parsing.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class CLocaleScope {
public:
    // uselocale changes only the calling thread, and the destructor puts back whatever locale that
    // thread had.
    CLocaleScope() : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_previous;
};

std::string FormatToString(const char* format, va_list args) {
    CLocaleScope scope;
    va_list copy;
    // The first pass gets a copy because vsnprintf consumes a va_list; the original stays usable
    // for the second pass.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    // For output of 256 bytes or more, n=300 sizes the string to 301 to hold the terminator,
    // formats again, then trims to 300.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace

CString CString::FormatV(const char* format, va_list args) { return CString(FormatToString(format, args)); }

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_text = FormatToString(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_text += FormatToString(format, args);
    va_end(args);
}

CString CString::Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CString out(FormatToString(format, args));
    va_end(args);
    return out;
}

CString CString::Counted(long long count, const char* noun) {
    // A count of 1 gives "1 file" and 0 gives "0 files"; a null noun gives just the count,
    // followed by "s" unless the count is 1.
    return Formatted("%lld %s%s", count, noun ? noun : "", count == 1 ? "" : "s");
}

int CString::Compare(const char* other) const { return std::strcmp(m_text.c_str(), other ? other : ""); }

int CString::ToInt(const char* text) {
    if (!text) return 0;
    CLocaleScope scope;
    const long v = std::strtol(text, nullptr, 10);
    // atoi of an out-of-range number is undefined; clamp instead.
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L - 1) return -2147483647 - 1;
    return static_cast<int>(v);
}

double CString::ToDouble(const char* text) {
    if (!text) return 0.0;
    // strtod_l takes the locale as an argument, so no scope is needed here.
    return strtod_l(text, nullptr, CLocale());
}
