// Closing and reopening the day's plan: the record and its codings (each cached day
// read on its own, the service row with explicit nulls), and the store kept in step
// between the device cache and the local service, offline first, with a close made
// while an earlier save still waits on the service.

#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "PactedKit/Today/TodayCardModel.h"
#include "PactedKit/Today/TodayPlanClosureStore.h"

#include "tests/support/JsonCompare.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

const QString kTask = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
const QString kRoute = QStringLiteral("/rest/v1/today_plan_closures");

QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 4), QTime(hour, minute, second), QTimeZone::utc());
}

TodayPlanClosure closedAt(const QString &day, const QDateTime &when, TodayPlanOutcome outcome = TodayPlanOutcome::done)
{
    return TodayPlanClosure::make(day, when, {{kTask, outcome}});
}

} // namespace

class TstTodayPlanClosure : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    std::shared_ptr<DiskTodayPlanClosureLocal> local;

    std::unique_ptr<TodayPlanClosureStore> makeStore(std::function<std::optional<QUuid>()> user = {})
    {
        if (!user)
            user = [this] { return std::optional(kit->user); };
        return std::make_unique<TodayPlanClosureStore>(std::make_shared<SupabaseTodayPlanClosureRemote>(), local, user);
    }

    nlohmann::json serviceRows() { return kit->service.control().rows(QStringLiteral("today_plan_closures")); }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        local = std::make_shared<DiskTodayPlanClosureLocal>();
        PactedApiErrorLog::shared().clear();
    }
    void cleanup()
    {
        DiskCache::flush();
        kit.reset();
    }

    void recordRules()
    {
        const auto closure = TodayPlanClosure::make(QStringLiteral("2026-03-04"), at(21, 0),
                                                    {{kTask.toUpper(), TodayPlanOutcome::done}, {QStringLiteral("AB"), TodayPlanOutcome::letGo}});
        QCOMPARE(closure.outcome(kTask.toUpper()), std::optional(TodayPlanOutcome::done));
        QCOMPARE(closure.outcomes.count(kTask), size_t(1));
        QVERIFY(!closure.outcome(QStringLiteral("missing")));
        QCOMPARE(closure.outcomeCounts(), (TodayPlanClosure::Counts{1, 0, 1}));
        QCOMPARE(TodayPlanClosure().outcomeCounts(), TodayPlanClosure::Counts{});
        QVERIFY(!closure.closedAtLabel(QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates)).contains(QChar(0x202F)));
        // In effect until the next day's start, whatever came before.
        QVERIFY(closure.isInEffect(QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59), QTimeZone::utc()), QTimeZone::utc()));
        QVERIFY(!closure.isInEffect(QDateTime(QDate(2026, 3, 5), QTime(0, 0), QTimeZone::utc()), QTimeZone::utc()));
        QVERIFY(closure.isInEffect(QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc()), QTimeZone::utc()));
        TodayPlanClosure reopened = closure;
        reopened.reopenedAt = at(22, 0);
        QVERIFY(!reopened.isClosed() && !reopened.isInEffect(at(21, 30), QTimeZone::utc()));
        TodayPlanClosure partialDay = closure;
        partialDay.planDate = QStringLiteral("2026-03");
        QVERIFY(!partialDay.isInEffect(at(21, 30), QTimeZone::utc()));
        TodayCardModel doneCard;
        doneCard.id = QStringLiteral("A");
        doneCard.isDone = true;
        TodayCardModel openCard;
        openCard.id = QStringLiteral("a");
        TodayCardModel other;
        other.id = QStringLiteral("B");
        const auto proposals = TodayPlanClosure::defaultOutcomes({doneCard, openCard, other});
        QCOMPARE(proposals, (std::map<QString, TodayPlanOutcome>{{QStringLiteral("a"), TodayPlanOutcome::done},
                                                                 {QStringLiteral("b"), TodayPlanOutcome::tomorrow}}));
    }

    void cacheDaysDecodeOnTheirOwn()
    {
        TodayPlanClosureEntries entries{{QStringLiteral("2026-03-03"), {closedAt(QStringLiteral("2026-03-03"), at(20, 0)), true}},
                                        {QStringLiteral("2026-03-04"), {closedAt(QStringLiteral("2026-03-04"), at(21, 0)), false}}};
        nlohmann::json file = TodayPlanClosureCache::encode(entries);
        QCOMPARE(TodayPlanClosureCache::decode(file), entries);
        file["2026-03-04"]["closure"]["outcomes"][kTask.toStdString()] = "maybe";
        const auto survivors = TodayPlanClosureCache::decode(file);
        QCOMPARE(survivors.size(), size_t(1));
        QVERIFY(survivors.at(QStringLiteral("2026-03-03")).needsSync); // the pending close survives a bad neighbour
        QVERIFY(!TodayPlanClosure::fromJson(file["2026-03-04"]["closure"]));
    }

    void serviceRowCoding()
    {
        const auto row = TodayPlanClosureRow::encode(closedAt(QStringLiteral("2026-03-04"), at(21, 15, 3)), kit->user);
        QVERIFY(row["note"].is_null() && row["reopened_at"].is_null());
        QCOMPARE(QString::fromStdString(row["user_id"].get<std::string>()), kit->user.toString(QUuid::WithoutBraces).toLower());
        QCOMPARE(QString::fromStdString(row["closed_at"].get<std::string>()), QStringLiteral("2026-03-04T21:15:03.000Z"));
        nlohmann::json service = {{"plan_date", "2026-03-04"}, {"closed_at", "2026-03-04T21:15:03Z"},
                                  {"outcomes", {{"ABC", "done"}, {"x", "skipped"}}}, {"reopened_at", "later"}};
        const auto read = TodayPlanClosureRow::decode(service);
        QVERIFY(read);
        QCOMPARE(read->outcomes.size(), size_t(1));
        QCOMPARE(read->outcome(QStringLiteral("abc")), std::optional(TodayPlanOutcome::done));
        QVERIFY(read->isClosed());
        service["closed_at"] = "2026-03-04T21:15:03.123Z";
        QCOMPARE(TodayPlanClosureRow::decode(service)->closedAt.time().msec(), 123);
        service["closed_at"] = "yesterday";
        QVERIFY(!TodayPlanClosureRow::decode(service));
    }

    void offlineCloseGoesOutWithTheNextLoad()
    {
        auto store = makeStore();
        kit->service.control().failNth("POST", kRoute, 1, 503, {{"message", "down"}, {"code", "XX000"}}, 0);
        const auto closure = QCoro::waitFor(store->close(QStringLiteral("2026-03-04"), {{kTask.toUpper(), TodayPlanOutcome::tomorrow}},
                                                         QStringLiteral("  \n "), at(21, 0)));
        QVERIFY(!closure.note);
        QVERIFY(store->hasPendingSync());
        QCOMPARE(store->closure(), std::optional(closure));
        QCOMPARE(serviceRows().size(), size_t(0));
        QVERIFY(PactedApiErrorLog::shared().count() > 0);
        kit->service.control().clearFaults();
        QCoro::waitFor(store->load(QStringLiteral("2026-03-04")));
        QVERIFY(!store->hasPendingSync());
        QCOMPARE(serviceRows().size(), size_t(1));
        QCOMPARE(serviceRows()[0]["outcomes"][kTask.toStdString()], "tomorrow");
        QVERIFY(!local->load(kit->user).at(QStringLiteral("2026-03-04")).needsSync);
    }

    void closeDuringASlowSaveIsKept()
    {
        auto store = makeStore();
        const QString gate = kit->service.control().addGate("POST", kRoute);
        bool firstDone = false;
        QCoro::connect(store->close(QStringLiteral("2026-03-04"), {{kTask, TodayPlanOutcome::tomorrow}}, std::nullopt, at(20, 0)),
                       this, [&](const TodayPlanClosure &) { firstDone = true; });
        QVERIFY(kit->service.control().waitUntilHeld(gate));
        // The person changes their mind while the first save waits on the service.
        const auto second = QCoro::waitFor(store->close(QStringLiteral("2026-03-04"), {{kTask, TodayPlanOutcome::done}},
                                                        QStringLiteral("done after all"), at(20, 30)));
        kit->service.control().release(gate);
        QTRY_VERIFY(firstDone);
        const auto cached = local->load(kit->user).at(QStringLiteral("2026-03-04"));
        QCOMPARE(cached.closure, second);
        QCOMPARE(store->closure(), std::optional(second));
        // The stale upload reached the service last; the next load puts the later close back.
        QCoro::waitFor(store->load(QStringLiteral("2026-03-04")));
        QCOMPARE(serviceRows()[0]["outcomes"][kTask.toStdString()], "done");
        QCOMPARE(store->closure(), std::optional(second));
        QVERIFY(!store->hasPendingSync());
    }

    void serviceVersionWithinASecondWins()
    {
        auto store = makeStore();
        QCoro::waitFor(store->close(QStringLiteral("2026-03-04"), {{kTask, TodayPlanOutcome::done}}, std::nullopt, at(10, 0)));
        // The cached copy is half a second newer: still the service's version is adopted.
        local->save({{QStringLiteral("2026-03-04"), {closedAt(QStringLiteral("2026-03-04"), QDateTime(QDate(2026, 3, 4), QTime(10, 0, 0, 500), QTimeZone::utc()), TodayPlanOutcome::letGo), false}}}, kit->user);
        QCoro::waitFor(store->load(QStringLiteral("2026-03-04")));
        QCOMPARE(store->closure()->outcome(kTask), std::optional(TodayPlanOutcome::done));
    }

    void reopenAndOtherDays()
    {
        auto store = makeStore();
        QCoro::waitFor(store->load(QStringLiteral("2026-03-04")));
        QVERIFY(!store->closure());
        QCoro::waitFor(store->close(QStringLiteral("2026-03-03"), {{kTask, TodayPlanOutcome::done}}, std::nullopt, at(9, 0)));
        QCOMPARE(store->planDate(), std::optional(QStringLiteral("2026-03-04")));
        QVERIFY(!store->closure());
        QCOMPARE(serviceRows().size(), size_t(1));
        QCoro::waitFor(store->reopen(QStringLiteral("2026-03-02"), at(9, 5)));
        QCOMPARE(serviceRows().size(), size_t(1));
        QCoro::waitFor(store->reopen(QStringLiteral("2026-03-03"), at(9, 10)));
        QVERIFY(!local->load(kit->user).at(QStringLiteral("2026-03-03")).closure.isClosed());
        QVERIFY(!serviceRows()[0]["reopened_at"].is_null());
        const QString longNote(2500, QLatin1Char('n'));
        const auto closure = QCoro::waitFor(store->close(QStringLiteral("2026-03-04"), {}, longNote, at(21, 0)));
        QCOMPARE(closure.note->size(), 2000);
        auto signedOut = makeStore([] { return std::optional<QUuid>(); });
        QCoro::waitFor(signedOut->load(QStringLiteral("2026-03-04")));
        QVERIFY(!signedOut->closure());
    }

    void missingTableKeepsToTheDevice()
    {
        kit->service.control().setMissing(QStringLiteral("today_plan_closures"));
        auto store = makeStore();
        QCoro::waitFor(store->load(QStringLiteral("2026-03-04")));
        QVERIFY(store->isTableMissing());
        kit->service.control().clearJournal();
        QCoro::waitFor(store->close(QStringLiteral("2026-03-04"), {{kTask, TodayPlanOutcome::done}}, std::nullopt, at(21, 0)));
        QVERIFY(store->hasPendingSync());
        QCOMPARE(kit->service.control().journal(kRoute).size(), size_t(0));
        QVERIFY(store->closure());
    }

    void pruningKeepsRecentAndPending()
    {
        TodayPlanClosureEntries entries;
        for (int day = 1; day <= 20; ++day) {
            const QString key = QStringLiteral("2026-02-%1").arg(day, 2, 10, QLatin1Char('0'));
            entries[key] = {closedAt(key, at(9, 0)), false};
        }
        entries[QStringLiteral("2026-01-01")] = {closedAt(QStringLiteral("2026-01-01"), at(9, 0)), true};
        const auto kept = TodayPlanClosureStore::pruned(entries);
        QCOMPARE(kept.size(), size_t(15));
        QVERIFY(kept.count(QStringLiteral("2026-01-01")) && kept.count(QStringLiteral("2026-02-07")) && !kept.count(QStringLiteral("2026-02-06")));
    }
};

QTEST_GUILESS_MAIN(TstTodayPlanClosure)
#include "tst_today_planclosure.moc"
