#include "PactedKit/GoalBuilder/GoalText.h"

#include "PactedKit/GoalBuilder/GoalBuilderError.h"

#include <QtCore/QStringList>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace pacted::GoalText {

namespace {

constexpr std::array<const char *, 20> unitWords{"zero",    "one",     "two",       "three",    "four",
                                                 "five",    "six",     "seven",     "eight",    "nine",
                                                 "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                 "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};

QString mapFirst(const QString &text, bool upper)
{
    if (text.isEmpty() || text.front().isHighSurrogate())
        return text;
    const QString first = text.left(1);
    return (upper ? first.toUpper() : first.toLower()) + text.mid(1);
}

// Rebuilds a cut of UTF-16 code units with lone surrogates replaced.
QString repaired(QStringView units)
{
    QString out;
    out.reserve(units.size());
    for (qsizetype i = 0; i < units.size(); ++i) {
        const QChar c = units[i];
        if (c.isHighSurrogate() && i + 1 < units.size() && units[i + 1].isLowSurrogate()) {
            out += c;
            out += units[++i];
        } else if (c.isSurrogate()) {
            out += QChar(0xFFFD);
        } else {
            out += c;
        }
    }
    return out;
}

bool isDecimalLiteral(const std::string &s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

} // namespace

const std::array<const char *, 10> tensWords{"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

bool isScriptWhitespace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

QString trim(const QString &text)
{
    // Every white space scalar lies in the basic plane, so code units suffice.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isScriptWhitespace(text[start].unicode()))
        ++start;
    while (end > start && isScriptWhitespace(text[end - 1].unicode()))
        --end;
    return text.mid(start, end - start);
}

double parseNumber(const QString &text)
{
    const QString trimmed = trim(text);
    if (trimmed.isEmpty())
        return 0;
    if (trimmed == QLatin1String("Infinity") || trimmed == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (trimmed == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    for (QChar c : trimmed) {
        if (!QStringLiteral("0123456789+-.eE").contains(c))
            return std::numeric_limits<double>::quiet_NaN();
    }
    const std::string s = trimmed.toStdString();
    if (!isDecimalLiteral(s))
        return std::numeric_limits<double>::quiet_NaN();
    // strtod reads the whole literal (it was checked above) in the C locale's digits.
    return std::strtod(s.c_str(), nullptr);
}

double parseLeadingInt(const QString &text)
{
    QString rest = trim(text);
    double sign = 1;
    if (rest.startsWith(QLatin1Char('-'))) {
        sign = -1;
        rest.remove(0, 1);
    } else if (rest.startsWith(QLatin1Char('+'))) {
        rest.remove(0, 1);
    }
    double value = 0;
    bool anyDigit = false;
    for (QChar c : rest) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        anyDigit = true;
    }
    return anyDigit ? sign * value : std::numeric_limits<double>::quiet_NaN();
}

double countValue(const QString &text)
{
    static const std::pair<const char *, double> words[] = {
        {"one", 1},    {"two", 2},     {"three", 3},   {"four", 4},     {"five", 5},
        {"six", 6},    {"seven", 7},   {"eight", 8},   {"nine", 9},     {"ten", 10},
        {"eleven", 11}, {"twelve", 12}, {"fifteen", 15}, {"twenty", 20}, {"thirty", 30},
    };
    const QString lower = text.toLower();
    for (const auto &[word, value] : words) {
        if (lower == QLatin1String(word))
            return value;
    }
    return parseLeadingInt(text);
}

double toFixedValue(double x, int places)
{
    if (!std::isfinite(x) || std::fabs(x) >= 1e21)
        return x;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.80f", std::fabs(x));
    std::string expansion(buffer);
    const size_t point = expansion.find('.');
    std::string digits = expansion.substr(0, point) + expansion.substr(point + 1, size_t(places));
    const char next = expansion[point + 1 + size_t(places)];
    if (next >= '5') {
        int i = int(digits.size()) - 1;
        while (i >= 0 && digits[size_t(i)] == '9') {
            digits[size_t(i)] = '0';
            --i;
        }
        if (i >= 0)
            ++digits[size_t(i)];
        else
            digits.insert(digits.begin(), '1');
    }
    const size_t whole = digits.size() - size_t(places);
    const std::string fixed = digits.substr(0, whole) + "." + digits.substr(whole);
    const double magnitude = std::strtod(fixed.c_str(), nullptr);
    return std::signbit(x) ? -magnitude : magnitude;
}

QString slice(const QString &text, qsizetype start, std::optional<qsizetype> end)
{
    const qsizetype length = text.size();
    const qsizetype s = start < 0 ? std::max(length + start, qsizetype(0)) : std::min(start, length);
    qsizetype e = length;
    if (end) {
        if (*end < 0) {
            e = length + *end;
            if (e < 0)
                return {};
        } else {
            e = std::min(*end, length);
        }
    }
    if (s >= e)
        return {};
    return repaired(QStringView(text).mid(s, e - s));
}

qsizetype indexOf(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return 0;
    return text.indexOf(needle, 0, Qt::CaseSensitive);
}

qsizetype lastIndexOf(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return text.size();
    return text.lastIndexOf(needle, -1, Qt::CaseSensitive);
}

bool endsWith(const QString &text, const QString &needle)
{
    return text.endsWith(needle, Qt::CaseSensitive);
}

QString capitalizeFirst(const QString &text)
{
    return mapFirst(text, true);
}

QString lowercaseFirst(const QString &text)
{
    return mapFirst(text, false);
}

QString plainDecimalString(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0");
    if (value < 0)
        return QLatin1Char('-') + plainDecimalString(-value);

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string shortest(buffer, result.ptr);
    // d[.ddd]e±xx
    const size_t e = shortest.find('e');
    const std::string mantissa = shortest.substr(0, e);
    const int exponent = std::stoi(shortest.substr(e + 1));
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    int n = 1 + exponent;
    while (digits.size() >= 2 && digits.front() == '0') {
        digits.erase(digits.begin());
        --n;
    }
    while (digits.size() >= 2 && digits.back() == '0')
        digits.pop_back();
    const int k = int(digits.size());

    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(size_t(n - k), '0');
    } else if (1 <= n && n <= 21) {
        out = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-5 <= n && n <= 0) {
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += "e";
        out += (n - 1 >= 0) ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out);
}

QString numberText(double value)
{
    if (!std::isfinite(value)) {
        const QString name = std::isnan(value) ? QStringLiteral("nan") : value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        throw GoalBuilderError(QStringLiteral("not a finite number: ") + name);
    }
    double shown = value;
    if (shown != std::trunc(shown)) {
        double m = shown * 100;
        if (std::isfinite(m))
            m = (m - std::floor(m) >= 0.5) ? std::floor(m) + 1 : std::floor(m);
        shown = m / 100;
    }
    return plainDecimalString(shown);
}

QString numberWords(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && value >= 0 && value <= 99) {
        const int whole = int(value);
        if (whole < 20)
            return QLatin1String(unitWords[size_t(whole)]);
        const QString tens = QLatin1String(tensWords[size_t(whole / 10)]);
        if (whole % 10 == 0)
            return tens;
        return tens + QLatin1Char('-') + QLatin1String(unitWords[size_t(whole % 10)]);
    }
    return numberText(value);
}

QString moneyText(double cents)
{
    if (!std::isfinite(cents))
        return QStringLiteral("$") + plainDecimalString(cents);
    const double floored = std::floor(cents);
    const double c = (cents - floored >= 0.5) ? floored + 1 : floored;
    const double magnitude = std::fabs(c);
    const double dollars = std::trunc(magnitude / 100);
    const double rest = magnitude - 100 * dollars;

    const QString plain = plainDecimalString(dollars);
    QString grouped;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i > 0 && (plain.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += plain[i];
    }
    QString out = QStringLiteral("$") + (c < 0 ? QStringLiteral("-") : QString()) + grouped;
    if (rest != 0) {
        const QString centsText = plainDecimalString(rest);
        out += QLatin1Char('.') + (centsText.size() == 1 ? QStringLiteral("0") : QString()) + centsText;
    }
    return out;
}

bool isDateLeadWord(const QString &lowercaseWord)
{
    static const QStringList words{QStringLiteral("by"), QStringLiteral("on"), QStringLiteral("before"),
                                   QStringLiteral("until"), QStringLiteral("from")};
    return words.contains(lowercaseWord);
}

} // namespace pacted::GoalText
