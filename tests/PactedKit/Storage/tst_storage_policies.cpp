#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Storage/NoteDocumentVersion.h"
#include "PactedKit/Storage/PersistenceCoordinator.h"
#include "PactedKit/Session/PactedURLSession.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QTest>

using namespace pacted;

class PoliciesTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- fetch policy

    void dayKeysAreUtc()
    {
        // 00:30 on 2 March in a zone 5 hours east of UTC is still 1 March in UTC.
        const QDateTime east(QDate(2024, 3, 2), QTime(0, 30), QTimeZone(5 * 3600));
        QCOMPARE(FetchPolicy::dayKeyAgo(0, east), QStringLiteral("2024-03-01"));
        QCOMPARE(FetchPolicy::dayKeyAhead(1, east), QStringLiteral("2024-03-02"));
        QCOMPARE(FetchPolicy::dayKeyAgo(60, QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc())),
                 QStringLiteral("2024-01-01"));
    }

    void timestampsHaveWholeSecondsAndZ()
    {
        const QDateTime t(QDate(2024, 5, 1), QTime(12, 34, 56, 789), QTimeZone(2 * 3600));
        QCOMPARE(FetchPolicy::timestamp(t), QStringLiteral("2024-05-01T10:34:56Z"));
        QCOMPARE(FetchPolicy::timestampAgo(1, t), QStringLiteral("2024-04-30T10:34:56Z"));
    }

    void writeTargets_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("matchKey");
        QTest::addColumn<QString>("matchValue");
        QTest::addColumn<QString>("payloadKey");
        QTest::addColumn<QString>("payloadValue");
        QTest::addColumn<bool>("targets");
        const QString goal = QStringLiteral("11111111-1111-4111-8111-111111111111");
        const QString habit = QStringLiteral("22222222-2222-4222-8222-222222222222");
        const QString other = QStringLiteral("33333333-3333-4333-8333-333333333333");
        const QString milestone = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000000");
        QTest::newRow("goal by match, upper case") << "goals" << "id" << goal.toUpper() << "" << "" << true;
        QTest::newRow("goal not listed") << "goals" << "id" << other << "" << "" << false;
        QTest::newRow("habit log by payload") << "habit_logs" << "" << "" << "habit_id" << habit << true;
        QTest::newRow("goal entry by goal_id") << "goal_entries" << "goal_id" << goal << "" << "" << true;
        QTest::newRow("milestone id, upper case") << "goal_milestones" << "id" << milestone.toUpper() << "goal_id" << other << true;
        QTest::newRow("milestone falls back to goal") << "goal_milestones" << "" << "" << "goal_id" << goal << true;
        QTest::newRow("milestone neither") << "goal_milestones" << "id" << other << "goal_id" << other << false;
        QTest::newRow("not a uuid") << "goals" << "id" << "not-a-uuid" << "" << "" << false;
        QTest::newRow("other table") << "events" << "id" << goal << "" << "" << false;
        QTest::newRow("missing key") << "habits" << "" << "" << "" << "" << false;
    }
    void writeTargets()
    {
        QFETCH(QString, table);
        QFETCH(QString, matchKey);
        QFETCH(QString, matchValue);
        QFETCH(QString, payloadKey);
        QFETCH(QString, payloadValue);
        QFETCH(bool, targets);
        FetchPolicy::WriteFields write{table, std::nullopt, std::nullopt};
        if (!matchKey.isEmpty())
            write.match = std::map<QString, QString>{{matchKey, matchValue}};
        if (!payloadKey.isEmpty())
            write.payload = nlohmann::json{{payloadKey.toStdString(), payloadValue.toStdString()}, {"n", 3}};
        FetchPolicy::WriteTargets t;
        t.goals.insert(QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111")));
        t.habits.insert(QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222")));
        t.milestoneIDs.insert(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000000"));
        QCOMPARE(FetchPolicy::writeTargetsAny(write, t), targets);
    }

    void payloadValuesOtherThanTextDoNotCount()
    {
        FetchPolicy::WriteFields write{QStringLiteral("notes"), std::nullopt, nlohmann::json{{"id", 7}}};
        QVERIFY(!FetchPolicy::writeTargetsAny(write, FetchPolicy::WriteTargets{}));
    }

    // ---- note time stamps and versions

    void timestampMicros_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected"); // -1: no value
        QTest::newRow("offset") << "2024-05-01T12:34:56.123456+02:00" << qint64(1714559696123456);
        QTest::newRow("zulu") << "2024-05-01T10:34:56.123456Z" << qint64(1714559696123456);
        QTest::newRow("space, no zone") << "2024-01-02 03:04:05" << qint64(1704164645000000);
        QTest::newRow("lower t and z") << "2024-01-02t03:04:05z" << qint64(1704164645000000);
        QTest::newRow("one digit") << "2024-01-02T03:04:05.1Z" << qint64(1704164645100000);
        QTest::newRow("seven digits") << "2024-01-02T03:04:05.1234567Z" << qint64(1704164645123456);
        QTest::newRow("lone point") << "2024-01-02T03:04:05." << qint64(-1);
        QTest::newRow("point Z") << "2024-01-02T03:04:05.Z" << qint64(-1);
        QTest::newRow("Zx") << "2024-01-02T03:04:05Zx" << qint64(-1);
        QTest::newRow("month 13") << "2024-13-01T00:00:00Z" << qint64(-1);
        QTest::newRow("day 32") << "2024-01-32T00:00:00Z" << qint64(-1);
        QTest::newRow("short") << "2024-01-02T03:04" << qint64(-1);
        QTest::newRow("+05") << "2024-01-02T03:04:05+05" << qint64(1704164645000000 - 5 * 3600 * 1000000LL);
        QTest::newRow("+0500") << "2024-01-02T03:04:05+0500" << qint64(1704164645000000 - 5 * 3600 * 1000000LL);
        QTest::newRow("-05:30") << "2024-01-02T03:04:05-05:30" << qint64(1704164645000000 + 19800LL * 1000000);
        QTest::newRow("before 1970") << "1969-12-31T23:59:59Z" << qint64(-1000000);
    }
    void timestampMicros()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        const auto micros = NoteTimestamp::micros(QStringView(text));
        if (expected == -1 && text != QLatin1String("1969-12-31T23:59:59Z"))
            QVERIFY(!micros);
        else
            QCOMPARE(*micros, expected);
    }

    void impossibleDatesCarryOver()
    {
        QCOMPARE(NoteTimestamp::micros(QStringView(u"2024-02-31T00:00:00Z")),
                 NoteTimestamp::micros(QStringView(u"2024-03-02T00:00:00Z")));
    }

    void versionOrder()
    {
        const NoteDocumentVersion a{100, 7}, b{100, std::nullopt}, c{100, 8}, d{101, std::nullopt}, e{100, 9};
        QVERIFY(a.isEquivalent(b));
        QVERIFY(c.isNewer(a));
        QVERIFY(d.isNewer(e));
        QVERIFY(!b.isNewer(a) && !a.isNewer(b));
        QCOMPARE(NoteDocumentVersion::fromJson(a.toJson()), a);
        QCOMPARE(QByteArray::fromStdString(b.toJson().dump()), QByteArray(R"({"updatedAtMicros":100})"));
        QVERIFY(!NoteDocumentVersion::fromJson(nlohmann::json::parse(R"({"contentRevision":1})")));
        QVERIFY(!NoteDocumentVersion::fromJson(nlohmann::json::parse(R"({"updatedAtMicros":1.5})")));
        QCOMPARE(NoteDocumentVersion::fromJson(nlohmann::json::parse(R"({"updatedAtMicros":5,"contentRevision":null})")),
                 (NoteDocumentVersion{5, std::nullopt}));
        QVERIFY(!noteDocumentPriorityFromRaw(3));
        QVERIFY(!noteDocumentPriorityFromRaw(-1));
        QCOMPARE(noteDocumentPriorityFromRaw(2), NoteDocumentPriority::intent);
    }

    // ---- persistence coordinator

    void coordinatorSkipsUnchangedValues()
    {
        QTemporaryDir dir;
        DiskCache::setRoot(dir.path());
        QStringList writes;
        int hashMarks = 0;
        KitPerf::begin = [&](const QString &name) { hashMarks += name == QLatin1String("persist.hash"); };
        PersistenceCoordinator coordinator(QStringLiteral("anon"), [&](const QString &key) { writes << key; });
        coordinator.persist(std::vector<int>{1, 2}, QStringLiteral("meals"));
        coordinator.persist(std::vector<int>{1, 2}, QStringLiteral("meals"));
        QCOMPARE(writes, QStringList{QStringLiteral("meals_anon")});
        coordinator.persist(std::vector<int>{1, 2, 3}, QStringLiteral("meals"));
        coordinator.persist(std::vector<int>{1, 2, 3}, QStringLiteral("lifts"));
        QCOMPARE(writes.size(), 3);
        DiskCache::flush();
        QCOMPARE(DiskCache::load<std::vector<int>>(QStringLiteral("meals_anon")), (std::vector<int>{1, 2, 3}));

        coordinator.reset();
        coordinator.persist(std::vector<int>{1, 2, 3}, QStringLiteral("meals"));
        QCOMPARE(writes.size(), 4);
        coordinator.recordPersisted(std::vector<int>{9}, QStringLiteral("workouts"));
        coordinator.persist(std::vector<int>{9}, QStringLiteral("workouts"));
        QCOMPARE(writes.size(), 4);
        QCOMPARE(hashMarks, 6);
        KitPerf::begin = nullptr;
        DiskCache::flush();
        DiskCache::setRoot(std::nullopt);
    }

    // A write that did not reach the disk does not count: the same value is written again.
    void failedWriteIsRetried()
    {
        QTemporaryDir dir;
        DiskCache::setRoot(dir.path());
        const QUuid owner = QUuid::createUuid();
        const QString uid = DiskCache::uuidText(owner);
        int writes = 0;
        PersistenceCoordinator coordinator(uid, [&](const QString &) { ++writes; });
        DiskCache::markOwnerPurged(owner); // every write of this account is refused
        coordinator.persist(std::vector<int>{1}, QStringLiteral("meals"));
        DiskCache::flush();
        coordinator.persist(std::vector<int>{1}, QStringLiteral("meals"));
        QCOMPARE(writes, 2);

        DiskCache::setRoot(dir.path()); // lifts the fence
        coordinator.persist(std::vector<int>{1}, QStringLiteral("meals"));
        DiskCache::flush();
        coordinator.persist(std::vector<int>{1}, QStringLiteral("meals"));
        QCOMPARE(writes, 3);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("meals_") + uid + QStringLiteral(".json"))));
        DiskCache::setRoot(std::nullopt);
    }
};

QTEST_GUILESS_MAIN(PoliciesTest)
#include "tst_storage_policies.moc"
