#include "PactedKit/Document/TypedTableValues.h"

#include <algorithm>

namespace pacted {

namespace {

qsizetype scalarCount(const QString &text)
{
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

int markRank(const QString &mark)
{
    static const char *const known[] = {"bold", "italic", "underline", "strike", "mark", "code", "link"};
    for (int i = 0; i < 7; ++i) {
        if (mark == QLatin1String(known[i]))
            return i;
    }
    return 99;
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

const PactedTableOption *findOption(const PactedTableColumn &column, const QString &id)
{
    if (!column.options)
        return nullptr;
    for (const auto &option : *column.options) {
        if (canonicallyEqual(option.id, id))
            return &option;
    }
    return nullptr;
}

using Check = PactedTableValues::Check;

Check checkRuns(const JSONValue &value, bool title)
{
    if (!value.isArray())
        return Check::invalid(QStringLiteral("expected text runs"));
    if (value.array().empty())
        return Check::ok(JSONValue());
    if (!PactedTableText::isRunArray(value))
        return Check::invalid(QStringLiteral("expected text runs"));
    JSONArray runs = PactedTableText::normalizedRuns(value.array());
    const QString text = PactedTableText::plainText(runs);
    if (title && scalarCount(text) > 200)
        return Check::invalid(QStringLiteral("a title holds at most 200 characters"));
    if (!title && text.size() > 2000)
        return Check::invalid(QStringLiteral("a text value holds at most 2000 characters"));
    if (runs.empty())
        return Check::ok(JSONValue());
    return Check::ok(std::move(runs));
}

} // namespace

namespace PactedTableValues {

Check check(const JSONValue &value, const PactedTableColumn &column)
{
    using Type = PactedTablePropertyType;
    if (value.isNull())
        return Check::ok(JSONValue());
    const auto type = column.propertyType();
    if (!type)
        return Check::invalid(QStringLiteral("unknown property type"));
    switch (*type) {
    case Type::title:
    case Type::text: return checkRuns(value, *type == Type::title);
    case Type::number: {
        if (!value.isString())
            return Check::invalid(QStringLiteral("expected a number"));
        if (PactedTableText::trimmed(value.string()).isEmpty())
            return Check::ok(JSONValue());
        const auto number = canonicalNumber(value.string());
        if (!number)
            return Check::invalid(QStringLiteral("not an exact number"));
        return Check::ok(*number);
    }
    case Type::select: {
        if (!value.isString())
            return Check::invalid(QStringLiteral("expected an option id"));
        const PactedTableOption *option = findOption(column, value.string());
        if (!option)
            return Check::invalid(QStringLiteral("unknown option"));
        return Check::ok(option->id);
    }
    case Type::multiSelect: {
        if (!value.isArray()
            || !std::all_of(value.array().begin(), value.array().end(), [](const JSONValue &e) { return e.isString(); }))
            return Check::invalid(QStringLiteral("expected option ids"));
        const QStringList ids = optionIDs(value);
        std::vector<const PactedTableOption *> chosen;
        for (const QString &id : ids) {
            const PactedTableOption *option = findOption(column, id);
            if (!option)
                return Check::invalid(QStringLiteral("unknown option"));
            chosen.push_back(option);
        }
        JSONArray stored;
        if (column.options) {
            for (const auto &option : *column.options) {
                if (std::find(chosen.begin(), chosen.end(), &option) != chosen.end())
                    stored.emplace_back(option.id);
            }
        }
        if (stored.empty())
            return Check::ok(JSONValue());
        return Check::ok(std::move(stored));
    }
    case Type::date:
        if (!value.isString())
            return Check::invalid(QStringLiteral("expected a date"));
        if (value.string().isEmpty())
            return Check::ok(JSONValue());
        if (!isValidDate(value.string()))
            return Check::invalid(QStringLiteral("expected YYYY-MM-DD"));
        return Check::ok(value);
    case Type::checkbox:
        if (!value.isBool())
            return Check::invalid(QStringLiteral("expected checked or unchecked"));
        return Check::ok(value.boolValue() ? JSONValue(true) : JSONValue());
    case Type::link:
        if (!value.isString())
            return Check::invalid(QStringLiteral("expected a link"));
        if (value.string().isEmpty())
            return Check::ok(JSONValue());
        if (!isValidLink(value.string()))
            return Check::invalid(QStringLiteral("links start with https, http or mailto"));
        return Check::ok(value);
    }
    return Check::invalid(QStringLiteral("unknown property type"));
}

std::optional<QString> canonicalNumber(const QString &input)
{
    const QString text = PactedTableText::trimmed(input);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    QString whole;
    QString fraction;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') && !inFraction)
            inFraction = true;
        else if (isAsciiDigit(c))
            (inFraction ? fraction : whole) += c;
        else
            return std::nullopt;
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    qsizetype lead = 0;
    while (lead < whole.size() && whole[lead] == QLatin1Char('0'))
        ++lead;
    whole = whole.mid(lead);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > 6)
        return std::nullopt;
    QString significant = (whole == QLatin1String("0") ? QString() : whole) + fraction;
    lead = 0;
    while (lead < significant.size() && significant[lead] == QLatin1Char('0'))
        ++lead;
    if (significant.size() - lead >= 16)
        return std::nullopt;
    QString out = whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    if (negative && out != QLatin1String("0"))
        out.prepend(QLatin1Char('-'));
    return out;
}

int compareMagnitudes(const QString &a, const QString &b) { return PactedTableText::compareDecimals(a, b); }

int compareNumbers(const QString &a, const QString &b)
{
    const bool negativeA = a.startsWith(QLatin1Char('-'));
    const bool negativeB = b.startsWith(QLatin1Char('-'));
    if (negativeA != negativeB)
        return negativeA ? -1 : 1;
    if (negativeA)
        return -compareMagnitudes(a.mid(1), b.mid(1));
    return compareMagnitudes(a, b);
}

bool isValidDate(const QString &text)
{
    if (text.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            if (text[i] != QLatin1Char('-'))
                return false;
        } else if (!isAsciiDigit(text[i])) {
            return false;
        }
    }
    const auto number = [&](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i)
            n = n * 10 + (text[i].unicode() - '0');
        return n;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    if (month < 1 || month > 12 || day < 1)
        return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : lengths[month - 1];
    return day <= length;
}

bool isValidLink(const QString &text)
{
    if (text.isEmpty() || text.size() > 2048)
        return false;
    for (QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return false;
    }
    QString head = text.left(8);
    for (QChar &c : head) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    qsizetype hostStart = 0;
    if (head.startsWith(QLatin1String("mailto:")))
        return text.size() > 7;
    if (head.startsWith(QLatin1String("https://")))
        hostStart = 8;
    else if (head.startsWith(QLatin1String("http://")))
        hostStart = 7;
    else
        return false;
    if (text.size() <= hostStart)
        return false;
    const QChar first = text[hostStart];
    return first != QLatin1Char('/') && first != QLatin1Char('?') && first != QLatin1Char('#');
}

QStringList optionIDs(const JSONValue &value)
{
    QStringList out;
    for (const JSONValue &e : value.array()) {
        if (e.isString())
            out.append(e.string());
    }
    return out;
}

} // namespace PactedTableValues

namespace PactedTableText {

QString trimmed(const QString &text)
{
    const auto isTrimmed = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimmed(text[from]))
        ++from;
    while (to > from && isTrimmed(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool sameScalars(const QString &a, const QString &b) { return compareScalars(a, b) == 0; }

bool markPrecedes(const QString &a, const QString &b)
{
    const int ra = markRank(a);
    const int rb = markRank(b);
    if (ra != rb)
        return ra < rb;
    return compareScalars(a, b) < 0;
}

JSONArray normalizedRuns(const JSONArray &runs)
{
    JSONArray out;
    for (const JSONValue &run : runs) {
        if (!run.isObject() || run.object().empty())
            continue;
        const JSONValue t = run[QStringLiteral("t")];
        if (!t.isString() || t.string().isEmpty())
            continue;
        const auto marks = run.object().find(QStringLiteral("marks"));
        if (marks == run.object().end() || !marks->second.isArray()) {
            out.push_back(run);
            continue;
        }
        QStringList names;
        for (const JSONValue &e : marks->second.array()) {
            if (!e.isString())
                continue;
            const bool seen = std::any_of(names.begin(), names.end(),
                                          [&](const QString &n) { return sameScalars(n, e.string()); });
            if (!seen)
                names.append(e.string());
        }
        std::stable_sort(names.begin(), names.end(), markPrecedes);
        JSONObject object = run.object();
        if (names.isEmpty()) {
            object.erase(QStringLiteral("marks"));
        } else {
            JSONArray list;
            for (const QString &n : names)
                list.emplace_back(n);
            object.insert_or_assign(QStringLiteral("marks"), std::move(list));
        }
        out.emplace_back(std::move(object));
    }
    return out;
}

JSONArray runsFromValue(const JSONValue &value, const PactedTableColumn &column)
{
    const auto type = column.propertyType();
    if ((type == PactedTablePropertyType::title || type == PactedTablePropertyType::text) && value.isArray()
        && isRunArray(value))
        return normalizedRuns(value.array());
    if (type == PactedTablePropertyType::link && value.isString() && !value.string().isEmpty())
        return {JSONValue(JSONObject{{QStringLiteral("t"), value.string()},
                                     {QStringLiteral("marks"), JSONArray{QStringLiteral("link")}},
                                     {QStringLiteral("href"), value.string()}})};
    const QString text = cellText(column, value);
    if (text.isEmpty())
        return {};
    return {JSONValue(JSONObject{{QStringLiteral("t"), text}})};
}

bool hasFormatting(const JSONArray &runs)
{
    return std::any_of(runs.begin(), runs.end(), [](const JSONValue &run) {
        return run.isObject()
               && std::any_of(run.object().begin(), run.object().end(),
                              [](const auto &member) { return member.first != QLatin1String("t"); });
    });
}

QStringList splitAtCommas(const QString &text) { return text.split(QLatin1Char(',')); }

bool containsScalars(const QString &text, const QString &part)
{
    if (part.isEmpty())
        return true;
    const QList<uint> t = text.toUcs4();
    const QList<uint> p = part.toUcs4();
    return std::search(t.begin(), t.end(), p.begin(), p.end()) != t.end();
}

} // namespace PactedTableText

} // namespace pacted
