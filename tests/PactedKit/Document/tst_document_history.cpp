// Transactions, history, remote changes, the Today splice and store-owned
// todo links of the document model.

#include "DocModelFixtures.h"

using namespace pacted;
using namespace pacted::doctest;

namespace {

const QUuid kTaskA = QUuid::fromString(QStringLiteral("11111111-1111-1111-1111-111111111111"));
const QUuid kTaskB = QUuid::fromString(QStringLiteral("22222222-2222-2222-2222-222222222222"));

PactedDocBlock todo(const QString &id, std::optional<QUuid> task = std::nullopt, JSONObject extra = {})
{
    JSONObject attrs = std::move(extra);
    if (task)
        attrs.insert_or_assign(QStringLiteral("taskID"), JSONValue(task->toString(QUuid::WithoutBraces)));
    return typed(id, QStringLiteral("todo"), attrs);
}

PactedDocBlock embed(const QString &id, const char *kind)
{
    return typed(id, QStringLiteral("embed"), {{QStringLiteral("kind"), JSONValue(kind)}});
}

struct Observed
{
    int records = 0;
    int committed = 0;
    std::vector<DocCommittedTransaction> last;
};

void observe(DocModel &m, Observed &seen)
{
    m.onTransaction = [&seen](const DocTransactionRecord &) { ++seen.records; };
    m.onCommandsCommitted = [&seen](const DocCommittedTransaction &t) {
        ++seen.committed;
        seen.last = {t};
    };
}

} // namespace

class DocumentHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void committedTransaction()
    {
        auto m = model({para("a", "x")});
        Observed seen;
        quint64 revisionInCallback = 0;
        m->onTransaction = [&](const DocTransactionRecord &r) {
            ++seen.records;
            revisionInCallback = m->editRevision();
            QCOMPARE(m->journal().back(), r);
        };
        auto record = m->applyTransaction("Type", {SpliceText{"a", {1, 0}, runs("y")}, SetAttrs{"a", {{"k", JSONValue(1)}}}});
        QVERIFY(record);
        QVERIFY(record->id.startsWith("txn_") && record->id.size() == 40 && record->id == record->id.toLower());
        QCOMPARE(record->operations[1].ordinal, 1);
        QCOMPARE(record->operations[1].transactionID, record->id);
        QCOMPARE(record->origin, DocTransactionOrigin::user);
        QCOMPARE(seen.records, 1);
        QCOMPARE(revisionInCallback, quint64(1));
        QCOMPARE(m->undoStack().back().label, QStringLiteral("Type"));
        // The last command's patches come first.
        QVERIFY(std::holds_alternative<UndoPatches::RestoreNode>(m->undoStack().back().inverse[0]));
        QVERIFY(m->undoStack().back().inverse[0] != m->undoStack().back().inverse[1]);
        QVERIFY(m->undo());
        QCOMPARE(text(*m, "a"), QStringLiteral("x"));
        QVERIFY(!m->node("a")->attrs);
    }

    void failingSecondCommandLeavesNoTrace()
    {
        auto m = model({para("a", "x"), para("b")});
        Observed seen;
        observe(*m, seen);
        QVERIFY(m->apply(SpliceText{"a", {0, 0}, runs("1")}, "Type"));
        QVERIFY(m->undo());
        QVERIFY(m->canRedo());
        const auto document = m->document();
        const auto version = m->editVersion();
        const auto journal = m->journal();
        const int records = seen.records;
        auto failed = m->applyTransaction("Two", {DeleteBlock{"b"}, SpliceText{"a", {9, 0}, runs("z")}});
        QVERIFY(!failed);
        QCOMPARE(failed.error().description(), QStringLiteral("invalid UTF-16 range for a: 9..<9"));
        QCOMPARE(m->document(), document);
        QCOMPARE(m->editVersion(), version);
        QCOMPARE(m->journal(), journal);
        QCOMPARE(seen.records, records);
        QVERIFY(m->canRedo());
        QVERIFY(!m->canUndo());
        QVERIFY(consistent(*m));
        QCOMPARE(errorText(m->applyTransaction("Empty", {})),
                 QStringLiteral("invalid document structure: a transaction needs at least one command"));
    }

    void failedStructuralTransactionRestoresEveryMap()
    {
        auto m = model({para("a", "", {para("c"), para("d")}), para("b"), typed("t", "toggle")});
        const auto document = m->document();
        auto failed = m->applyTransaction("Mixed", {MoveBlock{"c", {std::nullopt, 0}}, DeleteBlock{"b"},
                                                    InsertBlock{para("n", "", {para("m")}), {QStringLiteral("a"), 1}},
                                                    SplitBlock{"d", 0, QStringLiteral("s")},
                                                    InsertBlock{typed("x", "toggle"), {QStringLiteral("t"), 0}}});
        QVERIFY(!failed);
        QCOMPARE(m->document(), document);
        QVERIFY(consistent(*m));
        QVERIFY(!m->contains("n") && !m->contains("m") && !m->contains("s"));
        QCOMPARE(m->position("c")->parentID, QStringLiteral("a"));
        QCOMPARE(m->position("b")->index, 1);
    }

    void historyAndJournalLimits()
    {
        auto m = model({para("a")});
        for (int i = 0; i < 101; ++i)
            QVERIFY(m->apply(SpliceText{"a", {0, 0}, runs(QString::number(i % 10))}, QString::number(i)));
        QCOMPARE(m->undoStack().size(), size_t(100));
        QCOMPARE(m->journal().size(), size_t(100));
        QCOMPARE(m->undoStack().front().label, QStringLiteral("1"));
        QCOMPARE(m->journal().front().label, QStringLiteral("1"));
        QCOMPARE(m->editRevision(), quint64(101));
    }

    void undoRedoBasics()
    {
        auto m = model({para("a", "x")});
        Observed seen;
        observe(*m, seen);
        auto none = m->undo();
        QVERIFY(none && !*none);
        QCOMPARE(m->editRevision(), quint64(0));
        QVERIFY(m->apply(SpliceText{"a", {1, 0}, runs("y")}, "Type"));
        auto undone = m->undo();
        QVERIFY(undone && *undone);
        QCOMPARE((*undone)->origin, DocTransactionOrigin::undo);
        QCOMPARE((*undone)->label, QStringLiteral("Type"));
        QCOMPARE((*undone)->operations[0].kind, DocOperationKind::restore);
        QVERIFY(seen.last.front().commands.empty());
        auto redone = m->redo();
        QVERIFY(redone && *redone);
        QCOMPARE((*redone)->origin, DocTransactionOrigin::redo);
        QCOMPARE(seen.last.front().commands.size(), size_t(1));
        QCOMPARE(text(*m, "a"), QStringLiteral("xy"));
        QVERIFY(m->undo());
        QVERIFY(m->apply(SetAttrs{"a", {{"k", JSONValue(true)}}}, "Attr"));
        auto empty = m->redo();
        QVERIFY(empty && !*empty);
    }

    void heldMutations()
    {
        auto m = model({para("a", "x")});
        QVERIFY(m->apply(SpliceText{"a", {1, 0}, runs("y")}, "Type"));
        m->isMutationHeld = true;
        QVERIFY(m->apply(DeleteBlock{"a"}, "D").error().isHeld());
        QVERIFY(m->undo().error().isHeld());
        QVERIFY(m->redo().error().isHeld());
        QVERIFY(m->transaction(PactedDocContent::fromBlocks({})).error().isHeld());
        QVERIFY(m->applyRemoteChanges({DocRemoteChanges::Command{DeleteBlock{"a"}}}).error().isHeld());
        QVERIFY(!m->spliceTodayEmbeds(PactedDocContent::fromBlocks({para("a", "xy"), embed("e", "today_top3")})));
        QCOMPARE(text(*m, "a"), QStringLiteral("xy"));
        QCOMPARE(m->editRevision(), quint64(1));
    }

    void splitClearsLinkAttributesInOneStep()
    {
        auto m = model({todo("t", kTaskA, {{QStringLiteral("checked"), JSONValue(true)}, {QStringLiteral("collapsed"), JSONValue(false)}})});
        QVERIFY(m->apply(SpliceText{"t", {0, 0}, runs("buy milk")}, "Type"));
        auto record = m->apply(SplitBlock{"t", 3, QStringLiteral("u")}, "Split");
        QVERIFY(record);
        QVERIFY(!m->node("u")->attrs);
        QCOMPARE(record->operations.back().kind, DocOperationKind::setAttrs);
        QCOMPARE(m->undoStack().back().forward.size(), size_t(2));
        QVERIFY(m->undo());
        QVERIFY(!m->contains("u"));
        QCOMPARE(text(*m, "t"), QStringLiteral("buy milk"));
        QVERIFY(m->redo());
        QVERIFY(!m->node("u")->attrs);
    }

    void mergeLastUndoEntries()
    {
        auto m = model({para("a")});
        QVERIFY(m->apply(SpliceText{"a", {0, 0}, runs("x")}, "Type"));
        QVERIFY(!m->mergeLastUndoEntries());
        QVERIFY(m->apply(SpliceText{"a", {1, 0}, runs("y")}, "Type more"));
        QVERIFY(m->mergeLastUndoEntries());
        QCOMPARE(m->undoStack().size(), size_t(1));
        QCOMPARE(m->undoStack().back().label, QStringLiteral("Type more"));
        QVERIFY(m->undo());
        QCOMPARE(text(*m, "a"), QString());
        QVERIFY(m->redo());
        QCOMPARE(text(*m, "a"), QStringLiteral("xy"));
        QVERIFY(m->popLastHistoryEntry());
        QVERIFY(!m->canUndo());
    }

    void failedUndoIsAllOrNothing()
    {
        // Inverse of the first entry: restore "q", then delete "n". Dropping
        // the newer entry by hand (as the undo layer may) leaves "n" deleted,
        // so the second patch fails after the first has applied.
        auto m = model({para("p"), para("q", "x")});
        QVERIFY(m->applyTransaction("Two", {InsertBlock{para("n"), {QStringLiteral("p"), 0}}, SpliceText{"q", {1, 0}, runs("y")}}));
        QVERIFY(m->apply(DeleteBlock{"n"}, "Delete"));
        QVERIFY(m->popLastHistoryEntry());
        const auto document = m->document();
        const auto version = m->editVersion();
        auto failed = m->undo();
        QVERIFY(!failed);
        QCOMPARE(failed.error().description(), QStringLiteral("block not found: n"));
        QCOMPARE(m->document(), document);
        QCOMPARE(text(*m, "q"), QStringLiteral("xy"));
        QCOMPARE(m->editVersion(), version);
        QCOMPARE(m->undoStack().size(), size_t(1));
        QVERIFY(!m->canRedo());
        QVERIFY(consistent(*m));
    }

    void recoveryChoice()
    {
        auto m = model({para("a", "x")});
        QVERIFY(m->apply(SpliceText{"a", {1, 0}, runs("y")}, "Type"));
        QVERIFY(m->undo());
        QVERIFY(m->canRedo());
        const auto blocks = m->content().doc.blocks;
        auto first = m->recordUnchangedRecoveryChoice(blocks);
        QVERIFY(first);
        QCOMPARE(first->label, QStringLiteral("Resolve recovered writing"));
        QVERIFY(first->operations.empty());
        QVERIFY(!m->canRedo());
        QVERIFY(m->recordUnchangedRecoveryChoice(blocks));
        QCOMPARE(m->undoStack().size(), size_t(2));
        PactedDocBlocks marked = blocks;
        marked[0].text->at(0).marks = QStringList{"bold"};
        QCOMPARE(m->recordUnchangedRecoveryChoice(marked).error().description(),
                 QStringLiteral("invalid document structure: an unchanged recovery choice requires the current note"));
        QVERIFY(m->undo());
        QCOMPARE(text(*m, "a"), QStringLiteral("x"));
    }

    // ---- Remote changes

    void remoteReplaceKeepsPlaceAndChildren()
    {
        auto m = model({para("a", "x", {para("c")})});
        PactedDocBlock replacement = typed("a", "table_row");
        QVERIFY(m->applyRemoteChanges({DocRemoteChanges::ReplaceOwnFields{replacement}}));
        QCOMPARE(m->node("a")->type, QStringLiteral("table_row"));
        QCOMPARE(ids(*m, QStringLiteral("a")), QStringLiteral("c"));
        QCOMPARE(m->editRevision(), quint64(1));
        QVERIFY(m->applyRemoteChanges({}));
        QCOMPARE(m->editRevision(), quint64(1));
        auto missing = m->applyRemoteChanges({DocRemoteChanges::Command{DeleteBlock{"c"}},
                                              DocRemoteChanges::ReplaceOwnFields{para("zz")}});
        QCOMPARE(missing.error().description(), QStringLiteral("block not found: zz"));
        QVERIFY(m->contains("c"));
        QVERIFY(consistent(*m));
    }

    void remoteEditDropsConflictingUndo()
    {
        auto m = model({para("a", "x"), para("b", "y")});
        QVERIFY(m->apply(SpliceText{"a", {1, 0}, runs("1")}, "A1"));
        QVERIFY(m->apply(SpliceText{"a", {2, 0}, runs("2")}, "A2"));
        QVERIFY(m->apply(SpliceText{"b", {1, 0}, runs("3")}, "B"));
        QVERIFY(m->applyRemoteChanges({DocRemoteChanges::Command{SpliceText{"a", {0, 0}, runs("r")}}}));
        QCOMPARE(m->undoStack().size(), size_t(1));
        QCOMPARE(m->undoStack().back().label, QStringLiteral("B"));
        QVERIFY(m->undo());
        QCOMPARE(text(*m, "a"), QStringLiteral("rx12"));
    }

    void remoteTopLevelInsertDropsRedo()
    {
        auto m = model({para("a"), para("b", "", {para("c")})});
        QVERIFY(m->apply(SpliceText{"c", {0, 0}, runs("t")}, "Text"));
        QVERIFY(m->apply(InsertBlock{para("x"), {std::nullopt, 0}}, "Top"));
        QVERIFY(m->undo());
        QVERIFY(m->undo());
        QCOMPARE(m->redoStack().size(), size_t(2));
        QVERIFY(m->applyRemoteChanges({DocRemoteChanges::Command{InsertBlock{para("r"), {std::nullopt, 0}}}}));
        // The next redo (text in "c") stays; the insertion at the top level
        // below it goes, with everything below that.
        QCOMPARE(m->redoStack().size(), size_t(1));
        QCOMPARE(m->redoStack().back().label, QStringLiteral("Text"));
    }

    void remoteFailureRollsBack()
    {
        auto m = model({para("a", "x"), typed("t", "toggle")});
        const auto document = m->document();
        auto failed = m->applyRemoteChanges({DocRemoteChanges::Command{DeleteBlock{"a"}},
                                             DocRemoteChanges::Command{InsertBlock{typed("u", "toggle"), {QStringLiteral("t"), 0}}}});
        QVERIFY(!failed);
        QCOMPARE(m->document(), document);
        QCOMPARE(m->editRevision(), quint64(0));
        QVERIFY(!m->placementValidationSuspended());
    }

    void collaborationRules_data()
    {
        QTest::addColumn<DocCommand>("command");
        QTest::addColumn<QString>("code");
        QTest::newRow("title") << DocCommand(SetAttrs{"p", {{"title", JSONValue("x")}}}) << "replacement_refused";
        QTest::newRow("row attrs") << DocCommand(SetAttrs{"r", {{"title", JSONValue("x")}}}) << "table_read_only";
        QTest::newRow("delete table") << DocCommand(DeleteBlock{"t"}) << "";
        QTest::newRow("cell") << DocCommand(UpdateTableCell{"r", 0, {}}) << "table_read_only";
        QTest::newRow("turn into table") << DocCommand(TurnInto{"p", "table"}) << "table_read_only";
        QTest::newRow("insert holding table") << DocCommand(InsertBlock{para("n", "", {typed("t2", "table")}), {std::nullopt, 0}}) << "table_read_only";
        QTest::newRow("merge into table") << DocCommand(MergeBlocks{"p", "t"}) << "table_read_only";
        QTest::newRow("duplicate table") << DocCommand(DuplicateBlock{"t", {std::nullopt, 0}, std::nullopt}) << "table_read_only";
        QTest::newRow("splice text") << DocCommand(SpliceText{"p", {0, 0}, runs("a")}) << "";
    }

    void collaborationRules()
    {
        QFETCH(DocCommand, command);
        QFETCH(QString, code);
        auto m = model({para("p"), typed("t", "table", {}, {row("r", {"a"})})});
        m->isCollaborative = true;
        auto result = m->apply(command, "C");
        QCOMPARE(errorText(result), code.isEmpty() ? QString() : QStringLiteral("invalid document structure: ") + code);
    }

    // ---- Today embed splice

    void spliceTodayEmbeds()
    {
        auto m = model({para("a", "x"), embed("e1", "today_top3")});
        QVERIFY(m->apply(SpliceText{"a", {1, 0}, runs("y")}, "Type"));
        const auto current = m->document().doc.blocks;
        QVERIFY(!m->spliceTodayEmbeds(PactedDocContent::fromBlocks(current)));
        PactedDocBlocks incoming = current;
        incoming.insert(incoming.begin(), embed("h", "today_habits"));
        const quint64 revision = m->editRevision();
        auto splice = m->spliceTodayEmbeds(PactedDocContent::fromBlocks(incoming));
        QVERIFY(splice);
        QCOMPARE(splice->inserted.size(), size_t(1));
        QCOMPARE(splice->inserted[0].index, 0);
        QCOMPARE(splice->inserted[0].id, QStringLiteral("h"));
        QCOMPARE(m->editRevision(), revision + 1);
        QCOMPARE(m->undoStack().size(), size_t(1));
        QCOMPARE(m->journal().size(), size_t(1));
        QCOMPARE(ids(*m), QStringLiteral("h,a,e1"));
    }

    void spliceRefusals()
    {
        auto m = model({para("a", "x"), embed("e1", "today_top3")});
        PactedDocBlocks textChanged{embed("h", "today_habits"), para("a", "changed"), embed("e1", "today_top3")};
        QVERIFY(!m->spliceTodayEmbeds(PactedDocContent::fromBlocks(textChanged)));
        PactedDocBlocks embedChanged{embed("h", "today_habits"), para("a", "x"), embed("e1", "today_quick_wins")};
        QVERIFY(!m->spliceTodayEmbeds(PactedDocContent::fromBlocks(embedChanged)));
        PactedDocBlocks nested{para("a", "x", {embed("n", "today_top3")}), embed("e1", "today_top3")};
        QVERIFY(!m->spliceTodayEmbeds(PactedDocContent::fromBlocks(nested)));
        // An embed whose id another block already uses cannot be inserted:
        // nothing of the splice stays.
        auto inner = model({para("a", "x", {para("dup")})});
        PactedDocBlocks clash{embed("h", "today_habits"), para("a", "x", {para("dup")}), embed("dup", "today_top3")};
        QVERIFY(!inner->spliceTodayEmbeds(PactedDocContent::fromBlocks(clash)));
        QCOMPARE(ids(*inner), QStringLiteral("a"));
        QCOMPARE(inner->editRevision(), quint64(0));
        QVERIFY(consistent(*inner));
    }

    // ---- Store-owned todo links

    void storeLinksAnUnlinkedTodo()
    {
        auto m = model({para("p")});
        QVERIFY(m->apply(InsertBlock{todo("A", std::nullopt, {{QStringLiteral("task_id"), JSONValue("x")}}), {std::nullopt, 1}}, "Insert"));
        const quint64 revision = m->editRevision();
        auto changed = m->applyStoreOwnedTodoLinks({{QStringLiteral("A"), kTaskA}}, {});
        QCOMPARE(changed, QStringList{"A"});
        QCOMPARE(m->node("A")->attr("taskID").string(), kTaskA.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(!m->node("A")->hasAttr("task_id"));
        QCOMPARE(m->editRevision(), revision + 1);
        const auto &insert = std::get<InsertBlock>(m->undoStack().back().forward[0]);
        QCOMPARE(linkedTaskID(insert.block), kTaskA);
        // Undo the insertion, redo it: the store's link comes back.
        QVERIFY(m->undo());
        QVERIFY(m->redo());
        QCOMPARE(linkedTaskID(*m->node("A")), kTaskA);
    }

    void explicitEditsWin()
    {
        auto m = model({todo("A", kTaskA)});
        auto record = m->apply(SetAttrs{"A", {{QStringLiteral("taskID"), std::nullopt}}}, "Unlink");
        QVERIFY(record);
        QCOMPARE(m->node("A")->attr("taskLinkSuppressed"), JSONValue(true));
        QVERIFY(m->applyStoreOwnedTodoLinks({{QStringLiteral("A"), kTaskA}}, {}).isEmpty());
        QVERIFY(!linkedTaskID(*m->node("A")));
    }

    void turnIntoResetIsNotAnExplicitEdit()
    {
        DocCommands::AttrPatch reset;
        for (const char *key : {"level", "checked", "ordered", "listStyle", "collapsed", "kind", "language", "taskID"})
            reset.emplace(QString::fromLatin1(key), std::nullopt);
        QVERIFY(DocModel::explicitTodoLinkEdits({TurnInto{"A", "paragraph"}, SetAttrs{"A", reset}}).isEmpty());
        QCOMPARE(DocModel::explicitTodoLinkEdits({SetAttrs{"A", {{"taskID", std::nullopt}}}}), QSet<QString>{"A"});
        QCOMPARE(DocModel::explicitTodoLinkEdits({TurnInto{"A", "paragraph"}, SetAttrs{"A", {{"task_id", JSONValue("x")}}}}),
                 QSet<QString>{"A"});
    }

    void contextRules()
    {
        auto m = model({todo("A")});
        const auto context = m->storeOwnedTodoLinkContext();
        QVERIFY(m->apply(InsertBlock{todo("B"), {std::nullopt, 1}}, "Insert"));
        auto changed = m->applyStoreOwnedTodoLinks({{"A", kTaskA}, {"B", kTaskB}}, {}, std::nullopt, context);
        QCOMPARE(changed, QStringList{"A"});
        QVERIFY(!linkedTaskID(*m->node("B")));
        const auto stale = m->storeOwnedTodoLinkContext();
        m->setStoreOwnedTodoLinkGeneration(m->storeOwnedTodoLinkGeneration() + 1);
        QVERIFY(m->applyStoreOwnedTodoLinks({{"B", kTaskB}}, {}, std::nullopt, stale).isEmpty());
        QVERIFY(m->applyStoreOwnedTodoLinks({{"B", kTaskB}}, {}, 99).isEmpty());
    }

    void unlinkingAndOwnership()
    {
        auto m = model({todo("A", kTaskA), todo("C", kTaskB)});
        // Linked to another task: nothing changes, ownership not recorded.
        m->setStoreOwnedTodoLinkGeneration(1);
        QVERIFY(m->applyStoreOwnedTodoLinks({{"C", kTaskA}}, {}).isEmpty());
        QCOMPARE(linkedTaskID(*m->node("C")), kTaskB);
        // Unlinked while the link is the store's own: cleared.
        QCOMPARE(m->applyStoreOwnedTodoLinks({}, {"A"}), QStringList{"A"});
        QVERIFY(!linkedTaskID(*m->node("A")));
        // An id in both lists counts as linked only.
        QCOMPARE(m->applyStoreOwnedTodoLinks({{"A", kTaskA}}, {"A"}), QStringList{"A"});
        QCOMPARE(linkedTaskID(*m->node("A")), kTaskA);
    }

    void unlinkedWithoutOwnershipStays()
    {
        auto m = model({todo("A", kTaskA)});
        QVERIFY(m->applyStoreOwnedTodoLinks({{"A", kTaskA}}, {}).isEmpty()); // already matches
        m->setStoreOwnedTodoLinkGeneration(1); // rebuilt: A owned with task A
        // A remote change relinks A to another task behind the store's back.
        QVERIFY(m->applyRemoteChanges({DocRemoteChanges::ReplaceOwnFields{todo("A", kTaskB)}}));
        QVERIFY(m->applyStoreOwnedTodoLinks({}, {"A"}).isEmpty());
        QCOMPARE(linkedTaskID(*m->node("A")), kTaskB);
    }

    void historyPatchStopsAtExplicitEdit()
    {
        auto m = model({para("p")});
        QVERIFY(m->apply(InsertBlock{todo("A"), {std::nullopt, 1}}, "Insert"));
        QVERIFY(m->apply(SetAttrs{"A", {{"taskID", JSONValue(kTaskB.toString(QUuid::WithoutBraces))}}}, "Link"));
        QVERIFY(m->apply(SetAttrs{"A", {{"taskID", std::nullopt}}}, "Unlink"));
        const auto context = m->storeOwnedTodoLinkContext();
        QCOMPARE(m->applyStoreOwnedTodoLinks({{"A", kTaskA}}, {}, std::nullopt, context), QStringList{"A"});
        QCOMPARE(linkedTaskID(*m->node("A")), kTaskA);
        // The newest entry edits the link explicitly: it and everything older
        // keep their values.
        const auto &insert = std::get<InsertBlock>(m->undoStack().front().forward[0]);
        QVERIFY(!linkedTaskID(insert.block));
        const auto &unlink = std::get<UndoPatches::RestoreNode>(m->undoStack().back().inverse[0]);
        QCOMPARE(linkedTaskID(unlink.block), kTaskB);
    }

    void reconcileTodoLinkRequests()
    {
        auto m = model({todo("A"), todo("B")});
        const auto other = model({todo("A")});
        QVERIFY(m->reconcileTodoLinkRequests({{"A", kTaskA}}, {}, 5, false).isEmpty());
        QVERIFY(m->reconcileTodoLinkRequests({{"A", kTaskA}}, {}, 0, true, other->storeOwnedTodoLinkContext()).isEmpty());
        QCOMPARE(m->reconcileTodoLinkRequests({{"A", kTaskA}, {"B", kTaskB}}, {"B"}, 0, true), QStringList{"A"});
        QVERIFY(!linkedTaskID(*m->node("B")));
        m->setStoreOwnedTodoLinkGeneration(3);
        QCOMPARE(m->reconcileTodoLinkRequests({{"B", kTaskB}}, {}, 3, false), QStringList{"B"});
    }
};

QTEST_GUILESS_MAIN(DocumentHistoryTest)
#include "tst_document_history.moc"
