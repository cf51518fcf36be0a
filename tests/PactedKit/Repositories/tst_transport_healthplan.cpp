// Health day, weight, plan, lift and nudge reads against the local service: their owner
// filters, windows, orders and limits, the query text they send, paging past the row
// cap, and a single bad row failing the whole read.

#include "PactedKit/Repositories/HealthPlanRepositories.h"
#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/SignedInKit.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using json = nlohmann::json;
using pacted::test::LocalServiceFixture;

namespace {

std::string text(const QUuid &id) { return wire::uuidText(id).toStdString(); }
std::string day(int offset) { return QDate(2025, 1, 1).addDays(offset).toString(Qt::ISODate).toStdString(); }
std::string secondsAgo(qint64 seconds)
{
    return FetchPolicy::timestamp(QDateTime::currentDateTimeUtc().addSecs(-seconds)).toStdString();
}

// Every read answers whether it succeeded and how many rows it decoded.
struct Outcome
{
    bool ok = false;
    size_t count = 0;
    ReadError error;
};

template <class T>
Outcome outcomeOf(const ReadResult<std::vector<T>> &result)
{
    if (!result)
        return {false, 0, result.error()};
    return {true, result->size(), {}};
}

Outcome readTable(const QString &table, const QUuid &user)
{
    if (table == ActivityDayRepository::table)
        return outcomeOf(QCoro::waitFor(ActivityDayRepository::fetchAll(user)));
    if (table == SleepDayRepository::table)
        return outcomeOf(QCoro::waitFor(SleepDayRepository::fetchRecent(user)));
    if (table == WeightLogRepository::table)
        return outcomeOf(QCoro::waitFor(WeightLogRepository::fetchRecent(user)));
    if (table == PlanSessionRepository::table)
        return outcomeOf(QCoro::waitFor(PlanSessionRepository::fetchAll(user)));
    if (table == RunningPlanRepository::table)
        return outcomeOf(QCoro::waitFor(RunningPlanRepository::fetchAll(user)));
    if (table == LiftRepository::table)
        return outcomeOf(QCoro::waitFor(LiftRepository::fetchRecent(user)));
    return outcomeOf(QCoro::waitFor(NudgeRepository::fetchAll(user)));
}

// The window bound that a read computed between `before` and `after` (both taken around
// the read), as whole seconds, UTC, with the letter Z.
bool boundWithin(const std::string &value, const QDateTime &before, const QDateTime &after, qint64 windowSeconds)
{
    static const QRegularExpression form(QStringLiteral("^gte\\.\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
    const QString v = QString::fromStdString(value);
    if (!form.match(v).hasMatch())
        return false;
    const QDateTime bound = QDateTime::fromString(v.mid(4), Qt::ISODate);
    return bound >= before.addSecs(-windowSeconds - 1) && bound <= after.addSecs(-windowSeconds);
}

} // namespace

class TransportHealthPlanTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;
    const std::string stranger = text(QUuid::createUuid());

    std::string uid() const { return kit->uid(); }

    // The query of the latest read of `table`, as [[name, value], ...].
    json lastQuery(const QString &table)
    {
        const json calls = service->control().journal(QStringLiteral("/rest/v1/") + table);
        return calls.empty() ? json() : calls.back()["query"];
    }

    json ownerTerm() const { return json::array({"user_id", "eq." + text(user)}); }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        service = &kit->service;
        user = kit->user;
    }

    void cleanup() { kit.reset(); }

    void sleepDaysAreTheNinetyNewest()
    {
        json nights = json::array();
        for (int i = 0; i < 100; ++i)
            nights.push_back({{"user_id", uid()}, {"date", day(i)}, {"asleep_min", 400 + i}, {"score", 70}});
        nights.push_back({{"user_id", stranger}, {"date", day(200)}});
        service->control().seed({{"sleep_days", nights}});

        const auto recent = QCoro::waitFor(SleepDayRepository::fetchRecent(user));
        QVERIFY(recent);
        QCOMPARE(recent->size(), 90u);
        QCOMPARE(recent->front().date, QString::fromStdString(day(99)));
        QCOMPARE(recent->back().date, QString::fromStdString(day(10)));
        QCOMPARE(recent->front().asleepMin, std::optional<double>(499));
        QCOMPARE(recent->front().score, std::optional<qint64>(70));
        QCOMPARE(recent->front().userId, user);
        QCOMPARE(lastQuery(QStringLiteral("sleep_days")),
                 json::array({json::array({"select", "*"}), ownerTerm(), json::array({"order", "date.desc.nullslast"}),
                              json::array({"limit", "90"})}));
    }

