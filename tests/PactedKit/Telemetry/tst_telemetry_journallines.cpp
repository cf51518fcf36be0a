#include "PactedKit/Support/JsonText.h"
#include "PactedKit/Telemetry/JournalLines.h"

#include <QtTest/QtTest>

using namespace pacted;

class JournalLinesTest : public QObject {
    Q_OBJECT

    static QByteArray nested(int depth)
    {
        return QByteArray("{\"event\":") + QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
    }

private slots:
    void singleKeyLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("kept");
        QTest::newRow("one key") << QByteArray("{\"done\":\"e1\"}") << true;
        QTest::newRow("two keys") << QByteArray("{\"done\":\"e1\",\"event\":{}}") << false;
        QTest::newRow("not JSON") << QByteArray("{\"done\":") << false;
        QTest::newRow("an array") << QByteArray("[1]") << false;
        // A corrupted or hostile line nested past the kit's bound is skipped like junk,
        // before any value is built from it.
        QTest::newRow("nested to the bound") << nested(wire::kMaxJsonNesting - 1) << true;
        QTest::newRow("nested past the bound") << nested(wire::kMaxJsonNesting) << false;
        QTest::newRow("nested a hundred thousand deep") << nested(100000) << false;
    }
    void singleKeyLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, kept);
        QCOMPARE(singleKeyLine(line).has_value(), kept);
    }
};

QTEST_GUILESS_MAIN(JournalLinesTest)
#include "tst_telemetry_journallines.moc"
