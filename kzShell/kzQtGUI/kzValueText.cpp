/*
 * Expands a format string into display text for one value. formatValueText walks from one percent
 * sign to the next, lets readDirective parse and convert what follows, and copies the literal text
 * in between. readDirective collects modifiers into a fresh Directive until a terminal character
 * picks the conversion. Terminals for custom text only produce a token, which the requester may
 * replace.
 */
#include "kzShell/kzQtGUI/kzValueText.h"

#include "kzShell/kzQtGUI/kzFrame.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

constexpr double kDefaultLow = 0.0;
constexpr double kDefaultHigh = 1.0;
constexpr int kDefaultPrecision = 2;
constexpr double kFrequencyLow = 20.0;
constexpr double kFrequencyHigh = 20000.0;
// Keeps a written frequency bound above zero, since lo is a divisor and hi / lo is raised to a
// power.
constexpr double kFrequencyFloor = 1e-10;
constexpr double kDecibelLow = -144.0;
constexpr double kDecibelHigh = 0.0;
// A double has no more digits than this to show; a larger precision would
// only grow the text.
constexpr long kMaxPrecision = 64;

// Pins the decimal point to '.', whatever locale the process has set; otherwise "0.5" could be
// read as 0.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Made while the library loads, so no text allocates a locale later.
[[maybe_unused]] const locale_t g_cLocaleAtLoad = cLocale();

// loGiven and hiGiven record that a bound was written, because f and d replace the 0 to 1 defaults
// with ranges of their own.
struct Directive {
    double lo = kDefaultLow;
    double hi = kDefaultHigh;
    double scale = 1.0;
    int precision = kDefaultPrecision;
    bool plus = false;
    bool loGiven = false;
    bool hiGiven = false;
    bool custom = false;
};

// Reads the directive whose first character after '%' is at text[start];
// answers the position after its terminal, or -1 when it cannot be read.
long readDirective(const char* text, long start, Directive& d, QString& out, double value)
{
    const char* p = text + start;
    // Modifiers may come in any order, and a repeated one overrides the earlier. The first
    // terminal ends the directive.
    for (;;) {
        const char c = *p;
        if (c == '\0')
            return -1;
        if (c == '>' || c == '<' || c == '*') {
            char* end = nullptr;
            const double number = strtod_l(p + 1, &end, cLocale());
            if (end == p + 1)
                return -1;
            if (c == '>') {
                d.lo = number;
                d.loGiven = true;
            } else if (c == '<') {
                d.hi = number;
                d.hiGiven = true;
            } else {
                d.scale = number;
            }
            // Continues where the number ended, and the number takes a fraction with it: "<200.1l"
            // sets hi to 200.1. A precision therefore goes before the bounds, as in "%.1<200l".
            p = end;
            continue;
        }
        if (c == '.') {
            char* end = nullptr;
            const long number = std::strtol(p + 1, &end, 10);
            if (end == p + 1)
                return -1;
            // Clamped while still a long, so a huge number cannot overflow the int.
            d.precision = static_cast<int>(std::clamp(number, 0L, kMaxPrecision));
            p = end;
            continue;
        }
        if (c == '+') {
            d.plus = true;
            ++p;
            continue;
        }
        auto number = [&](double x) { out = QString::number(x, 'f', d.precision); };
        switch (c) {
        case '%':
            out = QStringLiteral("%");
            break;
        case 'l':
            // The scale stretches the distance from lo, not lo itself. With lo -12, hi 12 and
            // value 0.75, 24 * 0.75 - 12 gives "6.00".
            number((d.hi - d.lo) * d.scale * value + d.lo);
            break;
        case 'f': {
            const double lo = d.loGiven ? std::max(d.lo, kFrequencyFloor) : kFrequencyLow;
            const double hi = d.hiGiven ? std::max(d.hi, kFrequencyFloor) : kFrequencyHigh;
            // Equal steps of value multiply the result equally: 0.5 gives 20 * sqrt(1000), shown
            // as "632.46".
            const double y = lo * std::pow(hi / lo, value);
            number((y - lo) * d.scale + lo);
            break;
        }
        case 'd': {
            const double lo = d.loGiven ? d.lo : kDecibelLow;
            const double hi = d.hiGiven ? d.hi : kDecibelHigh;
            // Values above the level of hi show hi, while lo does not limit the result. With the
            // defaults, 0.5 gives "-6.02" and 2.0 gives "0.00".
            const double y = value <= std::pow(10.0, hi * 0.05) ? 20.0 * std::log10(value) : hi;
            number((y - lo) * d.scale + lo);
            break;
        }
        case 'N':
        case 'n':
        case 't':
        case 'u':
        case 'v':
            // Only the letter is passed on, so "%.3n" becomes "%n"; that text also stays when
            // there is no requester.
            out = QStringLiteral("%") + QLatin1Char(c);
            d.custom = true;
            break;
        default:
            return -1;
        }
        return static_cast<long>(p - text) + 1;
    }
}

} // namespace

QString formatValueText(const QString& format, double value, ValueStringRequester* requester)
{
    const int first = format.indexOf(QLatin1Char('%'));
    if (first < 0)
        return format;
    // Directives are ASCII; reading the Latin-1 bytes keeps every index equal
    // to the text's own.
    const QByteArray bytes = format.toLatin1();
    const char* text = bytes.constData();
    const long size = bytes.size();
    QString result = format.left(first);
    long at = first;
    // Here at is the index of a percent sign. One at the very end reads the terminating zero byte
    // and so stays as literal text.
    while (at < size) {
        Directive d;
        QString t;
        const long end = readDirective(text, at + 1, d, t, value);
        long literalFrom = end;
        if (end < 0) {
            literalFrom = at;
        } else {
            // Zero and positive numbers get the sign. This runs before the requester is asked, so
            // "%+n" reaches it as "+%n".
            if (d.plus && !t.startsWith(QLatin1Char('-')) && !t.startsWith(QLatin1Char('+')))
                t.prepend(QLatin1Char('+'));
            if (d.custom && requester)
                t = requester->requestValueString(t, value);
            result += t;
        }
        // After a failure the search resumes right behind the percent sign, so a later directive
        // is still found. After a success it starts at end, which keeps the second sign of "%%"
        // from opening a new directive.
        long next = format.indexOf(QLatin1Char('%'), static_cast<int>(end < 0 ? at + 1 : end));
        if (next < 0)
            next = size;
        // Copied from the original string, so characters outside Latin-1 survive.
        result += format.mid(static_cast<int>(literalFrom), static_cast<int>(next - literalFrom));
        at = next;
    }
    return result;
}
