// Running plans, plan sessions, weight logs, lifts, activity and sleep days and nudge
// states: their decoding rules, round trips, identities and the lift arithmetic.

#include "PactedKit/Records/HealthDays.h"
#include "PactedKit/Records/Lift.h"
#include "PactedKit/Records/NudgeState.h"
#include "PactedKit/Records/PlanRecords.h"

#include <QtCore/QTimeZone>
#include <QtCore/qfloat16.h>
#include <QtTest/QTest>

#include <cmath>
#include <limits>

using namespace pacted;
using json = nlohmann::json;

namespace {

const char *kA = "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
const char *kB = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";
const char *kC = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

json session() { return {{"id", kA}, {"plan_id", kB}, {"user_id", kC}, {"date", "2026-05-01"}, {"status", "planned"}}; }
json plan() { return {{"id", kA}, {"user_id", kC}}; }
json weight() { return {{"id", kA}, {"user_id", kC}, {"kg", 72.5}, {"measured_at", "2026-05-01T07:00:00Z"}, {"source", "manual"}}; }
json lift()
{
    return {{"id", kA},      {"user_id", kC}, {"exercise", "Squat"}, {"weight_kg", 100}, {"reps", 5},
            {"performed_at", "2026-05-01T18:00:00Z"}, {"is_pr", false}};
}
json activity() { return {{"user_id", kC}, {"date", "2026-05-01"}}; }
json sleep() { return {{"user_id", kC}, {"date", "2026-05-01"}}; }
json nudge() { return {{"id", kA}, {"user_id", kC}, {"key", "log_weight"}, {"status", "active"}, {"shows", 2}}; }

json base(const QString &kind)
{
    if (kind == QLatin1String("session"))
        return session();
    if (kind == QLatin1String("plan"))
        return plan();
    if (kind == QLatin1String("weight"))
        return weight();
    if (kind == QLatin1String("lift"))
        return lift();
    if (kind == QLatin1String("activity"))
        return activity();
    if (kind == QLatin1String("sleep"))
        return sleep();
    return nudge();
}

template <class R>
std::optional<json> reencode(const json &row)
{
    auto value = R::fromJson(row);
    if (!value)
        return std::nullopt;
    return value->toJson();
}

// The row decoded as its kind and written again; none when it does not decode.
std::optional<json> reencoded(const QString &kind, const json &row)
{
    if (kind == QLatin1String("session"))
        return reencode<PlanSession>(row);
    if (kind == QLatin1String("plan"))
        return reencode<RunningPlan>(row);
    if (kind == QLatin1String("weight"))
        return reencode<WeightLog>(row);
    if (kind == QLatin1String("lift"))
        return reencode<Lift>(row);
    if (kind == QLatin1String("activity"))
        return reencode<ActivityDay>(row);
    if (kind == QLatin1String("sleep"))
        return reencode<SleepDay>(row);
    return reencode<NudgeState>(row);
}

template <class R>
R decoded(const json &row)
{
    auto value = R::fromJson(row);
    if (!value)
        qFatal("did not decode: %s", qPrintable(value.error().description()));
    return *value;
}

template <class R>
std::vector<std::string> orderedKeys(const R &record)
{
    std::vector<std::string> keys;
    const auto ordered = record.toOrderedJson();
    for (auto it = ordered.begin(); it != ordered.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Decodes, re-encodes in declaration order, decodes again: equal, same hash, same keys.
template <class R>
void roundTrips(const json &full, const std::vector<std::string> &keys)
{
    const R first = decoded<R>(full);
    QCOMPARE(orderedKeys(first), keys);
    const R again = decoded<R>(first.toJson());
    QCOMPARE(again, first);
    QCOMPARE(qHash(again), qHash(first));
    QCOMPARE(first.toJson(), full);
}

json patched(json row, const json &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it.value().is_string() && it.value() == "<erase>")
            row.erase(it.key());
        else
            row[it.key()] = it.value();
    }
    return row;
}

} // namespace

