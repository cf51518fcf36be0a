#include "PactedKit/Document/DocStructure.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::doctest;

class DocumentStructureTest : public QObject
{
    Q_OBJECT

private slots:
    void differences()
    {
        const PactedDocBlock heading(QStringLiteral("h"), PactedDocBlockType::heading, runs(QStringLiteral("H")));
        QCOMPARE(DocStructure::firstDifference({para(QStringLiteral("a"), QStringLiteral("x"))},
                                               {para(QStringLiteral("a"), QStringLiteral("x")), heading}, QStringLiteral("root")),
                 std::optional(QStringLiteral("root: block count 1 vs 2 [paragraph] vs [paragraph,heading]")));
        const PactedDocBlock a = para(QStringLiteral("p"), QStringLiteral("x"), {para(QStringLiteral("c0"), QStringLiteral("same")), para(QStringLiteral("c1"), QStringLiteral("one"))});
        PactedDocBlock b = para(QStringLiteral("q"), QStringLiteral("x"), {para(QStringLiteral("d0"), QStringLiteral("same")), para(QStringLiteral("d1"), QStringLiteral("two"))});
        QCOMPARE(DocStructure::firstDifference({a}, {b}, QStringLiteral("root")),
                 std::optional(QStringLiteral("root[0][1].text: [\"one\"] vs [\"two\"]")));
        PactedDocBlock numbered = para(QStringLiteral("n"), QStringLiteral("x"));
        numbered.attrs = JSONObject{{QStringLiteral("a"), 3.0}, {QStringLiteral("b"), 2.5}, {QStringLiteral("c"), 1e300}};
        QCOMPARE(DocStructure::firstDifference({numbered}, {para(QStringLiteral("n"), QStringLiteral("x"))}, QStringLiteral("root")),
                 std::optional(QStringLiteral("root[0].attrs: {a=3, b=2.5, c=1e+300} vs {}")));
    }

    void sameDespiteIdsImportAndEmptiness()
    {
        PactedDocBlock a = para(QStringLiteral("a"), QStringLiteral("x"));
        a.attrs = JSONObject{{QStringLiteral("import"), JSONObject{{QStringLiteral("wikilink"), QStringLiteral("t")}}}};
        a.children = PactedDocBlocks{};
        PactedDocBlock b = para(QStringLiteral("b"), QStringLiteral("x"));
        QVERIFY(DocStructure::equivalent({a}, {b}));
        PactedDocBlock typed(QStringLiteral("t"), PactedDocBlockType::quote, runs(QStringLiteral("x")));
        QCOMPARE(DocStructure::firstDifference({a}, {typed}, QStringLiteral("root")),
                 std::optional(QStringLiteral("root[0]: type 'paragraph' vs 'quote'")));
    }
};

QTEST_GUILESS_MAIN(DocumentStructureTest)
#include "tst_document_structure.moc"
