#include "PactedKit/GoalBuilder/GoalPresetLexicon.h"

#include "PactedKit/GoalBuilder/GoalBuilderError.h"

#include <algorithm>

namespace pacted {

namespace {

const auto &negationFields()
{
    using T = GoalCompiledLexicon::Negation;
    static const auto table = std::tuple{
        field("leads", &T::leads, Rule::Required),
        field("verbs", &T::verbs, Rule::Required),
        field("particle", &T::particle, Rule::Required),
        field("maxGap", &T::maxGap, Rule::Required),
    };
    return table;
}

const auto &joinersFields()
{
    using T = GoalCompiledLexicon::Joiners;
    static const auto table = std::tuple{
        field("words", &T::words, Rule::Required),
        field("chars", &T::chars, Rule::Required),
    };
    return table;
}

const auto &groupFields()
{
    using T = GoalCompiledLexicon::Group;
    static const auto table = std::tuple{
        field("weight", &T::weight, Rule::Required),
        field("phrases", &T::phrases, Rule::Required),
    };
    return table;
}

const auto &presetEntryFields()
{
    using T = GoalCompiledLexicon::PresetEntry;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),         field("area", &T::area, Rule::Required),
        field("areaKey", &T::areaKey, Rule::Required), field("groups", &T::groups, Rule::Required),
        field("anti", &T::anti, Rule::Required),     field("suppress", &T::suppress, Rule::Required),
    };
    return table;
}

const auto &areaEntryFields()
{
    using T = GoalCompiledLexicon::AreaEntry;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("key", &T::key, Rule::Required),
        field("phrases", &T::phrases, Rule::Required),
    };
    return table;
}

const auto &lexiconFields()
{
    using T = GoalCompiledLexicon;
    static const auto table = std::tuple{
        field("version", &T::version, Rule::Required),   field("fillers", &T::fillers, Rule::Required),
        field("negation", &T::negation, Rule::Required), field("joiners", &T::joiners, Rule::Required),
        field("presets", &T::presets, Rule::Required),   field("areas", &T::areas, Rule::Required),
        field("vague", &T::vague, Rule::Required),       field("roleMarkers", &T::roleMarkers, Rule::Optional),
    };
    return table;
}

const auto &spanFields()
{
    using T = GoalLexiconSpan;
    static const auto table = std::tuple{
        field("start", &T::start, Rule::Required),
        field("end", &T::end, Rule::Required),
        field("text", &T::text, Rule::Required),
    };
    return table;
}

const auto &resultFields()
{
    using T = GoalLexiconResult;
    static const auto table = std::tuple{
        field("outcome", &T::outcome, Rule::Required),     field("presetId", &T::presetId, Rule::Optional),
        field("candidates", &T::candidates, Rule::Required), field("ambiguity", &T::ambiguity, Rule::Optional),
        field("area", &T::area, Rule::Optional),           field("areaKey", &T::areaKey, Rule::Optional),
        field("spans", &T::spans, Rule::Required),
    };
    return table;
}

using Scalars = QList<uint>;
using Tokens = std::vector<GoalLexiconToken>;

bool isApostrophe(uint c)
{
    return c == 0x27 || c == 0x2019 || c == 0x2018 || c == 0x2BC;
}

// The scalar's compatibility decomposition without combining marks, lower-cased.
QString foldScalar(uint scalar)
{
    const char32_t c = char32_t(scalar);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return QString(QChar(char16_t(c)));
    if (c >= 'A' && c <= 'Z')
        return QString(QChar(char16_t(c + 32)));
    const QList<uint> decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD).toUcs4();
    QList<uint> kept;
    for (uint d : decomposed) {
        if (d < 0x300 || d > 0x36F)
            kept << d;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size()).toLower();
}

bool isDigitFold(const QString &fold)
{
    return fold.size() == 1 && fold[0] >= QLatin1Char('0') && fold[0] <= QLatin1Char('9');
}

bool isLetterFold(const QString &fold)
{
    if (fold.isEmpty())
        return false;
    return std::all_of(fold.begin(), fold.end(), [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); });
}

