#include "PactedKit/Habits/HabitHealthCopy.h"

#include <QtCore/QTimeZone>
#include <QtTest/QTest>

using namespace pacted;
namespace C = HabitHealthNativeCopy;

class TestHabitsHealthCopy : public QObject
{
    Q_OBJECT
private slots:
    void summaries()
    {
        QCOMPARE(C::ruleSummary(false, HabitHealthMetric::asleepMin, "8"), std::nullopt);
        QCOMPARE(C::ruleSummary(true, HabitHealthMetric::asleepMin, "   "),
                 std::optional<QString>("When Apple Health reaches your hours target, Pacted checks this habit in. You can "
                                        "undo any check-in."));
        QCOMPARE(C::ruleSummary(true, HabitHealthMetric::activeKcal, " 500 "),
                 std::optional<QString>("When Apple Health reaches 500 kcal, Pacted checks this habit in. You can undo any "
                                        "check-in."));
        QCOMPARE(C::ruleSummary(true, HabitHealthMetric::workoutMin, " 30 "),
                 std::optional<QString>("When Apple Health on iPhone records 30 minutes of walking workouts on a day this "
                                        "rule is on, Pacted checks this habit in. Walks earlier that day count. An empty "
                                        "Health read does not undo a check-in. You can undo any check-in."));
        QVERIFY(C::ruleSummary(true, HabitHealthMetric::workoutMin, "")->contains("your walking-workout minutes target"));
        QCOMPARE(C::sourceNote(HabitHealthMetric::workoutMin, false), C::workoutSourceOnThisIPhone);
        QCOMPARE(C::sourceNote(HabitHealthMetric::asleepMin, false), C::sourceOnIPhone);
    }
    void ages_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("age");
        QTest::newRow("44 s") << 44.0 << "just now";
        QTest::newRow("45 s") << 45.0 << "1 minute old";
        QTest::newRow("89 s") << 89.0 << "1 minute old";
        QTest::newRow("90 s") << 90.0 << "2 minutes old";
        QTest::newRow("3599 s") << 3599.0 << "60 minutes old";
        QTest::newRow("3600 s") << 3600.0 << "1 hour old";
        QTest::newRow("86399 s") << 86399.0 << "24 hours old";
        QTest::newRow("86400 s") << 86400.0 << "1 day old";
        QTest::newRow("6.4 days") << 6.4 * 86400 << "6 days old";
        QTest::newRow("6.5 days") << 6.5 * 86400 << "more than a week old";
        QTest::newRow("future") << -10.0 << "";
    }
    void ages()
    {
        QFETCH(double, seconds);
        QFETCH(QString, age);
        const QDateTime observed(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
        const auto now = observed.addMSecs(qint64(seconds * 1000));
        QCOMPARE(C::readingAge(QStringLiteral("2024-05-01T08:00:00.000Z"), now, std::nullopt).value_or(QString()), age);
        QCOMPARE(C::readingAge(QStringLiteral("2024-05-01T08:00:00Z"), now, QStringLiteral("Europe/Berlin")).value_or(QString()),
                 age);
    }
    void notes()
    {
        const QDateTime now(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());
        QCOMPARE(C::readingAge("not a time", now, std::nullopt), std::nullopt);
        QCOMPARE(C::readingAge("2024-05-01T08:00:00Z", now, QStringLiteral("EST")), std::nullopt);
        QCOMPARE(C::readingNote(QStringLiteral("2024-05-01T08:00:00Z"), now, std::nullopt, HabitHealthMetric::workoutMin),
                 C::workoutSourceOnYourIPhone + " This reading is 1 hour old.");
        QCOMPARE(C::readingNote(QStringLiteral("2024-05-01T08:00:00Z"), now, QStringLiteral("Nowhere/Special"), std::nullopt),
                 C::sourceOnYourIPhone);
    }
    void quantities()
    {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(C::quantityText(HabitHealthMetric::asleepMin, 450, english), QStringLiteral("7.5 hours"));
        QCOMPARE(C::quantityText(HabitHealthMetric::activeKcal, 1234.567, english), QStringLiteral("1234.57 kcal"));
        QCOMPARE(C::quantityText(HabitHealthMetric::workoutMin, 30, english), QStringLiteral("30 minutes"));
        QCOMPARE(C::quantityText(HabitHealthMetric::asleepMin, 450, QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("7,5 hours"));
        QCOMPARE(C::outcomeTitle(HabitHealthReceiptOutcome::suppressed), QStringLiteral("Automatic check-in stopped"));
    }
    void days()
    {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(C::habitDayText("2024-02-30", english), std::nullopt);
        QCOMPARE(C::habitDayText("2024-2-01", english), std::nullopt);
        QCOMPARE(C::habitDayText("2024-05-01", english), std::optional<QString>(english.toString(QDate(2024, 5, 1), QLocale::ShortFormat)));
        QCOMPARE(C::timeZoneText("EST"), std::nullopt);
        QCOMPARE(C::timeZoneText("Europe/Berlin"), std::optional<QString>("Europe/Berlin"));
        QVERIFY(C::measuredOnText("2024-05-01T08:00:00Z", english, QStringLiteral("Europe/Berlin"))->contains("10:00"));
        QCOMPARE(C::measuredOnText("2024-05-01T08:00:00Z", english, QStringLiteral("EST")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthCopy)
#include "tst_habits_healthcopy.moc"
