#include "PactedKit/Tasks/RecordLedger.h"

#include "PactedKit/Calendar/DayKeys.h"

#include <algorithm>

namespace pacted {

// --- units ------------------------------------------------------------------

QString RecordUnit::group(RecordUnitKind kind)
{
    switch (kind) {
    case RecordUnitKind::habit:
    case RecordUnitKind::agentHabit:
        return QStringLiteral("habit");
    case RecordUnitKind::task:
    case RecordUnitKind::agentTask:
        return QStringLiteral("task");
    case RecordUnitKind::focus:
        return QStringLiteral("focus");
    }
    return {};
}

QString RecordUnit::ledgerKey() const
{
    return group(kind) + QLatin1Char('|') + key;
}

bool RecordUnit::isApproximate() const
{
    if (!via)
        return true;
    if (*via == QLatin1String("client"))
        return false;
    if (*via == QLatin1String("health"))
        return kind != RecordUnitKind::habit && kind != RecordUnitKind::agentHabit;
    return true;
}

RecordCounter RecordUnit::counter() const
{
    if (isPending())
        return RecordCounter::pending;
    switch (kind) {
    case RecordUnitKind::habit:
        return RecordCounter::habits;
    case RecordUnitKind::task:
        return RecordCounter::tasks;
    case RecordUnitKind::focus:
        return RecordCounter::focus;
    case RecordUnitKind::agentHabit:
    case RecordUnitKind::agentTask:
        return RecordCounter::agentAccepted;
    }
    return RecordCounter::pending;
}

bool RecordUnit::unitOrder(const RecordUnit &a, const RecordUnit &b)
{
    const QString atA = a.at.value_or(QString());
    const QString atB = b.at.value_or(QString());
    if (atA != atB)
        return daykeys::before(atA, atB);
    return daykeys::before(a.ledgerKey(), b.ledgerKey());
}

size_t qHash(const RecordUnit &u, size_t seed) noexcept
{
    seed = hashValue(u.kind, seed);
    seed = hashValue(u.key, seed);
    seed = hashValue(u.dayKey, seed);
    seed = hashValue(u.at, seed);
    seed = hashValue(u.via, seed);
    seed = hashValue(u.label, seed);
    seed = hashValue(u.acceptedAt, seed);
    seed = hashValue(u.title, seed);
    seed = hashValue(u.goalID, seed);
    return hashValue(u.minutes, seed);
}

// --- days -------------------------------------------------------------------

RecordDay::RecordDay(const RecordDayRow &row, const RecordReference &ref)
    : dayKey(row.day), habits(std::max<qint64>(row.habits, 0)),
      tasks(std::max<qint64>(row.tasks, 0)), focus(std::max<qint64>(row.focus, 0)),
      agentAccepted(std::max<qint64>(row.agentAccepted, 0)),
      pending(std::max<qint64>(row.pending, 0)), approximate(row.approximate),
      source(RecordSource::server), reference(ref)
{
}

RecordDay::RecordDay(const QString &key, const std::vector<RecordUnit> &units,
                     const std::optional<RecordActivity> &dayActivity, const RecordReference &ref)
    : dayKey(key), source(RecordSource::local), activity(dayActivity), reference(ref)
{
    for (const auto &unit : units)
        insert(unit);
}

qint64 &RecordDay::counter(RecordCounter which)
{
    switch (which) {
    case RecordCounter::habits:
        return habits;
    case RecordCounter::tasks:
        return tasks;
    case RecordCounter::focus:
        return focus;
    case RecordCounter::agentAccepted:
        return agentAccepted;
    case RecordCounter::pending:
        return pending;
    }
    return pending;
}

void RecordDay::recomputeApproximate()
{
    approximate = std::any_of(unitsByKey.cbegin(), unitsByKey.cend(),
                              [](const RecordUnit &u) { return u.isApproximate(); });
}

void RecordDay::insert(const RecordUnit &unit)
{
    if (source == RecordSource::server || unit.dayKey != dayKey)
        return;
    const QString key = unit.ledgerKey();
    auto it = unitsByKey.find(key);
    if (it != unitsByKey.end()) {
        qint64 &old = counter(it->counter());
        old = std::max<qint64>(old - 1, 0);
        *it = unit;
    } else {
        unitsByKey.insert(key, unit);
    }
    ++counter(unit.counter());
    recomputeApproximate();
}

std::optional<RecordUnit> RecordDay::remove(const QString &ledgerKey)
{
    if (source == RecordSource::server)
        return std::nullopt;
    auto it = unitsByKey.find(ledgerKey);
    if (it == unitsByKey.end())
        return std::nullopt;
    const RecordUnit unit = *it;
    unitsByKey.erase(it);
    qint64 &c = counter(unit.counter());
    c = std::max<qint64>(c - 1, 0);
    recomputeApproximate();
    return unit;
}

qint64 RecordDay::personUnits() const
{
    return std::min(habits, reference.caps.habits) + std::min(tasks, reference.caps.tasks)
           + std::min(focus, reference.caps.focus);
}

qint64 RecordDay::indexUnits() const
{
    return personUnits() + std::min(agentAccepted, reference.caps.agents);
}

double RecordDay::index() const
{
    return double(indexUnits()) / double(reference.pactedPerDay);
}

std::vector<RecordUnit> RecordDay::units() const
{
    std::vector<RecordUnit> out(unitsByKey.cbegin(), unitsByKey.cend());
    std::sort(out.begin(), out.end(), RecordUnit::unitOrder);
    return out;
}

// --- snapshot ---------------------------------------------------------------

Decoded<RecordAccountScope> RecordAccountScope::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    RecordAccountScope out;
    auto id = json.find("userID");
    if (id == json.end() || id->is_null())
        return decodingFailure(QStringLiteral("missing key"), QStringLiteral("userID"));
    auto uuid = Codec<QUuid>::decode(*id);
    if (!uuid)
        return tl::unexpected(uuid.error().prefixed(QStringLiteral("userID")));
    out.userID = *uuid;
    auto generation = json.find("generation");
    if (generation == json.end() || generation->is_null())
        return decodingFailure(QStringLiteral("missing key"), QStringLiteral("generation"));
    if (generation->is_number_unsigned())
        out.generation = generation->get<quint64>();
    else if (auto n = wire::readInteger(*generation); n && *n >= 0)
        out.generation = quint64(*n);
    else
        return decodingFailure(QStringLiteral("expected a non-negative integer"),
                               QStringLiteral("generation"));
    return out;
}

