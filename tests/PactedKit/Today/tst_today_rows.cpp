#include "PactedKit/Today/TodayRows.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

const QTimeZone berlin("Europe/Berlin");
const QLocale us(QStringLiteral("en_US"));

QDateTime at(const QString &text)
{
    QDateTime local = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    local.setTimeZone(berlin);
    return local;
}

const QDateTime now = at("2025-06-04 08:00");

TaskItem task(const QString &title)
{
    TaskItem t;
    t.id = QUuid::createUuid();
    t.title = title;
    return t;
}

} // namespace

class TodayRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void dueFacts_data()
    {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("fact");
        QTest::newRow("yesterday") << "2025-06-03" << "Was due Jun 3";
        QTest::newRow("today") << "2025-06-04" << "Due today";
        QTest::newRow("tomorrow") << "2025-06-05" << "Due tomorrow";
        QTest::newRow("in a week") << "2025-06-11" << "Due Jun 11";
        QTest::newRow("eight days") << "2025-06-12" << "";
        QTest::newRow("bad key") << "2025-02-30" << "";
        QTest::newRow("short key") << "2025-6-5" << "";
    }

    void dueFacts()
    {
        QFETCH(QString, due);
        QFETCH(QString, fact);
        QCOMPARE(TodayTodoRowModel::dueFact(due, std::nullopt, now, berlin, us).value_or(QString()), fact);
    }

    void dueInstants()
    {
        QCOMPARE(TodayTodoRowModel::dueFact(std::nullopt, at("2025-06-04 09:30"), now, berlin, us),
                 std::optional<QString>(QStringLiteral("At 9:30 AM")));
        QVERIFY(!TodayTodoRowModel::dueFact(QStringLiteral("2025-02-30"), at("2025-06-05 09:30"), now, berlin, us));
        // A due key far ahead shows no day fact; an instant today still shows.
        QCOMPARE(TodayTodoRowModel::dueFact(QStringLiteral("2025-07-01"), at("2025-06-04 17:00"), now, berlin, us),
                 std::optional<QString>(QStringLiteral("At 5:00 PM")));
    }

    void taskRows()
    {
        TaskItem open = task(QStringLiteral("  Write "));
        open.estMinutes = 90;
        open.due = QStringLiteral("2025-06-04");
        auto row = TodayTodoRowModel::forTask(open, std::nullopt, now, berlin, us);
        QCOMPARE(row.title, QStringLiteral("  Write "));
        QCOMPARE(row.trailing->text(), QStringLiteral("90m"));
        QCOMPARE(row.fact, std::optional<QString>(QStringLiteral("Due today")));
        QCOMPARE(row.id, open.id.toString(QUuid::WithoutBraces).toLower());

        open.estMinutes = 0;
        QVERIFY(!TodayTodoRowModel::forTask(open, std::nullopt, now, berlin, us).trailing);

        TaskItem done = task(QStringLiteral("Send"));
        done.done = true;
        done.due = QStringLiteral("2025-06-01");
        done.completedAt = QStringLiteral("2025-06-04T13:05:00Z");
        row = TodayTodoRowModel::forTask(done, std::nullopt, now, berlin, us);
        QVERIFY(!row.fact);
        QCOMPARE(row.trailing->text(), QStringLiteral("3:05"));
        done.completedAt = QStringLiteral("2025-06-01");
        row = TodayTodoRowModel::forTask(done, std::nullopt, now, berlin, us);
        QVERIFY(!row.trailing && !row.doneAt);

        QVERIFY(!TodayTodoRowModel::make("a", "b", std::nullopt, QStringLiteral("fact"), true, std::nullopt).fact);
    }

    void habitRows()
    {
        auto row = TodayTodoRowModel::forHabit(QStringLiteral("HABIT"), QStringLiteral("Walk"), at("2025-06-04 07:30"),
                                               false, std::nullopt, berlin, us);
        QCOMPARE(row.id, QStringLiteral("habit"));
        QCOMPARE(row.trailing->text(), QString::fromUtf8("↻ 7:30 AM"));
        row = TodayTodoRowModel::forHabit(QStringLiteral("h"), QStringLiteral("Walk"), std::nullopt, true,
                                          at("2025-06-04 18:15"), berlin, us);
        QCOMPARE(row.trailing->text(), QStringLiteral("6:15"));
    }

    void planReview()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QCOMPARE(PlanReviewPresentation::alreadyCurrentNotice({a}, {a}),
                 std::optional<QString>(QStringLiteral("Your Top 3 is already this.")));
        QVERIFY(!PlanReviewPresentation::alreadyCurrentNotice({a, b}, {a, b}));
        QVERIFY(!PlanReviewPresentation::alreadyCurrentNotice({}, {}));

        TaskItem one = task(QStringLiteral("Book  the Venue"));
        TaskItem two = task(QStringLiteral("book the venue"));
        TaskItem three = task(QStringLiteral("Call Sam"));
        TaskItem blank = task(QStringLiteral("  "));
        TaskItem repeat = three;
        repeat.title = QStringLiteral("Something else");
        const auto others = PlanReviewPresentation::otherMemberTasks(QStringLiteral("Book the venue"),
                                                                     {one, two, three, blank, repeat});
        QCOMPARE(others.size(), std::size_t(2));
        QCOMPARE(others[0].title, QStringLiteral("Call Sam"));

        QVERIFY(!PlanReviewPresentation::reasonLine(QStringLiteral("  "), QStringLiteral("x"), std::nullopt));
        QVERIFY(!PlanReviewPresentation::reasonLine(QStringLiteral("Call sam"), QStringLiteral("call  Sam"), std::nullopt));
        QCOMPARE(PlanReviewPresentation::reasonLine(QStringLiteral("Due  soon"), QStringLiteral("Call Sam"), QStringLiteral("x")),
                 std::optional<QString>(QStringLiteral("Due  soon")));
        QCOMPARE(PlanReviewPresentation::taskLabel(QStringLiteral("Q3 plan")), QString::fromUtf8("Your task · Q3 plan"));
        QCOMPARE(PlanReviewPresentation::doneAtLabel(at("2025-06-04 15:05"), berlin, us), QStringLiteral("Done at 3:05 PM"));
    }
};

QTEST_GUILESS_MAIN(TodayRowsTest)
#include "tst_today_rows.moc"
