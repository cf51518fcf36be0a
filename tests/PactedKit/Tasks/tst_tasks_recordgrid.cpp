#include "PactedKit/Tasks/RecordGrid.h"
#include "PactedKit/Tasks/RecordReceipts.h"

#include <QtCore/QSet>
#include <QtTest/QTest>

using namespace pacted;

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

RecordLedger ledgerWithValues(const std::map<QString, qint64> &habitsPerDay,
                              std::optional<QString> firstDayKey = QStringLiteral("2020-01-01"))
{
    std::map<QString, RecordDay> days;
    for (const auto &[key, n] : habitsPerDay)
        days.emplace(key, RecordDay(RecordDayRow{key, n, 0, 0, 0, 0, false}, RecordReference::current));
    return RecordLedger(days, firstDayKey, qint64(days.size()), QStringLiteral("2024-04-10"),
                        RecordReference::current);
}

RecordUnit unit(RecordUnitKind kind, const QString &key, std::optional<QString> via,
                std::optional<QString> label = std::nullopt, std::optional<QString> accepted = std::nullopt,
                std::optional<QString> at = std::nullopt)
{
    RecordUnit u;
    u.kind = kind;
    u.key = key;
    u.dayKey = QStringLiteral("2024-05-07");
    u.via = via;
    u.label = label;
    u.acceptedAt = accepted;
    u.at = at;
    return u;
}

} // namespace