nlohmann::json RecordAccountScope::toJson() const
{
    return nlohmann::json{{"userID", wire::toUtf8(wire::uuidText(userID))},
                          {"generation", generation}};
}

size_t qHash(const RecordAccountScope &value, size_t seed) noexcept
{
    return QtPrivate::QHashCombine()(QtPrivate::QHashCombine()(seed, value.userID),
                                     value.generation);
}

Decoded<RecordServerSnapshot> RecordServerSnapshot::fromJson(const nlohmann::json &json)
{
    if (!json.is_object())
        return decodingFailure(QStringLiteral("expected an object"));
    RecordServerSnapshot out;
    auto scope = json.find("scope");
    if (scope == json.end() || scope->is_null())
        return decodingFailure(QStringLiteral("missing key"), QStringLiteral("scope"));
    auto decodedScope = RecordAccountScope::fromJson(*scope);
    if (!decodedScope)
        return tl::unexpected(decodedScope.error().prefixed(QStringLiteral("scope")));
    out.scope = *decodedScope;
    auto fetched = json.find("fetchedAt");
    if (fetched == json.end() || fetched->is_null())
        return decodingFailure(QStringLiteral("missing key"), QStringLiteral("fetchedAt"));
    auto seconds = wire::readDouble(*fetched);
    if (!seconds)
        return decodingFailure(QStringLiteral("expected a number"), QStringLiteral("fetchedAt"));
    out.fetchedAt = wire::dateFromSecondsSinceReferenceDate(*seconds);
    auto days = json.find("days");
    if (days == json.end() || days->is_null())
        return decodingFailure(QStringLiteral("missing key"), QStringLiteral("days"));
    auto rows = Codec<std::vector<RecordDayRow>>::decode(*days);
    if (!rows)
        return tl::unexpected(rows.error().prefixed(QStringLiteral("days")));
    out.days = std::move(*rows);
    return out;
}

nlohmann::json RecordServerSnapshot::toJson() const
{
    nlohmann::json rows = nlohmann::json::array();
    for (const auto &row : days)
        rows.push_back(row.toJson());
    return nlohmann::json{{"scope", scope.toJson()},
                          {"fetchedAt", wire::encodeDouble(wire::secondsSinceReferenceDate(fetchedAt))},
                          {"days", rows}};
}

// --- deltas and the ledger --------------------------------------------------

RecordDelta RecordDelta::make(RecordUnitKind kind, const QString &key, const QString &dayKey,
                              bool added, std::optional<QString> at, std::optional<QString> via,
                              std::optional<QString> label, std::optional<QString> acceptedAt,
                              QString title, std::optional<QUuid> goalID,
                              std::optional<qint64> minutes)
{
    return RecordDelta{RecordUnit{kind, key, dayKey, std::move(at), std::move(via),
                                  std::move(label), std::move(acceptedAt), std::move(title),
                                  goalID, minutes},
                       added};
}

