#include "PactedKit/Text/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace pacted {

namespace {

icu::UnicodeString unicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}
// The capture groups of the matcher's current match, group 0 first.
QStringList groupsOf(icu::RegexMatcher &matcher, const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    QStringList groups;
    for (int32_t g = 0; g <= matcher.groupCount(); ++g) {
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        groups.append(start < 0 || U_FAILURE(status) ? QString() : text.mid(start, end - start));
    }
    return groups;
}

} // namespace

struct IcuRegex::Private
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

IcuRegex::IcuRegex(const QString &pattern, int options) : d(std::make_unique<Private>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    uint32_t flags = 0;
    if (options & CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    d->pattern.reset(icu::RegexPattern::compile(unicode(pattern), flags, parseError, status));
    if (U_FAILURE(status))
        d->pattern.reset();
}

IcuRegex::~IcuRegex() = default;

bool IcuRegex::isValid() const
{
    return d->pattern != nullptr;
}

bool IcuRegex::matchesWhole(const QString &text) const
{
    if (!d->pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

bool IcuRegex::containsMatch(const QString &text) const
{
    if (!d->pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

QString IcuRegex::escaped(const QString &literal)
{
    QString out;
    for (QChar c : literal) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_') && c.unicode() < 128)
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

std::vector<QStringList> IcuRegex::allMatches(const QString &text) const
{
    std::vector<QStringList> out;
    if (!d->pattern)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const QStringList groups = groupsOf(*matcher, text);
        out.push_back(groups);
    }
    return out;
}

QString IcuRegex::replacing(const QString &text, const std::function<QString(const QStringList &)> &replacement) const
{
    if (!d->pattern)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return text;
    QString out;
    qsizetype previousEnd = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const QStringList groups = groupsOf(*matcher, text);
        const qsizetype start = matcher->start(status);
        out += text.mid(previousEnd, start - previousEnd);
        out += replacement(groups);
        previousEnd = matcher->end(status);
    }
    out += text.mid(previousEnd);
    return out;
}

} // namespace pacted
