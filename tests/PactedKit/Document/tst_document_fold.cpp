#include "PactedKit/Document/DocFoldCapability.h"

#include <QtTest/QTest>

Q_DECLARE_METATYPE(pacted::JSONValue)

using namespace pacted;

class DocumentFoldTest : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<JSONValue>("collapsed");
        QTest::addColumn<bool>("collapsible");
        QTest::addColumn<bool>("folded");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<bool>("accepts");
        const JSONValue none;
        QTest::newRow("toggle without attrs") << "toggle" << none << true << false << true << "\u25BE" << true;
        QTest::newRow("folded paragraph") << "paragraph" << JSONValue(true) << true << true << false << "\u25B8" << false;
        QTest::newRow("paragraph with a string") << "paragraph" << JSONValue(QStringLiteral("yes")) << true << false << true << "\u25BE" << true;
        QTest::newRow("folded list item") << "list_item" << JSONValue(true) << true << true << false << "" << true;
        QTest::newRow("plain todo") << "todo" << none << false << false << false << "" << false;
        QTest::newRow("plain heading") << "heading" << none << false << false << false << "" << false;
    }
    void blocks()
    {
        QFETCH(QString, type);
        QFETCH(JSONValue, collapsed);
        QFETCH(bool, collapsible);
        QFETCH(bool, folded);
        QFETCH(bool, expanded);
        QFETCH(QString, glyph);
        QFETCH(bool, accepts);
        PactedDocBlock block(QStringLiteral("b"), type);
        if (collapsed.kind() != JSONValue::Kind::Null)
            block.attrs = JSONObject{{QStringLiteral("collapsed"), collapsed}};
        QCOMPARE(DocFoldCapability::isCollapsible(block), collapsible);
        QCOMPARE(DocFoldCapability::isCollapsed(block), folded);
        QCOMPARE(DocFoldCapability::isExpanded(block), expanded);
        QCOMPARE(DocFoldCapability::disclosureGlyph(block).value_or(QString()), glyph);
        QCOMPARE(DocFoldCapability::acceptsChildren(block), accepts);
    }

    void foldableTypes()
    {
        for (const char *type : {"divider", "image", "table"})
            QVERIFY(!DocFoldCapability::isFoldableType(QString::fromLatin1(type)));
        QCOMPARE(DocFoldCapability::foldableTypes().size(), 8);
    }
};

QTEST_GUILESS_MAIN(DocumentFoldTest)
#include "tst_document_fold.moc"
