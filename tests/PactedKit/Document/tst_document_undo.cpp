// Undo steps of a document editor: the forwarder, typing coalescing and the
// selections that undo and redo restore.

#include "DocModelFixtures.h"

#include "PactedKit/Document/DocModelUndoForwarder.h"

#include <QtCore/QCoreApplication>

using namespace pacted;
using namespace pacted::doctest;

namespace {

// An editor stand-in: the model reports each transaction to the forwarder,
// the clock and the selection are the test's.
struct Editor
{
    std::shared_ptr<DocModel> model;
    std::unique_ptr<DocModelUndoForwarder> forwarder;
    double time = 100.0;
    std::optional<DocUndoSelection> selection;
    std::vector<DocUndoSelection> restored;
    std::vector<DocTableCellUndoSelection> restoredCells;
    bool routeTableCells = false;

    explicit Editor(PactedDocBlocks blocks)
    {
        model = std::shared_ptr<DocModel>(doctest::model(std::move(blocks)).release());
        forwarder = std::make_unique<DocModelUndoForwarder>(model);
        forwarder->now = [this] { return time; };
        forwarder->selectionProvider = [this] { return selection; };
        forwarder->onRestoreSelection = [this](const DocUndoSelection &s) { restored.push_back(s); };
        forwarder->onRestoreTableCellSelection = [this](const DocTableCellUndoSelection &s) { restoredCells.push_back(s); };
        model->onTransaction = [this](const DocTransactionRecord &record) {
            if (!routeTableCells)
                forwarder->recordTransaction(record);
        };
    }

    UndoManager &manager() { return *forwarder->undoManager(); }
    int steps() { return manager().undoCount(); }

    void type(const QString &id, qint64 at, const QString &text, double after = 0.4)
    {
        time += after;
        QVERIFY(model->apply(SpliceText{id, {at, 0}, runs(text)}, DocModelUndoForwarder::typeLabel));
    }
    void backspace(const QString &id, qint64 caret, double after = 0.3)
    {
        time += after;
        QVERIFY(model->apply(SpliceText{id, {caret - 1, 1}, {}}, DocModelUndoForwarder::typeLabel));
    }
    void forwardDelete(const QString &id, qint64 caret, double after = 0.3)
    {
        time += after;
        QVERIFY(model->apply(SpliceText{id, {caret, 1}, {}}, DocModelUndoForwarder::typeLabel));
    }
};

} // namespace

