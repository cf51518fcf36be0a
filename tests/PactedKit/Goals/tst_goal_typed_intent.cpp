// Intentions read from typed goal words: weight ranges (losses only, one unit,
// pounds converted), the book a page count is read from, seed-round
// statements, monthly practices; and a long paste is searched only in part.

#include "PactedKit/Goals/GoalTypedIntent.h"

#include <QtTest/QTest>

#include <cmath>

using namespace pacted;
namespace I = GoalTypedIntent;

class GoalTypedIntentTest : public QObject
{
    Q_OBJECT

private slots:
    void weightRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("defaultUnit");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("baselineKg");
        QTest::addColumn<double>("targetKg");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("said");
        QTest::newRow("kilograms") << "from 92 to 85 kg" << "" << true << 92.0 << 85.0 << "85 kg" << "from 92 to 85 kg";
        QTest::newRow("pounds") << "Lose weight from 200 to 180 lbs" << "" << true << 90.718474 << 81.6466266 << "180 lb"
                                << "from 200 to 180 lbs";
        QTest::newRow("decimals") << "from 92.5 to 85.5 kilos" << "" << true << 92.5 << 85.5 << "85.5 kg" << "from 92.5 to 85.5 kilos";
        QTest::newRow("a gain") << "from 85 to 92 kg" << "" << false << 0.0 << 0.0 << "" << "";
        QTest::newRow("zero") << "from 0 to 80 kg" << "" << false << 0.0 << 0.0 << "" << "";
        QTest::newRow("mixed units") << "from 200 lb to 80 kg" << "" << false << 0.0 << 0.0 << "" << "";
        QTest::newRow("baseline's unit") << "from 90 kg to 80" << "" << true << 90.0 << 80.0 << "80 kg" << "from 90 kg to 80";
        QTest::newRow("unit word elsewhere") << "my weight in kilos went from 92 to 85" << "" << true << 92.0 << 85.0 << "85 kg"
                                             << "from 92 to 85";
        QTest::newRow("default unit") << "from 92 to 85" << "lb" << true << 41.73049804 << 38.55535145 << "85 lb" << "from 92 to 85";
        QTest::newRow("no unit at all") << "from 92 to 85" << "" << false << 0.0 << 0.0 << "" << "";
    }
    void weightRanges()
    {
        QFETCH(QString, text);
        QFETCH(QString, defaultUnit);
        QFETCH(bool, found);
        const auto range = I::weightRange(text, defaultUnit.isEmpty() ? std::nullopt : std::optional<QString>(defaultUnit));
        QCOMPARE(range.has_value(), found);
        if (!range)
            return;
        QFETCH(double, baselineKg);
        QFETCH(double, targetKg);
        QVERIFY(std::fabs(range->baselineKg - baselineKg) < 1e-6);
        QVERIFY(std::fabs(range->targetKg - targetKg) < 1e-6);
        QTEST(range->label, "label");
        QTEST(range->said, "said");
    }

    void pagesTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("book named") << "Read 20 pages" << "Read 20 pages of Dune every night" << "Read 20 pages of Dune";
        QTest::newRow("title already names it") << "Read 20 pages of dune" << "Read 20 pages of Dune every night"
                                                << "Read 20 pages of dune";
        QTest::newRow("from a list") << "Read 30 pages" << "Read 30 pages from my reading list"
                                     << "Read 30 pages of my reading list";
        QTest::newRow("dollar signs are literal") << "Read 5 pages" << "5 pages of $1 Tales" << "Read 5 pages of $1 Tales";
        QTest::newRow("no source") << "Read 20 pages" << "Read 20 pages daily" << "Read 20 pages";
    }
    void pagesTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, typed);
        QTEST(I::pagesTitle(title, typed).value_or(QString()), "expected");
        QCOMPARE(I::pagesTitle(std::nullopt, typed), std::optional<QString>());
        QCOMPARE(I::pagesTitle(title, std::nullopt).value_or(QString()), title);
    }

    void seedRounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("conjunction") << "Raise a seed round and hire two engineers" << "";
        QTest::newRow("want to close") << "  I want to close our seed round\n" << "I want to close our seed round";
        QTest::newRow("sentence") << "Close the seed round." << "Close the seed round.";
        QTest::newRow("other money") << "Raise money from friends" << "";
    }
    void seedRounds()
    {
        QFETCH(QString, text);
        QTEST(I::seedRoundStatement(text).value_or(QString()), "expected");
    }

    void monthlyCadence_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("monthly");
        QTest::newRow("runs a month") << "move" << "3 runs a month" << true;
        QTest::newRow("twice per month") << "move" << "twice per month" << true;
        QTest::newRow("money each month") << "move" << "$50 each month" << true;
        QTest::newRow("slash mo") << "move" << "4/mo" << true;
        QTest::newRow("spaced slash month") << "move" << "2 / month" << true;
        QTest::newRow("once in a month") << "move" << "run once in a month" << false;
        QTest::newRow("a month of running") << "move" << "a month of running" << false;
        QTest::newRow("weekly") << "move" << "3 runs a week" << false;
        QTest::newRow("other preset") << "read" << "3 books a month" << false;
    }
    void monthlyCadence()
    {
        QFETCH(QString, preset);
        QFETCH(QString, text);
        QTEST(I::isMonthlyCadence(preset, text), "monthly");
    }

    void monthlyMessage()
    {
        QCOMPARE(I::monthlyCadenceMessage(QStringLiteral(" 3 runs a month\n")),
                 QString::fromUtf8("“3 runs a month” is monthly, and Pacted can’t keep a monthly practice yet. "
                                   "Choose one that repeats more often."));
    }

    void longPasteIsSearchedInPart()
    {
        const QString padding(5000, QLatin1Char('x'));
        QVERIFY(!I::weightRange(padding + QStringLiteral(" from 92 to 85 kg"), std::nullopt));
        QVERIFY(I::weightRange(QStringLiteral("from 92 to 85 kg ") + padding, std::nullopt));
        QVERIFY(!I::isMonthlyCadence(QStringLiteral("move"), padding + QStringLiteral(" 3 runs a month")));
    }
};

QTEST_GUILESS_MAIN(GoalTypedIntentTest)
#include "tst_goal_typed_intent.moc"