    // A bound just inside the window is read, one just outside is not; weights come newest
    // first and lifts oldest first.
    void timeWindowsReachBack365Days()
    {
        const qint64 window = 31'536'000;
        service->control().seed(
            {{"weight_logs",
              {{{"user_id", uid()}, {"kg", 71.0}, {"measured_at", secondsAgo(window - 120)}, {"source", "manual"}},
               {{"user_id", uid()}, {"kg", 70.5}, {"measured_at", secondsAgo(window + 120)}, {"source", "manual"}},
               {{"user_id", uid()}, {"kg", 72.5}, {"measured_at", secondsAgo(3600)}, {"source", "healthkit"}},
               {{"user_id", stranger}, {"kg", 90.0}, {"measured_at", secondsAgo(60)}, {"source", "manual"}}}},
             {"lifts",
              {{{"user_id", uid()}, {"exercise", "Squat"}, {"weight_kg", 100}, {"reps", 5}, {"e1rm", 112.5},
                {"performed_at", secondsAgo(3600)}, {"is_pr", true}},
               {{"user_id", uid()}, {"exercise", "Bench"}, {"weight_kg", 60}, {"reps", 8},
                {"performed_at", secondsAgo(window - 120)}, {"is_pr", false}},
               {{"user_id", uid()}, {"exercise", "Row"}, {"weight_kg", 50}, {"reps", 10},
                {"performed_at", secondsAgo(window + 120)}, {"is_pr", false}}}}});

        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto weights = QCoro::waitFor(WeightLogRepository::fetchRecent(user));
        const auto lifts = QCoro::waitFor(LiftRepository::fetchRecent(user));
        const QDateTime after = QDateTime::currentDateTimeUtc();

        QVERIFY(weights);
        QCOMPARE(weights->size(), 2u);
        QCOMPARE((*weights)[0].kg, 72.5);
        QCOMPARE((*weights)[0].source, QStringLiteral("healthkit"));
        QCOMPARE((*weights)[1].kg, 71.0);

        QVERIFY(lifts);
        QCOMPARE(lifts->size(), 2u);
        QCOMPARE((*lifts)[0].exercise, QStringLiteral("Bench"));
        QVERIFY(!(*lifts)[0].e1rm);
        QCOMPARE((*lifts)[1].exercise, QStringLiteral("Squat"));
        QCOMPARE((*lifts)[1].e1rm, std::optional<double>(112.5));
        QVERIFY((*lifts)[1].isPr);

        const json weightQuery = lastQuery(QStringLiteral("weight_logs"));
        QCOMPARE(weightQuery[0], json::array({"select", "*"}));
        QCOMPARE(weightQuery[1], ownerTerm());
        QCOMPARE(weightQuery[2][0], "measured_at");
        QVERIFY2(boundWithin(weightQuery[2][1], before, after, window), weightQuery.dump().c_str());
        QCOMPARE(weightQuery[3], json::array({"order", "measured_at.desc.nullslast,id.desc"}));

        const json liftQuery = lastQuery(QStringLiteral("lifts"));
        QCOMPARE(liftQuery[2][0], "performed_at");
        QVERIFY2(boundWithin(liftQuery[2][1], before, after, window), liftQuery.dump().c_str());
        QCOMPARE(liftQuery[3], json::array({"order", "performed_at.asc.nullslast,id.asc"}));
    }

