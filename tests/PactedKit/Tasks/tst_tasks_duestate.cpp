#include "PactedKit/Tasks/StaleDatePressure.h"
#include "PactedKit/Tasks/TaskDueState.h"

#include <QtTest/QTest>

using namespace pacted;
namespace SDP = pacted::StaleDatePressure;

Q_DECLARE_METATYPE(std::optional<QString>)

class TestTasksDueState : public QObject
{
    Q_OBJECT
private slots:
    void classifies_data()
    {
        QTest::addColumn<std::optional<QString>>("due");
        QTest::addColumn<QString>("today");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("kind");
        using K = TaskDueState::Kind;
        auto row = [](const char *name, std::optional<QString> due, QString today, bool done,
                      QString label, K kind) {
            QTest::newRow(name) << due << today << done << label << int(kind);
        };
        row("done", QStringLiteral("2024-05-07"), "2024-05-10", true, "", K::none);
        row("today", QStringLiteral("2024-05-10"), "2024-05-10", false, "Today", K::today);
        row("tomorrow", QStringLiteral("2024-05-11"), "2024-05-10", false, "Tomorrow", K::tomorrow);
        row("later", QStringLiteral("2024-05-12"), "2024-05-10", false, "", K::later);
        row("much later", QStringLiteral("2025-01-01"), "2024-05-10", false, "", K::later);
        row("overdue", QStringLiteral("2024-05-07"), "2024-05-10", false,
            QStringLiteral("Overdue \u00B7 3d"), K::overdue);
        row("timestamp", QStringLiteral("2024-05-10T09:30:00Z"), "2024-05-10", false, "Today",
            K::today);
        row("spaces", QStringLiteral("  2024-05-10  "), "2024-05-10", false, "Today", K::today);
        row("short", QStringLiteral("2024-5-1"), "2024-05-10", false, "", K::none);
        row("month 13", QStringLiteral("2024-13-01"), "2024-05-10", false, "", K::none);
        row("day 0", QStringLiteral("2024-05-00"), "2024-05-10", false, "", K::none);
        row("not integer", QStringLiteral("2024-05-1x"), "2024-05-10", false, "", K::none);
        row("empty today", QStringLiteral("2024-05-10"), "", false, "", K::none);
        row("missing due", std::nullopt, "2024-05-10", false, "", K::none);
        row("year end", QStringLiteral("2025-01-01"), "2024-12-31", false, "Tomorrow", K::tomorrow);
    }
    void classifies()
    {
        QFETCH(std::optional<QString>, due);
        QFETCH(QString, today);
        QFETCH(bool, done);
        QFETCH(QString, label);
        QFETCH(int, kind);
        const auto state = TaskDueState::make(due, today, done);
        QCOMPARE(int(state.kind()), kind);
        QCOMPARE(TaskDueState::label(state).value_or(QString()), label);
    }
    void overdueEqualityIncludesDays()
    {
        QVERIFY(TaskDueState::overdue(3) == TaskDueState::overdue(3));
        QVERIFY(!(TaskDueState::overdue(3) == TaskDueState::overdue(4)));
    }

