// A goal's numbers in the person's words: typed numbers read by the locale,
// values shown with their units and currencies, the target the editor saves
// (kept exact when unchanged, read in the units it was shown in), the target
// line, declared progress and the purpose line.

#include "PactedKit/Goals/GoalDisplay.h"

#include <QtTest/QTest>

#include <cmath>
#include <limits>

using namespace pacted;
namespace G = GoalDisplay;

namespace {

Goal weightGoal(double target, QString unit)
{
    Goal g;
    g.id = QUuid::createUuid();
    g.userId = QUuid::createUuid();
    g.title = QStringLiteral("Weigh less");
    g.goalType = QStringLiteral("weight");
    g.targetValue = target;
    g.targetUnit = std::move(unit);
    return g;
}

} // namespace

class GoalDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesTypedNumbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected"); // NaN: nothing read
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("comma before two digits") << "en_US" << "1,5" << 1.5;
        QTest::newRow("thousands") << "en_US" << "1,000" << 1000.0;
        QTest::newRow("decimal point") << "en_US" << "1.234" << 1.234;
        QTest::newRow("space-grouped decimal comma") << "en_US" << "1 234,5" << 1234.5;
        QTest::newRow("apostrophe grouping") << "en_US" << "12'500" << 12500.0;
        QTest::newRow("no-break spaces") << "fr_FR" << QString::fromUtf8("12\u202f500,25") << 12500.25;
        QTest::newRow("German thousands") << "de_DE" << "1.234" << 1234.0;
        QTest::newRow("German decimal") << "de_DE" << "1,5" << 1.5;
        QTest::newRow("both separators") << "de_DE" << "1.234,56" << 1234.56;
        QTest::newRow("blank") << "en_US" << "  " << none;
        QTest::newRow("minus") << "en_US" << "-5" << none;
        QTest::newRow("plus") << "en_US" << "+5" << none;
        QTest::newRow("leading separator") << "en_US" << ".5" << none;
        QTest::newRow("trailing separator") << "en_US" << "5." << none;
        QTest::newRow("other script digits") << "en_US" << QString::fromUtf8("٥") << none;
        QTest::newRow("group of two after the first") << "en_US" << "1,23,456" << none;
        QTest::newRow("decimal point seen earlier") << "en_US" << "1.234.5" << none;
        QTest::newRow("mixed thousands") << "en_US" << "1.234,567" << none;
        QTest::newRow("letters") << "en_US" << "12kg" << none;
    }
    void parsesTypedNumbers()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, expected);
        const auto got = G::parseNumber(text, QLocale(locale));
        if (std::isnan(expected))
            QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
        else
            QCOMPARE(got.value_or(-1), expected);
    }

    void readsGroupedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected"); // NaN: nothing
        QTest::newRow("plain") << "1234" << 1234.0;
        QTest::newRow("thousands") << "1,234,567" << 1234567.0;
        QTest::newRow("dot thousands") << "1.234" << 1234.0;
        QTest::newRow("decimal comma") << "1.234,5" << 1234.5;
        QTest::newRow("decimal point") << "1,234.56" << 1234.56;
        QTest::newRow("long last group") << "1,2345" << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("decimal separator seen earlier") << "1.234.56" << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("mixed thousands") << "1,234.567" << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("short middle group") << "1,23,456" << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("empty group") << "1,,234" << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("sign") << "-1,234" << std::numeric_limits<double>::quiet_NaN();
    }
    void readsGroupedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        const auto got = G::readGroupedNumber(text);
        if (std::isnan(expected))
            QVERIFY(!got);
        else
            QCOMPARE(got.value_or(-1), expected);
    }

    void formatsValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("expected");
        const int metric = int(UnitSystem::metric);
        const int imperial = int(UnitSystem::imperial);
        QTest::newRow("one page") << 1.0 << "pages" << metric << "1 page";
        QTest::newRow("two pages") << 2.0 << "pages" << metric << "2 pages";
        QTest::newRow("grouped, no unit") << 12345.678 << "" << metric << "12,345.68";
        QTest::newRow("cents with decimals") << 1250.0 << "USD" << metric << "$12.50";
        QTest::newRow("whole dollars") << 1200.0 << "USD" << metric << "$12";
        QTest::newRow("display dollars") << 12.0 << "$" << metric << "$12";
        QTest::newRow("kilograms") << 70.0 << "kg" << metric << "70 kg";
        QTest::newRow("kilograms shown in pounds") << 70.0 << "kg" << imperial << "154.3 lb";
        QTest::newRow("stored pounds") << 100.0 << "lb" << metric << "45.4 kg";
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << "kg" << metric << "";
    }
    void formatsValues()
    {
        QFETCH(double, value);
        QFETCH(QString, unit);
        QFETCH(int, system);
        const std::optional<QString> u = unit.isEmpty() ? std::nullopt : std::optional<QString>(unit);
        QTEST(G::formatValue(value, u, UnitSystem(system), 2, QLocale(QStringLiteral("en_US"))), "expected");
    }

    void savesTargets_data()
    {
        QTest::addColumn<double>("storedValue");
        QTest::addColumn<QString>("storedUnit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("system");
        QTest::addColumn<bool>("read");
        QTest::addColumn<double>("value"); // NaN: no value
        QTest::addColumn<QString>("savedUnit");
        const int metric = int(UnitSystem::metric);
        const int imperial = int(UnitSystem::imperial);
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("unchanged keeps the stored value exactly")
            << 70.123456 << "kg" << "154.6" << "kg" << imperial << true << 70.123456 << "kg";
        QTest::newRow("imperial person's pounds are stored as kilograms")
            << 70.0 << "kg" << "150" << "kg" << imperial << true << 150 * kilogramsPerPound << "kg";
        QTest::newRow("metric kilograms as typed") << 70.0 << "kg" << "65" << "kg" << metric << true << 65.0 << "kg";
        QTest::newRow("typed pounds saved as kilograms") << 70.0 << "kg" << "150" << "lb" << metric << true << 150 * kilogramsPerPound
                                                         << "kg";
        QTest::newRow("dollars to cents") << 1000.0 << "USD" << "12.5" << "USD" << metric << true << 1250.0 << "USD";
        QTest::newRow("half a cent away from zero") << 1000.0 << "USD" << "0.125" << "USD" << metric << true << 13.0 << "USD";
        QTest::newRow("not a number") << 1000.0 << "USD" << "twelve" << "USD" << metric << false << none << "";
        QTest::newRow("empty text: no value") << 1000.0 << "USD" << "" << "pages" << metric << true << none << "pages";
    }
    void savesTargets()
    {
        QFETCH(double, storedValue);
        QFETCH(QString, storedUnit);
        QFETCH(QString, text);
        QFETCH(QString, unit);
        QFETCH(int, system);
        QFETCH(bool, read);
        QFETCH(double, value);
        QFETCH(QString, savedUnit);
        const Goal goal = weightGoal(storedValue, storedUnit);
        const QString shown = G::editorText(storedValue, storedUnit, UnitSystem(system));
        const auto saved = G::targetToSave(goal, text, unit, shown, storedUnit, UnitSystem(system), QLocale(QStringLiteral("en_US")));
        QCOMPARE(saved.has_value(), read);
        if (!saved)
            return;
        if (std::isnan(value))
            QVERIFY(!saved->value);
        else
            QVERIFY2(saved->value && std::fabs(*saved->value - value) < 1e-9, qPrintable(QString::number(saved->value.value_or(-1))));
        QCOMPARE(saved->unit.value_or(QString()), savedUnit);
    }

    void targetLines()
    {
        Goal goal = weightGoal(5, QStringLiteral("kg"));
        goal.targetBasis = QStringLiteral("delta");
        const QLocale us(QStringLiteral("en_US"));
        QCOMPARE(G::targetText(goal, UnitSystem::metric, us).value_or(QString()), QStringLiteral("Lose 5 kg"));
        QVERIFY(!G::absoluteTarget(goal));
        goal.baselineValue = 80;
        QCOMPARE(G::absoluteTarget(goal).value_or(0), 75.0);
        goal.targetDate = QStringLiteral("2026-06-30T00:00:00Z");
        QCOMPARE(G::targetPhrase(goal, UnitSystem::metric, us).value_or(QString()), QStringLiteral("Lose 5 kg by 2026-06-30"));
        goal.targetBasis = QStringLiteral("absolute");
        QCOMPARE(G::targetText(goal, UnitSystem::metric, us).value_or(QString()), QStringLiteral("5 kg"));
        goal.targetUnit = QString();
        QVERIFY(!G::targetText(goal, UnitSystem::metric, us));
        QCOMPARE(G::targetPhrase(goal, UnitSystem::metric, us).value_or(QString()), QStringLiteral("by 2026-06-30"));
        goal.targetDate = QStringLiteral("2026-6");
        QVERIFY(!G::targetPhrase(goal, UnitSystem::metric, us));
    }

    void declaredProgressAndPurpose()
    {
        Goal goal = weightGoal(5, QStringLiteral("kg"));
        goal.metricSource = QStringLiteral("declared");
        for (double bad : {1.2, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
            goal.progress = bad;
            QVERIFY(!G::declaredProgress(goal));
        }
        goal.progress = 1;
        QCOMPARE(G::declaredProgress(goal).value_or(-1), 1.0);
        goal.metricSource = QStringLiteral("Declared");
        QVERIFY(!G::declaredProgress(goal));

        goal.northStar = QStringLiteral("  ");
        goal.why = QStringLiteral("feel strong");
        QVERIFY(!G::purposeLine(goal, std::nullopt));
        goal.northStar.reset();
        QCOMPARE(G::purposeLine(goal, std::nullopt).value_or(QString()), QStringLiteral("feel strong"));
        QVERIFY(!G::purposeLine(goal, QStringLiteral(" feel strong ")));

        QCOMPARE(G::localeTag(QLocale(QStringLiteral("de_DE"))), QStringLiteral("de-DE"));
        QCOMPARE(G::locale(QString()).name(), QStringLiteral("en_US"));
    }
};

QTEST_GUILESS_MAIN(GoalDisplayTest)
#include "tst_goal_display.moc"