RecordLedger::RecordLedger(std::map<QString, RecordDay> ledgerDays,
                           std::optional<QString> first, std::optional<qint64> counted,
                           QString boundary, RecordReference ref)
    : days(std::move(ledgerDays)), firstDayKey(std::move(first)), daysPacted(counted),
      localBoundaryKey(std::move(boundary)), reference(ref)
{
    for (const auto &[key, day] : days) {
        for (auto it = day.unitsByKey.cbegin(); it != day.unitsByKey.cend(); ++it)
            insightUnitsByKey.insert(it.key(), it.value());
    }
}

void RecordLedger::apply(const RecordDelta &delta)
{
    const RecordUnit &unit = delta.unit;
    if (daykeys::before(unit.dayKey, localBoundaryKey))
        return;
    const QString key = unit.ledgerKey();
    if (delta.added)
        insightUnitsByKey.insert(key, unit);
    else
        insightUnitsByKey.remove(key);

    auto it = days.find(unit.dayKey);
    const qint64 previous = it == days.end() ? 0 : it->second.pacted();
    RecordDay day = it == days.end() ? RecordDay(unit.dayKey, {}, std::nullopt, reference)
                                     : it->second;
    if (delta.added)
        day.insert(unit);
    else
        day.remove(key);
    const qint64 now = day.pacted();
    if (now == 0 && day.pending == 0 && (!day.activity || day.activity->isEmpty()))
        days.erase(unit.dayKey);
    else
        days.insert_or_assign(unit.dayKey, day);
    if (daysPacted) {
        const bool counts = now >= 1;
        const bool counted = previous >= 1;
        if (counts && !counted)
            *daysPacted += 1;
        else if (!counts && counted)
            *daysPacted = std::max<qint64>(*daysPacted - 1, 0);
    }
}

RecordWindow RecordLedger::window(int count, const QString &endingAt) const
{
    RecordWindow out;
    for (const QString &key : dayKeys(endingAt, count)) {
        auto it = days.find(key);
        if (it == days.end())
            continue;
        const RecordDay &day = it->second;
        out.days.push_back(day);
        out.pacted += day.pacted();
        out.pending += day.pending;
        out.personUnits += day.personUnits();
        out.agentUnits += std::min(day.agentAccepted, reference.caps.agents);
    }
    const double perWeek = double(reference.pactedPerWeek);
    out.indexUnits = double(out.personUnits + out.agentUnits);
    out.index = out.indexUnits / perWeek;
    out.humanIndex = double(out.personUnits) / perWeek;
    out.agentIndex = double(out.agentUnits) / perWeek;
    return out;
}

std::vector<RecordUnit> RecordLedger::insightUnits() const
{
    return std::vector<RecordUnit>(insightUnitsByKey.cbegin(), insightUnitsByKey.cend());
}

QString RecordLedger::dayKey(const QDateTime &moment)
{
    const QDate date = moment.toUTC().date();
    if (!date.isValid())
        return QStringLiteral("0000-00-00");
    return daykeys::format(date);
}

std::optional<QDateTime> RecordLedger::date(const QString &key)
{
    const auto day = daykeys::keyDate(key);
    if (!day)
        return std::nullopt;
    return QDateTime(*day, QTime(0, 0), Qt::UTC);
}

std::optional<QString> RecordLedger::dayKey(qint64 byAdding, const QString &to)
{
    const auto start = date(to);
    if (!start)
        return std::nullopt;
    const QDate day = start->date().addDays(byAdding);
    if (!day.isValid())
        return std::nullopt;
    return daykeys::format(day);
}

std::vector<QString> RecordLedger::dayKeys(const QString &endingAt, int count)
{
    std::vector<QString> out;
    if (count < 1)
        return out;
    for (int offset = count - 1; offset >= 0; --offset) {
        if (auto key = dayKey(-offset, endingAt))
            out.push_back(*key);
    }
    return out;
}

// --- the reference day count ------------------------------------------------

