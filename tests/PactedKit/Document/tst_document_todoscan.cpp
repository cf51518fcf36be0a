#include "PactedKit/Document/DocTodoChangeScan.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::doctest;

namespace {

PactedDocBlock todo(const char *id, const char *text, JSONObject attrs = {}, PactedDocBlocks children = {})
{
    PactedDocBlock block(QString::fromLatin1(id), PactedDocBlockType::todo, runs(QString::fromUtf8(text)));
    if (!attrs.empty())
        block.attrs = std::move(attrs);
    if (!children.empty())
        block.children = std::move(children);
    return block;
}

QStringList sorted(const QSet<QString> &ids)
{
    QStringList out(ids.begin(), ids.end());
    out.sort();
    return out;
}

} // namespace

class DocumentTodoScanTest : public QObject
{
    Q_OBJECT

private slots:
    void changes()
    {
        const PactedDocBlocks before{todo("same", "buy milk"), todo("spaces", "call Ann"), todo("reworded", "old words"),
                                     para(QStringLiteral("turned"), QStringLiteral("pay rent"))};
        const PactedDocBlocks after{
            todo("same", "buy milk"),
            todo("spaces", "  call Ann \n"),
            todo("reworded", "new words"),
            todo("turned", "pay rent"),
            todo("new", "fresh line"),
            todo("slash", "/"),
            todo("linked", "has a task", {{QStringLiteral("taskID"), QUuid::createUuid().toString(QUuid::WithoutBraces)}}),
            todo("bogus", "bad task id", {{QStringLiteral("taskID"), QStringLiteral("nope")}}),
            todo("suppressed", "no thanks", {{QStringLiteral("taskLinkSuppressed"), true}}),
            typed(QStringLiteral("toggle"), QStringLiteral("toggle"), {}, {todo("nested", "inside")}),
        };
        QCOMPARE(sorted(DocTodoChangeScan::changedTodoIDs(after, before)),
                 (QStringList{"bogus", "nested", "new", "reworded", "turned"}));
    }

    void snapshotEntries()
    {
        const auto snapshot = DocTodoChangeScan::snapshotTodos({todo("t", " a "), para(QStringLiteral("p"), QStringLiteral("x")), todo("s", "/")});
        QCOMPARE(snapshot.value(QStringLiteral("t")).text, std::optional(QStringLiteral("a")));
        QVERIFY(!snapshot.value(QStringLiteral("p")).isTodo);
        QVERIFY(!snapshot.value(QStringLiteral("s")).text);
    }
};

QTEST_GUILESS_MAIN(DocumentTodoScanTest)
#include "tst_document_todoscan.moc"
