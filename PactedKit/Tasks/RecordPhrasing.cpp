#include "PactedKit/Tasks/RecordPhrasing.h"

#include "PactedKit/Records/Goal.h"
#include "PactedKit/Calendar/DayKeys.h"
#include "PactedKit/Tasks/LocalizedDateFormat.h"

#include <cmath>

namespace pacted {

namespace RecordWording {

double rounded(double x)
{
    return std::round(x * 10) / 10;
}

QString decimal(double x)
{
    return QString::asprintf("%.1f", rounded(x));
}

QString peopleCount(double x)
{
    const double r = rounded(x);
    if (r == std::trunc(r))
        return QString::number(qint64(r));
    return decimal(r);
}

QString peopleNoun(double x)
{
    return rounded(x) == 1 ? QStringLiteral("person") : QStringLiteral("people");
}

QString weekdayName(const QDateTime &date, const QLocale &locale)
{
    return LocalizedDateFormat::string(date, QStringLiteral("EEEE"), QTimeZone::utc(), locale);
}

QString format(const QString &dayKey, const QString &dateTemplate, const QLocale &locale)
{
    const auto date = RecordLedger::date(dayKey);
    if (!date)
        return dayKey;
    return LocalizedDateFormat::string(*date, dateTemplate, QTimeZone::utc(), locale);
}

} // namespace RecordWording

using namespace RecordWording;

namespace RecordHeadline {

RecordSentence countRuns(const RecordWindow &window, RecordPhrasing phrasing)
{
    if (window.pacted <= 0)
        return {};
    QString tail = QStringLiteral(" pacted this week");
    if (phrasing == RecordPhrasing::countUnderOne && window.index < 1)
        tail += QLatin1Char('.');
    return {{QString::number(window.pacted), RecordTextRun::Role::numeral},
            {tail, RecordTextRun::Role::copy}};
}

namespace {

std::optional<RecordSentence> peopleRuns(const RecordWindow &window, RecordPhrasing phrasing)
{
    const double r = rounded(window.index);
    if (!(r > 0) || (phrasing == RecordPhrasing::countUnderOne && window.index < 1))
        return std::nullopt;
    RecordSentence runs{{QStringLiteral("As productive as "), RecordTextRun::Role::copy},
                        {decimal(r), RecordTextRun::Role::numeral},
                        {QStringLiteral(" ") + peopleNoun(r), RecordTextRun::Role::copy}};
    const double a = rounded(window.agentIndex);
    if (a > 0) {
        const double h = rounded(window.humanIndex);
        if (h > 0) {
            runs.push_back({QStringLiteral(" \u00B7 you "), RecordTextRun::Role::copy});
            runs.push_back({decimal(h), RecordTextRun::Role::numeral});
        }
        runs.push_back({QStringLiteral(" \u00B7 your agents "), RecordTextRun::Role::copy});
        runs.push_back({decimal(a), RecordTextRun::Role::numeral});
    }
    return runs;
}

QString joined(const RecordSentence &runs)
{
    QString out;
    for (const auto &run : runs)
        out += run.text;
    return out;
}

} // namespace

std::vector<RecordSentence> sentences(const RecordWindow &window, RecordPhrasing phrasing)
{
    std::vector<RecordSentence> out;
    auto first = countRuns(window, phrasing);
    if (!first.empty())
        out.push_back(std::move(first));
    if (auto second = peopleRuns(window, phrasing))
        out.push_back(std::move(*second));
    return out;
}

QString countText(const RecordWindow &window, RecordPhrasing phrasing)
{
    return joined(countRuns(window, phrasing));
}

std::optional<QString> peopleText(const RecordWindow &window, RecordPhrasing phrasing)
{
    auto runs = peopleRuns(window, phrasing);
    if (!runs)
        return std::nullopt;
    return joined(*runs);
}

} // namespace RecordHeadline

namespace RecordInsights {

QString hourLabel(int h)
{
    if (h == 24)
        return QStringLiteral("midnight");
    if (h == 12)
        return QStringLiteral("noon");
    if (h >= 13 && h <= 23)
        return QString::number(h - 12) + QStringLiteral(" pm");
    return QString::number(h) + QStringLiteral(" am");
}

namespace {

bool counts(const RecordUnit &u)
{
    return !u.label || u.acceptedAt;
}

QString latestDay(const std::vector<const RecordUnit *> &units, const QString &todayKey)
{
    if (units.empty())
        return todayKey;
    QString best = units.front()->dayKey;
    for (const RecordUnit *u : units) {
        if (daykeys::before(best, u->dayKey))
            best = u->dayKey;
    }
    return best;
}

double dayValue(const RecordDay &day)
{
    return double(day.indexUnits()) / double(day.reference.pactedPerDay);
}

// The week day with the greatest units value, the earliest on ties.
const RecordDay *fullest(const std::vector<const RecordDay *> &weekDays)
{
    const RecordDay *best = nullptr;
    for (const RecordDay *day : weekDays) {
        if (!best || day->indexUnits() > best->indexUnits())
            best = day;
    }
    return best;
}

std::optional<RecordInsight> hourInsight(const std::vector<const RecordUnit *> &weekUnits,
                                         const QString &todayKey, const QTimeZone &zone)
{
    std::map<int, std::vector<const RecordUnit *>> buckets;
    int qualifying = 0;
    for (const RecordUnit *u : weekUnits) {
        if (!counts(*u) || !u->via || *u->via != QLatin1String("client") || !u->at)
            continue;
        const auto moment = daykeys::readMoment(*u->at, zone);
        if (!moment)
            continue;
        const QDateTime local = moment->toTimeZone(zone);
        if (daykeys::format(local.date()) != u->dayKey)
            continue;
        ++qualifying;
        buckets[local.time().hour() / 3].push_back(u);
    }
    if (qualifying < 5)
        return std::nullopt;
    int bestBucket = -1;
    size_t bestCount = 0;
    for (const auto &[bucket, units] : buckets) {
        if (units.size() > bestCount) {
            bestBucket = bucket;
            bestCount = units.size();
        }
    }
    if (double(bestCount) / double(qualifying) < 0.6)
        return std::nullopt;
    return RecordInsight{QStringLiteral("hour"),
                         QStringLiteral("Most pacted things landed before ")
                             + hourLabel((bestBucket + 1) * 3) + QStringLiteral(" this week."),
                         latestDay(buckets[bestBucket], todayKey)};
}

} // namespace

std::vector<RecordInsight> make(const RecordLedger &ledger, const QString &todayKey,
                                const QHash<QUuid, QString> &habitLabels,
                                const QSet<QUuid> &goalIDs, const QTimeZone &localZone,
                                const QLocale &locale)
{
    std::vector<RecordInsight> out;
    auto add = [&](std::optional<RecordInsight> insight) {
        if (insight && out.size() < 3)
            out.push_back(std::move(*insight));
    };

    const auto weekKeys = RecordLedger::dayKeys(todayKey, 7);
    const QSet<QString> weekKeySet(weekKeys.begin(), weekKeys.end());
    std::vector<const RecordDay *> weekDays;
    for (const QString &key : weekKeys) {
        auto it = ledger.days.find(key);
        if (it != ledger.days.end())
            weekDays.push_back(&it->second);
    }
    std::vector<const RecordUnit *> allUnits;
    std::vector<const RecordUnit *> weekUnits;
    for (auto it = ledger.insightUnitsByKey.cbegin(); it != ledger.insightUnitsByKey.cend(); ++it) {
        allUnits.push_back(&it.value());
        if (weekKeySet.contains(it->dayKey))
            weekUnits.push_back(&it.value());
    }
    // A stable order, so groups and ties never depend on hashing.
    auto byLedgerKey = [](const RecordUnit *a, const RecordUnit *b) {
        return RecordUnit::unitOrder(*a, *b);
    };
    std::sort(allUnits.begin(), allUnits.end(), byLedgerKey);
    std::sort(weekUnits.begin(), weekUnits.end(), byLedgerKey);

    // 1. today
    if (auto it = ledger.days.find(todayKey); it != ledger.days.end()) {
        const double d = dayValue(it->second);
        if (d >= 1)
            add(RecordInsight{QStringLiteral("today"),
                              QStringLiteral("Today so far holds the work of ") + peopleCount(d)
                                  + QLatin1Char(' ') + peopleNoun(d) + QLatin1Char('.'),
                              todayKey});
    }
    // 2. fullest
    if (const RecordDay *day = fullest(weekDays)) {
        const double d = dayValue(*day);
        const auto date = RecordLedger::date(day->dayKey);
        if (d >= 1 && day->dayKey != todayKey && date)
            add(RecordInsight{QStringLiteral("fullest"),
                              weekdayName(*date, locale) + QStringLiteral(" held the work of ")
                                  + peopleCount(d) + QLatin1Char(' ') + peopleNoun(d)
                                  + QLatin1Char('.'),
                              day->dayKey});
    }
    // 3. plurality
    {
        qint64 total = 0;
        for (const RecordDay *day : weekDays)
            total += day->indexUnits();
        const RecordDay *day = fullest(weekDays);
        if (total >= 5 && day) {
            const auto date = RecordLedger::date(day->dayKey);
            if (double(day->indexUnits()) / double(total) >= 0.4 && date)
                add(RecordInsight{QStringLiteral("plurality"),
                                  QStringLiteral("Most of this week landed on ")
                                      + weekdayName(*date, locale) + QLatin1Char('.'),
                                  day->dayKey});
        }
    }
    // 4. hour
    add(hourInsight(weekUnits, todayKey, localZone));
    // 5. goals
    {
        const auto monthKeys = RecordLedger::dayKeys(todayKey, 30);
        const QSet<QString> monthKeySet(monthKeys.begin(), monthKeys.end());
        std::vector<const RecordUnit *> goalUnits;
        QSet<QUuid> goals;
        for (const RecordUnit *u : allUnits) {
            if (!monthKeySet.contains(u->dayKey) || !counts(*u) || !u->goalID)
                continue;
            if (u->kind != RecordUnitKind::task && u->kind != RecordUnitKind::agentTask)
                continue;
            if (!goalIDs.isEmpty() && !goalIDs.contains(*u->goalID))
                continue;
            goalUnits.push_back(u);
            goals.insert(*u->goalID);
        }
        const qsizetype n = goals.size();
        if (n >= 1)
            add(RecordInsight{QStringLiteral("goals"),
                              QString::number(n) + QStringLiteral(" goal")
                                  + (n == 1 ? QString() : QStringLiteral("s"))
                                  + QStringLiteral(" moved this month."),
                              latestDay(goalUnits, todayKey)});
    }
    // 6. habit
    {
        std::map<QString, std::pair<QUuid, std::vector<const RecordUnit *>>> groups;
        for (const RecordUnit *u : allUnits) {
            if ((u->kind != RecordUnitKind::habit && u->kind != RecordUnitKind::agentHabit)
                || !counts(*u))
                continue;
            const qsizetype bar = u->key.indexOf(QLatin1Char('|'));
            const QStringView head = bar < 0 ? QStringView(u->key) : QStringView(u->key).left(bar);
            const auto id = wire::parseUuid(head);
            if (!id)
                continue;
            auto &group = groups[wire::uuidText(*id)];
            group.first = *id;
            group.second.push_back(u);
        }
        const std::pair<QUuid, std::vector<const RecordUnit *>> *best = nullptr;
        for (const auto &[text, group] : groups) { // ascending upper-case UUID text
            if (group.second.size() >= 5 && (!best || group.second.size() > best->second.size()))
                best = &group;
        }
        if (best) {
            QString name = habitLabels.value(best->first);
            if (!habitLabels.contains(best->first))
                name = best->second.empty() ? QStringLiteral("A habit") : best->second.front()->title;
            const auto startKeys = RecordLedger::dayKeys(todayKey, 90);
            const QString start = startKeys.empty() ? todayKey : startKeys.front();
            add(RecordInsight{QStringLiteral("habit"),
                              name + QStringLiteral(" showed up ")
                                  + QString::number(best->second.size())
                                  + QStringLiteral(" times since ")
                                  + format(start, QStringLiteral("MMMM"), locale)
                                  + QLatin1Char('.'),
                              latestDay(best->second, todayKey)});
        }
    }
    // 7. focus
    {
        std::vector<const RecordUnit *> focusUnits;
        qint64 minutes = 0;
        for (const RecordUnit *u : weekUnits) {
            if (u->kind != RecordUnitKind::focus || !counts(*u))
                continue;
            focusUnits.push_back(u);
            minutes += std::max<qint64>(u->minutes.value_or(0), 0);
        }
        if (minutes >= 60)
            add(RecordInsight{QStringLiteral("focus"),
                              peopleCount(double(minutes) / 60) + QStringLiteral(" h in focus this week."),
                              latestDay(focusUnits, todayKey)});
    }
    // 8. accepted
    {
        std::map<QString, std::vector<const RecordUnit *>> byLabel;
        for (const RecordUnit *u : weekUnits) {
            if (u->kind == RecordUnitKind::agentTask && u->label && u->acceptedAt)
                byLabel[*u->label].push_back(u);
        }
        const std::pair<const QString, std::vector<const RecordUnit *>> *best = nullptr;
        for (const auto &entry : byLabel) {
            if (!best || entry.second.size() > best->second.size())
                best = &entry;
        }
        if (best) {
            const size_t n = best->second.size();
            add(RecordInsight{QStringLiteral("accepted"),
                              best->first + QStringLiteral(" closed ") + QString::number(n)
                                  + QStringLiteral(" task") + (n == 1 ? QString() : QStringLiteral("s"))
                                  + QStringLiteral(" you accepted this week."),
                              latestDay(best->second, todayKey)});
        }
    }
    // 9. waiting
    {
        std::vector<const RecordUnit *> waiting;
        for (const RecordUnit *u : allUnits) {
            if (u->isPending())
                waiting.push_back(u);
        }
        const size_t n = waiting.size();
        if (n >= 1)
            add(RecordInsight{QStringLiteral("waiting"),
                              QString::number(n) + QStringLiteral(" thing")
                                  + (n == 1 ? QStringLiteral(" is") : QStringLiteral("s are"))
                                  + QStringLiteral(" waiting for you."),
                              latestDay(waiting, todayKey)});
    }
    return out;
}

std::vector<RecordInsight> make(const RecordLedger &ledger, const QString &todayKey,
                                const QHash<QUuid, QString> &habitLabels,
                                const std::vector<Goal> &goals, const QTimeZone &localZone,
                                const QLocale &locale)
{
    QSet<QUuid> ids;
    for (const auto &goal : goals)
        ids.insert(goal.id);
    return make(ledger, todayKey, habitLabels, ids, localZone, locale);
}

} // namespace RecordInsights

} // namespace pacted
