#include "PactedKit/Goals/GoalDisplay.h"

#include "PactedKit/Goals/GoalCountNoun.h"

#include <QtCore/QStringList>

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cmath>
#include <memory>

namespace pacted::GoalDisplay {

namespace {

double roundHalfAwayFromZero(double value)
{
    return std::round(value);
}

QString trimmedLines(const QString &text)
{
    return text.trimmed();
}

struct FormatCloser
{
    void operator()(UNumberFormat *format) const { unum_close(format); }
};
using NumberFormat = std::unique_ptr<UNumberFormat, FormatCloser>;

NumberFormat openFormat(UNumberFormatStyle style, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = locale.name().toUtf8();
    NumberFormat format(unum_open(style, nullptr, 0, name.constData(), nullptr, &status));
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

QString formatted(UNumberFormat *format, double value)
{
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[256];
    const int32_t length = unum_formatDouble(format, value, buffer, 256, nullptr, &status);
    if (U_FAILURE(status) || length > 256)
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

QString currencyText(double value, const QString &code, const QLocale &locale)
{
    NumberFormat format = openFormat(UNUM_CURRENCY, locale);
    if (!format)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    unum_setTextAttribute(format.get(), UNUM_CURRENCY_CODE, reinterpret_cast<const UChar *>(code.utf16()), int32_t(code.size()),
                          &status);
    if (U_FAILURE(status))
        return {};
    const bool whole = value == std::trunc(value);
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, whole ? 0 : 2);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, 2);
    return formatted(format.get(), value);
}

QString decimalText(double value, int maxFractionDigits, const QLocale &locale)
{
    NumberFormat format = openFormat(UNUM_DECIMAL, locale);
    if (!format)
        return {};
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, std::max(0, maxFractionDigits));
    return formatted(format.get(), value);
}

bool isKg(const std::optional<QString> &unit)
{
    return unit && *unit == QLatin1String("kg");
}

} // namespace

std::optional<double> readGroupedNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QStringList groups;
    QList<QChar> separators;
    QString current;
    for (QChar c : text) {
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            groups << current;
            separators << c;
            current.clear();
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            current += c;
        } else {
            return std::nullopt;
        }
    }
    groups << current;
    for (const QString &group : groups) {
        if (group.isEmpty())
            return std::nullopt;
    }
    QString decimals;
    if (!separators.isEmpty()) {
        const qsizetype last = groups.back().size();
        if (last > 3)
            return std::nullopt;
        if (last < 3) {
            const QChar point = separators.takeLast();
            if (separators.contains(point))
                return std::nullopt;
            decimals = groups.takeLast();
        }
        for (const QChar separator : separators) {
            if (separator != separators.front())
                return std::nullopt;
        }
        for (qsizetype i = 1; i < groups.size(); ++i) {
            if (groups[i].size() != 3)
                return std::nullopt;
        }
    }
    QString joined = groups.join(QString());
    if (!decimals.isEmpty())
        joined += QLatin1Char('.') + decimals;
    bool ok = false;
    const double value = joined.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool isStoredCurrency(const QString &unit)
{
    return unit == QLatin1String("USD") || unit == QLatin1String("EUR") || unit == QLatin1String("GBP");
}

bool isDisplayCurrency(const QString &unit)
{
    return isStoredCurrency(unit) || unit == QLatin1String("$");
}

QString formatValue(double value, const std::optional<QString> &unit, UnitSystem unitSystem, int maxFractionDigits,
                    const QLocale &locale)
{
    if (!std::isfinite(value))
        return {};
    if (isKg(unit))
        return weightText(unitSystem, value, true);
    if (unit && *unit == QLatin1String("lb"))
        return weightText(unitSystem, value * kilogramsPerPound, true);
    if (unit && isDisplayCurrency(*unit)) {
        if (*unit == QLatin1String("$"))
            return currencyText(value, QStringLiteral("USD"), locale);
        return currencyText(value / 100, *unit, locale);
    }
    const QString number = decimalText(value, maxFractionDigits, locale);
    if (!unit || unit->isEmpty())
        return number;
    return number + QLatin1Char(' ') + (value == 1 ? GoalCountNoun::singularUnit(*unit) : *unit);
}

std::optional<QString> targetText(const Goal &goal, UnitSystem unitSystem, const QLocale &locale)
{
    if (!goal.targetValue || !std::isfinite(*goal.targetValue) || !goal.targetUnit || goal.targetUnit->isEmpty())
        return std::nullopt;
    const QString text = formatValue(*goal.targetValue, goal.targetUnit, unitSystem, 2, locale);
    if (goal.targetBasis == QStringLiteral("delta") && goal.goalType == QStringLiteral("weight"))
        return QStringLiteral("Lose ") + text;
    return text;
}

std::optional<QString> targetPhrase(const Goal &goal, UnitSystem unitSystem, const QLocale &locale)
{
    std::optional<QString> target;
    if (goal.targetValue && std::isfinite(*goal.targetValue) && goal.targetUnit && !goal.targetUnit->trimmed().isEmpty())
        target = targetText(goal, unitSystem, locale);
    std::optional<QString> date;
    if (goal.targetDate) {
        const QString head = trimmedLines(*goal.targetDate).left(10);
        if (head.size() == 10)
            date = head;
    }
    if (target && date)
        return *target + QStringLiteral(" by ") + *date;
    if (target)
        return target;
    if (date)
        return QStringLiteral("by ") + *date;
    return std::nullopt;
}