class TestTasksRecordGrid : public QObject
{
    Q_OBJECT
private slots:
    void fiftyTwoWeeksAcrossDaylightSaving()
    {
        const RecordGridCalendar ny{QTimeZone("America/New_York"), Qt::Sunday};
        const auto weeks = RecordGridModel::weeks(ledgerWithValues({}), 52, QStringLiteral("2025-12-20"), ny);
        QCOMPARE(weeks.size(), size_t(52));
        QStringList keys;
        for (const auto &w : weeks)
            for (const auto &c : w.cells)
                keys << c.dayKey;
        QCOMPARE(keys.size(), 364);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 364);
        QDate expected = QDate::fromString(keys.first(), Qt::ISODate);
        for (const QString &k : keys) {
            QCOMPARE(k, expected.toString(Qt::ISODate));
            expected = expected.addDays(1);
        }
        QVERIFY(keys.first() < QStringLiteral("2025-03-09") && keys.last() > QStringLiteral("2025-11-02"));
        QCOMPARE(weeks.front().cells.front().date.toTimeZone(ny.zone).time(), QTime(0, 0));
    }
    void weekStartOffset()
    {
        const QString sunday = QStringLiteral("2024-05-12");
        const RecordGridCalendar monday{QTimeZone::utc(), Qt::Monday};
        auto weeks = RecordGridModel::weeks(ledgerWithValues({}), 52, sunday, monday);
        QCOMPARE(weeks.back().cells.back().dayKey, sunday);
        QVERIFY(weeks.back().cells.back().isToday);
        QCOMPARE(weeks.front().startKey, QStringLiteral("2023-05-15")); // 51 weeks before 2024-05-06
        const RecordGridCalendar sundayFirst{QTimeZone::utc(), Qt::Sunday};
        weeks = RecordGridModel::weeks(ledgerWithValues({}), 52, sunday, sundayFirst);
        QCOMPARE(weeks.back().cells.front().dayKey, sunday);
        QVERIFY(!weeks.back().cells[1].isAvailable);
        QVERIFY(RecordGridModel::weeks(ledgerWithValues({}), 0, sunday, sundayFirst).empty());
        QVERIFY(RecordGridModel::weeks(ledgerWithValues({}), 3, QStringLiteral("nope"), sundayFirst).empty());
    }
    void intensityThirds()
    {
        std::map<QString, qint64> values;
        for (int i = 1; i <= 7; ++i)
            values[QStringLiteral("2024-05-0%1").arg(i)] = i;
        const RecordGridCalendar cal{QTimeZone::utc(), Qt::Monday};
        const auto weeks = RecordGridModel::weeks(ledgerWithValues(values), 2, QStringLiteral("2024-05-07"), cal);
        QHash<QString, int> level;
        for (const auto &w : weeks)
            for (const auto &c : w.cells)
                level.insert(c.dayKey, c.intensity);
        QCOMPARE(level.value("2024-05-01"), 1);
        QCOMPARE(level.value("2024-05-03"), 1);
        QCOMPARE(level.value("2024-05-04"), 2);
        QCOMPARE(level.value("2024-05-05"), 2);
        QCOMPARE(level.value("2024-05-06"), 3);
        QCOMPARE(level.value("2024-05-07"), 3);
        QCOMPARE(level.value("2024-04-30"), 0);
        const auto one = RecordGridModel::weeks(ledgerWithValues({{"2024-05-03", 4}}), 1,
                                                QStringLiteral("2024-05-07"), cal);
        for (const auto &c : one.front().cells)
            if (c.dayKey == QLatin1String("2024-05-03"))
                QCOMPARE(c.intensity, 1);
    }
    void recordStartLimitsAvailability()
    {
        RecordLedger ledger = ledgerWithValues({{"2024-04-09", 20}, {"2024-04-11", 2}}, std::nullopt);
        const RecordGridCalendar cal{QTimeZone::utc(), Qt::Monday};
        const auto weeks = RecordGridModel::weeks(ledger, 5, QStringLiteral("2024-05-07"), cal);
        for (const auto &w : weeks)
            for (const auto &c : w.cells) {
                if (c.dayKey == QLatin1String("2024-04-09"))
                    QVERIFY(!c.isAvailable);
                if (c.dayKey == QLatin1String("2024-04-11"))
                    QCOMPARE(c.intensity, 1); // the day before the boundary did not count
            }
    }
    void monthLabels()
    {
        std::vector<RecordGridMonthLabel> labels{{"a", "A", 0}, {"b", "B", 4}, {"c", "C", 9}, {"d", "D", 11}};
        const auto kept = RecordGridModel::thinned(labels, 3);
        QCOMPARE(kept.size(), size_t(3));
        QCOMPARE(kept.back().column, 9);
        const RecordGridCalendar cal{QTimeZone::utc(), Qt::Monday};
        // Column 0 holds 2024-04-29 .. 2024-05-05: April and May, only April labelled there.
        const auto weeks = RecordGridModel::weeks(ledgerWithValues({}), 2, QStringLiteral("2024-05-12"), cal);
        const auto all = RecordGridModel::allMonthLabels(weeks, cal, kEnglish);
        QCOMPARE(all.size(), size_t(2));
        QCOMPARE(all[0].id, QStringLiteral("2024-04"));
        QCOMPARE(all[0].title, QStringLiteral("Apr"));
        QCOMPARE(all[1].id, QStringLiteral("2024-05"));
        QCOMPARE(all[1].column, 1);
    }
    void boundaryAndSummary()
    {
        const RecordGridCalendar cal{QTimeZone::utc(), Qt::Monday};
        RecordLedger ledger({}, std::nullopt, std::nullopt, QStringLiteral("2024-04-10"), RecordReference::current);
        const auto b = RecordGridModel::boundary(ledger, QStringLiteral("2024-05-10"), cal, kEnglish);
        QVERIFY(b);
        QCOMPARE(b->caption, QStringLiteral("tasks from April 10 \u00B7 habits from November 12"));
        ledger.daysPacted = 0;
        QVERIFY(!RecordGridModel::boundary(ledger, QStringLiteral("2024-05-10"), cal, kEnglish));
        QCOMPARE(RecordGridModel::accessibilityLabel(0, std::nullopt), QStringLiteral("Your record"));
        QCOMPARE(RecordGridModel::accessibilityLabel(5, 120),
                 QStringLiteral("Your record \u00B7 5 pacted this week \u00B7 120 days pacted"));
        QCOMPARE(RecordGridModel::accessibilityLabel(0, 0), QStringLiteral("Your record \u00B7 0 days pacted"));
    }

    void dayLines()
    {
        const auto tuesday = *RecordLedger::date(QStringLiteral("2024-05-07"));
        auto line = [&](qint64 h, qint64 t, qint64 f, qint64 a, qint64 p) {
            return RecordHeadline::dayLine(
                RecordDay(RecordDayRow{QStringLiteral("2024-05-07"), h, t, f, a, p, false}, RecordReference::current),
                tuesday, kEnglish);
        };
        QCOMPARE(line(4, 5, 1, 2, 1),
                 QStringLiteral("Tuesday \u00B7 12 pacted \u00B7 the work of 2.4 people \u00B7 your agents 0.4 of it \u00B7 1 waiting for you"));
        QCOMPARE(line(0, 0, 0, 0, 0), QStringLiteral("Tuesday \u00B7 A quiet day"));
        QCOMPARE(line(0, 0, 0, 0, 2), QStringLiteral("Tuesday \u00B7 A quiet day \u00B7 2 waiting for you"));
        QCOMPARE(line(1, 1, 0, 1, 0), QStringLiteral("Tuesday \u00B7 3 pacted"));
        QVERIFY(line(0, 0, 0, 20, 0).contains(QStringLiteral("your agents 2.4 of it")));
        QVERIFY(line(4, 0, 0, 1, 0).contains(QStringLiteral("\u00B7 the work of 1 person \u00B7 your agents 0.2 of it")));
        QCOMPARE(RecordHeadline::dayTitle(QStringLiteral("2024-03-05"), kEnglish), QStringLiteral("March 5"));
        QCOMPARE(RecordHeadline::dayTitle(QStringLiteral("x"), kEnglish), QStringLiteral("x"));
    }
    void groupsAndPlacement()
    {
        const QString d = QStringLiteral("2024-05-07");
        RecordDay day(d,
                      {unit(RecordUnitKind::agentTask, "a", QStringLiteral("agent"), QStringLiteral("Scout"),
                            QStringLiteral("t"), QStringLiteral("2024-05-07T09:00:00Z")),
                       unit(RecordUnitKind::task, "b", QStringLiteral("client"), std::nullopt, std::nullopt,
                            QStringLiteral("2024-05-07T08:00:00Z")),
                       unit(RecordUnitKind::habit, "c", QStringLiteral("health")),
                       unit(RecordUnitKind::focus, "d", QStringLiteral("client"))},
                      std::nullopt, RecordReference::current);
        const RecordReceiptGroups groups(day);
        QCOMPARE(groups.tasks.size(), size_t(1));
        QCOMPARE(groups.tasks.front().key, QStringLiteral("b"));
        QCOMPARE(groups.connectionsAndAgents.size(), size_t(1));
        QCOMPARE(groups.habits.size(), size_t(1));
        QCOMPARE(groups.focus.size(), size_t(1));
        using C = std::optional<QString>;
        QCOMPARE(RecordReceiptCopy::placement(unit(RecordUnitKind::task, "x", QStringLiteral("client"))), C());
        QCOMPARE(RecordReceiptCopy::placement(unit(RecordUnitKind::task, "x", QStringLiteral("mcp"))),
                 C(QStringLiteral("Placed by your profile timezone")));
        QCOMPARE(RecordReceiptCopy::placement(unit(RecordUnitKind::task, "x", std::nullopt)),
                 C(QStringLiteral("Placed by your profile timezone")));
        QCOMPARE(RecordReceiptCopy::placement(unit(RecordUnitKind::task, "x", QStringLiteral("backfill"))),
                 C(QStringLiteral("Placed by last edit")));
        QCOMPARE(RecordReceiptCopy::placement(unit(RecordUnitKind::habit, "x", QStringLiteral("health"))),
                 C(QStringLiteral("Checked in from Apple Health")));
    }
};

QTEST_GUILESS_MAIN(TestTasksRecordGrid)
#include "tst_tasks_recordgrid.moc"
