// The explanation of one automatic check-in against the local service: a receipt shown
// only when it is the one the sheet was opened for, the undo and its refusals, and
// results dropped once the sheet is closed or the account changed.

#include "PactedKit/Habits/HabitHealthExplanation.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

const QString undoRoute = QStringLiteral("/rest/v1/rpc/undo_habit_health_checkin");
const QString receiptsRoute = QStringLiteral("/rest/v1/habit_health_receipts");
const QUuid habitID = QUuid::fromString(QStringLiteral("{6b1f0c2a-9e52-4d7a-8c1b-3f2e4d5a6b7c}"));
const QUuid receiptID = QUuid::fromString(QStringLiteral("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"));

std::string text(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toStdString(); }

} // namespace

class TestHabitsHealthExplanation : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    std::unique_ptr<HabitHealthExplanationController> sheet;
    bool current = true;

    void open(const QString &day = QStringLiteral("2024-05-01"), const QUuid &habit = habitID)
    {
        sheet = std::make_unique<HabitHealthExplanationController>(
            HabitHealthExplanationIdentity{receiptID, kit->user, habit, day}, std::make_shared<LiveHabitHealthRepository>(),
            [this] { return current; });
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        current = true;
        kit->service.control().seed(
            {{"habits", {{{"id", text(habitID)}, {"user_id", kit->uid()}, {"label", "Sleep"}, {"category", "Evening"}}}},
             {"habit_health_receipts",
              {{{"id", text(receiptID)}, {"habit_id", text(habitID)}, {"user_id", kit->uid()}, {"date", "2024-05-01"},
                {"rule_revision", 1}, {"source_revision", text(QUuid::createUuid())},
                {"observed_at", "2024-05-01T07:00:00+00:00"}, {"metric", "asleep_min"}, {"value", 445.0},
                {"threshold", 420.0}, {"outcome", "applied"}, {"timezone", nullptr}}}},
             {"habit_logs",
              {{{"habit_id", text(habitID)}, {"user_id", kit->uid()}, {"date", "2024-05-01"}, {"done", true},
                {"marked_via", "health"}, {"health_receipt_id", text(receiptID)}}}}});
    }

    void cleanup()
    {
        sheet.reset();
        kit.reset();
    }

    void shownAndUndone()
    {
        open();
        QVERIFY(!QCoro::waitFor(sheet->undo())); // nothing admitted yet
        QCOMPARE(int(kit->service.control().journal(undoRoute).size()), 0);
        QCoro::waitFor(sheet->load());
        QVERIFY(sheet->loaded() && sheet->admitted());
        QCOMPARE(sheet->receipt()->value, 445.0);
        QVERIFY(!sheet->status());
        QVERIFY(QCoro::waitFor(sheet->undo()));
        QVERIFY(sheet->undoAcknowledged());
        QCOMPARE(sheet->status(), std::optional<QString>("Automatic check-in stopped for this day. A check-in you made stays."));
        QCOMPARE(kit->service.control().rows("habit_logs")[0]["done"], false);
        QVERIFY(!QCoro::waitFor(sheet->undo()));
        QCOMPARE(int(kit->service.control().journal(undoRoute).size()), 1);
        // A reload keeps the acknowledgement; the receipt is now a stopped one.
        QSignalSpy statuses(sheet.get(), &HabitHealthExplanationController::statusChanged);
        QCoro::waitFor(sheet->load());
        QVERIFY(sheet->undoAcknowledged());
        QCOMPARE(sheet->receipt()->outcome, HabitHealthReceiptOutcome::suppressed);
        QCOMPARE(statuses.count(), 1);
    }

    void identities_data()
    {
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("otherHabit");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("status");
        QTest::newRow("month without its zero") << "2024-5-01" << false << false << "Couldn't verify this Apple Health check-in.";
        QTest::newRow("another habit") << "2024-05-01" << true << false << "Couldn't verify this Apple Health check-in.";
    }

    void identities()
    {
        QFETCH(QString, day);
        QFETCH(bool, otherHabit);
        QFETCH(bool, loaded);
        QFETCH(QString, status);
        open(day, otherHabit ? QUuid::createUuid() : habitID);
        QCoro::waitFor(sheet->load());
        QCOMPARE(sheet->loaded(), loaded);
        QVERIFY(!sheet->admitted());
        QVERIFY(!sheet->receipt());
        QCOMPARE(sheet->status(), std::optional<QString>(status));
    }

    void aMissingReceipt()
    {
        kit->service.control().failNth("GET", receiptsRoute, 1, 200, nlohmann::json::array());
        open();
        QCoro::waitFor(sheet->load());
        QVERIFY(sheet->loaded());
        QVERIFY(!sheet->admitted());
        QCOMPARE(sheet->status(), std::optional<QString>("This Apple Health check-in is not available."));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("read: missing table") << receiptsRoute << 404 << "42P01" << "Apple Health check-ins aren't available yet.";
        QTest::newRow("read: changed") << receiptsRoute << 409 << "PT409" << "Couldn't load this Apple Health check-in. Try again.";
        QTest::newRow("read: signed out") << receiptsRoute << 401 << "PGRST301" << "Sign in again to see this Apple Health check-in.";
        QTest::newRow("undo: changed") << undoRoute << 409 << "PT409" << "This check-in changed. Reload it before undoing.";
        QTest::newRow("undo: signed out") << undoRoute << 403 << "42501" << "Sign in again to undo this check-in.";
        QTest::newRow("undo: down") << undoRoute << 503 << "XX000" << "Couldn't undo that check-in. Try again.";
    }

    void failures()
    {
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, text);
        open();
        if (route == undoRoute)
            QCoro::waitFor(sheet->load());
        kit->service.control().failNth(route == undoRoute ? "POST" : "GET", route, 1, status,
                                       {{"code", code.toStdString()}, {"message", "refused"}});
        if (route == undoRoute) {
            QVERIFY(!QCoro::waitFor(sheet->undo()));
            QVERIFY(sheet->admitted());
        } else {
            QCoro::waitFor(sheet->load());
            QVERIFY(!sheet->loaded());
        }
        QCOMPARE(sheet->status(), std::optional<QString>(text));
        QVERIFY(!sheet->busy());
    }

    void closedDuringARead()
    {
        open();
        auto &control = kit->service.control();
        const auto gate = control.addGate("GET", receiptsRoute);
        auto loading = sheet->load();
        QVERIFY(control.waitUntilHeld(gate));
        sheet->close();
        control.release(gate);
        QCoro::waitFor(loading);
        QVERIFY(!sheet->loaded() && !sheet->admitted() && !sheet->busy() && !sheet->receipt());
        QCOMPARE(sheet->status(), std::optional<QString>("Your account changed. Close this and open it again."));
    }

    void signedOutDuringAnUndo()
    {
        open();
        QCoro::waitFor(sheet->load());
        auto &control = kit->service.control();
        const auto gate = control.addGate("POST", undoRoute);
        auto undoing = sheet->undo();
        QVERIFY(control.waitUntilHeld(gate));
        current = false;
        control.release(gate);
        QVERIFY(!QCoro::waitFor(undoing));
        QVERIFY(!sheet->undoAcknowledged() && !sheet->admitted());
        QCOMPARE(sheet->status(), std::optional<QString>("Your account changed. Close this and open it again."));
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthExplanation)
#include "tst_habits_healthexplanation.moc"
