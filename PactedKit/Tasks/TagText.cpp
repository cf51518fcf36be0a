#include "PactedKit/Tasks/TagText.h"

#include <QtCore/QSet>

#include <unicode/regex.h>

#include <algorithm>
#include <memory>

namespace pacted {

namespace {

QString stripLeadingHashes(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char('#'))
        ++i;
    return text.mid(i);
}

// Splits at runs of white space (line breaks included) and joins the words
// with single spaces.
QString collapseWhiteSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

QString normalized(const QString &text)
{
    QString s = collapseWhiteSpace(stripLeadingHashes(text.trimmed()).toLower());
    qsizetype start = 0;
    qsizetype end = s.size();
    auto trimmable = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('-'); };
    while (start < end && trimmable(s.at(start)))
        ++start;
    while (end > start && trimmable(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

const icu::RegexPattern &hashtagPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString(u"(?<![\\p{L}\\p{N}_&/#])#(\\p{L}[\\p{L}\\p{N}_-]*)"), 0,
            parseError, status));
        if (U_FAILURE(status))
            qFatal("PactedKit/TagMembershipIndex: hashtag pattern does not compile");
        return compiled;
    }();
    return *pattern;
}

} // namespace

namespace TagNormalizer {

QStringList normalizedTags(const QStringList &texts, int limit)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &text : texts) {
        const QString tag = normalized(text);
        if (tag.isEmpty() || seen.contains(tag))
            continue;
        seen.insert(tag);
        out.append(tag);
        if (limit > 0 && out.size() == limit)
            break;
    }
    return out;
}

} // namespace TagNormalizer

namespace TagText {

std::optional<QString> tagKey(const QString &text)
{
    const QStringList tags = TagNormalizer::normalizedTags({text}, 1);
    if (tags.isEmpty())
        return std::nullopt;
    QString key = tags.front();
    key.replace(QLatin1Char(' '), QLatin1Char('-'));
    return key;
}

QString folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const bool pair = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                          && decomposed.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                                : decomposed.at(i).unicode();
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            out.append(decomposed.mid(i, pair ? 2 : 1));
        if (pair)
            ++i;
    }
    return out.toCaseFolded().normalized(QString::NormalizationForm_C);
}

bool plainLess(const QString &a, const QString &b)
{
    const auto x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const auto y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QString displayForm(const QString &text)
{
    return collapseWhiteSpace(stripLeadingHashes(text.trimmed()));
}

QStringList hashtags(const QString &text)
{
    QStringList out;
    // The matcher reads the QString's own UTF-16 buffer, so offsets are
    // QString indices.
    const icu::UnicodeString input(false, reinterpret_cast<const char16_t *>(text.utf16()),
                                   int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(hashtagPattern().matcher(input, status));
    if (U_FAILURE(status))
        return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(1, status);
        const int32_t end = matcher->end(1, status);
        if (U_FAILURE(status))
            break;
        out.append(text.mid(start, end - start));
    }
    return out;
}

} // namespace TagText

} // namespace pacted
