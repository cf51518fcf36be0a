#include "PactedKit/Today/EstimateEntry.h"

#include <QtTest/QTest>

using namespace pacted;

class TestEstimateEntry : public QObject
{
    Q_OBJECT
private slots:
    void customEntries_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<int>>("minutes");
        const auto t = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
        QTest::newRow("padded 600") << t(" 600 ") << std::optional<int>(600);
        QTest::newRow("1") << t("1") << std::optional<int>(1);
        QTest::newRow("plus sign") << t("+45") << std::optional<int>(45);
        QTest::newRow("line breaks") << t("\n30\n") << std::optional<int>(30);
        QTest::newRow("601") << t("601") << std::optional<int>();
        QTest::newRow("0") << t("0") << std::optional<int>();
        QTest::newRow("negative") << t("-5") << std::optional<int>();
        QTest::newRow("letters") << t("abc") << std::optional<int>();
        QTest::newRow("decimal") << t("1.5") << std::optional<int>();
        QTest::newRow("inner space") << t("1 5") << std::optional<int>();
        QTest::newRow("sign only") << t("+") << std::optional<int>();
        QTest::newRow("overflow") << t("99999999999999999999999") << std::optional<int>();
        QTest::newRow("empty") << t("") << std::optional<int>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<int>();
    }

    void customEntries()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<int>, minutes);
        QCOMPARE(parseEstimateMinutes(text), minutes);
    }
};

QTEST_MAIN(TestEstimateEntry)
#include "tst_today_estimateentry.moc"
