#include "PactedKit/Records/Task.h"
#include "PactedKit/Tasks/TaskDueTime.h"
#include "PactedKit/Tasks/TaskReminder.h"
#include "PactedKit/Tasks/TaskSnooze.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

QDateTime local(const QTimeZone &zone, int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), zone);
}

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

} // namespace

class TestTasksReminders : public QObject
{
    Q_OBJECT
private slots:
    void presetsAcrossDaylightSaving()
    {
        const QTimeZone berlin("Europe/Berlin");
        // 2025-03-30 01:30 CET, half an hour before the clocks go forward.
        const QDateTime now = local(berlin, 2025, 3, 30, 1, 30);
        const auto inHour = TaskReminderPresets::fireDate(TaskReminderPreset::inAnHour, now, berlin);
        QCOMPARE(now.secsTo(inHour), 3600);
        QCOMPARE(inHour.toTimeZone(berlin).time(), QTime(3, 30));
        // The evening before, tomorrow morning is 09:00 wall time after the change.
        const QDateTime evening = local(berlin, 2025, 3, 29, 23, 30);
        const auto morning = TaskReminderPresets::fireDate(TaskReminderPreset::tomorrowMorning,
                                                           evening, berlin);
        QCOMPARE(morning.toTimeZone(berlin).date(), QDate(2025, 3, 30));
        QCOMPARE(morning.toTimeZone(berlin).time(), QTime(9, 0));
        QCOMPARE(evening.secsTo(morning), 8 * 3600 + 30 * 60); // one hour lost
    }
    void presetEdges()
    {
        const QTimeZone zone("America/New_York");
        auto fire = [&](TaskReminderPreset p, int h, int m) {
            return TaskReminderPresets::fireDate(p, local(zone, 2024, 5, 3, h, m), zone)
                .toTimeZone(zone);
        };
        QCOMPARE(fire(TaskReminderPreset::thisEvening, 17, 59), local(zone, 2024, 5, 3, 18, 0));
        QCOMPARE(fire(TaskReminderPreset::thisEvening, 18, 0), local(zone, 2024, 5, 4, 18, 0));
        QCOMPARE(fire(TaskReminderPreset::thisEvening, 21, 0), local(zone, 2024, 5, 4, 18, 0));
        QCOMPARE(fire(TaskReminderPreset::tomorrowMorning, 23, 30), local(zone, 2024, 5, 4, 9, 0));
        // 2024-05-03 is a Friday: next week is the next Friday.
        QCOMPARE(fire(TaskReminderPreset::nextWeek, 10, 0), local(zone, 2024, 5, 10, 9, 0));
        QVERIFY(!TaskReminderPresets::fromRawValue(QStringLiteral("In an hour")));
        QVERIFY(!TaskReminderPresets::fromRawValue(QStringLiteral("inanhour")));
        QVERIFY(!TaskReminderPresets::fromRawValue(QString()));
        QCOMPARE(*TaskReminderPresets::fromRawValue(QStringLiteral("nextWeek")),
                 TaskReminderPreset::nextWeek);
        QCOMPARE(TaskReminderPresets::all().size(), size_t(4));
    }
    void labels()
    {
        const QTimeZone zone("America/New_York");
        const QDateTime now = local(zone, 2024, 5, 7, 10, 0); // a Tuesday
        auto shortLabel = [&](const char *ts) {
            return TaskReminderFormat::shortLabel(QString::fromLatin1(ts), now, zone, kEnglish)
                .value_or(QStringLiteral("-"));
        };
        QVERIFY(shortLabel("2024-05-07T13:30:00Z").startsWith(QStringLiteral("9:30")));
        QVERIFY(shortLabel("2024-05-09T13:30:00Z").startsWith(QStringLiteral("Thu 9:30")));
        QCOMPARE(shortLabel("2024-05-04T13:30:00Z"), QStringLiteral("May 4"));
        QCOMPARE(shortLabel("2024-05-20T13:30:00Z"), QStringLiteral("May 20"));
        auto longLabel = [&](const char *ts) {
            return TaskReminderFormat::longLabel(QString::fromLatin1(ts), now, zone, kEnglish)
                .value_or(QStringLiteral("-"));
        };
        QVERIFY(longLabel("2024-05-07T22:00:00Z").startsWith(QStringLiteral("Today at 6:00")));
        QVERIFY(longLabel("2024-05-08T13:00:00.000Z").startsWith(QStringLiteral("Tomorrow at 9:00")));
        QVERIFY(longLabel("2024-05-14T13:00:00Z").startsWith(QStringLiteral("Tue, May 14 at 9:00")));
        QVERIFY(!TaskReminderFormat::longLabel(QStringLiteral("soon"), now, zone, kEnglish));
        QVERIFY(!TaskReminderFormat::longLabel(std::nullopt, now, zone, kEnglish));
    }
    void content()
    {
        QCOMPARE(TaskReminderContent::make(QString()).body, QStringLiteral("A task you set a reminder for"));
        QCOMPARE(TaskReminderContent::make(QStringLiteral(" \n ")).body,
                 QStringLiteral("A task you set a reminder for"));
        QCOMPARE(TaskReminderContent::make(QStringLiteral(" Call ")).body, QStringLiteral(" Call "));
        QVERIFY(TaskReminderContent::make(QStringLiteral("x")).title.isEmpty());
        QCOMPARE(TaskReminderFormat::timestamp(at("2024-05-01T16:30:59.900+02:00")),
                 QStringLiteral("2024-05-01T14:30:59Z"));
    }
    void permission()
    {
        using A = TaskReminderAuthorization;
        QCOMPARE(taskReminderAuthorization(0), A::notAsked);
        QCOMPARE(taskReminderAuthorization(1), A::denied);
        QCOMPARE(taskReminderAuthorization(2), A::allowed);
        QCOMPARE(taskReminderAuthorization(3), A::allowed);
        QCOMPARE(taskReminderAuthorization(4), A::unknown);
        QCOMPARE(taskReminderAuthorization(7), A::unknown);
        const QDateTime now = at("2024-05-01T12:00:00Z");
        using D = TaskReminderDelivery;
        QCOMPARE(TaskReminderDeliveries::make(A::denied, QStringLiteral("2024-05-01T11:00:00Z"), false, now), D::rings);
        QCOMPARE(TaskReminderDeliveries::make(A::denied, QStringLiteral("2024-05-01T12:00:00Z"), false, now), D::rings);
        QCOMPARE(TaskReminderDeliveries::make(A::denied, QStringLiteral("2024-05-01T13:00:00Z"), true, now), D::rings);
        QCOMPARE(TaskReminderDeliveries::make(A::denied, QStringLiteral("2024-05-01T13:00:00Z"), false, now), D::off);
        QCOMPARE(TaskReminderDeliveries::make(A::notAsked, QStringLiteral("2024-05-01T13:00:00Z"), false, now), D::notAsked);
        QCOMPARE(TaskReminderDeliveries::make(A::unknown, QStringLiteral("2024-05-01T13:00:00Z"), false, now), D::rings);
        QCOMPARE(TaskReminderCopy::action(D::off, false).value_or(""), QStringLiteral("Open Settings"));
        QCOMPARE(TaskReminderCopy::action(D::off, true).value_or(""), QStringLiteral("Open System Settings"));
        QCOMPARE(TaskReminderCopy::line(QStringLiteral("Tomorrow at 9:00 AM"), D::off),
                 QStringLiteral("Tomorrow at 9:00 AM, notifications are off"));
        QCOMPARE(TaskReminderCopy::line(QStringLiteral("x"), D::rings), QStringLiteral("x"));
        QVERIFY(!BriefingDeliveryCopy::note(true));
        QCOMPARE(NotificationPermissionCopy::detail(A::denied, true), QStringLiteral("Off in system settings"));
        QCOMPARE(NotificationPermissionCopy::detail(A::allowed, false),
                 QStringLiteral("Notifications are allowed. Local reminders can ring. Push delivery is off for this account."));
        QCOMPARE(TaskReminderDeliveries::symbolName(D::notAsked), QStringLiteral("bell.slash"));
    }

