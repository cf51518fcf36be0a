#include "PactedKit/Habits/HabitVocabulary.h"

#include "PactedKit/Calendar/Temporal.h"
#include "PactedKit/Records/TextScalars.h"

#include <algorithm>
#include <numeric>

namespace pacted {

namespace HabitCategories {

QString rawValue(HabitCategory category)
{
    switch (category) {
    case HabitCategory::morning: return QStringLiteral("Morning");
    case HabitCategory::nonNegotiables: return QStringLiteral("Non-negotiables");
    case HabitCategory::training: return QStringLiteral("Training");
    case HabitCategory::evening: return QStringLiteral("Evening");
    }
    return {};
}

std::optional<HabitCategory> fromRaw(const QString &raw)
{
    for (const auto category : allCases())
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

const QList<HabitCategory> &allCases()
{
    static const QList<HabitCategory> cases{HabitCategory::morning, HabitCategory::nonNegotiables,
                                            HabitCategory::training, HabitCategory::evening};
    return cases;
}

const QList<HabitCategory> &editorCategories()
{
    static const QList<HabitCategory> cases{HabitCategory::morning, HabitCategory::nonNegotiables,
                                            HabitCategory::evening};
    return cases;
}

QList<HabitCategory> editorChoices(const std::optional<QString> &category)
{
    auto choices = editorCategories();
    if (category && *category == rawValue(HabitCategory::training))
        choices.append(HabitCategory::training);
    return choices;
}

int displayRank(const std::optional<QString> &category)
{
    const auto parsed = category ? fromRaw(*category) : std::nullopt;
    if (!parsed)
        return 3;
    switch (*parsed) {
    case HabitCategory::morning: return 0;
    case HabitCategory::nonNegotiables:
    case HabitCategory::training: return 1;
    case HabitCategory::evening: return 2;
    }
    return 3;
}

QList<Habit> sortedForDisplay(const QList<Habit> &habits)
{
    std::vector<qsizetype> order(size_t(habits.size()));
    std::iota(order.begin(), order.end(), 0);
    std::vector<int> ranks;
    ranks.reserve(order.size());
    for (const auto &habit : habits)
        ranks.push_back(displayRank(habit.category));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (ranks[size_t(a)] != ranks[size_t(b)])
            return ranks[size_t(a)] < ranks[size_t(b)];
        return habits[a].position < habits[b].position;
    });
    QList<Habit> sorted;
    sorted.reserve(habits.size());
    for (const auto index : order)
        sorted.append(habits[index]);
    return sorted;
}

} // namespace HabitCategories

namespace HabitPolarities {

QString rawValue(HabitPolarity polarity)
{
    return polarity == HabitPolarity::build ? QStringLiteral("build") : QStringLiteral("restraint");
}

std::optional<HabitPolarity> fromRaw(const QString &raw)
{
    if (raw == QLatin1String("build"))
        return HabitPolarity::build;
    if (raw == QLatin1String("restraint"))
        return HabitPolarity::restraint;
    return std::nullopt;
}

QString kindValue(HabitPolarity polarity)
{
    return polarity == HabitPolarity::build ? QStringLiteral("build") : QStringLiteral("break");
}

HabitPolarity fromKind(const std::optional<QString> &kind)
{
    if (!kind)
        return HabitPolarity::build;
    static const QSet<QString> restraintKinds{QStringLiteral("break"), QStringLiteral("quit"),
                                              QStringLiteral("avoid"), QStringLiteral("restrain"),
                                              QStringLiteral("abstain")};
    return restraintKinds.contains(kind->trimmed().toLower()) ? HabitPolarity::restraint : HabitPolarity::build;
}

namespace {
bool isNegation(const QString &word)
{
    return word == QLatin1String("never") || HabitText::negationWords().contains(word);
}
} // namespace

HabitPolarity inferred(const QString &label)
{
    const auto words = HabitText::words(label);
    if (words.isEmpty())
        return HabitPolarity::build;
    if (isNegation(words.first())) {
        if (words.size() == 1)
            return HabitPolarity::restraint;
        return HabitText::lapseWords().contains(words[1]) ? HabitPolarity::build : HabitPolarity::restraint;
    }
    static const QStringList phrases{QStringLiteral("-free"),       QStringLiteral(" free of"),
                                     QStringLiteral("free from"),   QStringLiteral("sober"),
                                     QStringLiteral("abstinence"),  QStringLiteral("abstinent"),
                                     QStringLiteral("nothing after"), QStringLiteral("none after")};
    const auto lowered = label.toLower();
    for (const auto &phrase : phrases)
        if (lowered.contains(phrase))
            return HabitPolarity::restraint;
    return HabitPolarity::build;
}

} // namespace HabitPolarities