class TstHealthRecords : public QObject
{
    Q_OBJECT

private slots:
    // Each row: a record kind, a change to its smallest valid row ("<erase>" removes a
    // key), and what decoding and encoding again gives (empty: the row fails).
    void decodingRules_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray minimalSession = QByteArray::fromStdString(session().dump());
        QTest::newRow("session without optional columns") << "session" << QByteArray("{}") << minimalSession;
        QTest::newRow("session optional nulls are absent")
            << "session"
            << QByteArray(R"({"type":null,"distance_m":null,"duration_min":null,"pace_target":null,"notes":null,)"
                          R"("workout_id":null,"link_revision":null})")
            << minimalSession;
        QTest::newRow("session extra column dropped") << "session" << QByteArray(R"({"created_at":"2026-01-01T00:00:00Z"})")
                                                      << minimalSession;
        QTest::newRow("session status null") << "session" << QByteArray(R"({"status":null})") << QByteArray();
        QTest::newRow("session without date") << "session" << QByteArray(R"({"date":"<erase>"})") << QByteArray();
        QTest::newRow("session without plan") << "session" << QByteArray(R"({"plan_id":"<erase>"})") << QByteArray();
        QTest::newRow("session fractional revision") << "session" << QByteArray(R"({"link_revision":3.5})") << QByteArray();
        QTest::newRow("session revision as text") << "session" << QByteArray(R"({"link_revision":"3"})") << QByteArray();
        QTest::newRow("session distance as text") << "session" << QByteArray(R"({"distance_m":"5000"})") << QByteArray();
        QTest::newRow("session workout not a UUID") << "session" << QByteArray(R"({"workout_id":"w-1"})") << QByteArray();
        QTest::newRow("session date kept as given")
            << "session" << QByteArray(R"({"date":"1 May"})")
            << QByteArray::fromStdString(patched(session(), {{"date", "1 May"}}).dump());

        QTest::newRow("plan with id and owner only") << "plan" << QByteArray("{}") << QByteArray::fromStdString(plan().dump());
        QTest::newRow("plan without owner") << "plan" << QByteArray(R"({"user_id":"<erase>"})") << QByteArray();
        QTest::newRow("plan weeks as text") << "plan" << QByteArray(R"({"weeks":"12"})") << QByteArray();
        QTest::newRow("plan first marathon as text") << "plan" << QByteArray(R"({"first_marathon":"yes"})") << QByteArray();
        QTest::newRow("plan fractional mile") << "plan" << QByteArray(R"({"fastest_mile_seconds":400.5})") << QByteArray();

        QTest::newRow("weight without source") << "weight" << QByteArray(R"({"source":"<erase>"})") << QByteArray();
        QTest::newRow("weight kg as text") << "weight" << QByteArray(R"({"kg":"72"})") << QByteArray();
        QTest::newRow("weight measured null") << "weight" << QByteArray(R"({"measured_at":null})") << QByteArray();

        QTest::newRow("lift record flag null") << "lift" << QByteArray(R"({"is_pr":null})") << QByteArray();
        QTest::newRow("lift fractional reps") << "lift" << QByteArray(R"({"reps":5.5})") << QByteArray();
        QTest::newRow("lift without estimate or goal") << "lift" << QByteArray(R"({"e1rm":null,"goal_id":null})")
                                                       << QByteArray::fromStdString(lift().dump());
        QTest::newRow("lift goal not a UUID") << "lift" << QByteArray(R"({"goal_id":"squat"})") << QByteArray();

        QTest::newRow("activity lower-case owner") << "activity" << QByteArray("{}")
                                                   << QByteArray::fromStdString(
                                                          patched(activity(), {{"user_id", QByteArray(kC).toUpper().toStdString()}}).dump());
        QTest::newRow("activity without date") << "activity" << QByteArray(R"({"date":"<erase>"})") << QByteArray();
        QTest::newRow("activity steps as text") << "activity" << QByteArray(R"({"steps":"9000"})") << QByteArray();

