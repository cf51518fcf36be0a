// The banner's status, the badge's state, the banner copy and the review rows' texts.

#include "Pacted/Store/MacStore.h"
#include "Pacted/SyncStatus/MacSyncStatus.h"
#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/TempHome.h"
#include "PactedKit/WriteQueue/WriteRecords.h"

#include <QtTest/QtTest>

using namespace pacted;
using K = MacSyncStatus::Kind;
using N = ds::SyncNavigationState::Kind;
using A = MacSyncBannerRow::Action;

Q_DECLARE_METATYPE(MacSyncStatus::Kind)
Q_DECLARE_METATYPE(ds::SyncNavigationState::Kind)
Q_DECLARE_METATYPE(MacSyncBannerRow::Action)
Q_DECLARE_METATYPE(ds::Token)

namespace {

MacSyncInputs inputs(bool online, int visible, int deferred, int stuck, int refused, const char *error, bool delayed)
{
    MacSyncInputs in;
    in.online = online;
    in.visiblePending = visible;
    in.schemaDeferredPending = deferred;
    in.stuck = stuck;
    in.refused = refused;
    if (error)
        in.refreshError = QString::fromUtf8(error);
    in.delayedPendingVisible = delayed;
    return in;
}

RejectedWrite refused(const QString &table, std::optional<QUuid> record, nlohmann::json payload)
{
    std::optional<WriteMatch> match;
    if (record)
        match = WriteMatch{{QStringLiteral("id"), wire::uuidText(*record)}};
    const PendingWrite w = PendingWrite::make(QUuid::createUuid(), table, WriteOp::update, match, {}, {}, std::move(payload));
    return RejectedWrite::make(w, QStringLiteral("PostgrestError · code=PGRST204"), QDateTime::currentDateTimeUtc());
}

} // namespace

class SyncStatusRulesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;

