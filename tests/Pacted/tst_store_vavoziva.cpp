#include "Pacted/Store/MacVavozivaAccess.h"
#include "PactedKit/Support/UuidText.h"
#include "tests/support/SignedInKit.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtTest/QtTest>

#include <QCoro/QCoroFuture>

using namespace pacted;
using Rows = MacVavozivaAccess::Rows;

namespace {

const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

Rows fullRollout()
{
    Rows rows;
    rows.fleet = std::map<QString, FeatureFlagFleetRow>{{"dayCurationV1", {"dayCurationV1", true, 100}}};
    rows.access = std::map<QString, bool>{};
    return rows;
}

// A read that answers only when the test says so, counting how often it was asked.
struct HeldFetch {
    std::shared_ptr<QPromise<Rows>> answer = std::make_shared<QPromise<Rows>>();
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    HeldFetch() { answer->start(); }
    MacVavozivaAccess::Fetch fetch() const
    {
        auto promise = answer;
        auto counter = calls;
        return [promise, counter](QUuid) -> QCoro::Task<Rows> {
            ++*counter;
            QFuture<Rows> future = promise->future();
            const Rows rows = co_await future;
            co_return rows;
        };
    }
    void give(const Rows &rows)
    {
        answer->addResult(rows);
        answer->finish();
    }
};

MacVavozivaAccess::Fetch immediate(const Rows &rows, int *calls = nullptr)
{
    return [rows, calls](QUuid) -> QCoro::Task<Rows> {
        if (calls)
            ++*calls;
        co_return rows;
    };
}

nlohmann::json flagRow(const char *flag, bool enabled, qint64 pct)
{
    return {{"flag", flag}, {"enabled", enabled}, {"rollout_pct", pct}};
}

} // namespace

class VavozivaAccessTest : public QObject {
    Q_OBJECT
private slots:
    void readsAreSpacedByFiveMinutes_data()
    {
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("reads");
        QTest::newRow("at once") << qint64(0) << false;
        QTest::newRow("299 s") << qint64(299) << false;
        QTest::newRow("exactly 300 s") << qint64(300) << true;
        QTest::newRow("last read in the future") << qint64(-60) << false;
    }
    void readsAreSpacedByFiveMinutes()
    {
        QFETCH(qint64, after);
        QFETCH(bool, reads);
        MacVavozivaAccess access;
        int calls = 0;
        auto first = access.refresh(A, std::nullopt, QDateTime::currentDateTimeUtc(), immediate(fullRollout(), &calls));
        QVERIFY(first && first->isFinished());
        QVERIFY(access.isEnabled(FeatureFlag::dayCurationV1));
        const QDateTime last = *access.lastRead();
        auto again = access.refresh(A, std::nullopt, last.addSecs(after), immediate(fullRollout(), &calls));
        QCOMPARE(bool(again), reads);
        QCOMPARE(calls, reads ? 2 : 1);
    }

    void aRunningReadIsHandedOutAgain()
    {
        MacVavozivaAccess access;
        HeldFetch held;
        auto first = access.refresh(A, std::nullopt, QDateTime::currentDateTimeUtc(), held.fetch());
        auto second = access.refresh(A, std::nullopt, QDateTime::currentDateTimeUtc(), held.fetch());
        QVERIFY(first);
        QCOMPARE(second, first);
        QCOMPARE(*held.calls, 1);
        held.give(fullRollout());
        QTRY_VERIFY(first->isFinished());
        QVERIFY(access.isEnabled(FeatureFlag::dayCurationV1));
        QVERIFY(!access.isEnabled(FeatureFlag::morningReportV1));
    }

