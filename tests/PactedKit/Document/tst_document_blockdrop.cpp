#include "PactedKit/Document/DocBlockDropPolicy.h"
#include "PactedKit/Document/DocBlockSelection.h"
#include "PactedKit/Document/DocColumnsLayout.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::doctest;
using Kind = pacted::DocBlockDropDestination::Kind;
using Refusal = pacted::DocBlockDropRefusal;
using Span = pacted::DocBlockSelection::BlockSpan;

Q_DECLARE_METATYPE(pacted::DocBlockDropDestination::Kind)

namespace {

PactedDocBlock block(const char *id, const char *type, JSONObject attrs = {}, PactedDocBlocks children = {})
{
    return typed(QString::fromLatin1(id), QString::fromLatin1(type), std::move(attrs), std::move(children));
}

PactedDocBlock inColumn(const char *id, int column)
{
    return block(id, "paragraph", {{QStringLiteral("col"), column}});
}

// p1..p5 on top; a list item with a nested list item; a toggle holding a list
// item; a folded toggle; two tables; a three-column and a four-column block.
std::unique_ptr<DocModel> fixture()
{
    return model({
        para(QStringLiteral("p1"), QStringLiteral("one")),
        para(QStringLiteral("p2"), QStringLiteral("two")),
        para(QStringLiteral("p3"), QStringLiteral("three")),
        para(QStringLiteral("p4"), QStringLiteral("four")),
        para(QStringLiteral("p5"), QStringLiteral("five")),
        block("li", "list_item", {}, {block("li2", "list_item")}),
        block("tg", "toggle", {}, {block("tli", "list_item")}),
        block("folded", "toggle", {{QStringLiteral("collapsed"), true}}),
        block("t1", "table", {{QStringLiteral("width"), 1}}, {row(QStringLiteral("r1"), {QStringLiteral("a")}), row(QStringLiteral("r2"), {QStringLiteral("b")})}),
        block("t2", "table", {{QStringLiteral("width"), 1}}, {row(QStringLiteral("s1"), {QStringLiteral("c")})}),
        block("c3", "columns", {}, {inColumn("a0", 0), inColumn("a1", 1), inColumn("a2", 2)}),
        block("c4", "columns", {}, {inColumn("b0", 0), inColumn("b1", 1), inColumn("b2", 2), inColumn("b3", 3)}),
    });
}

QString describe(const DocBlockDropVerdict &verdict)
{
    if (const auto *refusal = std::get_if<Refusal>(&verdict))
        return QStringLiteral("refused: ") + DocBlockDropRefusals::message(*refusal);
    const auto &d = std::get<DocBlockDropDestination>(verdict);
    return QStringLiteral("%1 %2@%3%4")
        .arg(DocBlockDropDestination::kindName(d.kind), d.parentID.value_or(QStringLiteral("top")))
        .arg(d.index)
        .arg(d.columnIndex ? QStringLiteral(" col %1").arg(*d.columnIndex) : QString());
}

} // namespace

class DocumentBlockDropTest : public QObject
{
    Q_OBJECT

private slots:
    void spans_data()
    {
        QTest::addColumn<qint64>("location");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("caret at the end of A") << qint64(5) << qint64(0) << QStringList{"A"};
        QTest::newRow("caret at the start of B") << qint64(6) << qint64(0) << QStringList{"B"};
        QTest::newRow("caret at the end of B") << qint64(10) << qint64(0) << QStringList{"B", "E"}.mid(0, 1);
        QTest::newRow("caret past everything") << qint64(11) << qint64(0) << QStringList{};
        QTest::newRow("range over both") << qint64(3) << qint64(4) << QStringList{"A", "B"};
        QTest::newRow("range over the gap") << qint64(5) << qint64(1) << QStringList{};
        QTest::newRow("empty block strictly inside") << qint64(9) << qint64(3) << QStringList{"B", "E"};
        QTest::newRow("empty block at the start") << qint64(10) << qint64(3) << QStringList{};
    }
    void spans()
    {
        QFETCH(qint64, location);
        QFETCH(qint64, length);
        QFETCH(QStringList, ids);
        const std::vector<Span> spans{{QStringLiteral("A"), {0, 5}}, {QStringLiteral("B"), {6, 4}}, {QStringLiteral("E"), {10, 0}}};
        QCOMPARE(DocBlockSelection::blockIDs(spans, location, length), ids);
        QVERIFY(DocBlockSelection::blockIDs({}, location, length).isEmpty());
    }