    void pressure_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("provenance");
        QTest::addColumn<double>("minimumFloor");
        QTest::addColumn<double>("expected");
        QTest::newRow("7 days") << "2024-05-08" << "authored" << 0.0 << 1.0;
        QTest::newRow("8 days") << "2024-05-09" << "authored" << 0.0 << 1 - 0.8 / 14;
        QTest::newRow("14 days") << "2024-05-15" << "authored" << 0.0 << 0.6;
        QTest::newRow("20 days") << "2024-05-21" << "authored" << 0.0 << 1 - 13 * 0.8 / 14;
        QTest::newRow("21 days") << "2024-05-22" << "authored" << 0.0 << 0.2;
        QTest::newRow("long ago") << "2025-05-22" << "authored" << 0.0 << 0.2;
        QTest::newRow("imported 14") << "2024-05-15" << "imported" << 0.0 << 0.525;
        QTest::newRow("imported 21") << "2024-05-22" << "imported" << 0.0 << 0.05;
        QTest::newRow("imported goal floor") << "2024-05-22" << "imported" << 0.2 << 0.2;
        QTest::newRow("low minimum ignored") << "2024-05-22" << "authored" << 0.1 << 0.2;
        QTest::newRow("unknown") << "2024-06-22" << "unknown" << 0.0 << 0.5;
        QTest::newRow("due today") << "2024-05-01" << "imported" << 0.0 << 1.0;
        QTest::newRow("due ahead") << "2024-04-01" << "imported" << 0.0 << 1.0;
    }
    void pressure()
    {
        QFETCH(QString, today);
        QFETCH(QString, provenance);
        QFETCH(double, minimumFloor);
        QFETCH(double, expected);
        const auto p = *SDP::provenanceFromRaw(provenance);
        const double m = SDP::multiplier(QStringLiteral("2024-05-01"), today,
                                         QStringLiteral("2024-04-20"), minimumFloor, p);
        QVERIFY2(qAbs(m - expected) < 1e-9, qPrintable(QString::number(m)));
    }
    void provenanceRules()
    {
        const QTimeZone berlin("Europe/Berlin");
        auto p = SDP::provenance(QStringLiteral(" note "), std::nullopt,
                                 QStringLiteral("2024-05-01T23:30:00Z"), berlin);
        QCOMPARE(p.provenance, SDP::Provenance::authored);
        QCOMPARE(p.anchorDayKey.value_or(QString()), QStringLiteral("2024-05-02"));
        QCOMPARE(SDP::provenance(QStringLiteral("Manual"), {}, {}, berlin).provenance,
                 SDP::Provenance::imported);
        QCOMPARE(SDP::provenance(QStringLiteral("todoist"), {}, {}, berlin).provenance,
                 SDP::Provenance::imported);
        QCOMPARE(SDP::provenance(QStringLiteral("capture"), QStringLiteral("agent"), {}, berlin)
                     .provenance,
                 SDP::Provenance::imported);
        QCOMPARE(SDP::provenance(QStringLiteral("  "), {}, {}, berlin).provenance,
                 SDP::Provenance::unknown);
        auto noTime = SDP::provenance(QStringLiteral("manual"), {}, QStringLiteral("garbage"),
                                      berlin);
        QCOMPARE(noTime.provenance, SDP::Provenance::authored);
        QVERIFY(!noTime.anchorDayKey);
        QCOMPARE(SDP::provenance(QStringLiteral("manual"), {}, QStringLiteral("2024-05-01"), berlin)
                     .anchorDayKey.value_or(QString()),
                 QStringLiteral("2024-05-01"));
    }
    void agesFromCreationWhenMadeLate()
    {
        // Due 2024-03-01 but made on 2024-05-01: aged from its making.
        QCOMPARE(SDP::multiplier(QStringLiteral("2024-03-01"), QStringLiteral("2024-05-05"),
                                 QStringLiteral("2024-05-01"), 0, SDP::Provenance::authored),
                 1.0);
        // An imported task ignores the anchor.
        QCOMPARE(SDP::multiplier(QStringLiteral("2024-03-01"), QStringLiteral("2024-05-05"),
                                 QStringLiteral("2024-05-01"), 0, SDP::Provenance::imported),
                 0.05);
    }
    void shortDueKeyHasNoAge()
    {
        QCOMPARE(SDP::days(QStringLiteral("2024-5-1"), QStringLiteral("2024-06-01")), 0);
        QCOMPARE(SDP::multiplier(QStringLiteral("2024-5-1"), QStringLiteral("2024-06-01"),
                                 std::nullopt, 0, SDP::Provenance::imported),
                 1.0);
        QCOMPARE(SDP::days(QStringLiteral("2024-02-28"), QStringLiteral("2024-03-01")), 2);
        QCOMPARE(SDP::days(QStringLiteral("2024-03-01"), QStringLiteral("2024-02-28")), -2);
    }
};

QTEST_GUILESS_MAIN(TestTasksDueState)
#include "tst_tasks_duestate.moc"
