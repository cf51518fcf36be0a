#include "PactedKit/Habits/HabitHealthMeasurement.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

QString describe(const HabitHealthMeasurementDecision &decision)
{
    switch (decision.kind) {
    case HabitHealthMeasurementDecision::Kind::persistable:
        return HabitHealthMetrics::rawValue(decision.suggestion.metric) + QLatin1Char(' ') + decision.suggestion.displayThreshold;
    case HabitHealthMeasurementDecision::Kind::refused:
        return decision.refusal == HabitHealthMeasurementRefusal::calorieDeficit ? QStringLiteral("deficit")
                                                                                 : QStringLiteral("meals");
    case HabitHealthMeasurementDecision::Kind::none: break;
    }
    return QStringLiteral("none");
}

const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

} // namespace

class TestHabitsHealthMeasurement : public QObject
{
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("commaLocale");
        QTest::addColumn<QString>("decision");
        QTest::newRow("sleep hours") << "Sleep 8 hours" << false << "asleep_min 8";
        QTest::newRow("capitals") << "SLEEPING 8 HRS" << false << "asleep_min 8";
        QTest::newRow("at least, final period") << "Sleep at least 7.5 hours nightly." << false << "asleep_min 7.5";
        QTest::newRow("at without least") << "Sleep at 8 hours" << false << "none";
        QTest::newRow("two words") << "Sleep 8" << false << "none";
        QTest::newRow("two periods") << "Sleep 8 hours.." << false << "none";
        QTest::newRow("walk a day") << "Walk 30 minutes a day" << false << "workout_min 30";
        QTest::newRow("walk a night") << "Walk 30 minutes a night" << false << "none";
        QTest::newRow("walk each night") << "Walk 30 minutes each night" << false << "none";
        QTest::newRow("burn a night") << "Burn 500 kcal a night" << false << "active_kcal 500";
        QTest::newRow("burn a day") << "Burn 500 kcal a day" << false << "none";
        QTest::newRow("burn every day") << "Burn 500 calories every day" << false << "none";
        QTest::newRow("comma decimal") << "Sleep 7,5 hours" << true << "asleep_min 7,5";
        QTest::newRow("grouping under comma decimal") << "Sleep 7.5 hours" << true << "none";
        QTest::newRow("thousands under en_US") << "Burn 1,000 kcal" << false << "none";
        QTest::newRow("grammar before refusal") << "Burn 500 calories" << false << "active_kcal 500";
        QTest::newRow("amount calorie deficit") << "500 calorie deficit" << false << "deficit";
        QTest::newRow("deficit of amount") << "Calorie deficit of 500 kcal" << false << "deficit";
        QTest::newRow("deficit amount") << "deficit 500" << false << "deficit";
        QTest::newRow("calories deficit calories") << "calories deficit 500 calories" << false << "deficit";
        QTest::newRow("deficit without amount") << "calorie deficit" << false << "none";
        QTest::newRow("deficit alone") << "Deficit" << false << "none";
        QTest::newRow("deficit with a day") << "500 calorie deficit today" << false << "none";
        QTest::newRow("log meals") << "Log meals" << false << "meals";
        QTest::newRow("meal intake") << "Meal intake." << false << "meals";
        QTest::newRow("track calories") << "Track 2000 calories" << false << "meals";
        QTest::newRow("eat calories daily") << "Eat 2000 calories daily" << false << "none";
        QTest::newRow("track grouped calories") << "Track 2,000 calories" << false << "none";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, commaLocale);
        QFETCH(QString, decision);
        QCOMPARE(describe(HabitHealthMeasurementAdmission::decision(name, commaLocale ? german : us)), decision);
    }
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        for (const char *refused : {"0", "0.0", "05", ".5", "5.", "1e3", "+5", "1.2.3", "-1", "00.5", "", "1,5"})
            QTest::newRow(refused[0] ? refused : "empty") << QString::fromLatin1(refused) << false;
        QTest::newRow("0.5") << "0.5" << true;
        QTest::newRow("12") << "12" << true;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(HabitHealthMeasurementAdmission::positiveDecimalText(text, us).has_value(), accepted);
    }
    void explanations()
    {
        const auto comma = HabitHealthMeasurementAdmission::decision("Sleep 7,5 hours", german);
        QCOMPARE(comma.explanation(), std::optional<QString>("Using 7,5 hours from the name. Stays off until you save."));
        QCOMPARE(HabitHealthMeasurementAdmission::decision("Walk 30 min", us).explanation(),
                 std::optional<QString>(
                     "Using 30 minutes of walking workout duration from the name. Stays off until you save."));
        QCOMPARE(HabitHealthMeasurementAdmission::decision("deficit 500", us).explanation(),
                 std::optional<QString>("A calorie deficit is not a HealthKit measurement. Pacted will not check this in "
                                        "from active energy or meals."));
        QCOMPARE(HabitHealthMeasurementAdmission::decision("Read", us).explanation(), std::nullopt);
        QVERIFY(!HabitHealthMeasurementAdmission::suggestion("Log meals", us));
    }
    void eligibility()
    {
        QCOMPARE(HabitHealthEligibilities::of(false, true), HabitHealthEligibility::restraint);
        QCOMPARE(HabitHealthEligibilities::of(true, true), HabitHealthEligibility::restraint);
        QCOMPARE(HabitHealthEligibilities::of(true, false), HabitHealthEligibility::eligible);
        QCOMPARE(HabitHealthEligibilities::of(false, false), HabitHealthEligibility::inactive);
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthMeasurement)
#include "tst_habits_healthmeasurement.moc"
