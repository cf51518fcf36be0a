// The task list projected over pending and refused writes.

#include "PactedKit/Support/Json.h"
#include "PactedKit/Sync/TaskListProjection.h"

#include <QtCore/QThread>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using namespace pacted::TaskListProjection;

class TransportTaskProjectionTest : public QObject
{
    Q_OBJECT

    QUuid owner = QUuid::createUuid();

    TaskItem task(const QUuid &id, const QString &title, const QUuid &user)
    {
        TaskItem t;
        t.id = id;
        t.userId = user;
        t.title = title;
        t.priority = QStringLiteral("medium");
        t.source = QStringLiteral("manual");
        return t;
    }
    TaskItem mine(const QUuid &id, const QString &title) { return task(id, title, owner); }

    PendingWrite write(WriteOp op, const QUuid &id, nlohmann::json payload = nullptr)
    {
        std::optional<WriteMatch> match;
        std::optional<nlohmann::json> body;
        if (op == WriteOp::update || op == WriteOp::remove)
            match = WriteMatch{{QStringLiteral("id"), wire::uuidText(id)}};
        if (!payload.is_null()) {
            body = payload;
            (*body)["id"] = wire::uuidText(id).toStdString();
            if (op != WriteOp::update)
                (*body)["user_id"] = wire::uuidText(owner).toStdString();
        }
        return PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), op, match, std::nullopt, std::nullopt,
                                  body);
    }

    QStringList titles(const std::vector<TaskItem> &tasks)
    {
        QStringList out;
        for (const auto &t : tasks)
            out << t.title;
        return out;
    }

private slots:
    void aCompletionInFlightNeverShowsTheTaskOpen()
    {
        const QUuid a = QUuid::createUuid();
        const auto fresh = std::vector{mine(a, QStringLiteral("A"))}; // the service still says open
        const auto projected = QCoro::waitFor(
            projectInBackground(owner, fresh, {}, {write(WriteOp::update, a, {{"done", true}})}, {}));
        QCOMPARE(projected.size(), 1u);
        QVERIFY(projected[0].done);
    }

    void deletesUpdatesAndUpsertsReplayInOrder()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), fresh = QUuid::createUuid();
        const auto rows = std::vector{mine(a, "A"), mine(b, "B"), task(c, "C", QUuid::createUuid())};
        const std::vector<PendingWrite> pending = {
            write(WriteOp::remove, a),
            write(WriteOp::update, a, {{"title", "A2"}}),           // ignored: deleted
            write(WriteOp::update, c, {{"title", "not mine"}}),     // ignored: foreign row
            write(WriteOp::upsert, b, {{"title", "B2"}}),
            write(WriteOp::insert, fresh, mine(fresh, "New").toJson()),
        };
        QCOMPARE(titles(project(owner, rows, {}, pending, {})), (QStringList{"B2", "New"}));
        // An upsert after the delete brings the row back.
        auto revived = pending;
        revived.push_back(write(WriteOp::upsert, a, mine(a, "A3").toJson()));
        QCOMPARE(titles(project(owner, rows, {}, revived, {})), (QStringList{"A3", "B2", "New"}));
    }

    void aHeldDeletionHidesItsTaskWhateverFollows()
    {
        const QUuid a = QUuid::createUuid();
        const auto held = mine(a, "A");
        auto hold = PendingWrite::make(QUuid::createUuid(), QStringLiteral("tasks"), WriteOp::taskDeleteHold,
                                       WriteMatch{{QStringLiteral("id"), wire::uuidText(a)},
                                                  {QStringLiteral("user_id"), wire::uuidText(owner)}},
                                       std::nullopt, std::nullopt, held.toJson());
        const auto later = write(WriteOp::upsert, a, {{"title", "back"}});
        QVERIFY(project(owner, {held}, {}, {hold, later}, {}).empty());
        // A hold with a third match entry is no hold: nothing changes.
        (*hold.match)[QStringLiteral("extra")] = QStringLiteral("x");
        QCOMPARE(project(owner, {held}, {}, {hold}, {}).size(), 1u);
    }

    void refusedWritesReplayUnlessSuperseded()
    {
        const QUuid a = QUuid::createUuid();
        auto refused = RejectedWrite::make(write(WriteOp::update, a, {{"title", "T"}, {"why", "w"}}),
                                           QStringLiteral("HTTP 400"), QDateTime::currentDateTimeUtc());
        const auto rows = std::vector{mine(a, "A")};
        QCOMPARE(titles(project(owner, rows, {}, {}, {refused})), QStringList{"T"});
        refused.supersededFields = std::set<QString>{QStringLiteral("title"), QStringLiteral("why"), QStringLiteral("id")};
        QVERIFY(!replayWrite(refused)); // only id and user_id would be left
        refused.supersededFields = std::set<QString>{QStringLiteral("title")};
        const auto replay = replayWrite(refused);
        QVERIFY(replay && replay->payload->contains("why") && !replay->payload->contains("title"));
        refused.supersededOperation = true;
        QVERIFY(!replayWrite(refused));
    }

    void anUpdateOfAnUnreadTaskStartsFromTheFallback()
    {
        const QUuid a = QUuid::createUuid();
        const auto projected = project(owner, {}, {mine(a, "Fallback")}, {write(WriteOp::update, a, {{"why", "w"}})}, {});
        QCOMPARE(projected.size(), 1u);
        QCOMPARE(projected[0].title, QStringLiteral("Fallback"));
        QCOMPARE(projected[0].why.value_or(QString()), QStringLiteral("w"));
    }

    void aMergeThatNoLongerDecodesKeepsTheBaseTask()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        const auto projected = project(owner, {mine(a, "A")}, {},
                                       {write(WriteOp::update, a, {{"title", 7}}), write(WriteOp::insert, b, {{"title", 8}})},
                                       {});
        QCOMPARE(titles(projected), QStringList{"A"});
    }
};

QTEST_GUILESS_MAIN(TransportTaskProjectionTest)
#include "tst_transport_taskprojection.moc"