Tokens tokenizeScalars(const Scalars &s)
{
    Tokens tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        if (isApostrophe(s[i])) {
            ++i;
            continue;
        }
        const QString fold = foldScalar(s[i]);
        if (isDigitFold(fold)) {
            const qsizetype start = i;
            QString text;
            while (i < n) {
                const QString f = foldScalar(s[i]);
                if (isDigitFold(f)) {
                    text += f;
                    ++i;
                } else if ((f == QLatin1String(",") || f == QLatin1String(".")) && i + 1 < n && isDigitFold(foldScalar(s[i + 1]))) {
                    if (f == QLatin1String("."))
                        text += QLatin1Char('.');
                    ++i;
                } else {
                    break;
                }
            }
            tokens.push_back(GoalLexiconToken{text, true, start, i});
            continue;
        }
        if (!isLetterFold(fold)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        qsizetype end = i;
        QString text;
        while (i < n) {
            if (isApostrophe(s[i])) {
                ++i;
                continue;
            }
            const QString f = foldScalar(s[i]);
            if (!isLetterFold(f))
                break;
            text += f;
            ++i;
            end = i;
        }
        tokens.push_back(GoalLexiconToken{text, false, start, end});
        // A trailing apostrophe run was consumed; resume right after the word's
        // last letter so it is skipped as a separator anyway.
        i = std::max(end, i);
    }
    return tokens;
}

QString scalarText(const Scalars &s, qint64 start, qint64 end)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(s.constData() + start), end - start);
}

bool pieceMatches(const QString &piece, const GoalLexiconToken &token)
{
    if (piece == QLatin1String("*"))
        return true;
    if (piece == QLatin1String("#"))
        return token.num;
    if (piece.endsWith(QLatin1Char('*')))
        return !token.num && token.t.startsWith(QStringView(piece).chopped(1));
    return !piece.isEmpty() && token.t == piece;
}

// Every (start, end) token range where the phrase's pieces match in a row.
std::vector<std::pair<qsizetype, qsizetype>> findPhrase(const QString &phrase, const Tokens &tokens)
{
    std::vector<std::pair<qsizetype, qsizetype>> found;
    const QStringList pieces = phrase.split(QLatin1Char(' '));
    const qsizetype count = pieces.size();
    for (qsizetype start = 0; start + count <= qsizetype(tokens.size()); ++start) {
        bool all = true;
        for (qsizetype k = 0; k < count && all; ++k)
            all = pieceMatches(pieces[k], tokens[size_t(start + k)]);
        if (all)
            found.emplace_back(start, start + count);
    }
    return found;
}

QString tokenText(const Tokens &tokens, qsizetype index)
{
    return index >= 0 && index < qsizetype(tokens.size()) ? tokens[size_t(index)].t : QString();
}

bool isNegated(const Tokens &tokens, qsizetype s, const GoalCompiledLexicon::Negation &negation)
{
    const qint64 maxGap = std::max<qint64>(negation.maxGap, 0);
    for (qint64 g = 0; g <= maxGap; ++g) {
        const qsizetype particleAt = s - 1 - g;
        if (particleAt < 0 || tokenText(tokens, particleAt) != negation.particle)
            continue;
        const qsizetype verbAt = s - 2 - g;
        if (!negation.verbs.contains(tokenText(tokens, verbAt)))
            continue;
        for (const QStringList &lead : negation.leads) {
            const qsizetype from = verbAt - lead.size();
            if (from < 0 && !lead.isEmpty())
                continue;
            bool all = true;
            for (qsizetype k = 0; k < lead.size() && all; ++k)
                all = tokenText(tokens, from + k) == lead[k];
            if (all)
                return true;
        }
    }
    return false;
}

bool hasJoinerBetween(const Scalars &s, const Tokens &tokens, qsizetype a, qsizetype b, const GoalCompiledLexicon::Joiners &joiners)
{
    if (!(0 <= a && a < b && b < qsizetype(tokens.size())))
        return false;
    for (qsizetype i = a + 1; i < b; ++i) {
        if (!tokens[size_t(i)].num && joiners.words.contains(tokens[size_t(i)].t))
            return true;
    }
    for (qsizetype i = a; i < b; ++i) {
        for (qint64 p = tokens[size_t(i)].end; p < tokens[size_t(i + 1)].start; ++p) {
            if (joiners.chars.contains(scalarText(s, p, p + 1)))
                return true;
        }
    }
    return false;
}

Tokens cutAtRoleMarker(const Scalars &s, Tokens tokens, const QStringList &markers)
{
    if (markers.isEmpty())
        return tokens;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].num || !markers.contains(tokens[i].t))
            continue;
        qsizetype p = tokens[i].end;
        while (p < s.size() && (s[p] == '\t' || s[p] == ' ' || s[p] == 0xA0))
            ++p;
        if (p < s.size() && s[p] == ':') {
            tokens.resize(i);
            return tokens;
        }
    }
    return tokens;
}

QStringList stripLeadingFiller(const QStringList &words, const QStringList &fillers)
{
    for (const QString &filler : fillers) {
        const QStringList pieces = filler.split(QLatin1Char(' '));
        if (pieces.size() >= words.size())
            continue;
        if (std::equal(pieces.begin(), pieces.end(), words.begin()))
            return words.mid(pieces.size());
    }
    return words;
}

