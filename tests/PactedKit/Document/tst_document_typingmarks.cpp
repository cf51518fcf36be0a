#include "PactedKit/Document/DocEditorTypingMarks.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

PactedDocTextRuns boldItalic()
{
    return {PactedDocTextRun(QStringLiteral("ab"), QStringList{QStringLiteral("bold")}),
            PactedDocTextRun(QStringLiteral("cd"), QStringList{QStringLiteral("italic")})};
}

} // namespace

class DocumentTypingMarksTest : public QObject
{
    Q_OBJECT

private slots:
    void buildingAndToggling()
    {
        const DocEditorTypingMarks cleaned(QStringList{"bold", "", "italic", "bold"});
        QCOMPARE(cleaned.activeMarks(), (QStringList{"bold", "italic"}));
        QVERIFY(DocEditorTypingMarks().activeMarks().isEmpty());
        DocEditorTypingMarks marks = cleaned;
        QCOMPARE(marks.toggle(QStringLiteral("bold")), false);
        QCOMPARE(marks.activeMarks(), QStringList{"italic"});
        DocEditorTypingMarks empty;
        QCOMPARE(empty.toggle(QStringLiteral("bold")), true);
        QCOMPARE(empty.toggle(QString()), false);
        empty.apply(QStringLiteral("bold"), DocMarkMode::add);
        QCOMPARE(empty.activeMarks(), QStringList{"bold"});
        marks.apply(QStringLiteral("bold"), DocMarkMode::remove);
        QCOMPARE(marks.activeMarks(), QStringList{"italic"});
        QCOMPARE(marks.runs(QStringLiteral("x")).front().marks, std::optional(QStringList{"italic"}));
        QVERIFY(!DocEditorTypingMarks().runs(QStringLiteral("x")).front().marks);
        QVERIFY(marks.runs(QString()).empty());
    }

    void continued_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QString>("mark");
        QTest::newRow("boundary takes the run before") << qint64(2) << "bold";
        QTest::newRow("inside the second run") << qint64(3) << "italic";
        QTest::newRow("start") << qint64(0) << "bold";
        QTest::newRow("beyond the end") << qint64(5) << "";
        QTest::newRow("before the start") << qint64(-1) << "";
    }
    void continued()
    {
        QFETCH(qint64, offset);
        QFETCH(QString, mark);
        const auto marks = DocEditorTypingMarks::continued(offset, boldItalic());
        QCOMPARE(marks ? marks->activeMarks().join(QLatin1Char(',')) : QString(), mark);
    }

    void plainRunGivesNoValue()
    {
        const PactedDocTextRuns runs{PactedDocTextRun(QStringLiteral("plain")), PactedDocTextRun(QStringLiteral("b"), QStringList{"bold"})};
        QVERIFY(!DocEditorTypingMarks::continued(3, runs));
    }

    void rangeTest()
    {
        const PactedDocTextRuns runs{PactedDocTextRun(QStringLiteral("bold"), QStringList{"bold"}), PactedDocTextRun(QStringLiteral("plain"))};
        QVERIFY(!DocEditorTypingMarks::isMarkActive(QStringLiteral("bold"), runs, 2, 4));
        QVERIFY(DocEditorTypingMarks::isMarkActive(QStringLiteral("bold"), runs, 1, 2));
        QVERIFY(!DocEditorTypingMarks::isMarkActive(QStringLiteral("bold"), runs, 1, 0));
        QVERIFY(!DocEditorTypingMarks::isMarkActive(QStringLiteral("bold"), runs, 8, 4));
    }
};

QTEST_GUILESS_MAIN(DocumentTypingMarksTest)
#include "tst_document_typingmarks.moc"