    void textBearingOnly()
    {
        auto m = model({para(QStringLiteral("p"), QStringLiteral("x")), block("img", "image"),
                        block("t", "table", {{QStringLiteral("width"), 1}}, {row(QStringLiteral("r"), {QStringLiteral("a")})})});
        const std::vector<Span> spans{{QStringLiteral("p"), {0, 1}}, {QStringLiteral("img"), {2, 1}}, {QStringLiteral("t"), {4, 1}}};
        QCOMPARE(DocBlockSelection::blockIDs(spans, 0, 5).size(), 3);
        QCOMPARE(DocBlockSelection::textBlockIDs(spans, 0, 5, *m), QStringList{QStringLiteral("p")});
    }

    void siblingRuns()
    {
        auto m = fixture();
        const auto ancestor = DocBlockSelection::siblingRun({QStringLiteral("li2"), QStringLiteral("li")}, *m);
        QCOMPARE(ancestor->blockIDs, QStringList{QStringLiteral("li")});
        QVERIFY(!ancestor->parentID);
        const auto spread = DocBlockSelection::siblingRun({QStringLiteral("p1"), QStringLiteral("p3")}, *m);
        QCOMPARE(spread->blockIDs, (QStringList{"p1", "p2", "p3"}));
        QCOMPARE(spread->firstIndex, 0);
        QCOMPARE(spread->lastIndex, 2);
        const auto columns = DocBlockSelection::siblingRun({QStringLiteral("a2"), QStringLiteral("a0")}, *m);
        QCOMPARE(columns->parentID, std::optional(QStringLiteral("c3")));
        QCOMPARE(columns->blockIDs, (QStringList{"a0", "a1", "a2"}));
        QVERIFY(!DocBlockSelection::siblingRun({QStringLiteral("nope")}, *m));
        QCOMPARE(DocBlockSelection::siblingRun({QStringLiteral("p2"), QStringLiteral("nope")}, *m)->blockIDs, QStringList{QStringLiteral("p2")});
    }