namespace {

auto habitRowTable()
{
    using R = RecordLedger::HabitRow;
    return std::make_tuple(field("date", &R::date, Rule::Required),
                           field("done", &R::done, Rule::Required),
                           field("marked_via", &R::markedVia, Rule::Optional),
                           field("marked_by_label", &R::markedByLabel, Rule::Optional),
                           field("marked_accepted_at", &R::markedAcceptedAt, Rule::Optional));
}

auto taskRowTable()
{
    using R = RecordLedger::TaskRow;
    return std::make_tuple(
        field("done", &R::done, Rule::Required),
        field("completed_day", &R::completedDay, Rule::Optional),
        field("completed_at", &R::completedAt, Rule::Optional),
        field("updated_at", &R::updatedAt, Rule::Required),
        field("completed_via", &R::completedVia, Rule::Optional),
        field("completed_by_label", &R::completedByLabel, Rule::Optional),
        field("completion_accepted_at", &R::completionAcceptedAt, Rule::Optional));
}

auto focusRowTable()
{
    using R = RecordLedger::FocusRow;
    return std::make_tuple(field("completed", &R::completed, Rule::Required),
                           field("minutes", &R::minutes, Rule::Optional),
                           field("day", &R::day, Rule::Optional),
                           field("ended_at", &R::endedAt, Rule::Optional),
                           field("started_at", &R::startedAt, Rule::Optional));
}

} // namespace

using RecordHabitRow = RecordLedger::HabitRow;
using RecordTaskRow = RecordLedger::TaskRow;
using RecordFocusRow = RecordLedger::FocusRow;
using RecordFixture = RecordLedger::Fixture;
PACTED_DEFINE_RECORD_CODING(RecordHabitRow, habitRowTable)
PACTED_DEFINE_RECORD_CODING(RecordTaskRow, taskRowTable)
PACTED_DEFINE_RECORD_CODING(RecordFocusRow, focusRowTable)

namespace {

auto fixtureTable()
{
    using R = RecordLedger::Fixture;
    return std::make_tuple(field("schema", &R::schema, Rule::Required),
                           field("from", &R::from, Rule::Required),
                           field("to", &R::to, Rule::Required),
                           field("habit_logs", &R::habitLogs, Rule::Required),
                           field("tasks", &R::tasks, Rule::Required),
                           field("focus_sessions", &R::focusSessions, Rule::Required),
                           field("days", &R::days, Rule::Required));
}

// The UTC day of a plain internet date-time (no fractional seconds).
std::optional<QString> utcDay(const std::optional<QString> &timestamp)
{
    if (!timestamp)
        return std::nullopt;
    const auto moment = daykeys::parseInternetDateTime(*timestamp, false);
    if (!moment)
        return std::nullopt;
    return daykeys::format(moment->toUTC().date());
}

struct Counts
{
    qint64 habits = 0, tasks = 0, focus = 0, agentAccepted = 0, pending = 0;
    bool approximate = false;
};

} // namespace

PACTED_DEFINE_RECORD_CODING(RecordFixture, fixtureTable)

std::vector<RecordDayRow> RecordLedger::referenceDays(const QString &from, const QString &to,
                                                      const std::vector<HabitRow> &habitLogs,
                                                      const std::vector<TaskRow> &tasks,
                                                      const std::vector<FocusRow> &focusSessions)
{
    std::map<QString, Counts> tally;
    auto inRange = [&](const QString &d) {
        return !daykeys::before(d, from) && !daykeys::before(to, d);
    };
    for (const auto &row : habitLogs) {
        if (!row.done || !inRange(row.date))
            continue;
        Counts &c = tally[row.date];
        if (!row.markedByLabel)
            ++c.habits;
        else if (row.markedAcceptedAt)
            ++c.agentAccepted;
        else
            ++c.pending;
        if (!row.markedVia
            || (*row.markedVia != QLatin1String("client") && *row.markedVia != QLatin1String("health")))
            c.approximate = true;
    }
    for (const auto &row : tasks) {
        if (!row.done)
            continue;
        std::optional<QString> day = row.completedDay;
        if (!day)
            day = utcDay(row.completedAt);
        if (!day)
            day = utcDay(row.updatedAt);
        if (!day || !inRange(*day))
            continue;
        Counts &c = tally[*day];
        if (!row.completedByLabel)
            ++c.tasks;
        else if (row.completionAcceptedAt)
            ++c.agentAccepted;
        else
            ++c.pending;
        if (!row.completedVia || *row.completedVia != QLatin1String("client"))
            c.approximate = true;
    }
    for (const auto &row : focusSessions) {
        if (!row.completed || !row.minutes || *row.minutes <= 0)
            continue;
        std::optional<QString> day = row.day;
        if (!day)
            day = utcDay(row.endedAt);
        if (!day)
            day = utcDay(row.startedAt);
        if (!day || !inRange(*day))
            continue;
        Counts &c = tally[*day];
        ++c.focus;
        if (!row.day)
            c.approximate = true;
    }
    std::vector<RecordDayRow> out;
    for (const auto &[day, c] : tally)
        out.push_back(RecordDayRow{day, c.habits, c.tasks, c.focus, c.agentAccepted, c.pending,
                                   c.approximate});
    return out;
}

} // namespace pacted
