#include "PactedKit/Document/DocWordCount.h"
#include "PactedKit/Records/PactedFilingMark.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::doctest;

Q_DECLARE_METATYPE(pacted::PactedDocBlocks)

class DocumentWordCountTest : public QObject
{
    Q_OBJECT

private slots:
    void counts_data()
    {
        QTest::addColumn<PactedDocBlocks>("blocks");
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qint64>("characters");
        QTest::newRow("empty") << PactedDocBlocks{} << qint64(0) << qint64(0);
        QTest::newRow("two paragraphs") << PactedDocBlocks{para(QStringLiteral("a"), QStringLiteral("one")), para(QStringLiteral("b"), QStringLiteral("two"))}
                                        << qint64(2) << qint64(6);
        PactedDocBlock split(QStringLiteral("s"), PactedDocBlockType::paragraph,
                             PactedDocTextRuns{PactedDocTextRun(QStringLiteral("wo")), PactedDocTextRun(QStringLiteral("rd"), QStringList{QStringLiteral("bold")})});
        QTest::newRow("a word across runs") << PactedDocBlocks{split} << qint64(1) << qint64(4);
        QTest::newRow("table row") << PactedDocBlocks{typed(QStringLiteral("t"), QStringLiteral("table"), {{QStringLiteral("width"), 2}},
                                                            {row(QStringLiteral("r"), {QStringLiteral("a"), QStringLiteral("b c")})})}
                                   << qint64(3) << qint64(4);
        PactedDocBlock raw(QStringLiteral("c"), QStringLiteral("code"));
        raw.raw = QStringLiteral("let x");
        QTest::newRow("raw text") << PactedDocBlocks{raw} << qint64(2) << qint64(5);
        PactedDocBlock emptyRuns = raw;
        emptyRuns.text = PactedDocTextRuns{};
        QTest::newRow("empty runs hide raw") << PactedDocBlocks{emptyRuns} << qint64(0) << qint64(0);
        PactedDocBlock image(QStringLiteral("i"), QStringLiteral("image"), PactedDocTextRuns{PactedDocTextRun(QStringLiteral("caption"))});
        image.children = PactedDocBlocks{para(QStringLiteral("ic"), QStringLiteral("kept"))};
        QTest::newRow("image children count") << PactedDocBlocks{image} << qint64(1) << qint64(4);
        QTest::newRow("punctuation and emoji") << PactedDocBlocks{para(QStringLiteral("p"), QStringLiteral("Hi, \U0001F44B\U0001F3FD there!"))}
                                               << qint64(2) << qint64(12);
        QTest::newRow("chinese words") << PactedDocBlocks{para(QStringLiteral("z"), QStringLiteral("\u6211\u559c\u6b22\u5403\u82f9\u679c"))}
                                       << qint64(4) << qint64(6);
    }
    void counts()
    {
        QFETCH(PactedDocBlocks, blocks);
        QFETCH(qint64, words);
        QFETCH(qint64, characters);
        const auto counted = DocWordCount::count(PactedDocContent::fromBlocks(blocks));
        QCOMPARE(counted.words, words);
        QCOMPARE(counted.characters, characters);
    }

    void filingWrappersAreUnwrapped()
    {
        PactedDocBlock frame(QStringLiteral("f"), PactedDocBlockType::paragraph, PactedDocTextRuns{PactedDocTextRun(QStringLiteral("banner text"))});
        frame.attrs = JSONObject{{QStringLiteral("pacted_filing"),
                                  PactedFilingMark{1, QStringLiteral("frame"), QStringLiteral("o"), {}, {}, {}, {}}.attributeValue()}};
        frame.children = PactedDocBlocks{para(QStringLiteral("in"), QStringLiteral("inside"))};
        const auto counted = DocWordCount::count(PactedDocContent::fromBlocks({frame}));
        QCOMPARE(counted.words, qint64(1));
    }
};

QTEST_GUILESS_MAIN(DocumentWordCountTest)
#include "tst_document_wordcount.moc"