private slots:
    void initTestCase()
    {
        AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", std::nullopt));
        m_home = std::make_unique<test::TempHome>();
    }
    void cleanupTestCase() { m_home.reset(); }

    // Both derivations over the same facts, one row each.
    void derivations_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("visible");
        QTest::addColumn<int>("deferred");
        QTest::addColumn<int>("stuck");
        QTest::addColumn<int>("refusedCount");
        QTest::addColumn<QString>("error"); // "-": none
        QTest::addColumn<bool>("delayed");
        QTest::addColumn<K>("status");
        QTest::addColumn<int>("statusCount");
        QTest::addColumn<N>("badge");
        QTest::addColumn<int>("badgeCount");
        //                                   online visible deferred stuck refused error delayed  status  n  badge  n
        QTest::newRow("nothing") << true << 0 << 0 << 0 << 0 << "-" << false << K::hidden << 0 << N::clear << 0;
        QTest::newRow("offline, only undo holds") << false << 0 << 0 << 0 << 0 << "-" << false << K::hidden << 0 << N::offline << 0;
        QTest::newRow("offline, two pending") << false << 2 << 0 << 1 << 0 << "-" << true << K::offline << 2 << N::offline << 0;
        QTest::newRow("deferred only, delayed") << true << 2 << 2 << 0 << 0 << "-" << true << K::hidden << 0 << N::clear << 0;
        QTest::newRow("stuck, nothing visible") << true << 0 << 0 << 1 << 0 << "-" << false << K::stuck << 0 << N::waiting << 0;
        QTest::newRow("empty error is none") << true << 0 << 0 << 0 << 0 << "" << false << K::hidden << 0 << N::clear << 0;
        QTest::newRow("refused while offline") << false << 3 << 0 << 0 << 2 << "-" << false << K::rejected << 2 << N::refused << 2;
        QTest::newRow("error and refused") << true << 0 << 0 << 0 << 1 << "Boom" << false << K::failed << 0 << N::refused << 1;
        QTest::newRow("error alone") << true << 0 << 0 << 0 << 0 << "Boom" << false << K::failed << 0 << N::refreshFailed << 0;
        QTest::newRow("error offline") << false << 1 << 0 << 0 << 0 << "Boom" << false << K::failed << 0 << N::offline << 0;
        QTest::newRow("undo hold on deferred table") << true << 0 << 1 << 0 << 0 << "-" << true << K::hidden << 0 << N::clear << 0;
        QTest::newRow("three pending, before the delay") << true << 3 << 0 << 0 << 0 << "-" << false << K::hidden << 0 << N::clear << 0;
        QTest::newRow("three pending, after the delay") << true << 3 << 0 << 0 << 0 << "-" << true << K::saving << 3 << N::clear << 0;
        QTest::newRow("some deferred, after the delay") << true << 3 << 1 << 0 << 0 << "-" << true << K::saving << 2 << N::clear << 0;
        QTest::newRow("stuck outranks saving") << true << 3 << 0 << 2 << 0 << "-" << true << K::stuck << 3 << N::waiting << 3;
    }
    void derivations()
    {
        QFETCH(bool, online);
        QFETCH(int, visible);
        QFETCH(int, deferred);
        QFETCH(int, stuck);
        QFETCH(int, refusedCount);
        QFETCH(QString, error);
        QFETCH(bool, delayed);
        QFETCH(K, status);
        QFETCH(int, statusCount);
        QFETCH(N, badge);
        QFETCH(int, badgeCount);
        const QByteArray errorText = error.toUtf8();
        const MacSyncInputs in =
            inputs(online, visible, deferred, stuck, refusedCount, error == "-" ? nullptr : errorText.constData(), delayed);
        const MacSyncStatus s = MacSyncStatus::resolve(in);
        QCOMPARE(s.kind, status);
        QCOMPARE(s.count, statusCount);
        if (status == K::failed)
            QCOMPARE(s.message, error);
        const auto nav = navigationState(in);
        QCOMPARE(nav.kind, badge);
        QCOMPARE(nav.count, badgeCount);
    }

    void bannerRows_data()
    {
        QTest::addColumn<K>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<ds::Token>("tone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<A>("action");
        const auto ink = ds::Token::colorInk;
        const auto terracotta = ds::Token::terracotta;
        QTest::newRow("offline 1") << K::offline << 1 << "desktopcomputer" << ink << QStringLiteral("Offline \u00B7 1 change saved on Mac") << A::none;
        QTest::newRow("offline 3") << K::offline << 3 << "desktopcomputer" << ink << QStringLiteral("Offline \u00B7 3 changes saved on Mac") << A::none;
        QTest::newRow("saving") << K::saving << 3 << "arrow.triangle.2.circlepath" << ink << QStringLiteral("Saving\u2026") << A::retry;
        QTest::newRow("stuck 0") << K::stuck << 0 << "arrow.triangle.2.circlepath.circle.fill" << terracotta
                                 << "Changes waiting to sync" << A::retry;
        QTest::newRow("stuck 1") << K::stuck << 1 << "arrow.triangle.2.circlepath.circle.fill" << terracotta
                                 << "1 change waiting to sync" << A::retry;
        QTest::newRow("stuck 3") << K::stuck << 3 << "arrow.triangle.2.circlepath.circle.fill" << terracotta
                                 << "3 changes waiting to sync" << A::retry;
        QTest::newRow("rejected 1") << K::rejected << 1 << "exclamationmark.icloud" << terracotta << "1 change couldn't sync" << A::review;
        QTest::newRow("rejected 2") << K::rejected << 2 << "exclamationmark.icloud" << terracotta << "2 changes couldn't sync" << A::review;
        QTest::newRow("failed") << K::failed << 0 << "exclamationmark.triangle.fill" << terracotta
                                << "Pacted could not reach the server. Check your connection, then retry." << A::retry;
    }
    void bannerRows()
    {
        QFETCH(K, kind);
        QFETCH(int, count);
        QFETCH(QString, symbol);
        QFETCH(ds::Token, tone);
        QFETCH(QString, text);
        QFETCH(A, action);
        MacSyncStatus status{kind, count, kind == K::failed ? text : QString()};
        const auto row = bannerRow(status);
        QVERIFY(row);
        QCOMPARE(row->symbol, symbol);
        QCOMPARE(row->tone, tone);
        QCOMPARE(row->text, text);
        QCOMPARE(row->action, action);
        QVERIFY(!bannerRow(MacSyncStatus::hidden()));
    }

    void badgeValues_data()
    {
        QTest::addColumn<N>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("value");
        QTest::newRow("waiting 0") << N::waiting << 0 << "Changes waiting to sync";
        QTest::newRow("waiting 2") << N::waiting << 2 << "2 changes waiting to sync";
        QTest::newRow("refused 1") << N::refused << 1 << "1 change couldn't sync";
        QTest::newRow("clear") << N::clear << 0 << "";
        QTest::newRow("offline") << N::offline << 0 << "Offline";
        QTest::newRow("refresh failed") << N::refreshFailed << 0 << "Couldn't refresh";
    }
    void badgeValues()
    {
        QFETCH(N, kind);
        QFETCH(int, count);
        QFETCH(QString, value);
        QCOMPARE(ds::SyncPresentation::label({kind, count}), value);
    }

    void reviewFailureLines()
    {
        QCOMPARE(SyncReviewCopy::failureText("URLError(-1009)"),
                 QStringLiteral("Couldn't reach Pacted \u00B7 check your connection and try again."));
        QCOMPARE(SyncReviewCopy::failureText("PostgrestError · code=PGRST204"),
                 QStringLiteral("Couldn't save the change \u00B7 try again."));
        QCOMPARE(SyncReviewCopy::failureText(""), QStringLiteral("Couldn't save the change \u00B7 try again."));
    }

    void reviewTableLabels_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("label");
        for (auto [t, l] : {std::pair{"tasks", "A task"}, {"subtasks", "A task"}, {"notes", "A note"}, {"events", "An event"},
                            {"habits", "A habit"}, {"habit_logs", "A habit"}, {"meals", "A meal"}, {"workouts", "A workout"},
                            {"goals", "A change"}})
            QTest::newRow(t) << QString(t) << QString(l);
    }
    void reviewTableLabels()
    {
        QFETCH(QString, table);
        QFETCH(QString, label);
        QCOMPARE(SyncReviewCopy::tableLabel(table), label);
    }

    void reviewRowTitles()
    {
        MacStore::Reads none;
        MacStore store(nullptr, none);
        TaskItem task;
        task.id = QUuid::createUuid();
        task.title = QStringLiteral("Water the plants");
        store.setTasks({task});
        Note untitled;
        untitled.id = QUuid::createUuid();
        untitled.title = QString();
        store.setNotes({untitled});

        // A blank payload title gives way to the loaded task's.
        QCOMPARE(SyncReviewCopy::rowTitle(refused("tasks", task.id, {{"title", "  \n "}}), store), task.title);
        // The payload's own title comes first, trimmed; then "name", then "label".
        QCOMPARE(SyncReviewCopy::rowTitle(refused("tasks", task.id, {{"title", " Call mum "}}), store), "Call mum");
        QCOMPARE(SyncReviewCopy::rowTitle(refused("meals", std::nullopt, {{"name", "Soup"}}), store), "Soup");
        QCOMPARE(SyncReviewCopy::rowTitle(refused("habits", std::nullopt, {{"label", "Walk"}}), store), "Walk");
        // A note whose title is empty, a record not loaded, a table without a label.
        QCOMPARE(SyncReviewCopy::rowTitle(refused("notes", untitled.id, {{"body", "x"}}), store), "A note");
        QCOMPARE(SyncReviewCopy::rowTitle(refused("tasks", QUuid::createUuid(), {{"done", true}}), store), "A task");
        QCOMPARE(SyncReviewCopy::rowTitle(refused("goals", QUuid::createUuid(), {{"progress", 2}}), store), "A change");
        QCOMPARE(SyncReviewCopy::rowTitle(refused("habit_logs", std::nullopt, {{"count", 1}}), store), "A habit");
    }
};

QTEST_GUILESS_MAIN(SyncStatusRulesTest)
#include "tst_syncstatus_rules.moc"
