#include "PactedKit/Goals/GoalTypedIntent.h"

#include "PactedKit/Text/IcuRegex.h"

namespace pacted::GoalTypedIntent {

namespace {

const IcuRegex &weightRangePattern()
{
    static const IcuRegex regex(QStringLiteral(
        "(?i)\\bfrom\\s+(\\d+(?:\\.\\d+)?)\\s*(kg|kgs|kilos?|lb|lbs|pounds?)?\\s+to\\s+(\\d+(?:\\.\\d+)?)\\s*(kg|kgs|kilos?|lb|lbs|pounds?)?\\b"));
    return regex;
}

const IcuRegex &unitWordPattern()
{
    static const IcuRegex regex(QStringLiteral("(?i)\\b(kg|kgs|kilos?|lb|lbs|pounds?)\\b"));
    return regex;
}

const IcuRegex &pagesSourcePattern()
{
    static const IcuRegex regex(QStringLiteral("(?i)\\b(?:of|from)\\s+(.+?)(?=\\s+(?:each|every|daily|by)\\b|$)"));
    return regex;
}

const IcuRegex &pagesCountPattern()
{
    static const IcuRegex regex(QStringLiteral("(?i)\\b(\\d+ pages?)\\b"));
    return regex;
}

const IcuRegex &conjunctionPattern()
{
    static const IcuRegex regex(QStringLiteral("(?i)\\b(?:and|then|also|but)\\b"));
    return regex;
}

const IcuRegex &seedRoundPattern()
{
    static const IcuRegex regex(QStringLiteral("(?i)^(?:i want to\\s+)?(?:raise|close)\\b[^.!?]*\\bseed round\\b"));
    return regex;
}

const IcuRegex &monthlyCadencePattern()
{
    static const IcuRegex regex(QStringLiteral(
        "(?i)(?:\\$?\\d[\\d,.]*k?|once|twice|\\d+\\s*times)\\s+(?:[a-z]+\\s+){0,3}?(?:(?<!\\b(?:in|within|for|after|over) )a|per|each|every)\\s+month\\b|\\d\\s*/\\s*mo(?:nth)?\\b"));
    return regex;
}

// The searched part of a text: at most `searchedLength` code units, never
// ending inside a surrogate pair.
QString bounded(const QString &text)
{
    if (text.size() <= searchedLength)
        return text;
    qsizetype end = searchedLength;
    if (text[end - 1].isHighSurrogate())
        --end;
    return text.left(end);
}

// The groups of the first match (group 0 first; a group that took no part is
// absent), or nothing.
std::optional<std::vector<std::optional<QString>>> firstMatch(const IcuRegex &regex, const QString &text)
{
    const auto found = regex.matchSpans(text, 1);
    if (found.empty())
        return std::nullopt;
    std::vector<std::optional<QString>> groups;
    for (const auto &span : found.front())
        groups.push_back(span.start < 0 ? std::nullopt : std::optional<QString>(text.mid(span.start, span.length)));
    return groups;
}

std::optional<double> decimal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

bool isKilograms(const QString &unitWord)
{
    return unitWord.toLower().startsWith(QLatin1Char('k'));
}

QString trimmedLines(const QString &text)
{
    return text.trimmed();
}

} // namespace

std::optional<WeightRange> weightRange(const std::optional<QString> &text, const std::optional<QString> &defaultUnit)
{
    if (!text)
        return std::nullopt;
    const QString searched = bounded(*text);
    const auto groups = firstMatch(weightRangePattern(), searched);
    if (!groups)
        return std::nullopt;
    const auto baseline = decimal((*groups)[1]);
    const auto target = decimal((*groups)[3]);
    if (!baseline || !target || !(*baseline > 0) || !(*target > 0) || !(*baseline > *target))
        return std::nullopt;

    const std::optional<QString> &baselineUnit = (*groups)[2];
    const std::optional<QString> &targetUnit = (*groups)[4];
    std::optional<QString> unitWord = targetUnit ? targetUnit : baselineUnit;
    if (!unitWord) {
        if (const auto elsewhere = firstMatch(unitWordPattern(), searched))
            unitWord = (*elsewhere)[1];
    }
    if (!unitWord)
        unitWord = defaultUnit;
    if (!unitWord)
        return std::nullopt;
    if (baselineUnit && targetUnit && isKilograms(*baselineUnit) != isKilograms(*targetUnit))
        return std::nullopt;

    const bool kilograms = isKilograms(*unitWord);
    const double factor = kilograms ? 1.0 : kilogramsPerPound;
    WeightRange range;
    range.baselineKg = *baseline * factor;
    range.targetKg = *target * factor;
    range.label = *(*groups)[3] + (kilograms ? QStringLiteral(" kg") : QStringLiteral(" lb"));
    range.said = (*groups)[0].value_or(QString());
    return range;
}

std::optional<QString> pagesTitle(const std::optional<QString> &title, const std::optional<QString> &typed)
{
    if (!title || !typed)
        return title;
    const auto groups = firstMatch(pagesSourcePattern(), bounded(*typed));
    if (!groups || !(*groups)[1])
        return title;
    const QString source = *(*groups)[1];
    if (title->contains(source, Qt::CaseInsensitive))
        return title;
    return pagesCountPattern().replacing(*title,
                                         [&source](const QStringList &g) { return g.value(1) + QStringLiteral(" of ") + source; });
}

std::optional<QString> seedRoundStatement(const QString &text)
{
    const QString trimmed = trimmedLines(text);
    const QString searched = bounded(trimmed);
    if (conjunctionPattern().containsMatch(searched))
        return std::nullopt;
    if (!seedRoundPattern().containsMatch(searched))
        return std::nullopt;
    return trimmed;
}

bool isMonthlyCadence(const QString &presetID, const QString &text)
{
    return presetID == QLatin1String("move") && monthlyCadencePattern().containsMatch(bounded(text));
}

QString monthlyCadenceMessage(const QString &text)
{
    return QStringLiteral("\u201c") + trimmedLines(text)
           + QStringLiteral("\u201d is monthly, and Pacted can\u2019t keep a monthly practice yet. Choose one that repeats more often.");
}

} // namespace pacted::GoalTypedIntent
