// Goal builder text and number primitives: numbers written and read the way the
// catalog's copy expects (shortest round trip, positional up to 21 digits),
// money in cents, number words, and UTF-16 slicing that never leaves half a
// surrogate pair.

#include "PactedKit/GoalBuilder/GoalBuilderError.h"
#include "PactedKit/GoalBuilder/GoalText.h"

#include <QtTest/QTest>

#include <cmath>
#include <limits>

using namespace pacted;

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

class GoalTextTest : public QObject
{
    Q_OBJECT

private slots:
    void plainDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1e21") << 1e21 << "1e+21";
        QTest::newRow("1e20") << 1e20 << "100000000000000000000";
        QTest::newRow("micro") << 0.000001 << "0.000001";
        QTest::newRow("tenth of a micro") << 0.0000001 << "1e-7";
        QTest::newRow("whole") << 1.0 << "1";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("binary fraction") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("decimals") << 123.456 << "123.456";
        QTest::newRow("hundreds") << 1500.0 << "1500";
        QTest::newRow("long whole") << 123456789012345680000.0 << "123456789012345680000";
        QTest::newRow("small exponent form") << 1.5e-7 << "1.5e-7";
        QTest::newRow("large exponent form") << 1.25e30 << "1.25e+30";
        QTest::newRow("nan") << notANumber << "NaN";
        QTest::newRow("minus infinity") << -infinity << "-Infinity";
    }
    void plainDecimal()
    {
        QFETCH(double, value);
        QTEST(GoalText::plainDecimalString(value), "expected");
    }

    void money_data()
    {
        QTest::addColumn<double>("cents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("thousands") << 123456.0 << "$1,234.56";
        QTest::newRow("whole thousand") << 100000.0 << "$1,000";
        QTest::newRow("single-digit cents") << 105.0 << "$1.05";
        QTest::newRow("half a cent rounds up") << 99.5 << "$1";
        QTest::newRow("under a dollar") << 50.0 << "$0.50";
        QTest::newRow("negative") << -150.0 << "$-1.50";
        QTest::newRow("millions") << 123456789.0 << "$1,234,567.89";
    }
    void money()
    {
        QFETCH(double, cents);
        QTEST(GoalText::moneyText(cents), "expected");
    }

    void numberTextAndWords_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("zero") << 0.0 << "0" << "zero";
        QTest::newRow("teen") << 13.0 << "13" << "thirteen";
        QTest::newRow("tens") << 40.0 << "40" << "forty";
        QTest::newRow("compound") << 42.0 << "42" << "forty-two";
        QTest::newRow("last") << 99.0 << "99" << "ninety-nine";
        QTest::newRow("above 99") << 100.0 << "100" << "100";
        QTest::newRow("fraction rounds to cents, half up") << 1.125 << "1.13" << "1.13";
        QTest::newRow("negative") << -3.0 << "-3" << "-3";
        QTest::newRow("not finite") << infinity << "not a finite number: inf" << "not a finite number: inf";
        QTest::newRow("nan") << notANumber << "not a finite number: nan" << "not a finite number: nan";
    }
    void numberTextAndWords()
    {
        QFETCH(double, value);
        const auto attempt = [](const std::function<QString()> &call) {
            try {
                return call();
            } catch (const GoalBuilderError &error) {
                return error.message();
            }
        };
        QTEST(attempt([&] { return GoalText::numberText(value); }), "text");
        QTEST(attempt([&] { return GoalText::numberWords(value); }), "words");
    }

    void readsNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<double>("leadingInt");
        QTest::newRow("empty") << "" << 0.0 << notANumber;
        QTest::newRow("padded with script white space") << QString::fromUtf8("\u3000 12.5\u00a0") << 12.5 << 12.0;
        QTest::newRow("exponent") << "1e3" << 1000.0 << 1.0;
        QTest::newRow("two points") << "1.2.3" << notANumber << 1.0;
        QTest::newRow("sign alone") << "+" << notANumber << notANumber;
        QTest::newRow("point alone") << "." << notANumber << notANumber;
        QTest::newRow("exponent without digits") << "1e" << notANumber << 1.0;
        QTest::newRow("double minus") << "--1" << notANumber << notANumber;
        QTest::newRow("infinity") << "-Infinity" << -infinity << notANumber;
        QTest::newRow("words") << "12 weeks" << notANumber << 12.0;
        QTest::newRow("negative") << "-7x" << notANumber << -7.0;
    }
    void readsNumbers()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(double, leadingInt);
        QVERIFY2(sameNumber(GoalText::parseNumber(text), number), qPrintable(QString::number(GoalText::parseNumber(text))));
        QVERIFY(sameNumber(GoalText::parseLeadingInt(text), leadingInt));
    }

    void countsAndFixedValues()
    {
        QCOMPARE(GoalText::countValue(QStringLiteral("Twelve")), 12.0);
        QCOMPARE(GoalText::countValue(QStringLiteral("3 times")), 3.0);
        QVERIFY(std::isnan(GoalText::countValue(QStringLiteral("thirteen"))));
        QCOMPARE(GoalText::toFixedValue(1.005, 2), 1.0); // 1.005 is stored just below
        QCOMPARE(GoalText::toFixedValue(2.5, 0), 3.0);
        QCOMPARE(GoalText::toFixedValue(-9.995, 1), -10.0);
        QCOMPARE(GoalText::toFixedValue(99.99, 1), 100.0);
    }

    void slicesUtf16_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("start");
        QTest::addColumn<qsizetype>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("middle") << "abcdef" << qsizetype(1) << qsizetype(3) << "bc";
        QTest::newRow("negative start") << "abcdef" << qsizetype(-2) << qsizetype(99) << "ef";
        QTest::newRow("negative end") << "abcdef" << qsizetype(0) << qsizetype(-4) << "ab";
        QTest::newRow("end before start") << "abcdef" << qsizetype(4) << qsizetype(2) << "";
        QTest::newRow("end far before the start of the text") << "abc" << qsizetype(0) << qsizetype(-9) << "";
        QTest::newRow("cut pair") << QString::fromUtf8("a😀b") << qsizetype(0) << qsizetype(2) << QString::fromUtf8("a\uFFFD");
    }
    void slicesUtf16()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, start);
        QFETCH(qsizetype, end);
        QTEST(GoalText::slice(text, start, end), "expected");
    }

    void firstLetters()
    {
        QCOMPARE(GoalText::capitalizeFirst(QString::fromUtf8("ßtraße")), QString::fromUtf8("SStraße"));
        QCOMPARE(GoalText::capitalizeFirst(QString()), QString());
        QCOMPARE(GoalText::capitalizeFirst(QString::fromUtf8("𐐨x")), QString::fromUtf8("𐐨x"));
        QCOMPARE(GoalText::indexOf(QStringLiteral("abc"), QString()), qsizetype(0));
        QCOMPARE(GoalText::lastIndexOf(QStringLiteral("abc"), QString()), qsizetype(3));
        QCOMPARE(GoalText::lastIndexOf(QStringLiteral("abab"), QStringLiteral("ab")), qsizetype(2));
        QVERIFY(GoalText::endsWith(QStringLiteral("abc"), QString()));
        QVERIFY(!GoalText::endsWith(QStringLiteral("bc"), QStringLiteral("abc")));
    }
};

QTEST_GUILESS_MAIN(GoalTextTest)
#include "tst_goal_text.moc"