    void resolveDate()
    {
        const QTimeZone ny("America/New_York");
        const QDateTime clock = local(ny, 2024, 1, 1, 2, 30);
        QVERIFY(!TaskDueTime::resolveDate(QStringLiteral("2024-03-10"), clock, ny, ny));
        // The repeated hour resolves to its first occurrence (still daylight time).
        const QDateTime repeated = local(ny, 2024, 1, 1, 1, 30);
        const auto first = TaskDueTime::resolveDate(QStringLiteral("2024-11-03"), repeated, ny, ny);
        QVERIFY(first);
        QCOMPARE(first->toUTC(), at("2024-11-03T05:30:00Z"));
        const QTimeZone utc("UTC");
        QCOMPARE(TaskDueTime::resolveTimestamp(QStringLiteral("2024-05-01T09:00:00Z"),
                                               at("2024-01-01T14:30:59Z"), utc, utc)
                     .value_or("-"),
                 QStringLiteral("2024-05-01T14:30:00Z"));
        QCOMPARE(TaskDueTime::resolveTimestamp(QStringLiteral("2024-5-1"), at("2024-01-01T14:30:00Z"),
                                               utc, utc).value_or("-"),
                 QStringLiteral("2024-05-01T14:30:00Z"));
        QVERIFY(!TaskDueTime::resolveDate(QStringLiteral("2024-05"), clock, utc, utc));
        QVERIFY(!TaskDueTime::resolveDate(QStringLiteral("2024-13-01"), clock, utc, utc));
        QVERIFY(!TaskDueTime::resolveDate(QStringLiteral("2024-02-30"), clock, utc, utc));
    }
    void dueTimeRules()
    {
        QCOMPARE(TaskDueTime::dayKey(at("2024-05-01T23:30:00Z"), QTimeZone("Europe/Berlin")),
                 QStringLiteral("2024-05-02"));
        QCOMPARE(TaskDueTime::dayKey(QDateTime(QDate(987, 6, 1), QTime(12, 0), Qt::UTC),
                                     QTimeZone("UTC")),
                 QStringLiteral("0987-06-01"));
        QVERIFY(!TaskDueTime::parseISOTimestamp(QString()));
        QVERIFY(!TaskDueTime::parseISOTimestamp(std::nullopt));
        QVERIFY(TaskDueTime::parseISOTimestamp(QStringLiteral("2024-05-01T14:30:00.250Z")));
        QVERIFY(TaskDueTime::parseISOTimestamp(QStringLiteral("2024-05-01T16:30:00+02:00")));
        QVERIFY(!TaskDueTime::parseISOTimestamp(QStringLiteral("2024-05-01")));
        const QDateTime now = at("2024-05-02T12:00:00Z");
        QVERIFY(!TaskDueTime::isOverdue(std::nullopt, QStringLiteral("2024-05-01T10:00:00Z"),
                                        QStringLiteral("2024-05-02"), now));
        QVERIFY(TaskDueTime::isOverdue(QStringLiteral("2024-05-01"), std::nullopt,
                                       QStringLiteral("2024-05-02"), now));
        QVERIFY(!TaskDueTime::isOverdue(QStringLiteral("2024-05-02"), QStringLiteral("later"),
                                        QStringLiteral("2024-05-02"), now));
        QVERIFY(TaskDueTime::isOverdue(QStringLiteral("2024-05-02"),
                                       QStringLiteral("2024-05-02T11:59:59Z"),
                                       QStringLiteral("2024-05-02"), now));
        QVERIFY(TaskDueTime::label(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02T14:30:00Z"),
                                   QTimeZone("UTC"), kEnglish)
                    ->startsWith(QStringLiteral("2:30")));
        QVERIFY(!TaskDueTime::label(std::nullopt, QStringLiteral("2024-05-02T14:30:00Z")));
        // The clock time follows the locale's hour cycle and the given zone.
        QCOMPARE(TaskDueTime::label(QStringLiteral("2024-05-02"), QStringLiteral("2024-05-02T14:30:00Z"),
                                    QTimeZone("Europe/Berlin"), QLocale(QLocale::German, QLocale::Germany))
                     .value_or("-"),
                 QStringLiteral("16:30"));
    }
    void holdLines()
    {
        const QTimeZone utc("UTC");
        QCOMPARE(TaskHoldLine::chip(QStringLiteral("2024-05-03"), QStringLiteral("2024-05-01"), false,
                                    utc, kEnglish).value_or("-"),
                 QStringLiteral("Back May 3"));
        QCOMPARE(TaskHoldLine::sentence(QStringLiteral("2024-05-03"), QStringLiteral("2024-05-01"),
                                        false, utc, kEnglish).value_or("-"),
                 QStringLiteral("Not today, back May 3"));
        QVERIFY(!TaskHoldLine::chip(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01"), false));
        QVERIFY(!TaskHoldLine::chip(QStringLiteral("2024-05-03"), QStringLiteral("2024-05-01"), true));
        QVERIFY(!TaskHoldLine::chip(QString(), QStringLiteral("2024-05-01"), false));
        QCOMPARE(TaskHoldLine::chip(QStringLiteral("2024-99-99"), QStringLiteral("2024-05-01"),
                                    false, utc, kEnglish).value_or("-"),
                 QStringLiteral("Back 2024-99-99"));
    }
    void snooze()
    {
        QVERIFY(TaskSnooze::isHeld(QStringLiteral("2024-05-03"), QStringLiteral("2024-05-01")));
        QVERIFY(!TaskSnooze::isHeld(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01")));
        QVERIFY(!TaskSnooze::isHeld(QStringLiteral("2024-04-30"), QStringLiteral("2024-05-01")));
        QVERIFY(!TaskSnooze::isHeld(QString(), QStringLiteral("2024-05-01")));
        QVERIFY(!TaskSnooze::isHeld(std::nullopt, QStringLiteral("2024-05-01")));
        const QString today = QStringLiteral("2024-05-01");
        QCOMPARE(TaskSnooze::nextHoldDay(std::nullopt, today).value_or("-"), QStringLiteral("2024-05-02"));
        QCOMPARE(TaskSnooze::nextHoldDay(QStringLiteral("2024-04-25"), today).value_or("-"), QStringLiteral("2024-05-08"));
        QCOMPARE(TaskSnooze::nextHoldDay(QStringLiteral("2024-04-24"), today).value_or("-"), QStringLiteral("2024-05-02"));
        QCOMPARE(TaskSnooze::nextHoldDay(QStringLiteral("2024-05-02"), today).value_or("-"), QStringLiteral("2024-05-08"));
        QVERIFY(!TaskSnooze::nextHoldDay(std::nullopt, QString()));
        QCOMPARE(TaskSnooze::nextHoldDay(std::nullopt, QStringLiteral("2024-12-31")).value_or("-"),
                 QStringLiteral("2025-01-01"));
        TaskItem task;
        task.planSnoozeUntil = QStringLiteral("2024-05-02");
        QVERIFY(TaskSnooze::isHeld(task, today));
        QCOMPARE(TaskSnooze::nextHoldDay(task, today).value_or("-"), QStringLiteral("2024-05-08"));
    }
};

QTEST_GUILESS_MAIN(TestTasksReminders)
#include "tst_tasks_reminders.moc"
