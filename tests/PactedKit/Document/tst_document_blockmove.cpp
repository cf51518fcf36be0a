#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/DocBlockMove.h"
#include "PactedKit/Document/DocEditorInteraction.h"

#include "DocModelFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::doctest;
using Direction = pacted::DocBlockMove::Direction;

Q_DECLARE_METATYPE(pacted::DocBlockMove::Direction)

namespace {

std::unique_ptr<DocModel> fourBlocks()
{
    return model({para(QStringLiteral("A"), QStringLiteral("a")),
                  para(QStringLiteral("B"), QStringLiteral("b"), {para(QStringLiteral("B1"), QStringLiteral("b1"))}),
                  para(QStringLiteral("C"), QStringLiteral("c")), para(QStringLiteral("D"), QStringLiteral("d"))});
}

} // namespace

class DocumentBlockMoveTest : public QObject
{
    Q_OBJECT

private slots:
    void runs_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("moved");
        QTest::addColumn<QString>("label");
        QTest::newRow("two down") << QStringList{"B", "C"} << Direction::down << "A,D,B,C" << QStringList{"B", "C"} << "Move blocks";
        QTest::newRow("two up") << QStringList{"B", "C"} << Direction::up << "B,C,A,D" << QStringList{"B", "C"} << "Move blocks";
        QTest::newRow("block with its child") << QStringList{"B1", "B"} << Direction::down << "A,C,B,D" << QStringList{"B"} << "Move block";
        QTest::newRow("gap moves along") << QStringList{"A", "C"} << Direction::down << "D,A,B,C" << QStringList{"A", "B", "C"} << "Move blocks";
        QTest::newRow("at the edge") << QStringList{"A"} << Direction::up << "A,B,C,D" << QStringList{} << "";
        QTest::newRow("unknown ids") << QStringList{"Z"} << Direction::down << "A,B,C,D" << QStringList{} << "";
    }
    void runs()
    {
        QFETCH(QStringList, selected);
        QFETCH(Direction, direction);
        QFETCH(QString, order);
        QFETCH(QStringList, moved);
        QFETCH(QString, label);
        auto m = fourBlocks();
        const QString before = CollabCanonical::hashContent(m->document());
        const auto selection = DocUndoSelection::caret(QStringLiteral("B"), 1);
        QCOMPARE(DocBlockMove::canMoveBlocks(selected, direction, *m), !moved.isEmpty());
        const auto result = DocBlockMove::moveBlocks(selected, direction, selection, *m);
        QVERIFY(result);
        QCOMPARE(result->movedBlockIDs, moved);
        QCOMPARE(result->selection, std::optional(selection));
        QCOMPARE(ids(*m), order);
        QCOMPARE(m->undoStack().size(), size_t(moved.isEmpty() ? 0 : 1));
        if (moved.isEmpty())
            return;
        QCOMPARE(m->undoStack().back().label, label);
        QVERIFY(m->undo());
        QCOMPARE(CollabCanonical::hashContent(m->document()), before);
    }

    void columnsMoveTogether()
    {
        const auto col = [](const char *id, int column) {
            return typed(QString::fromLatin1(id), QStringLiteral("paragraph"), {{QStringLiteral("col"), column}});
        };
        auto m = model({typed(QStringLiteral("cols"), QStringLiteral("columns"), {}, {col("x", 0), col("y", 1), col("z", 1)})});
        QVERIFY(!DocBlockMove::canMoveBlocks({QStringLiteral("x")}, Direction::up, *m));
        QVERIFY(DocBlockMove::moveBlocks({QStringLiteral("x"), QStringLiteral("y")}, Direction::down, std::nullopt, *m));
        QCOMPARE(ids(*m, QStringLiteral("cols")), QStringLiteral("z,x,y"));
        QCOMPARE(m->node(QStringLiteral("y"))->attr(QStringLiteral("col")), JSONValue(1));
    }

    void movesByOffset_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("steps");
        QTest::newRow("first up") << "A" << -1 << 0 << "A,B,C,D" << 0;
        QTest::newRow("first down") << "A" << 1 << 1 << "B,A,C,D" << 1;
        QTest::newRow("far down") << "B" << 5 << 3 << "A,C,D,B" << 1;
        QTest::newRow("no offset") << "C" << 0 << 2 << "A,B,C,D" << 0;
        QTest::newRow("only child") << "B1" << 1 << 0 << "A,B,C,D" << 0;
    }
    void movesByOffset()
    {
        QFETCH(QString, id);
        QFETCH(int, offset);
        QFETCH(int, index);
        QFETCH(QString, order);
        QFETCH(int, steps);
        auto m = fourBlocks();
        QCOMPARE(DocEditorInteraction::moveBlockBy(id, offset, *m), index);
        QCOMPARE(ids(*m), order);
        QCOMPARE(int(m->undoStack().size()), steps);
    }

    void successors()
    {
        auto m = fourBlocks();
        QCOMPARE(DocEditorInteraction::nextSibling(QStringLiteral("A"), *m)->id, QStringLiteral("B"));
        QCOMPARE(DocEditorInteraction::nextSibling(QStringLiteral("B"), *m)->id, QStringLiteral("C"));
        QVERIFY(!DocEditorInteraction::nextSibling(QStringLiteral("D"), *m));
        QVERIFY(!DocEditorInteraction::nextSibling(QStringLiteral("B1"), *m));
        QVERIFY(!DocEditorInteraction::nextSibling(QStringLiteral("Z"), *m));
        QVERIFY(!DocEditorInteraction::moveBlockBy(QStringLiteral("Z"), 1, *m));
    }

    void singleSteps()
    {
        auto m = fourBlocks();
        QVERIFY(!DocBlockMove::stepTarget(QStringLiteral("D"), Direction::down, *m));
        QVERIFY(!DocBlockMove::stepTarget(QStringLiteral("A"), Direction::up, *m));
        QVERIFY(!DocBlockMove::stepTarget(QStringLiteral("B1"), Direction::down, *m));
        QCOMPARE(DocBlockMove::move(QStringLiteral("A"), Direction::down, *m), true);
        QCOMPARE(ids(*m), QStringLiteral("B,A,C,D"));
        QCOMPARE(DocBlockMove::move(QStringLiteral("D"), Direction::down, *m), false);
        m->isMutationHeld = true;
        QVERIFY(!DocBlockMove::canMove(QStringLiteral("A"), Direction::down, *m));
        QVERIFY(!DocBlockMove::canMoveBlocks({QStringLiteral("A")}, Direction::down, *m));
    }
};

QTEST_GUILESS_MAIN(DocumentBlockMoveTest)
#include "tst_document_blockmove.moc"