        QTest::newRow("sleep with owner and date only")
            << "sleep" << QByteArray("{}")
            << QByteArray::fromStdString(patched(sleep(), {{"user_id", QByteArray(kC).toUpper().toStdString()}}).dump());
        QTest::newRow("sleep fractional awakenings") << "sleep" << QByteArray(R"({"awakenings":2.5})") << QByteArray();
        QTest::newRow("sleep whole-valued score") << "sleep" << QByteArray(R"({"score":81.0})")
                                                  << QByteArray::fromStdString(
                                                         patched(sleep(), {{"user_id", QByteArray(kC).toUpper().toStdString()},
                                                                           {"score", 81}}).dump());

        const json nudgeOut = patched(nudge(), {{"id", QByteArray(kA).toUpper().toStdString()},
                                                {"user_id", QByteArray(kC).toUpper().toStdString()}});
        QTest::newRow("nudge without shows") << "nudge" << QByteArray(R"({"shows":"<erase>"})")
                                             << QByteArray::fromStdString(patched(nudgeOut, {{"shows", 0}}).dump());
        QTest::newRow("nudge shows null") << "nudge" << QByteArray(R"({"shows":null})")
                                          << QByteArray::fromStdString(patched(nudgeOut, {{"shows", 0}}).dump());
        QTest::newRow("nudge fractional shows") << "nudge" << QByteArray(R"({"shows":1.5})") << QByteArray();
        QTest::newRow("nudge times null or missing")
            << "nudge" << QByteArray(R"({"last_shown":null,"dismissed_until":"<erase>"})")
            << QByteArray::fromStdString(nudgeOut.dump());
        QTest::newRow("nudge time not a string") << "nudge" << QByteArray(R"({"last_shown":5})") << QByteArray();
        QTest::newRow("nudge owner not a UUID") << "nudge" << QByteArray(R"({"user_id":"ada"})") << QByteArray();
        QTest::newRow("nudge owner a number") << "nudge" << QByteArray(R"({"user_id":7})") << QByteArray();
        QTest::newRow("nudge without key") << "nudge" << QByteArray(R"({"key":"<erase>"})") << QByteArray();
        QTest::newRow("nudge status null") << "nudge" << QByteArray(R"({"status":null})") << QByteArray();
        QTest::newRow("nudge extra column dropped") << "nudge" << QByteArray(R"({"payload":{"a":1}})")
                                                    << QByteArray::fromStdString(nudgeOut.dump());
    }

    void decodingRules()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, patch);
        QFETCH(QByteArray, expected);
        const auto out = reencoded(kind, patched(base(kind), json::parse(patch.toStdString())));
        if (expected.isEmpty()) {
            QVERIFY2(!out, out ? out->dump().c_str() : "");
            return;
        }
        QVERIFY(out);
        // UUIDs come back in upper case; compare them without regard to case.
        json want = json::parse(expected.toStdString());
        for (auto &[key, value] : want.items()) {
            if (value.is_string() && wire::parseUuid(wire::fromUtf8(value.get<std::string>())))
                value = wire::uuidText(*wire::parseUuid(wire::fromUtf8(value.get<std::string>()))).toStdString();
        }
        QCOMPARE(*out, want);
    }

    void notAnObjectFailsEveryKind()
    {
        for (const char *kind : {"session", "plan", "weight", "lift", "activity", "sleep", "nudge"})
            QVERIFY2(!reencoded(QString::fromLatin1(kind), json::array({base(QString::fromLatin1(kind))})), kind);
    }

    void fullRecordsRoundTripInDeclarationOrder()
    {
        const std::string a = QByteArray(kA).toUpper().toStdString();
        const std::string b = QByteArray(kB).toUpper().toStdString();
        const std::string c = QByteArray(kC).toUpper().toStdString();
        roundTrips<RunningPlan>({{"id", a}, {"user_id", c}, {"title", "Spring marathon"}, {"goal_id", b},
                                 {"race_date", "2026-10-04"}, {"distance", "marathon"}, {"goal_time", "3:45"},
                                 {"source", "generated"}, {"weeks", 16}, {"first_marathon", true},
                                 {"self_rated_experience", "some 10k races"}, {"fastest_mile_seconds", 420}},
                                {"id", "user_id", "title", "goal_id", "race_date", "distance", "goal_time", "source",
                                 "weeks", "first_marathon", "self_rated_experience", "fastest_mile_seconds"});
        roundTrips<PlanSession>({{"id", a}, {"plan_id", b}, {"user_id", c}, {"date", "2026-05-01"}, {"type", "tempo"},
                                 {"distance_m", 8000.5}, {"duration_min", 45}, {"pace_target", "5:10/km"},
                                 {"notes", "hilly"}, {"status", "done"}, {"workout_id", b}, {"link_revision", 3}},
                                {"id", "plan_id", "user_id", "date", "type", "distance_m", "duration_min", "pace_target",
                                 "notes", "status", "workout_id", "link_revision"});
        roundTrips<WeightLog>({{"id", a}, {"user_id", c}, {"kg", 72.4}, {"measured_at", "2026-05-01T07:00:00Z"},
                               {"source", "healthkit"}},
                              {"id", "user_id", "kg", "measured_at", "source"});
        roundTrips<Lift>({{"id", a}, {"user_id", c}, {"exercise", "Bench"}, {"weight_kg", 82.5}, {"reps", 8},
                          {"e1rm", 102.4}, {"performed_at", "2026-05-01T18:00:00Z"}, {"is_pr", true}, {"goal_id", b}},
                         {"id", "user_id", "exercise", "weight_kg", "reps", "e1rm", "performed_at", "is_pr", "goal_id"});
        roundTrips<ActivityDay>({{"user_id", c}, {"date", "2026-05-01"}, {"basal_kcal", 1650.5}, {"active_kcal", 540},
                                 {"steps", 10234}, {"distance_m", 7800.2}, {"exercise_min", 42}, {"workout_active_kcal", 300.5},
                                 {"workout_steps", 5000}, {"workout_distance_m", 5000.1}},
                                {"user_id", "date", "basal_kcal", "active_kcal", "steps", "distance_m", "exercise_min",
                                 "workout_active_kcal", "workout_steps", "workout_distance_m"});
        roundTrips<SleepDay>({{"user_id", c}, {"date", "2026-05-01"}, {"time_zone", "Europe/Berlin"},
                              {"sleep_start", "2026-04-30T22:40:00Z"}, {"sleep_end", "2026-05-01T06:10:00Z"},
                              {"in_bed_min", 450.5}, {"asleep_min", 420.5}, {"core_min", 210.5}, {"deep_min", 80.5},
                              {"rem_min", 100.5}, {"awake_min", 30.5}, {"unspecified_min", 29.5}, {"awakenings", 3},
                              {"efficiency", 0.93}, {"nap_min", 20.5}, {"nap_count", 1}, {"score", 81},
                              {"score_duration", 30}, {"score_efficiency", 20}, {"score_restfulness", 12},
                              {"score_stages", 10}, {"score_consistency", 9}, {"source", "healthkit"}},
                             {"user_id", "date", "time_zone", "sleep_start", "sleep_end", "in_bed_min", "asleep_min",
                              "core_min", "deep_min", "rem_min", "awake_min", "unspecified_min", "awakenings",
                              "efficiency", "nap_min", "nap_count", "score", "score_duration", "score_efficiency",
                              "score_restfulness", "score_stages", "score_consistency", "source"});
        roundTrips<NudgeState>({{"id", a}, {"user_id", c}, {"key", "log_weight"}, {"status", "dismissed"},
                                {"last_shown", "2026-05-01T07:00:00Z"}, {"dismissed_until", "2026-05-08T07:00:00Z"},
                                {"shows", 4}},
                               {"id", "user_id", "key", "status", "last_shown", "dismissed_until", "shows"});
    }

    void largeLinkRevisionIsExact()
    {
        json row = session();
        row["link_revision"] = 9007199254740993LL; // 2^53 + 1: no double holds it
        const PlanSession s = decoded<PlanSession>(row);
        QCOMPARE(*s.linkRevision, 9007199254740993LL);
        QCOMPARE(s.toJson()["link_revision"].get<qint64>(), 9007199254740993LL);
        row["link_revision"] = 9223372036854775808ULL; // one above the signed range
        QVERIFY(!PlanSession::fromJson(row));
    }

    void equalityCoversEveryField()
    {
        PlanSession a = decoded<PlanSession>(session());
        PlanSession b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.notes = QStringLiteral("easy");
        QVERIFY(a != b);
        b = a;
        b.linkRevision = 0; // present zero differs from absent
        QVERIFY(a != b);

        NudgeState n = decoded<NudgeState>(nudge());
        NudgeState m = n;
        m.lastShown = QString();
        QVERIFY(n != m);
        QVERIFY(qHash(n) != qHash(m));
        m = n;
        m.shows = 3;
        QVERIFY(n != m);

        SleepDay s = decoded<SleepDay>(sleep());
        SleepDay t = s;
        t.score = 0;
        QVERIFY(s != t);
    }

    void listsFailWhole()
    {
        json rows = json::array({session(), session()});
        const auto both = Codec<std::vector<PlanSession>>::decode(rows);
        QVERIFY(both);
        QCOMPARE(both->size(), 2u);
        rows[1]["status"] = nullptr;
        QVERIFY(!Codec<std::vector<PlanSession>>::decode(rows));
    }

    void dayIdentities()
    {
        const ActivityDay day = decoded<ActivityDay>(activity());
        QCOMPARE(day.id(), QStringLiteral("9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D#2026-05-01"));
        ActivityDay other = day;
        other.steps = 5000;
        QCOMPARE(other.id(), day.id());
        QVERIFY(other != day);
        const SleepDay night = decoded<SleepDay>(patched(sleep(), {{"user_id", QByteArray(kC).toUpper().toStdString()}}));
        QCOMPARE(night.id(), day.id());
    }

    void estimatedOneRepMax_data()
    {
        QTest::addColumn<double>("load");
        QTest::addColumn<qint64>("reps");
        QTest::addColumn<double>("brzycki");
        QTest::addColumn<double>("epley");
        QTest::newRow("one rep") << 100.0 << qint64(1) << 100.0 << 100.0;
        QTest::newRow("no reps") << 100.0 << qint64(0) << 100.0 << 100.0;
        QTest::newRow("negative reps") << 100.0 << qint64(-3) << 100.0 << 100.0;
        QTest::newRow("five") << 100.0 << qint64(5) << 112.5 << 116.7;
        QTest::newRow("ten") << 100.0 << qint64(10) << 133.3 << 133.3;
        QTest::newRow("eighty by eight") << 80.0 << qint64(8) << 99.3 << 101.3;
        QTest::newRow("last Brzycki rep count") << 100.0 << qint64(36) << 3600.0 << 220.0;
        QTest::newRow("first Epley rep count") << 100.0 << qint64(37) << 223.3 << 223.3;
        QTest::newRow("half rounds away from zero") << 0.25 << qint64(1) << 0.3 << 0.3;
    }

    void estimatedOneRepMax()
    {
        QFETCH(double, load);
        QFETCH(qint64, reps);
        QFETCH(double, brzycki);
        QFETCH(double, epley);
        QCOMPARE(LiftMath::estimatedOneRepMax(load, reps), brzycki);
        QCOMPARE(LiftMath::epleyEstimate(load, reps), epley);
    }

    void goalProgress_data()
    {
        QTest::addColumn<QVariant>("baseline");
        QTest::addColumn<QVariant>("target");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<QVariant>("progress");
        const QVariant none;
        QTest::newRow("no baseline") << none << QVariant(100.0) << QVariant(50.0) << QVariant(0.5);
        QTest::newRow("half way") << QVariant(80.0) << QVariant(100.0) << QVariant(90.0) << QVariant(0.5);
        QTest::newRow("below baseline") << QVariant(80.0) << QVariant(100.0) << QVariant(70.0) << QVariant(0.0);
        QTest::newRow("beyond target") << QVariant(80.0) << QVariant(100.0) << QVariant(130.0) << QVariant(1.0);
        QTest::newRow("target equals baseline, reached") << QVariant(100.0) << QVariant(100.0) << QVariant(120.0) << QVariant(1.0);
        QTest::newRow("target below baseline, reached") << QVariant(100.0) << QVariant(90.0) << QVariant(95.0) << QVariant(1.0);
        QTest::newRow("target below baseline, not reached") << QVariant(100.0) << QVariant(90.0) << QVariant(80.0) << none;
        QTest::newRow("no target") << QVariant(80.0) << none << QVariant(90.0) << none;
        QTest::newRow("no current") << QVariant(80.0) << QVariant(100.0) << none << none;
    }

    void goalProgress()
    {
        QFETCH(QVariant, baseline);
        QFETCH(QVariant, target);
        QFETCH(QVariant, current);
        QFETCH(QVariant, progress);
        const auto opt = [](const QVariant &v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
        QCOMPARE(LiftMath::goalProgress(opt(baseline), opt(target), opt(current)), opt(progress));
    }

    void bestE1rm()
    {
        QVERIFY(!LiftMath::bestE1rm({}));
        Lift a = decoded<Lift>(lift());
        Lift b = a;
        QVERIFY(!LiftMath::bestE1rm({a, b}));
        a.e1rm = 112.5;
        b.e1rm = 99.3;
        Lift c = decoded<Lift>(lift());
        QCOMPARE(LiftMath::bestE1rm({b, c, a}), std::optional<double>(112.5));
    }

    void loggedLift_data()
    {
        QTest::addColumn<QString>("exercise");
        QTest::addColumn<double>("load");
        QTest::addColumn<qint64>("reps");
        QTest::addColumn<bool>("made");
        QTest::newRow("ordinary") << " Back squat\n" << 100.0 << qint64(5) << true;
        QTest::newRow("blank name") << " \n\t" << 100.0 << qint64(5) << false;
        QTest::newRow("zero load") << "Squat" << 0.0 << qint64(5) << false;
        QTest::newRow("negative load") << "Squat" << -20.0 << qint64(5) << false;
        QTest::newRow("load not a number") << "Squat" << std::nan("") << qint64(5) << false;
        QTest::newRow("infinite load") << "Squat" << std::numeric_limits<double>::infinity() << qint64(5) << false;
        QTest::newRow("no reps") << "Squat" << 100.0 << qint64(0) << false;
        QTest::newRow("estimate overflows") << "Squat" << 1e307 << qint64(36) << false;
    }

    void loggedLift()
    {
        QFETCH(QString, exercise);
        QFETCH(double, load);
        QFETCH(qint64, reps);
        QFETCH(bool, made);
        const QUuid owner = QUuid::createUuid();
        const QUuid goal = QUuid::createUuid();
        const QDateTime now(QDate(2026, 5, 1), QTime(18, 30, 15, 640), QTimeZone::utc());
        const auto lift = Lift::logged(owner, exercise, load, reps, goal, now);
        QCOMPARE(lift.has_value(), made);
        if (!made)
            return;
        QCOMPARE(lift->exercise, QStringLiteral("Back squat"));
        QCOMPARE(lift->userId, owner);
        QCOMPARE(lift->goalId, std::optional<QUuid>(goal));
        QCOMPARE(lift->e1rm, std::optional<double>(112.5));
        QCOMPARE(lift->performedAt, QStringLiteral("2026-05-01T18:30:15Z"));
        QVERIFY(!lift->isPr);
        QVERIFY(!lift->id.isNull());
        QVERIFY(lift->id != Lift::logged(owner, exercise, load, reps, goal, now)->id);
        QCOMPARE(decoded<Lift>(lift->toJson()), *lift);
    }

    void manualWeight()
    {
        const QUuid owner = QUuid::createUuid();
        const QDateTime now(QDate(2026, 5, 1), QTime(7, 0, 1, 999), QTimeZone(3600));
        const WeightLog log = WeightLog::manual(owner, 72.4, now);
        QCOMPARE(log.measuredAt, QStringLiteral("2026-05-01T06:00:01Z"));
        QCOMPARE(log.source, QStringLiteral("manual"));
        QCOMPARE(log.kg, 72.4);
        QCOMPARE(log.userId, owner);
        QVERIFY(!log.id.isNull());
    }
};

QTEST_GUILESS_MAIN(TstHealthRecords)
#include "tst_healthrecords.moc"
