#include "PactedKit/Document/DocEmptyBlockCue.h"

#include <QtTest/QTest>

Q_DECLARE_METATYPE(pacted::JSONValue)

using namespace pacted;

class DocumentEmptyCueTest : public QObject
{
    Q_OBJECT

private slots:
    void cues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<JSONValue>("level");
        QTest::addColumn<QString>("cue");
        QTest::newRow("heading 2") << "heading" << JSONValue(2) << "Heading 2";
        QTest::newRow("heading 2.9") << "heading" << JSONValue(2.9) << "Heading 2";
        QTest::newRow("heading 4") << "heading" << JSONValue(4) << "Heading 3";
        QTest::newRow("heading 0") << "heading" << JSONValue(0) << "Heading 3";
        QTest::newRow("heading -1") << "heading" << JSONValue(-1) << "Heading 3";
        QTest::newRow("heading without level") << "heading" << JSONValue() << "Heading 1";
        QTest::newRow("level as text") << "heading" << JSONValue(QStringLiteral("2")) << "Heading 1";
        QTest::newRow("level beyond 64 bits") << "heading" << JSONValue(1e300) << "Heading 1";
        QTest::newRow("quote") << "quote" << JSONValue() << "Quote";
        QTest::newRow("paragraph") << "paragraph" << JSONValue() << "Text";
        QTest::newRow("todo") << "todo" << JSONValue() << "";
        QTest::newRow("list item") << "list_item" << JSONValue() << "";
        QTest::newRow("code") << "code" << JSONValue() << "";
    }
    void cues()
    {
        QFETCH(QString, type);
        QFETCH(JSONValue, level);
        QFETCH(QString, cue);
        PactedDocBlock block(QStringLiteral("b"), type);
        if (!level.isNull())
            block.attrs = JSONObject{{QStringLiteral("level"), level}};
        QCOMPARE(DocEmptyBlockCue::text(&block).value_or(QString()), cue);
        QVERIFY(!DocEmptyBlockCue::text(nullptr));
    }
};

QTEST_GUILESS_MAIN(DocumentEmptyCueTest)
#include "tst_document_emptycue.moc"