struct Occurrence
{
    QString preset;
    QString area;
    QString areaKey;
    qint64 order = 0;
    double score = 0;
    qsizetype s = 0;
    qsizetype e = 0;
};

GoalLexiconSpan spanOf(const Scalars &s, const Tokens &tokens, qsizetype first, qsizetype pastLast)
{
    const qint64 start = tokens[size_t(first)].start;
    const qint64 end = tokens[size_t(pastLast - 1)].end;
    return GoalLexiconSpan{start, end, scalarText(s, start, end)};
}

GoalLexiconResult presetResult(const Occurrence &o, const Scalars &s, const Tokens &tokens)
{
    GoalLexiconResult result;
    result.outcome = QStringLiteral("preset");
    result.presetId = o.preset;
    result.candidates = QStringList{o.preset};
    result.area = o.area;
    result.areaKey = o.areaKey;
    result.spans = {spanOf(s, tokens, o.s, o.e)};
    return result;
}

GoalLexiconResult ambiguous(const QString &why, const Occurrence &x, const Occurrence &y, const Scalars &s, const Tokens &tokens)
{
    GoalLexiconResult result;
    result.outcome = QStringLiteral("ambiguous");
    result.ambiguity = why;
    result.candidates = QStringList{x.preset, y.preset};
    result.spans = {spanOf(s, tokens, x.s, x.e), spanOf(s, tokens, y.s, y.e)};
    return result;
}

GoalLexiconResult plainOutcome(const char *outcome)
{
    GoalLexiconResult result;
    result.outcome = QString::fromLatin1(outcome);
    return result;
}

bool overlapsAny(const std::pair<qsizetype, qsizetype> &range, const std::vector<std::pair<qsizetype, qsizetype>> &ranges)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [&range](const auto &r) { return range.first < r.second && r.first < range.second; });
}

// The entry's occurrence, or nothing when it is ruled out or scores nothing.
std::optional<Occurrence> scoreEntry(const GoalCompiledLexicon::PresetEntry &entry, qint64 order, const Tokens &tokens,
                                     const GoalCompiledLexicon::Negation &negation)
{
    for (const QString &phrase : entry.anti) {
        for (const auto &found : findPhrase(phrase, tokens)) {
            if (!isNegated(tokens, found.first, negation))
                return std::nullopt;
        }
    }
    std::vector<std::pair<qsizetype, qsizetype>> suppressed;
    for (const QString &phrase : entry.suppress) {
        const auto found = findPhrase(phrase, tokens);
        suppressed.insert(suppressed.end(), found.begin(), found.end());
    }

    double score = 0;
    bool anyGroup = false;
    std::optional<std::pair<qsizetype, qsizetype>> span;
    for (const auto &group : entry.groups) {
        std::optional<std::pair<qsizetype, qsizetype>> best;
        for (const QString &phrase : group.phrases) {
            for (const auto &found : findPhrase(phrase, tokens)) {
                if (overlapsAny(found, suppressed))
                    continue;
                if (isNegated(tokens, found.first, negation))
                    return std::nullopt;
                if (!best || found.first < best->first || (found.first == best->first && found.second > best->second))
                    best = found;
            }
        }
        if (!best)
            continue;
        anyGroup = true;
        score += group.weight;
        if (!span)
            span = best;
    }
    if (!anyGroup || score == 0)
        return std::nullopt;
    return Occurrence{entry.id, entry.area, entry.areaKey, order, score, span->first, span->second};
}

} // namespace

PACTED_DEFINE_RECORD_CODING(GoalCompiledLexicon::Negation, negationFields)
PACTED_DEFINE_RECORD_CODING(GoalCompiledLexicon::Joiners, joinersFields)
PACTED_DEFINE_RECORD_CODING(GoalCompiledLexicon::Group, groupFields)
PACTED_DEFINE_RECORD_CODING(GoalCompiledLexicon::PresetEntry, presetEntryFields)
PACTED_DEFINE_RECORD_CODING(GoalCompiledLexicon::AreaEntry, areaEntryFields)
PACTED_DEFINE_RECORD_CODING(GoalCompiledLexicon, lexiconFields)
PACTED_DEFINE_RECORD_CODING(GoalLexiconSpan, spanFields)
PACTED_DEFINE_RECORD_CODING(GoalLexiconResult, resultFields)

