#include "PactedKit/Today/TodayWireRules.h"

#include <QtTest/QtTest>

#include <nlohmann/json.hpp>

using namespace pacted;
using namespace pacted::TodayRules;

namespace {

struct Member
{
    QString taskId;
    qint64 minutes = 0;
};

struct Session
{
    QString id;
    QString leadTaskId;
    std::optional<QString> memberTaskId;
};

struct Priority
{
    QString leadTaskId;
    int rank = 0;
};

template <class F>
QString failure(F &&f)
{
    try {
        f();
    } catch (const TodayCodingError &error) {
        return error.message();
    }
    return QStringLiteral("<passed>");
}

} // namespace

class TodayWireRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void instants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("zulu") << "2024-06-01T09:30:00Z" << true;
        QTest::newRow("fraction and offset") << "2024-06-01T09:30:00.123+02:00" << true;
        QTest::newRow("offset without colon") << "2024-06-01T09:30:00-0530" << true;
        QTest::newRow("minus zero") << "2024-06-01T09:30:00-00:00" << true;
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << true;
        QTest::newRow("no offset") << "2024-06-01T09:30:00" << false;
        QTest::newRow("space for T") << "2024-06-01 09:30:00Z" << false;
        QTest::newRow("lower z") << "2024-06-01T09:30:00z" << false;
        QTest::newRow("february 30") << "2024-02-30T00:00:00Z" << false;
        QTest::newRow("hour 24") << "2024-06-01T24:00:00Z" << false;
        QTest::newRow("leap second") << "2024-06-01T09:30:60Z" << false;
        QTest::newRow("offset 24") << "2024-06-01T09:30:00+24:00" << false;
        QTest::newRow("trailing newline") << "2024-06-01T09:30:00Z\n" << false;
        QTest::newRow("arabic digits") << QString::fromUtf8("٢٠٢٤-06-01T09:30:00Z") << false;
        QTest::newRow("year zero") << "0000-06-01T09:30:00Z" << false;
    }

    void instants()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(TodayModels::isUTCInstant(text), valid);
    }

    void planDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("2000 leap") << "2000-02-29" << true;
        QTest::newRow("2024 leap") << "2024-02-29" << true;
        QTest::newRow("1900 not leap") << "1900-02-29" << false;
        QTest::newRow("2023 not leap") << "2023-02-29" << false;
        QTest::newRow("short month") << "2024-1-05" << false;
        QTest::newRow("sign") << "+024-01-05" << false;
        QTest::newRow("year zero") << "0000-01-01" << false;
        QTest::newRow("instant") << "2024-01-01T00:00:00Z" << false;
        QTest::newRow("fullwidth digit") << QString::fromUtf8("2024-01-０5") << false;
    }

    void planDates()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(TodayModels::isPlanDate(text), valid);
    }

    void timeZones()
    {
        QVERIFY(TodayModels::isIANATimeZone(QStringLiteral("Europe/Berlin")));
        QVERIFY(TodayModels::isIANATimeZone(QStringLiteral("America/Santiago")));
        QVERIFY(!TodayModels::isIANATimeZone(QString()));
        QVERIFY(!TodayModels::isIANATimeZone(QStringLiteral("Mars/Olympus")));
        QVERIFY(!TodayModels::isIANATimeZone(QString(65, QLatin1Char('A'))));
        QCOMPARE(failure([] { requireIANATimeZone(QStringLiteral("Mars/Olympus"), "timezone"); }),
                 QStringLiteral("timezone is not a known IANA timezone: Mars/Olympus"));
    }

    void simpleRuleTexts_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        const auto run = [](auto f) { return failure(f); };
        QTest::newRow("empty") << run([] { requireNonEmpty(QString(), "title"); })
                               << "title must not be empty";
        QTest::newRow("length 121") << run([] { requireUTF16Length(QString(121, 'x'), 1, 120, "name"); })
                                    << "name must be 1-120 UTF-16 units, got 121";
        QTest::newRow("uuid") << run([] { requireUUID("{abc}", "taskId"); })
                              << "taskId is not a UUID: {abc}";
        QTest::newRow("instant") << run([] { requireUTCInstant("2024-06-01", "startUtc"); })
                                 << "startUtc is not a UTC instant with an explicit offset: 2024-06-01";
        QTest::newRow("plan date") << run([] { requirePlanDate("2024-2-1", "plan_date"); })
                                   << "plan_date is not a YYYY-MM-DD plan date: 2024-2-1";
        QTest::newRow("positive 0") << run([] { requirePositive(0, "minutes"); })
                                    << "minutes must be positive, got 0";
        QTest::newRow("positive -4") << run([] { requirePositive(-4, "minutes"); })
                                     << "minutes must be positive, got -4";
        QTest::newRow("positive big") << run([] { requirePositive(1000000001, "minutes"); })
                                      << "minutes must be at most 1000000000, got 1000000001";
        QTest::newRow("positive max") << run([] { requirePositive(1000000000, "minutes"); })
                                      << "<passed>";
        QTest::newRow("nonneg -1") << run([] { requireNonNegative(-1, "n"); })
                                   << "n must be nonnegative, got -1";
        QTest::newRow("nonneg zero") << run([] { requireNonNegative(0, "n"); }) << "<passed>";
        QTest::newRow("nonneg 2^53") << run([] { requireNonNegative(9007199254740992, "n"); })
                                     << "n must be at most 9007199254740991, got 9007199254740992";
        QTest::newRow("ordinal") << run([] { requireOrdinal(4, "ordinal"); })
                                 << "ordinal must be 1, 2 or 3, got 4";
        QTest::newRow("five entries") << run([] { requireAtMostFiveEntries(6, "members"); })
                                      << "members must hold at most 5 entries, got 6";
        QTest::newRow("at most") << run([] { requireAtMost(4, 3, "steps"); })
                                 << "steps must hold at most 3, got 4";
    }

    void simpleRuleTexts()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(message, expected);
    }

    void shortTitles()
    {
        QCOMPARE(failure([] { requireShortTitle(QString(80, 'x'), "title"); }), QStringLiteral("<passed>"));
        QCOMPARE(failure([] { requireShortTitle(QString(81, 'x'), "title"); }),
                 QStringLiteral("title must be 1-80 UTF-16 units, got 81"));
        // One emoji outside the BMP counts two units.
        QCOMPARE(failure([] { requireShortTitle(QString(79, 'x') + QString::fromUtf8("😀"), "title"); }),
                 QStringLiteral("title must be 1-80 UTF-16 units, got 81"));
        QCOMPARE(failure([] { requireShortTitle("a b c d e f g h", "title"); }), QStringLiteral("<passed>"));
        QCOMPARE(failure([] { requireShortTitle("a b c d e f g h i", "title"); }),
                 QStringLiteral("title must be at most 8 words, got 9"));
        QCOMPARE(TodayModels::wordCount(QString::fromUtf8("  a\u2003b\tc\n ")), 3);
    }

    void members()
    {
        const QString lead = QStringLiteral("L");
        QCOMPARE(failure([&] { requireMembersSumToTotal(std::vector<Member>{{"L", 30}, {"L", 30}}, lead, 60, "members"); }),
                 QStringLiteral("members must not name the same taskId twice"));
        QCOMPARE(failure([&] { requireMembersSumToTotal(std::vector<Member>{}, lead, 0, "members"); }),
                 QStringLiteral("members must include exactly one entry for this priority's own leadTaskId"));
        QCOMPARE(failure([&] { requireMembersSumToTotal(std::vector<Member>{{"L", 30}, {"M", 20}}, lead, 60, "members"); }),
                 QStringLiteral("members minutes (50) must sum to totalMinutes (60)"));
        QCOMPARE(failure([&] {
                     requireMembersSumToTotal(std::vector<Member>{{"L", std::numeric_limits<qint64>::max()}, {"M", 1}},
                                              lead, 60, "members");
                 }),
                 QStringLiteral("members minutes overflow while summing toward totalMinutes"));
        QCOMPARE(failure([&] { requireMembersSumToTotal(std::vector<Member>{{"L", 30}, {"M", 30}}, lead, 60, "members"); }),
                 QStringLiteral("<passed>"));
    }

    void allocations()
    {
        const std::vector<Member> members{{"L", 30}, {"M", 20}};
        QCOMPARE(failure([&] { requireAllocationsMatchMembers(std::vector<Member>{{"L", 30}, {"M", 25}}, members, "allocations"); }),
                 QStringLiteral("allocations entry for taskId (M) must have minutes (20) matching its member's own minutes"));
        QCOMPARE(failure([&] { requireAllocationsMatchMembers(std::vector<Member>{{"L", 30}}, members, "allocations"); }),
                 QStringLiteral("allocations must map exactly one-to-one to members by taskId, with each "
                                "allocation's minutes matching its member's own minutes"));
        QCOMPARE(failure([&] { requireAllocationsMatchMembers(std::vector<Member>{}, members, "allocations"); }),
                 QStringLiteral("allocations must hold at least one entry"));
        QCOMPARE(failure([&] { requireAllocationsMatchMembers(std::vector<Member>{{"M", 20}, {"L", 30}}, members, "allocations"); }),
                 QStringLiteral("<passed>"));
    }

    void sessions()
    {
        const std::vector<Member> members{{"L", 30}};
        QCOMPARE(failure([&] { requireSessionsOfPriority(std::vector<Session>{{"s1", "X", std::nullopt}}, QStringLiteral("L"), members); }),
                 QStringLiteral("session s1 leadTaskId (X) must match this priority's leadTaskId (L)"));
        QCOMPARE(failure([&] { requireSessionsOfPriority(std::vector<Session>{{"s2", "L", QStringLiteral("Q")}}, QStringLiteral("L"), members); }),
                 QStringLiteral("session s2 memberTaskId (Q) must name one of this priority's own members"));
    }

    void distinctLeads()
    {
        const auto rank = [](const Priority &p) { return p.rank; };
        QCOMPARE(failure([&] { requireDistinctLeadsInOrder(std::vector<Priority>{{"a", 1}, {"b", 3}}, rank, "rank", "priorities"); }),
                 QStringLiteral("each priorities entry's rank must equal its own 1-based position in the array, with no gap or reversal"));
        QCOMPARE(failure([&] { requireDistinctLeadsInOrder(std::vector<Priority>{{"a", 1}, {"a", 2}}, rank, "rank", "priorities"); }),
                 QStringLiteral("priorities must not name the same leadTaskId twice"));
    }

    void embedKinds()
    {
        QCOMPARE(failure([] { requireEmbedKinds({"today_habits", "today_habits"}, "hidden"); }),
                 QStringLiteral("hidden must not contain duplicate kinds: today_habits"));
        QCOMPARE(failure([] { requireEmbedKinds({"today_notes"}, "hidden"); }),
                 QStringLiteral("hidden entry is not a Today embed kind: today_notes"));
        QCOMPARE(failure([] { requireEmbedKinds({}, "hidden"); }), QStringLiteral("<passed>"));
    }

    void snapshotPointerRows()
    {
        QCOMPARE(failure([] { TodayModels::readSnapshotPointerRow(R"({"top_three_snapshot_id":"","generated_at":"2024-06-01T09:30:00Z"})"); }),
                 QStringLiteral("topThreeSnapshotId must not be empty"));
        QCOMPARE(failure([] { TodayModels::readSnapshotPointerRow(R"({"generated_at":"yesterday"})"); }),
                 QStringLiteral("generated_at is not a UTC instant with an explicit offset: yesterday"));
        const auto pointer = TodayModels::readSnapshotPointerRow(R"({"generated_at":"2024-06-01T09:30:00Z"})");
        QVERIFY(!pointer.topThreeSnapshotId);
        const auto withId = TodayModels::readSnapshotPointerRow(
            R"({"top_three_snapshot_id":"snap-1","generated_at":"2024-06-01T09:30:00+02:00","x":1})");
        QCOMPARE(withId.topThreeSnapshotId, std::optional<QString>(QStringLiteral("snap-1")));
        // Structural faults stay the JSON reader's errors.
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::exception,
                                 TodayModels::readSnapshotPointerRow(R"({"top_three_snapshot_id":"a"})"));
        QVERIFY_THROWS_EXCEPTION(nlohmann::json::exception, TodayModels::readSnapshotPointerRow("not json"));
    }
};

QTEST_GUILESS_MAIN(TodayWireRulesTest)
#include "tst_today_wirerules.moc"