namespace HabitText {

const QSet<QString> &negationWords()
{
    static const QSet<QString> words{
        QStringLiteral("no"),       QStringLiteral("not"),      QStringLiteral("dont"),
        QStringLiteral("don't"),    QStringLiteral("doesnt"),   QStringLiteral("doesn't"),
        QStringLiteral("stop"),     QStringLiteral("quit"),     QStringLiteral("quitting"),
        QStringLiteral("avoid"),    QStringLiteral("avoiding"), QStringLiteral("skip"),
        QStringLiteral("skipping"), QStringLiteral("cut"),      QStringLiteral("cutting"),
        QStringLiteral("drop"),     QStringLiteral("dropping"), QStringLiteral("zero"),
        QStringLiteral("less"),     QStringLiteral("least"),    QStringLiteral("limit"),
        QStringLiteral("reduce"),   QStringLiteral("abstain"),  QStringLiteral("abstaining")};
    return words;
}

const QSet<QString> &lapseWords()
{
    static const QSet<QString> words{QStringLiteral("skip"),     QStringLiteral("skipping"),
                                     QStringLiteral("miss"),     QStringLiteral("missing"),
                                     QStringLiteral("forget"),   QStringLiteral("forgetting"),
                                     QStringLiteral("neglect")};
    return words;
}

const QStringList &fillerWords()
{
    static const QStringList words{QStringLiteral("more"), QStringLiteral("any"), QStringLiteral("the"),
                                   QStringLiteral("my"),   QStringLiteral("a"),   QStringLiteral("an")};
    return words;
}

QStringList words(const QString &text)
{
    QStringList result;
    QString current;
    const auto lowered = text.toLower();
    for (const char32_t c : lowered.toUcs4()) {
        if (c == U'\'' || text::isAlphanumeric(c)) {
            current.append(QString::fromUcs4(&c, 1));
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

std::optional<QString> freeName(const QString &label)
{
    const auto trimmed = label.trimmed();
    if (HabitPolarities::inferred(trimmed) != HabitPolarity::restraint)
        return std::nullopt;
    auto parts = words(trimmed);
    if (parts.isEmpty() || !(parts.first() == QLatin1String("never") || negationWords().contains(parts.first())))
        return std::nullopt;
    parts.removeFirst();
    if (!parts.isEmpty() && fillerWords().contains(parts.first()))
        parts.removeFirst();
    if (parts.isEmpty() || parts.first().size() <= 2)
        return std::nullopt;
    auto name = stem(parts.first());
    name[0] = name[0].toUpper();
    return name + QStringLiteral("-free");
}

QString stem(const QString &word)
{
    if (word.size() < 6 || !word.endsWith(QLatin1String("ing")))
        return word;
    auto root = word.left(word.size() - 3);
    if (root.size() >= 2 && root[root.size() - 1] == root[root.size() - 2])
        root.chop(1);
    return root;
}

QString checkInWord(HabitPolarity polarity)
{
    return polarity == HabitPolarity::restraint ? QStringLiteral("Won the day") : QStringLiteral("Pacted");
}

} // namespace HabitText

HabitPolarity habitPolarity(const Habit &habit)
{
    if (habit.kind && !habit.kind->isEmpty())
        return HabitPolarities::fromKind(habit.kind);
    return HabitPolarities::inferred(habit.label);
}

bool isBreakHabit(const Habit &habit) { return habitPolarity(habit) == HabitPolarity::restraint; }
bool isBuildHabit(const Habit &habit) { return habitPolarity(habit) == HabitPolarity::build; }
QString checkInWord(const Habit &habit) { return HabitText::checkInWord(habitPolarity(habit)); }

bool showsOnCalendarFlag(const Habit &habit)
{
    return !isBreakHabit(habit) && habit.showOnCalendar && habit.scheduledTime.has_value();
}

bool lacksGoalAndAnchor(const Habit &habit)
{
    return !habit.goalId && (!habit.anchor || habit.anchor->trimmed().isEmpty());
}

std::optional<QDateTime> habitTimestamp(const std::optional<QString> &text)
{
    // A day-only text starts in the device's zone as it was when first asked;
    // asking the system for its zone on every read is slow.
    static const QTimeZone deviceZone = QTimeZone::systemTimeZone();
    return Temporal::date(text, deviceZone);
}

std::optional<QDateTime> habitCreatedDate(const Habit &habit)
{
    return habitTimestamp(habit.createdAt);
}

namespace HabitDueCue {
std::optional<QString> text(const std::optional<QString> &cue, bool notToday)
{
    std::optional<QString> trimmed;
    if (cue && !cue->trimmed().isEmpty())
        trimmed = cue->trimmed();
    if (!notToday)
        return trimmed;
    if (!trimmed)
        return notTodayText;
    return *trimmed + QStringLiteral(" \u00B7 ") + notTodayText.toLower();
}
} // namespace HabitDueCue

QString HabitCheckInAccessibility::actionName() const
{
    return isCheckedIn ? QStringLiteral("Undo check-in") : QStringLiteral("Check in");
}

QString HabitCheckInAccessibility::label() const { return actionName() + QLatin1Char(' ') + habitLabel; }

QString HabitCheckInAccessibility::value() const
{
    return isCheckedIn ? QStringLiteral("Checked in") : QStringLiteral("Not checked in");
}

namespace HabitOccurrence {
bool countsOn(const QDateTime &day, const std::optional<QDateTime> &created, const HabitCalendar &calendar,
              double cutoffHour)
{
    if (!created)
        return true;
    if (calendar.dayOf(*created) != calendar.dayOf(day))
        return true;
    const auto time = created->toTimeZone(calendar.zone).time();
    return cutoffHour >= double(time.hour()) + double(time.minute()) / 60.0;
}
} // namespace HabitOccurrence

bool habitCountsOn(const Habit &habit, const QDateTime &day, const HabitCalendar &calendar, double cutoffHour)
{
    return HabitOccurrence::countsOn(day, habitCreatedDate(habit), calendar, cutoffHour);
}

} // namespace pacted