namespace GoalPresetLexicon {

std::vector<GoalLexiconToken> tokenize(const QString &text)
{
    return tokenizeScalars(text.toUcs4());
}

QString normalizedText(const QString &text)
{
    QStringList parts;
    for (const auto &token : tokenize(text))
        parts << token.t;
    return parts.join(QLatin1Char(' '));
}

QStringList splitClauses(const QString &text, const QStringList &joinerWords, const QStringList &joinerChars)
{
    const Scalars s = text.toUcs4();
    const Tokens tokens = tokenizeScalars(s);
    QStringList clauses;
    std::optional<std::pair<qint64, qint64>> run;
    const auto flush = [&] {
        if (run)
            clauses << scalarText(s, run->first, run->second);
        run.reset();
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const auto &token = tokens[i];
        if (i > 0) {
            for (qint64 p = tokens[i - 1].end; p < token.start; ++p) {
                if (joinerChars.contains(scalarText(s, p, p + 1))) {
                    flush();
                    break;
                }
            }
        }
        if (!token.num && joinerWords.contains(token.t)) {
            flush();
            continue;
        }
        if (run)
            run->second = token.end;
        else
            run = std::make_pair(token.start, token.end);
    }
    flush();
    return clauses;
}

GoalLexiconResult match(const GoalCompiledLexicon &lexicon, const QString &text, const std::optional<QString> &areaKey,
                        const std::function<bool(const QString &)> &prefer)
{
    if (areaKey) {
        const bool known = std::any_of(lexicon.areas.begin(), lexicon.areas.end(), [&](const auto &a) { return a.key == *areaKey; });
        if (!known)
            throw GoalBuilderError(QStringLiteral("unknown area key \"") + *areaKey + QLatin1Char('"'));
    }
    const Scalars s = text.toUcs4();
    const Tokens tokens = cutAtRoleMarker(s, tokenizeScalars(s), lexicon.roleMarkers.value_or(QStringList{}));

    std::vector<Occurrence> occurrences;
    for (size_t i = 0; i < lexicon.presets.size(); ++i) {
        if (auto o = scoreEntry(lexicon.presets[i], qint64(i), tokens, lexicon.negation))
            occurrences.push_back(std::move(*o));
    }
    if (areaKey) {
        for (auto &o : occurrences) {
            if (o.areaKey == *areaKey)
                o.score += 0.5;
        }
    }
    std::stable_sort(occurrences.begin(), occurrences.end(), [](const Occurrence &a, const Occurrence &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.order < b.order;
    });

    if (occurrences.empty()) {
        const GoalCompiledLexicon::AreaEntry *foundArea = nullptr;
        std::pair<qsizetype, qsizetype> firstHit;
        int areasFound = 0;
        for (const auto &area : lexicon.areas) {
            std::optional<std::pair<qsizetype, qsizetype>> hit;
            for (const QString &phrase : area.phrases) {
                const auto found = findPhrase(phrase, tokens);
                if (!found.empty()) {
                    hit = found.front();
                    break;
                }
            }
            if (hit) {
                ++areasFound;
                if (!foundArea) {
                    foundArea = &area;
                    firstHit = *hit;
                }
            }
        }
        if (areasFound == 1) {
            GoalLexiconResult result = plainOutcome("area");
            result.area = foundArea->id;
            result.areaKey = foundArea->key;
            result.spans = {spanOf(s, tokens, firstHit.first, firstHit.second)};
            return result;
        }
        QStringList words;
        for (const auto &token : tokens)
            words << token.t;
        const QString normal = stripLeadingFiller(words, lexicon.fillers).join(QLatin1Char(' '));
        if (!normal.isEmpty() && lexicon.vague.contains(normal))
            return plainOutcome("vague");
        return plainOutcome("none");
    }
    if (occurrences.size() == 1)
        return presetResult(occurrences.front(), s, tokens);

    const Occurrence &a = occurrences[0];
    const Occurrence &b = occurrences[1];
    const Occurrence &earlier = b.s < a.s ? b : a;
    const Occurrence &later = b.s < a.s ? a : b;
    if (hasJoinerBetween(s, tokens, earlier.e - 1, later.s, lexicon.joiners))
        return ambiguous(QStringLiteral("multiple_goals"), a, b, s, tokens);
    if (prefer) {
        const auto x = std::find_if(occurrences.begin(), occurrences.end(), [&](const Occurrence &o) { return prefer(o.preset); });
        if (x != occurrences.end()) {
            const auto y = std::find_if(occurrences.begin(), occurrences.end(),
                                        [&](const Occurrence &o) { return o.preset != x->preset && o.areaKey == x->areaKey; });
            if (y != occurrences.end())
                return ambiguous(QStringLiteral("tie"), *x, *y, s, tokens);
            return presetResult(*x, s, tokens);
        }
    }
    if (!(b.score < a.score))
        return ambiguous(QStringLiteral("tie"), a, b, s, tokens);
    return presetResult(a, s, tokens);
}

} // namespace GoalPresetLexicon

} // namespace pacted
