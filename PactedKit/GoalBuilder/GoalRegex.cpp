#include "PactedKit/GoalBuilder/GoalRegex.h"

#include "PactedKit/GoalBuilder/GoalBuilderError.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>

#include <unicode/uchar.h>

namespace pacted {

namespace {

const QString asciiWord = QStringLiteral("(?-i:[A-Za-z0-9_])");
const QString notAsciiWord = QStringLiteral("(?-i:[^A-Za-z0-9_])");
const QString spaceSet =
    QStringLiteral("\\t\\n\\x{0B}\\f\\r\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

QString wordBoundary()
{
    return QStringLiteral("(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(asciiWord);
}

QString notWordBoundary()
{
    return QStringLiteral("(?:(?<=%1)(?=%1)|(?<!%1)(?!%1))").arg(asciiWord);
}

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isUpper(char32_t c)
{
    return c >= 'A' && c <= 'Z';
}

char32_t otherCase(char32_t c)
{
    return isUpper(c) ? c + 32 : c - 32;
}

QString scalarText(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// How many raw scalars an escape letter owns after it.
int payloadLength(char32_t letter)
{
    switch (letter) {
    case 'c':
        return 1;
    case 'u':
        return 4;
    case 'x':
        return 2;
    default:
        return 0;
    }
}

struct Cache
{
    QMutex lock;
    QHash<QString, std::shared_ptr<const IcuRegex>> compiled;
};

Cache &cache()
{
    static auto *shared = new Cache; // leaked: lives until the process ends
    return *shared;
}

} // namespace

QString GoalRegex::translate(const QString &pattern, bool caseInsensitive)
{
    const QList<uint> scalars = pattern.toUcs4();
    const qsizetype count = scalars.size();
    const auto at = [&](qsizetype i) -> std::optional<char32_t> {
        if (i < count)
            return char32_t(scalars[i]);
        return std::nullopt;
    };
    const auto refuse = [&pattern](const QString &why) {
        return GoalBuilderError(why + QStringLiteral(" in /") + pattern + QLatin1Char('/'));
    };

    QString out;
    bool inClass = false;
    qsizetype i = 0;
    while (i < count) {
        const char32_t c = scalars[i];
        if (c == '\\') {
            const auto letter = at(i + 1);
            if (!letter)
                throw refuse(QStringLiteral("trailing backslash"));
            const qsizetype payloadEnd = std::min(count, i + 2 + payloadLength(*letter));
            QString raw = QStringLiteral("\\") + scalarText(*letter);
            for (qsizetype p = i + 2; p < payloadEnd; ++p)
                raw += scalarText(scalars[p]);
            if (!inClass) {
                switch (*letter) {
                case 'd': out += QStringLiteral("[0-9]"); break;
                case 'D': out += QStringLiteral("[^0-9]"); break;
                case 'w': out += asciiWord; break;
                case 'W': out += notAsciiWord; break;
                case 's': out += QLatin1Char('[') + spaceSet + QLatin1Char(']'); break;
                case 'S': out += QStringLiteral("[^") + spaceSet + QLatin1Char(']'); break;
                case 'b': out += wordBoundary(); break;
                case 'B': out += notWordBoundary(); break;
                default: out += raw; break;
                }
            } else {
                switch (*letter) {
                case 'd': out += QStringLiteral("0-9"); break;
                case 'w': out += QStringLiteral("A-Za-z0-9_"); break;
                case 's': out += spaceSet; break;
                case 'B':
                case 'D':
                case 'S':
                case 'W':
                case 'b':
                    throw refuse(QStringLiteral("\\") + scalarText(*letter) + QStringLiteral(" inside a class is not supported"));
                default: out += raw; break;
                }
            }
            i = payloadEnd;
            continue;
        }

        if (caseInsensitive && c > 127 && u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC))
            throw refuse(QStringLiteral("a non-ASCII letter under i is not supported"));

        if (!inClass) {
            if (c == '$') {
                out += QStringLiteral("\\z");
            } else if (c == '(') {
                if (at(i + 1) == U'?' && (at(i + 2) == U'P' || at(i + 2) == U'<')) {
                    const auto fourth = at(i + 3);
                    if (fourth == U'=' || fourth == U'!')
                        throw refuse(QStringLiteral("lookbehind is not supported"));
                    throw refuse(QStringLiteral("named groups are not supported"));
                }
                out += QLatin1Char('(');
            } else if (c == '.') {
                out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
            } else if (c == '[') {
                out += QLatin1Char('[');
                if (at(i + 1) == U'^') {
                    out += QLatin1Char('^');
                    ++i;
                }
                if (at(i + 1) == U']')
                    throw refuse(QStringLiteral("an empty class is not supported"));
                inClass = true;
            } else if (caseInsensitive && isAsciiLetter(c)) {
                out += QLatin1Char('[') + scalarText(c) + scalarText(otherCase(c)) + QLatin1Char(']');
            } else {
                out += scalarText(c);
            }
            ++i;
            continue;
        }

        if (c == ']') {
            out += QLatin1Char(']');
            inClass = false;
        } else if (c == '[') {
            out += QStringLiteral("\\[");
        } else if (c == '&') {
            out += QStringLiteral("\\&");
        } else if (c == ' ') {
            out += QStringLiteral("\\x{20}");
        } else if (caseInsensitive && isAsciiLetter(c) && at(i + 1) == U'-' && at(i + 2) && at(i + 2) != U']') {
            const char32_t end = *at(i + 2);
            if (!isAsciiLetter(end) || isUpper(end) != isUpper(c))
                throw refuse(QStringLiteral("a mixed range under i is not supported"));
            out += scalarText(c) + QLatin1Char('-') + scalarText(end) + scalarText(otherCase(c)) + QLatin1Char('-')
                   + scalarText(otherCase(end));
            i += 3;
            continue;
        } else if (caseInsensitive && isAsciiLetter(c)) {
            out += scalarText(c) + scalarText(otherCase(c));
        } else {
            out += scalarText(c);
        }
        ++i;
    }
    if (inClass)
        throw refuse(QStringLiteral("unclosed class"));
    return out;
}

GoalRegex GoalRegex::compile(const QString &pattern, const QString &flags)
{
    const QString key = flags + QLatin1Char('/') + pattern;
    Cache &shared = cache();
    {
        QMutexLocker locker(&shared.lock);
        if (const auto found = shared.compiled.constFind(key); found != shared.compiled.constEnd())
            return GoalRegex(*found);
    }
    for (QChar flag : flags) {
        if (flag != QLatin1Char('i'))
            throw GoalBuilderError(QStringLiteral("unsupported regex flag ") + flag + QStringLiteral(" in /") + pattern
                                   + QLatin1Char('/'));
    }
    const QString translated = translate(pattern, !flags.isEmpty());
    auto regex = std::make_shared<const IcuRegex>(translated);
    if (!regex->isValid())
        throw GoalBuilderError(QStringLiteral("regex does not compile: ") + regex->errorText() + QStringLiteral(" in /")
                               + pattern + QLatin1Char('/'));
    QMutexLocker locker(&shared.lock);
    shared.compiled.insert(key, regex);
    return GoalRegex(std::move(regex));
}

std::optional<QString> GoalRegex::Match::group(qsizetype i) const
{
    if (i < 0 || i >= qsizetype(groups.size()) || groups[size_t(i)].start < 0)
        return std::nullopt;
    return substring(groups[size_t(i)]);
}

QString GoalRegex::Match::substring(const Span &span) const
{
    return source.mid(span.start, span.length);
}

std::vector<GoalRegex::Match> GoalRegex::matches(const QString &text, qsizetype limit) const
{
    std::vector<Match> out;
    for (auto &groups : m_regex->matchSpans(text, limit)) {
        const Span whole = groups.front();
        out.push_back(Match{whole, std::move(groups), text});
    }
    return out;
}

std::optional<GoalRegex::Match> GoalRegex::firstMatch(const QString &text) const
{
    auto found = matches(text, 1);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::vector<GoalRegex::Match> GoalRegex::allMatches(const QString &text) const
{
    return matches(text, -1);
}

bool GoalRegex::test(const QString &text) const
{
    return !matches(text, 1).empty();
}

QString GoalRegex::replaced(const QString &text, const QString &replacement, qsizetype limit) const
{
    QString out;
    qsizetype previousEnd = 0;
    for (const auto &groups : m_regex->matchSpans(text, limit)) {
        out += QStringView(text).mid(previousEnd, groups.front().start - previousEnd);
        out += replacement;
        previousEnd = groups.front().start + groups.front().length;
    }
    out += QStringView(text).mid(previousEnd);
    return out;
}

QString GoalRegex::replaceFirst(const QString &text, const QString &replacement) const
{
    return replaced(text, replacement, 1);
}

QString GoalRegex::replaceAll(const QString &text, const QString &replacement) const
{
    return replaced(text, replacement, -1);
}

} // namespace pacted