    void planSessionsComeByDateAndPlansNewestFirst()
    {
        const QUuid planA = QUuid::createUuid();
        const QUuid planB = QUuid::createUuid();
        const QUuid workout = QUuid::createUuid();
        service->control().seed(
            {{"running_plans",
              {{{"id", text(planA)}, {"user_id", uid()}, {"title", "Base"}, {"created_at", "2026-01-01T00:00:00Z"}},
               {{"id", text(planB)}, {"user_id", uid()}, {"title", "Marathon"}, {"weeks", 16}, {"first_marathon", true},
                {"fastest_mile_seconds", 420}, {"created_at", "2026-03-01T00:00:00Z"}},
               {{"user_id", stranger}, {"title", "Other"}}}},
             {"plan_sessions",
              {{{"plan_id", text(planB)}, {"user_id", uid()}, {"date", "2026-03-10"}, {"type", "long"}, {"status", "planned"}},
               {{"plan_id", text(planB)}, {"user_id", uid()}, {"date", "2026-03-02"}, {"type", "easy"}, {"status", "done"},
                {"distance_m", 5000.5}, {"workout_id", text(workout)}, {"link_revision", 2}},
               {{"plan_id", text(planA)}, {"user_id", uid()}, {"date", "2026-03-05"}, {"status", "skipped"}},
               {{"plan_id", text(planA)}, {"user_id", stranger}, {"date", "2026-01-01"}, {"status", "planned"}}}}});

        const auto sessions = QCoro::waitFor(PlanSessionRepository::fetchAll(user));
        QVERIFY(sessions);
        QCOMPARE(sessions->size(), 3u);
        QCOMPARE((*sessions)[0].date, QStringLiteral("2026-03-02"));
        QCOMPARE((*sessions)[1].date, QStringLiteral("2026-03-05"));
        QCOMPARE((*sessions)[2].date, QStringLiteral("2026-03-10"));
        QCOMPARE((*sessions)[0].workoutId, std::optional<QUuid>(workout));
        QCOMPARE((*sessions)[0].linkRevision, std::optional<qint64>(2));
        QCOMPARE((*sessions)[0].distanceM, std::optional<double>(5000.5));
        QVERIFY(!(*sessions)[1].type);
        QCOMPARE((*sessions)[2].planId, planB);
        QCOMPARE(lastQuery(QStringLiteral("plan_sessions"))[2], json::array({"order", "date.asc.nullslast,id.asc"}));

        const auto plans = QCoro::waitFor(RunningPlanRepository::fetchAll(user));
        QVERIFY(plans);
        QCOMPARE(plans->size(), 2u);
        QCOMPARE((*plans)[0].id, planB);
        QCOMPARE((*plans)[0].weeks, std::optional<qint64>(16));
        QCOMPARE((*plans)[0].firstMarathon, std::optional<bool>(true));
        QCOMPARE((*plans)[1].title, std::optional<QString>(QStringLiteral("Base")));
        QVERIFY(!(*plans)[1].weeks);
        QCOMPARE(lastQuery(QStringLiteral("running_plans"))[2],
                 json::array({"order", "created_at.desc.nullslast,id.desc"}));
    }

    // More days than one answer may hold: every day comes back once, newest first, paged
    // in date order alone.
    void activityDaysPagePastTheRowCap()
    {
        json days = json::array();
        for (int i = 0; i < 1100; ++i)
            days.push_back({{"user_id", uid()}, {"date", day(i)}, {"steps", 1000 + i}});
        days.push_back({{"user_id", stranger}, {"date", day(0)}, {"steps", 1}});
        service->control().seed({{"activity_days", days}});
        service->control().clearJournal();

        const auto all = QCoro::waitFor(ActivityDayRepository::fetchAll(user));
        QVERIFY(all);
        QCOMPARE(all->size(), 1100u);
        QSet<QString> seen;
        for (size_t i = 0; i < all->size(); ++i) {
            QCOMPARE((*all)[i].date, QString::fromStdString(day(int(1099 - i))));
            seen.insert((*all)[i].id());
        }
        QCOMPARE(seen.size(), 1100);
        QCOMPARE(all->front().steps, std::optional<double>(2099));

        const json calls = service->control().journal(QStringLiteral("/rest/v1/activity_days"));
        QCOMPARE(calls.size(), 2u);
        QCOMPARE(calls[0]["query"],
                 json::array({json::array({"select", "*"}), ownerTerm(), json::array({"order", "date.desc.nullslast"}),
                              json::array({"offset", "0"}), json::array({"limit", "1000"})}));
        QCOMPARE(calls[1]["query"][3], json::array({"offset", "1000"}));
    }

    void nudgesAreReadWhole()
    {
        const QUuid seen = QUuid::createUuid();
        service->control().seed(
            {{"nudges",
              {{{"id", text(seen)}, {"user_id", uid()}, {"key", "log_weight"}, {"status", "dismissed"}, {"shows", 3},
                {"last_shown", "2026-05-01T07:00:00Z"}, {"dismissed_until", "2026-05-08T07:00:00Z"}},
               {{"user_id", uid()}, {"key", "first_meal"}, {"status", "active"}, {"shows", nullptr}},
               {{"user_id", stranger}, {"key", "log_weight"}, {"status", "active"}}}}});
        const auto nudges = QCoro::waitFor(NudgeRepository::fetchAll(user));
        QVERIFY(nudges);
        QCOMPARE(nudges->size(), 2u);
        const auto byKey = [&](const char *key) {
            return *std::find_if(nudges->begin(), nudges->end(), [&](const NudgeState &n) { return n.key == QLatin1String(key); });
        };
        QCOMPARE(byKey("log_weight").id, seen);
        QCOMPARE(byKey("log_weight").shows, 3);
        QVERIFY(byKey("log_weight").dismissedUntil);
        QCOMPARE(byKey("first_meal").shows, 0);
        QVERIFY(!byKey("first_meal").lastShown);
        QCOMPARE(lastQuery(QStringLiteral("nudges"))[1], ownerTerm());
    }