class DocumentUndoTest : public QObject
{
    Q_OBJECT

private slots:
    void keysWithinTheWindowAreOneStep()
    {
        Editor e({para("p")});
        e.type("p", 0, "a");
        e.type("p", 1, "b");
        e.type("p", 2, "c");
        QCOMPARE(e.steps(), 1);
        QCOMPARE(e.manager().undoActionName(), QStringLiteral("Type"));
        e.type("p", 3, "d", 1.2);
        QCOMPARE(e.steps(), 2);
        e.manager().undo();
        QCOMPARE(text(*e.model, "p"), QStringLiteral("abc"));
        e.manager().undo();
        QCOMPARE(text(*e.model, "p"), QString());
        QVERIFY(!e.manager().canUndo());
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("p", 0));
        e.manager().redo();
        QCOMPARE(text(*e.model, "p"), QStringLiteral("abc"));
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("p", 3));
    }

    void backspaceRunsFoldForwardDeletesDoNot()
    {
        Editor e({para("p", "abcdef")});
        e.backspace("p", 6);
        e.backspace("p", 5);
        e.backspace("p", 4);
        QCOMPARE(e.steps(), 1);
        e.forwardDelete("p", 0);
        e.forwardDelete("p", 0);
        e.forwardDelete("p", 0);
        QCOMPARE(e.steps(), 4);
        // A key after the deletions is another kind: a new step.
        e.type("p", 0, "x");
        QCOMPARE(e.steps(), 5);
        // Undo of the backspace run restores the caret after the deleted text.
        while (e.steps() > 1)
            e.manager().undo();
        e.manager().undo();
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("p", 6));
        QCOMPARE(text(*e.model, "p"), QStringLiteral("abcdef"));
    }

    void selectionChangeEndsTheRun()
    {
        Editor e({para("p")});
        e.type("p", 0, "a");
        e.forwarder->noteSelectionChange(DocUndoSelection::caret("p", 1)); // where the key left it
        e.type("p", 1, "b");
        QCOMPARE(e.steps(), 1);
        e.forwarder->noteSelectionChange(DocUndoSelection::caret("p", 0));
        e.forwarder->noteSelectionChange(DocUndoSelection::caret("p", 2));
        e.type("p", 2, "c");
        QCOMPARE(e.steps(), 2);
    }

    void typingOverASelectionOpensAStepThatContinues()
    {
        Editor e({para("p", "hello")});
        e.time += 0.1;
        QVERIFY(e.model->apply(SpliceText{"p", {0, 5}, runs("j")}, "Type"));
        QCOMPARE(e.steps(), 1);
        e.type("p", 1, "o");
        QCOMPARE(e.steps(), 1);
        e.manager().undo();
        QCOMPARE(text(*e.model, "p"), QStringLiteral("hello"));
        const DocUndoSelection replaced{{"p", 0}, {"p", 5}, DocUndoSelection::Scope::range};
        QCOMPARE(e.restored.back(), replaced);
    }

    void rebuildAfterAReplacementKeepsTheRun()
    {
        Editor e({para("p", "hello")});
        e.time += 0.1;
        e.selection = DocUndoSelection{{"p", 0}, {"p", 5}, DocUndoSelection::Scope::range};
        QVERIFY(e.model->apply(SpliceText{"p", {0, 5}, runs("j")}, "Type"));
        // The editor rebuilds the block's views, which moves the selection about.
        e.forwarder->preservingTypingBurst([&] {
            e.forwarder->noteSelectionChange(DocUndoSelection::caret("p", 0));
            e.selection = DocUndoSelection::caret("p", 1);
        });
        e.type("p", 1, "o");
        QCOMPARE(e.steps(), 1);
        // Without the rebuild guard the same moves end the run.
        e.forwarder->noteSelectionChange(DocUndoSelection::caret("p", 0));
        e.selection = DocUndoSelection::caret("p", 2);
        e.type("p", 2, "y");
        QCOMPARE(e.steps(), 2);
    }

    void recordsOfUndoAndRedoAreIgnored()
    {
        Editor e({para("p")});
        e.type("p", 0, "a");
        auto undone = e.model->undo();
        QVERIFY(undone && *undone);
        QCOMPARE(e.steps(), 1); // nothing of the forwarder moved
        e.forwarder->recordTransaction(**undone);
        QCOMPARE(e.steps(), 1);
    }

    void commandStepsCaptureTheSelectionAfterTheTurn()
    {
        Editor e({para("a"), para("b")});
        e.selection = DocUndoSelection::caret("a", 0);
        QVERIFY(e.model->apply(MoveBlock{"a", {std::nullopt, 1}}, "Move block"));
        e.selection = DocUndoSelection::caret("a", 1);
        QCoreApplication::processEvents();
        e.manager().undo();
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("a", 0));
        e.manager().redo();
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("a", 1));
        QCOMPARE(e.manager().undoActionName(), QStringLiteral("Move block"));
    }

    void twoCommandsInOneTurn()
    {
        Editor e({para("a"), para("b")});
        QVERIFY(e.forwarder->model()->apply(MoveBlock{"a", {std::nullopt, 1}}, "First"));
        e.selection = DocUndoSelection::caret("b", 0);
        QVERIFY(e.model->apply(MoveBlock{"b", {std::nullopt, 1}}, "Second"));
        e.selection = DocUndoSelection::caret("zz", 9);
        QCoreApplication::processEvents();
        e.manager().undo();
        e.manager().undo();
        e.manager().redo();
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("b", 0));
        e.manager().redo();
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("zz", 9));
    }

    void heldModelGatesUndoAndRedo()
    {
        Editor e({para("p", "x")});
        e.type("p", 1, "y");
        e.model->isMutationHeld = true;
        QVERIFY(!e.manager().canUndo());
        e.manager().undo();
        QCOMPARE(text(*e.model, "p"), QStringLiteral("xy"));
        e.model->isMutationHeld = false;
        e.manager().undo();
        e.model->isMutationHeld = true;
        QVERIFY(!e.manager().canRedo());
        e.manager().redo();
        QCOMPARE(text(*e.model, "p"), QStringLiteral("x"));
    }

    void recoveryRedoReleasesTheHold()
    {
        Editor e({para("p", "x")});
        auto record = e.model->recordUnchangedRecoveryChoice(e.model->content().doc.blocks);
        QVERIFY(record);
        int undos = 0, redos = 0;
        bool allow = true;
        QVERIFY(!e.forwarder->attachRecovery(DocTransactionRecord{record->id, "Other", DocTransactionOrigin::user, {}},
                                             {}, {}, {}));
        QVERIFY(e.forwarder->attachRecovery(*record, [&] { ++undos; }, [&] { ++redos; }, [&] { return allow; }));
        e.manager().undo();
        QCOMPARE(undos, 1);
        e.model->isMutationHeld = true;
        QVERIFY(e.manager().canRedo());
        allow = false;
        QVERIFY(!e.manager().canRedo());
        allow = true;
        e.manager().redo();
        QCOMPARE(redos, 1);
        QVERIFY(!e.model->isMutationHeld);
    }

    void failingModelUndoDropsTheStep()
    {
        Editor e({para("p"), para("q", "x")});
        QVERIFY(e.model->applyTransaction("Two", {InsertBlock{para("n"), {QStringLiteral("p"), 0}}, SpliceText{"q", {1, 0}, runs("y")}}));
        e.routeTableCells = true; // keep the next step out of the forwarder
        QVERIFY(e.model->apply(DeleteBlock{"n"}, "Delete"));
        QVERIFY(e.model->popLastHistoryEntry());
        QVERIFY(e.manager().canUndo());
        e.manager().undo();
        QVERIFY(!e.manager().canUndo());
        QVERIFY(!e.manager().canRedo());
        QVERIFY(!e.model->isMutationHeld);
        QCOMPARE(text(*e.model, "q"), QStringLiteral("xy"));
    }

    void rebindEmptiesEverything()
    {
        Editor e({para("p")});
        e.type("p", 0, "a");
        QVERIFY(e.manager().canUndo());
        auto other = std::shared_ptr<DocModel>(model({para("z")}).release());
        e.forwarder->rebind(other);
        QVERIFY(!e.manager().canUndo());
        QVERIFY(!e.manager().canRedo());
        QVERIFY(!e.manager().isUndoRegistrationEnabled());
    }

    void oldestStepFallsOffAfter100()
    {
        Editor e({para("p")});
        for (int i = 0; i < 101; ++i)
            QVERIFY(e.model->apply(SetAttrs{"p", {{"n", JSONValue(i)}}}, QStringLiteral("Step %1").arg(i)));
        QCOMPARE(e.steps(), 100);
    }

    void foreignRegistrationsAreDropped()
    {
        Editor e({para("p")});
        int ran = 0;
        e.manager().registerUndo(&ran, [&] { ++ran; });
        QCOMPARE(e.steps(), 0);
    }

    void compositionTakeBackLeavesNoTrace()
    {
        Editor e({para("p", "ab")});
        e.forwarder->endTypingCoalescing();
        e.type("p", 2, "c", 2.0);
        QCOMPARE(e.steps(), 1);
        QVERIFY(e.model->apply(SpliceText{"p", {2, 1}, {}}, DocModelUndoForwarder::takeBackCompositionLabel));
        QCOMPARE(e.steps(), 0);
        QVERIFY(!e.model->canUndo());
        // A key that continued a run keeps its step, with the caret at the key.
        e.type("p", 2, "x", 2.0);
        e.type("p", 3, "y");
        QVERIFY(e.model->apply(SpliceText{"p", {3, 1}, {}}, DocModelUndoForwarder::takeBackCompositionLabel));
        QCOMPARE(e.steps(), 1);
        e.manager().undo();
        QCOMPARE(text(*e.model, "p"), QStringLiteral("ab"));
        e.manager().redo();
        QCOMPARE(e.restored.back(), DocUndoSelection::caret("p", 3));
    }

    void shorthandFoldsIntoTypingAtBlockStart()
    {
        Editor e({para("p"), para("q", "xy")});
        e.type("p", 0, "-");
        e.type("p", 1, " ");
        e.time += 0.2;
        QVERIFY(e.model->applyTransaction("Shorthand Bulleted list",
                                          {SpliceText{"p", {0, 2}, {}}, TurnInto{"p", "list_item"}}));
        QCOMPARE(e.steps(), 1);
        e.manager().undo();
        QCOMPARE(e.model->node("p")->type, QStringLiteral("paragraph"));
        QCOMPARE(text(*e.model, "p"), QString());
        QCOMPARE(e.manager().redoActionName(), QStringLiteral("Shorthand Bulleted list"));
        // Typing that began mid-block does not fold.
        e.type("q", 2, "-", 2.0);
        QVERIFY(e.model->applyTransaction("Shorthand Bulleted list", {SpliceText{"q", {0, 3}, {}}}));
        QCOMPARE(e.steps(), 2);
    }

    void wholeBodyReplacementContinuesAsTyping()
    {
        Editor e({para("a", "one"), para("b", "two")});
        e.selection = DocUndoSelection{{"a", 0}, {"b", 3}, DocUndoSelection::Scope::wholeBody};
        e.time += 0.1;
        QVERIFY(e.model->applyTransaction("Type", {DeleteBlock{"a"}, DeleteBlock{"b"}, InsertBlock{para("n", "h"), {std::nullopt, 0}}}));
        e.selection = DocUndoSelection::caret("n", 1);
        e.type("n", 1, "i");
        QCOMPARE(e.steps(), 1);
        e.manager().undo();
        QCOMPARE(ids(*e.model), QStringLiteral("a,b"));
    }

    void tableCellsCoalescePerColumn()
    {
        Editor e({typed("t", "table", {}, {row("r", {"a", "b"})})});
        e.routeTableCells = true;
        auto cell = [&](int column, const QString &value, DocTableCellUndoSelection before, DocTableCellUndoSelection after,
                        DocTableCellUndoEditKind kind, const QString &label = QStringLiteral("Type")) {
            e.time += 0.3;
            auto record = e.model->apply(UpdateTableCell{"r", column, runs(value)}, label);
            QVERIFY(record);
            e.forwarder->recordTableCellTransaction(*record, before, after, kind);
        };
        using K = DocTableCellUndoEditKind;
        cell(0, "a1", {"r", "c0", 1, 0}, {"r", "c0", 2, 0}, K::typing);
        cell(0, "a12", {"r", "c0", 2, 0}, {"r", "c0", 3, 0}, K::typing);
        QCOMPARE(e.steps(), 1);
        cell(0, "a12x", {"r", "c0", 3, 0}, {"r", "c0", 4, 0}, K::paste, QStringLiteral("Paste"));
        QCOMPARE(e.steps(), 2);
        QCOMPARE(e.manager().undoActionName(), QStringLiteral("Paste"));
        e.manager().undo();
        e.manager().undo();
        QCOMPARE(e.restoredCells.back(), (DocTableCellUndoSelection{"r", "c0", 1, 0}));
        QVERIFY(e.restored.empty());
    }
};

QTEST_GUILESS_MAIN(DocumentUndoTest)
#include "tst_document_undo.moc"
