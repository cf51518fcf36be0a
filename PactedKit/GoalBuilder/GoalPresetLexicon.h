#pragma once

// Mapping typed words onto the goal catalog without a model: weighted phrase
// groups per preset, anti and suppress phrases, a negation pattern, joiners
// between two goals, area phrases, fillers, vague inputs and role markers give
// one preset, an area, an ambiguity between two presets, "vague" or "none".
// Offsets count Unicode scalars of the input text.

#include "PactedKit/Support/Json.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace pacted {

// The catalog's compiled lexicon.
struct GoalCompiledLexicon
{
    struct Negation
    {
        std::vector<QStringList> leads;
        QStringList verbs;
        QString particle;
        qint64 maxGap = 0;

        PACTED_RECORD_CODING(Negation)
    };
    struct Joiners
    {
        QStringList words;
        QStringList chars;

        PACTED_RECORD_CODING(Joiners)
    };
    struct Group
    {
        double weight = 0;
        QStringList phrases;

        PACTED_RECORD_CODING(Group)
    };
    struct PresetEntry
    {
        QString id;
        QString area;
        QString areaKey;
        std::vector<Group> groups;
        QStringList anti;
        QStringList suppress;

        PACTED_RECORD_CODING(PresetEntry)
    };
    struct AreaEntry
    {
        QString id;
        QString key;
        QStringList phrases;

        PACTED_RECORD_CODING(AreaEntry)
    };

    qint64 version = 0;
    QStringList fillers;
    Negation negation;
    Joiners joiners;
    std::vector<PresetEntry> presets;
    std::vector<AreaEntry> areas;
    QStringList vague;
    std::optional<QStringList> roleMarkers;

    PACTED_RECORD_CODING(GoalCompiledLexicon)
};
PACTED_RECORD_HASH(GoalCompiledLexicon::Negation)
PACTED_RECORD_HASH(GoalCompiledLexicon::Joiners)
PACTED_RECORD_HASH(GoalCompiledLexicon::Group)
PACTED_RECORD_HASH(GoalCompiledLexicon::PresetEntry)
PACTED_RECORD_HASH(GoalCompiledLexicon::AreaEntry)
PACTED_RECORD_HASH(GoalCompiledLexicon)

struct GoalLexiconToken
{
    QString t; // a to z for a word; digits and full stops for a number
    bool num = false;
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const GoalLexiconToken &) const = default;
};

struct GoalLexiconSpan
{
    qint64 start = 0;
    qint64 end = 0;
    QString text;

    PACTED_RECORD_CODING(GoalLexiconSpan)
};
PACTED_RECORD_HASH(GoalLexiconSpan)

// "preset", "ambiguous" ("multiple_goals" or "tie"), "area", "vague" or "none".
struct GoalLexiconResult
{
    QString outcome;
    std::optional<QString> presetId;
    QStringList candidates;
    std::optional<QString> ambiguity;
    std::optional<QString> area;
    std::optional<QString> areaKey;
    std::vector<GoalLexiconSpan> spans;

    PACTED_RECORD_CODING(GoalLexiconResult)
};
PACTED_RECORD_HASH(GoalLexiconResult)

namespace GoalPresetLexicon {

std::vector<GoalLexiconToken> tokenize(const QString &text);
QString normalizedText(const QString &text);
// The text cut at joiner words and characters; joiners belong to no clause.
QStringList splitClauses(const QString &text, const QStringList &joinerWords, const QStringList &joinerChars);

// Throws GoalBuilderError `unknown area key "<key>"` for an area key no
// area entry carries. `prefer` picks which of several matched presets wins.
GoalLexiconResult match(const GoalCompiledLexicon &lexicon, const QString &text,
                        const std::optional<QString> &areaKey = std::nullopt,
                        const std::function<bool(const QString &)> &prefer = {});

} // namespace GoalPresetLexicon

} // namespace pacted