    // One row that does not decode fails the read; a refused read hands back the service's
    // error; neither is recorded in the API error log.
    void failuresFailTheWholeRead_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("goodRow");
        QTest::addColumn<QByteArray>("badRow");
        const std::string id = text(QUuid::createUuid());
        const std::string owner = text(QUuid::createUuid());
        const auto row = [](const json &j) { return QByteArray::fromStdString(j.dump()); };
        QTest::newRow("activity days") << "activity_days" << row({{"user_id", owner}, {"date", "2026-05-01"}})
                                       << row({{"user_id", owner}, {"date", "2026-05-02"}, {"steps", "many"}});
        QTest::newRow("sleep days") << "sleep_days" << row({{"user_id", owner}, {"date", "2026-05-01"}})
                                    << row({{"user_id", owner}, {"date", "2026-05-02"}, {"awakenings", 1.5}});
        QTest::newRow("weight logs") << "weight_logs"
                                     << row({{"id", id}, {"user_id", owner}, {"kg", 70}, {"measured_at", "x"}, {"source", "manual"}})
                                     << row({{"id", id}, {"user_id", owner}, {"kg", 70}, {"measured_at", "x"}});
        QTest::newRow("plan sessions")
            << "plan_sessions"
            << row({{"id", id}, {"plan_id", id}, {"user_id", owner}, {"date", "2026-05-01"}, {"status", "planned"}})
            << row({{"id", id}, {"plan_id", id}, {"user_id", owner}, {"date", "2026-05-01"}, {"status", nullptr}});
        QTest::newRow("running plans") << "running_plans" << row({{"id", id}, {"user_id", owner}})
                                       << row({{"id", id}, {"user_id", owner}, {"weeks", "12"}});
        QTest::newRow("lifts") << "lifts"
                               << row({{"id", id}, {"user_id", owner}, {"exercise", "Squat"}, {"weight_kg", 100},
                                       {"reps", 5}, {"performed_at", "x"}, {"is_pr", false}})
                               << row({{"id", id}, {"user_id", owner}, {"exercise", "Squat"}, {"weight_kg", 100},
                                       {"reps", 5}, {"performed_at", "x"}, {"is_pr", nullptr}});
        QTest::newRow("nudges") << "nudges" << row({{"id", id}, {"user_id", owner}, {"key", "k"}, {"status", "s"}})
                                << row({{"id", id}, {"user_id", "ada"}, {"key", "k"}, {"status", "s"}});
    }

    void failuresFailTheWholeRead()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, goodRow);
        QFETCH(QByteArray, badRow);
        const QString path = QStringLiteral("/rest/v1/") + table;
        const json good = json::parse(goodRow.toStdString());
        const json bad = json::parse(badRow.toStdString());
        PactedApiErrorLog::shared().clear();

        service->control().failNth("GET", path, 1, 200, json::array({good, good}));
        const Outcome fine = readTable(table, user);
        QVERIFY(fine.ok);
        QCOMPARE(fine.count, 2u);

        service->control().failNth("GET", path, 1, 200, json::array({good, bad, good}));
        const Outcome decoding = readTable(table, user);
        QVERIFY(!decoding.ok);
        QVERIFY2(describe(decoding.error).contains(QStringLiteral("decode")), qPrintable(describe(decoding.error)));

        const json refusal{{"code", "42501"}, {"message", "permission denied"}, {"details", nullptr}, {"hint", nullptr}};
        service->control().failNth("GET", path, 1, 403, refusal);
        const Outcome refused = readTable(table, user);
        QVERIFY(!refused.ok);
        QVERIFY(std::holds_alternative<backend::BackendError>(refused.error));
        QVERIFY2(describe(refused.error).contains(QStringLiteral("permission denied")), qPrintable(describe(refused.error)));

        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
        QVERIFY(readTable(table, user).ok); // the faults were one call each
    }
};

QTEST_GUILESS_MAIN(TransportHealthPlanTest)
#include "tst_transport_healthplan.moc"
