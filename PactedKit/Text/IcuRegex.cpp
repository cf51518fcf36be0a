#include "PactedKit/Text/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace pacted {

namespace {

icu::UnicodeString unicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// The positions of the matcher's current match.
IcuRegex::Match matchOf(icu::RegexMatcher &matcher)
{
    IcuRegex::Match match;
    for (int32_t g = 0; g <= matcher.groupCount(); ++g) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        if (U_FAILURE(status) || start < 0)
            match.groups.push_back({});
        else
            match.groups.push_back({start, end});
    }
    return match;
}

// Every group's text, group 0 first; an unmatched group is an empty text.
QStringList groupTexts(const IcuRegex::Match &match, const QString &text)
{
    QStringList groups;
    for (int g = 0; g < int(match.groups.size()); ++g)
        groups.append(match.text(text, g));
    return groups;
}

} // namespace

struct IcuRegex::Private
{
    std::unique_ptr<icu::RegexPattern> pattern;
    QString error;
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
    if (U_FAILURE(status)) {
        d->pattern.reset();
        d->error = QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
    }
}

IcuRegex::~IcuRegex() = default;

bool IcuRegex::isValid() const
{
    return d->pattern != nullptr;
}

QString IcuRegex::errorText() const
{
    return d->error;
}

std::vector<std::vector<IcuRegex::Span>> IcuRegex::matchSpans(const QString &text, qsizetype limit) const
{
    std::vector<std::vector<Span>> out;
    if (!d->pattern || limit == 0)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::vector<Span> spans;
        for (int32_t g = 0; g <= matcher->groupCount(); ++g) {
            const int32_t start = matcher->start(g, status);
            const int32_t end = matcher->end(g, status);
            spans.push_back(start < 0 || U_FAILURE(status) ? Span{} : Span{start, end - start});
        }
        out.push_back(std::move(spans));
        if (limit > 0 && qsizetype(out.size()) >= limit)
            break;
    }
    return out;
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
    for (const Match &match : matches(text))
        out.push_back(groupTexts(match, text));
    return out;
}

QString IcuRegex::Match::text(const QString &subject, int group) const
{
    if (!has(group))
        return {};
    const Span &s = groups[group];
    return subject.mid(s.start, s.end - s.start);
}

std::vector<IcuRegex::Match> IcuRegex::matches(const QString &text) const
{
    std::vector<Match> out;
    if (!d->pattern)
        return out;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return out;
    while (matcher->find(status) && U_SUCCESS(status))
        out.push_back(matchOf(*matcher));
    return out;
}

std::optional<IcuRegex::Match> IcuRegex::firstMatch(const QString &text, qsizetype from) const
{
    if (!d->pattern || from < 0 || from > text.size())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return std::nullopt;
    if (!matcher->find(int64_t(from), status) || U_FAILURE(status))
        return std::nullopt;
    return matchOf(*matcher);
}

QString IcuRegex::replacing(const QString &text, const std::function<QString(const QStringList &)> &replacement) const
{
    QString out;
    qsizetype previousEnd = 0;
    for (const Match &match : matches(text)) {
        out += text.mid(previousEnd, match.span(0).start - previousEnd);
        out += replacement(groupTexts(match, text));
        previousEnd = match.span(0).end;
    }
    out += text.mid(previousEnd);
    return out;
}

} // namespace pacted