    void anotherPersonDropsTheValuesAndTheLateAnswer()
    {
        MacVavozivaAccess access;
        access.refresh(A, std::nullopt, QDateTime::currentDateTimeUtc(), immediate(fullRollout()));
        QVERIFY(access.isEnabled(FeatureFlag::dayCurationV1));
        HeldFetch forA;
        access.refresh(A, std::nullopt, access.lastRead()->addSecs(300), forA.fetch());
        HeldFetch forB;
        QSignalSpy values(&access, &MacVavozivaAccess::valuesChanged);
        auto readB = access.refresh(B, std::nullopt, QDateTime::currentDateTimeUtc(), forB.fetch());
        QVERIFY(access.values().empty()); // at once
        QCOMPARE(access.lastRead(), std::nullopt);
        forA.give(fullRollout()); // A's late answer
        QTest::qWait(20);
        QVERIFY(access.values().empty());
        forB.give(Rows{});
        QTRY_VERIFY(readB->isFinished());
        QCOMPARE(access.values().size(), size_t(5));
        QVERIFY(!access.isEnabled(FeatureFlag::dayCurationV1));
        QCOMPARE(values.count(), 2);
        QVERIFY(!access.refresh(std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(), forB.fetch()));
        QVERIFY(access.values().empty());
    }

    void profileOverridesCapturedAtTheStart()
    {
        MacVavozivaAccess access;
        JSONObject overrides{{QStringLiteral("dayCurationV1"), JSONValue(false)}};
        access.refresh(A, overrides, QDateTime::currentDateTimeUtc(), immediate(fullRollout()));
        QVERIFY(!access.isEnabled(FeatureFlag::dayCurationV1));
    }

    void theLiveReadUsesThePersonsOwnGrants()
    {
        test::SignedInKit kit;
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        const std::string me = uuidLower(kit.user).toStdString();
        const std::string other = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
        kit.service.control().seed(
            {{"flag_config",
              {flagRow("top3GoalProgressV1", true, 40), flagRow("dayCurationV1", true, 40),
               flagRow("morningReportV1", true, 100), flagRow("notesDiscoveryV1", false, 100),
               flagRow("notesOrganizationV1", true, 250), flagRow("calendarHero", true, 100)}},
             {"feature_access",
              {{{"user_id", me}, {"flag", "top3GoalProgressV1"}, {"enabled", true}},
               {{"user_id", other}, {"flag", "dayCurationV1"}, {"enabled", true}},
               {{"user_id", me}, {"flag", "notesDiscoveryV1"}, {"enabled", true}}}}});
        MacVavozivaAccess access;
        auto read = access.refresh(kit.user, std::nullopt, QDateTime::currentDateTimeUtc());
        QTRY_VERIFY(read->isFinished());
        QVERIFY(access.isEnabled(FeatureFlag::top3GoalProgressV1)); // 40 with a grant
        QVERIFY(!access.isEnabled(FeatureFlag::dayCurationV1));      // someone else's grant
        QVERIFY(access.isEnabled(FeatureFlag::morningReportV1));
        QVERIFY(!access.isEnabled(FeatureFlag::notesDiscoveryV1));   // fleet switch off
        QVERIFY(access.isEnabled(FeatureFlag::notesOrganizationV1)); // 250 acts as 100
        const auto journal = kit.service.control().journal(QStringLiteral("/rest/v1/flag_config"));
        QCOMPARE(journal.size(), 1u);

        // A failed grants read switches all five off.
        kit.service.control().failNth("GET", QStringLiteral("/rest/v1/feature_access"), 1, 503, {{"message", "down"}});
        auto again = access.refresh(kit.user, std::nullopt, access.lastRead()->addSecs(300));
        QTRY_VERIFY(again->isFinished());
        for (const auto &[flag, on] : access.values())
            QVERIFY2(!on, qPrintable(FeatureFlags::rawValue(flag)));
    }

    void noRequestForAnotherPersonsSession()
    {
        test::SignedInKit kit;
        QVERIFY2(kit.ok(), qPrintable(kit.error()));
        kit.service.control().clearJournal();
        MacVavozivaAccess access;
        auto read = access.refresh(B, std::nullopt, QDateTime::currentDateTimeUtc());
        QTRY_VERIFY(read->isFinished());
        QCOMPARE(access.values().size(), size_t(5));
        for (const auto &[flag, on] : access.values())
            QVERIFY(!on);
        QCOMPARE(kit.service.control().journal(QStringLiteral("/rest/v1/")).size(), 0u);
    }
};

QTEST_MAIN(VavozivaAccessTest)
#include "tst_store_vavoziva.moc"