std::optional<double> absoluteTarget(const Goal &goal)
{
    if (!goal.targetValue)
        return std::nullopt;
    if (goal.goalType == QStringLiteral("weight") && goal.targetBasis == QStringLiteral("delta")) {
        if (!goal.baselineValue)
            return std::nullopt;
        return *goal.baselineValue - *goal.targetValue;
    }
    return goal.targetValue;
}

std::optional<double> parseNumber(const QString &text, const QLocale &locale)
{
    QString cleaned = trimmedLines(text);
    cleaned.remove(QChar(0x00A0)).remove(QChar(0x202F)).remove(QLatin1Char(' ')).remove(QLatin1Char('\''));
    if (cleaned.isEmpty())
        return std::nullopt;
    QList<QChar> separators;
    for (QChar c : cleaned) {
        if (c == QLatin1Char('.') || c == QLatin1Char(','))
            separators << c;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (!isDigit(cleaned.front()) || !isDigit(cleaned.back()))
        return std::nullopt;
    const QString decimalPoint = locale.decimalPoint();
    if (separators.size() == 1 && decimalPoint.size() == 1) {
        if (separators.front() == decimalPoint.front()) {
            bool ok = false;
            const double value = QString(cleaned).replace(separators.front(), QLatin1Char('.')).toDouble(&ok);
            return ok ? std::optional<double>(value) : std::nullopt;
        }
    }
    return readGroupedNumber(cleaned);
}

double storedValue(double typed, const std::optional<QString> &unit, UnitSystem unitSystem)
{
    if (!unit)
        return typed;
    if (isStoredCurrency(*unit))
        return roundHalfAwayFromZero(typed * 100);
    if (isKg(unit) && unitSystem == UnitSystem::imperial)
        return typed * kilogramsPerPound;
    return typed;
}

double enteredValue(double stored, const std::optional<QString> &unit, UnitSystem unitSystem)
{
    if (!unit)
        return stored;
    if (isStoredCurrency(*unit))
        return stored / 100;
    if (isKg(unit) && unitSystem == UnitSystem::imperial)
        return stored * poundsPerKilogram;
    return stored;
}

QString editableText(double stored, const std::optional<QString> &unit, UnitSystem unitSystem)
{
    const double value = enteredValue(stored, unit, unitSystem);
    if (!std::isfinite(value))
        return QLocale::c().toString(value);
    QString text = QString::number(value, 'f', 8);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString editorText(double stored, const std::optional<QString> &unit, UnitSystem unitSystem)
{
    if (isKg(unit) && std::isfinite(stored))
        return weightText(unitSystem, stored, false);
    return editableText(stored, unit, unitSystem);
}

double kilograms(double value, const std::optional<QString> &unit)
{
    return unit && *unit == QLatin1String("lb") ? value * kilogramsPerPound : value;
}

std::optional<SavedTarget> targetToSave(const Goal &goal, const QString &text, const QString &unit, const QString &savedText,
                                        const QString &savedUnit, UnitSystem unitSystem, const QLocale &locale)
{
    const QString typedText = trimmedLines(text);
    const QString typedUnit = trimmedLines(unit);
    if (typedText == trimmedLines(savedText) && typedUnit == trimmedLines(savedUnit))
        return SavedTarget{goal.targetValue, goal.targetUnit};

    const bool typedPounds = typedUnit == QLatin1String("lb");
    std::optional<QString> newUnit;
    if (!typedUnit.isEmpty())
        newUnit = typedPounds ? QStringLiteral("kg") : typedUnit;
    if (typedText.isEmpty())
        return SavedTarget{std::nullopt, newUnit};
    const auto value = parseNumber(typedText, locale);
    if (!value)
        return std::nullopt;
    if (typedPounds)
        return SavedTarget{*value * kilogramsPerPound, newUnit};
    // The editor shows a stored value in the person's units (editorText), so
    // the typed one is read back the same way.
    return SavedTarget{storedValue(*value, newUnit, unitSystem), newUnit};
}

std::optional<double> declaredProgress(const Goal &goal)
{
    if (goal.metricSource != QStringLiteral("declared") || !goal.progress || !std::isfinite(*goal.progress))
        return std::nullopt;
    if (*goal.progress < 0 || *goal.progress > 1)
        return std::nullopt;
    return goal.progress;
}

std::optional<QString> purposeLine(const Goal &goal, const std::optional<QString> &excluding)
{
    const std::optional<QString> source = goal.northStar ? goal.northStar : goal.why;
    if (!source)
        return std::nullopt;
    const QString line = trimmedLines(*source);
    if (line.isEmpty())
        return std::nullopt;
    if (excluding && trimmedLines(*excluding) == line)
        return std::nullopt;
    return line;
}

QString localeTag(const QLocale &locale)
{
    const QString name = locale.name(); // "en_US", "de", "C"
    const QStringList parts = name.split(QLatin1Char('_'));
    QString language = parts.value(0);
    if (language.isEmpty() || language == QLatin1String("C"))
        language = QStringLiteral("en");
    if (parts.size() > 1 && !parts.value(1).isEmpty())
        return language + QLatin1Char('-') + parts.value(1);
    return language;
}

QLocale locale(const std::optional<QString> &identifier)
{
    if (!identifier || identifier->isEmpty())
        return QLocale(QStringLiteral("en_US"));
    return QLocale(*identifier);
}

bool isActive(const Goal &goal, const QUuid &userId)
{
    return goal.userId == userId && !goal.archived;
}

} // namespace pacted::GoalDisplay