    void zones_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<double>("vertical");
        QTest::addColumn<double>("horizontal");
        QTest::addColumn<bool>("sides");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("paragraph just above half") << "p1" << 0.49 << 0.5 << false << Kind::before;
        QTest::newRow("paragraph at half") << "p1" << 0.5 << 0.5 << false << Kind::after;
        QTest::newRow("list item top") << "li" << 0.2 << 0.5 << false << Kind::before;
        QTest::newRow("list item quarter") << "li" << 0.25 << 0.5 << false << Kind::inside;
        QTest::newRow("list item three quarters") << "li" << 0.75 << 0.5 << false << Kind::inside;
        QTest::newRow("list item bottom") << "li" << 0.76 << 0.5 << false << Kind::after;
        QTest::newRow("folded toggle upper middle") << "folded" << 0.4 << 0.5 << false << Kind::before;
        QTest::newRow("folded toggle lower middle") << "folded" << 0.6 << 0.5 << false << Kind::after;
        QTest::newRow("far above") << "li" << -3.0 << 0.5 << false << Kind::before;
        QTest::newRow("leading band") << "p1" << 0.5 << 0.18 << true << Kind::columnLeading;
        QTest::newRow("trailing band") << "p1" << 0.5 << 0.82 << true << Kind::columnTrailing;
        QTest::newRow("middle with sides") << "p1" << 0.2 << 0.5 << true << Kind::before;
        QTest::newRow("band without sides") << "p1" << 0.6 << 0.1 << false << Kind::after;
    }
    void zones()
    {
        QFETCH(QString, target);
        QFETCH(double, vertical);
        QFETCH(double, horizontal);
        QFETCH(bool, sides);
        QFETCH(Kind, kind);
        auto m = fixture();
        QCOMPARE(DocBlockDropPolicy::zone(*m->nodePointer(target), vertical, horizontal, sides), kind);
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("moving");
        QTest::addColumn<QString>("target");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("verdict");
        const auto row = [](const char *name, const char *moving, const char *target, Kind kind, const char *verdict, double width = 700) {
            QTest::newRow(name) << QString::fromLatin1(moving) << QString::fromLatin1(target) << kind << width << QString::fromLatin1(verdict);
        };
        row("onto its own place", "p3", "p2", Kind::after, "refused: A block cannot move onto itself");
        row("two places down", "p3", "p5", Kind::before, "before top@3");
        row("into itself", "li", "li2", Kind::inside, "refused: A block cannot move into its own contents");
        row("inside a paragraph", "p1", "p2", Kind::inside, "refused: Cannot drop here");
        row("inside a table", "p1", "t1", Kind::inside, "refused: Cannot drop here");
        row("row out of its table", "r1", "p1", Kind::after, "refused: A table row has to stay in its table");
        row("paragraph among rows", "p1", "r1", Kind::before, "refused: A table row has to stay in its table");
        row("row into another table", "r1", "s1", Kind::after, "after t2@1");
        row("toggle into a list item in a toggle", "folded", "tli", Kind::inside, "refused: A collapsible cannot nest inside a collapsible");
        row("paragraph into a list item in a toggle", "p1", "tli", Kind::inside, "inside tli@0");
        row("into a nested list item", "p1", "li2", Kind::inside, "refused: A list item can nest one level");
        row("into a top-level list item", "p1", "li", Kind::inside, "inside li@1");
        row("beside a paragraph, too narrow", "p1", "p3", Kind::columnLeading, "refused: This page is too narrow for another column", 455);
        row("beside a paragraph", "p4", "p2", Kind::columnTrailing, "columnTrailing top@1", 456);
        row("beside a block elsewhere", "p1", "li2", Kind::columnLeading, "refused: Cannot drop here");
        row("fifth column", "p1", "b3", Kind::columnTrailing, "refused: Pacted keeps four columns in a row", 2000);
        row("fourth column, too narrow", "p1", "a2", Kind::columnTrailing, "refused: This page is too narrow for another column", 915);
        row("fourth column", "p1", "a2", Kind::columnTrailing, "columnTrailing c3@3 col 3", 928);
        row("before a block in a column", "p1", "a1", Kind::before, "intoColumn c3@1 col 1");
        row("inner column side", "p1", "a1", Kind::columnLeading, "intoColumn c3@3 col 1");
        row("columns beside anything", "c3", "p1", Kind::columnLeading, "refused: Columns cannot sit inside columns", 10);
        row("into a column", "p1", "c4", Kind::intoColumn, "intoColumn c4@0 col 0");
    }
    void verdicts()
    {
        QFETCH(QString, moving);
        QFETCH(QString, target);
        QFETCH(Kind, kind);
        QFETCH(double, width);
        QFETCH(QString, verdict);
        auto m = fixture();
        QCOMPARE(describe(DocBlockDropPolicy::verdict(moving, target, kind, *m, width, {})), verdict);
    }

    void fencesComeFirst()
    {
        auto m = fixture();
        const auto v = DocBlockDropPolicy::verdict(QStringLiteral("p1"), QStringLiteral("p5"), Kind::after, *m, 700, {true, false, true});
        QCOMPARE(std::get<Refusal>(v), Refusal::readOnly);
        QCOMPARE(std::get<Refusal>(DocBlockDropPolicy::verdict(QStringLiteral("p1"), QStringLiteral("p5"), Kind::after, *m, 700, {false, true, true})),
                 Refusal::recoveryHeld);
        QCOMPARE(DocBlockDropRefusals::message(Refusal::mutationHeld), QStringLiteral("This note cannot change"));
        QCOMPARE(DocBlockDropDestination::kindFromName(QStringLiteral("intoColumn")), std::optional(Kind::intoColumn));
        QVERIFY(!DocBlockDropDestination::kindFromName(QStringLiteral("into_column")));
    }
};

QTEST_GUILESS_MAIN(DocumentBlockDropTest)
#include "tst_document_blockdrop.moc"
