#include "Pacted/Store/MacStore.h"
#include "PactedKit/Support/UuidText.h"
#include "tests/support/SignedInKit.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtTest/QtTest>

#include <QCoro/QCoroFuture>
#include <qcoro/qcorotask.h>

#include <atomic>

using namespace pacted;

namespace {

Event localEvent(const QString &title)
{
    Event e;
    e.id = QUuid::createUuid();
    e.title = title;
    e.date = QDate::currentDate().toString(Qt::ISODate);
    return e;
}

// The calendar part of the app, scripted: records the calls, holds the service's sync
// when asked to, and answers the local calendar with fixed events.
struct Calendar {
    QStringList calls;
    std::optional<MacAccountScope> activeScope;
    bool hasActiveUser = true;
    std::shared_ptr<QPromise<void>> syncHold;
    std::map<QString, QString> colours{{"work", "#336699"}};
    std::shared_ptr<std::atomic<int>> mapped = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QDateTime> windowStart = std::make_shared<QDateTime>();
    std::shared_ptr<QDateTime> windowEnd = std::make_shared<QDateTime>();

    MacCalendarRefreshServices services()
    {
        MacCalendarRefreshServices s;
        s.setAccountScope = [this](const MacAccountScope &scope) {
            calls.append("scope");
            activeScope = scope;
        };
        s.currentAccountScope = [this]() -> std::optional<MacAccountScope> {
            return hasActiveUser ? activeScope : std::nullopt;
        };
        s.syncNow = [this](MacAccountScope) -> QCoro::Task<void> {
            calls.append("sync");
            if (syncHold) {
                QFuture<void> held = syncHold->future();
                co_await held;
            }
        };
        s.refreshAccounts = [this](MacAccountScope) -> QCoro::Task<void> {
            calls.append("accounts");
            co_return;
        };
        s.colorOverrides = [this] { return colours; };
        s.appleEnabled = [] { return true; };
        auto counter = mapped;
        auto start = windowStart;
        auto end = windowEnd;
        s.mappedEvents = [counter, start, end](QDateTime from, QDateTime to, QUuid, QTimeZone, bool enabled) {
            ++*counter;
            *start = from;
            *end = to;
            MacMappedAppleEvents m;
            if (enabled)
                m.events = {localEvent(QStringLiteral("dentist"))};
            m.writableEventIdentifiers = {QStringLiteral("ics-1")};
            return m;
        };
        return s;
    }
};

} // namespace

class StoreCalendarTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedInKit> kit;
    std::unique_ptr<MacStore> store;
    Calendar calendar;

    void seedEvent(const char *title)
    {
        kit->service.control().seed({{"events",
                                      {{{"user_id", uuidLower(kit->user).toStdString()},
                                        {"title", title},
                                        {"date", QDate::currentDate().toString(Qt::ISODate).toStdString()}}}}});
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        calendar = Calendar();
        auto reads = MacStore::Reads::service();
        reads.realtime = false;
        store = std::make_unique<MacStore>(nullptr, reads);
        store->setCalendarRefreshServices(calendar.services());
        QCoro::waitFor(store->activateAccount(kit->user));
        QTRY_VERIFY(!store->syncing());
    }
    void cleanup()
    {
        store.reset();
        kit.reset();
    }

    void theWholeChainInOrder()
    {
        seedEvent("standup");
        QCoro::waitFor(store->refreshCalendarSyncScope());
        QCOMPARE(calendar.calls, (QStringList{"scope", "sync", "accounts"}));
        QCOMPARE(store->calendarColorOverrides(), calendar.colours);
        QCOMPARE(store->events().size(), size_t(1));
        QTRY_COMPARE(store->appleEvents().size(), size_t(1));
        QCOMPARE(store->appleWritableEventIdentifiers(), QSet<QString>{QStringLiteral("ics-1")});
    }

    void signedOutTheChainDoesNothingAndTheLocalEventsGo()
    {
        store->refreshAppleEvents();
        QTRY_COMPARE(store->appleEvents().size(), size_t(1));
        store->signOut();
        QSignalSpy changed(store.get(), &MacStore::appleEventsChanged);
        QCoro::waitFor(store->refreshCalendarSyncScope());
        QVERIFY(calendar.calls.isEmpty());
        store->refreshAppleEvents();
        QVERIFY(store->appleEvents().empty());
        QVERIFY(store->appleWritableEventIdentifiers().isEmpty());
        QCOMPARE(changed.count(), 1);
        store->refreshAppleEvents(); // already empty: silent
        QCOMPARE(changed.count(), 1);
    }

    void anAccountSwitchDuringTheSyncEndsTheChain()
    {
        calendar.syncHold = std::make_shared<QPromise<void>>();
        calendar.syncHold->start();
        store->setCalendarRefreshServices(calendar.services());
        auto chain = store->refreshCalendarSyncScope();
        QCOMPARE(calendar.calls, (QStringList{"scope", "sync"}));
        store->signOut();
        calendar.syncHold->finish();
        QCoro::waitFor(std::move(chain));
        QCOMPARE(calendar.calls, (QStringList{"scope", "sync"})); // no accounts reload
        QTest::qWait(50);
        QCOMPARE(calendar.mapped->load(), 0);
    }

    void aFailedEventsReadKeepsTheEventsAndStillReloadsTheLocalOnes()
    {
        seedEvent("standup");
        QCoro::waitFor(store->refreshCalendarSyncScope());
        QCOMPARE(store->events().size(), size_t(1));
        QTRY_COMPARE(calendar.mapped->load(), 1);
        seedEvent("review");
        kit->service.control().failNth("GET", QStringLiteral("/rest/v1/events"), 1, 500, {{"message", "down"}});
        QSignalSpy events(store.get(), &MacStore::eventsChanged);
        QCoro::waitFor(store->refreshCalendarSyncScope());
        QCOMPARE(store->events().size(), size_t(1));
        QCOMPARE(events.count(), 0);
        QTRY_COMPARE(calendar.mapped->load(), 2);
    }

    void withoutAnActiveCalendarUserTheServiceCallsAreSkipped()
    {
        calendar.hasActiveUser = false;
        store->setCalendarRefreshServices(calendar.services());
        seedEvent("standup");
        QCoro::waitFor(store->refreshCalendarSyncScope());
        QCOMPARE(calendar.calls, QStringList{"scope"});
        QCOMPARE(store->calendarColorOverrides(), calendar.colours);
        QCOMPARE(store->events().size(), size_t(1));
        QTRY_COMPARE(store->appleEvents().size(), size_t(1));
    }

    void aStaleReadIsNotApplied()
    {
        MacMappedAppleEvents mapped;
        mapped.events = {localEvent(QStringLiteral("old"))};
        const auto scope = store->accountScope();
        const qint64 revision = store->appleEventLoadRevision();
        store->bumpAppleEventLoadRevision();
        QVERIFY(!store->applyAppleEvents(mapped, revision, scope));
        QVERIFY(!store->applyAppleEvents(mapped, store->appleEventLoadRevision(), MacAccountScope{kit->user, 999}));
        QVERIFY(store->applyAppleEvents(mapped, store->appleEventLoadRevision(), scope));
        QCOMPARE(store->appleEvents().size(), size_t(1));
    }

    void theWindowIs455CalendarDaysAroundNow()
    {
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-20T15:30:00"), Qt::ISODate);
        const auto [start, end] = appleEventsWindow(now);
        QCOMPARE(start.date(), QDate(2025, 12, 20));
        QCOMPARE(end.date(), QDate(2027, 3, 20));
        QCOMPARE(start.time(), now.time());
        QCOMPARE(start.daysTo(end), qint64(455));
        store->refreshAppleEvents();
        QTRY_COMPARE(calendar.mapped->load(), 1);
        QCOMPARE(calendar.windowStart->daysTo(*calendar.windowEnd), qint64(455));
    }
};

QTEST_MAIN(StoreCalendarTest)
#include "tst_store_calendar.moc"
