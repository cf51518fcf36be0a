// The block tree, the commands and the structure rules of the document model.

#include "DocModelFixtures.h"

using namespace pacted;
using namespace pacted::doctest;

class DocumentModelTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- Block tree

    void duplicateIDsInStoredContentAreRenamed()
    {
        auto m = model({para("a", "one"), para("b", "", {para("a", "two")})}, newBlockID);
        QVERIFY(m);
        const QStringList kids = *m->children(QStringLiteral("b"));
        QCOMPARE(kids.size(), 1);
        QVERIFY(kids[0].startsWith(QStringLiteral("blk_")));
        QCOMPARE(kids[0].size(), 40);
        QCOMPARE(text(*m, kids[0]), QStringLiteral("two"));
        QCOMPARE(text(*m, "a"), QStringLiteral("one"));
        QVERIFY(consistent(*m));
    }

    void explicitChildrenRoundTrip()
    {
        auto m = model({para("e", "x", {}, true), para("n", "y")});
        auto stored = m->content();
        QVERIFY(stored.doc.blocks[0].children && stored.doc.blocks[0].children->empty());
        QVERIFY(!stored.doc.blocks[1].children);
        QVERIFY(m->apply(InsertBlock{para("c", "z"), {QStringLiteral("n"), 0}}, "Insert"));
        stored = m->content();
        QCOMPARE(stored.doc.blocks[1].children->size(), size_t(1));
    }

    void childrenQueries()
    {
        auto m = model({para("a"), para("b", "", {para("c")})});
        QCOMPARE(ids(*m), QStringLiteral("a,b"));
        QVERIFY(!m->children(QStringLiteral("zz")));
        QCOMPARE(m->children(QStringLiteral("a"))->size(), 0);
        QCOMPARE(m->position("c")->parentID, QStringLiteral("b"));
        QVERIFY(!m->position("zz"));
        QVERIFY(!m->materializedBlock("zz"));
    }

    void schemaAndImportedBlocks()
    {
        PactedDocContent content = PactedDocContent::fromBlocks({});
        content.schema = PactedDocContent::noteSchemaTag;
        PactedDocBlock imported(QStringLiteral("i"), QStringLiteral("paragraph"), runs("new"), QStringLiteral("old"),
                                JSONObject{{QStringLiteral("import"), JSONValue(true)}});
        PactedDocBlock plain(QStringLiteral("p"), QStringLiteral("paragraph"), runs("new"), QStringLiteral("old"));
        content.doc.blocks = {imported, plain};
        auto m = std::move(*DocModel::make(content));
        QCOMPARE(m->document().schema, PactedDocContent::noteSchemaTag);
        const auto stored = m->content();
        QCOMPARE(stored.schema, PactedDocContent::schemaTag);
        QCOMPARE(*stored.doc.blocks[0].raw, QStringLiteral("old"));
        QCOMPARE(*stored.doc.blocks[1].raw, QStringLiteral("new"));
    }

    void uniqueIDGivesUpAfter1024Calls()
    {
        auto calls = std::make_shared<int>(0);
        auto m = model({para("a")}, [calls] {
            ++*calls;
            return *calls % 2 ? QStringLiteral("a") : QString();
        });
        auto id = m->makeUniqueID();
        QVERIFY(!id);
        QCOMPARE(id.error().description(), QStringLiteral("invalid document structure: id generator could not produce a unique id"));
        QCOMPARE(*calls, 1024);
    }

    void limitsAreAtLeastOne()
    {
        auto m = std::move(*DocModel::make(PactedDocContent::fromBlocks({}), newBlockID, 0, -3));
        QCOMPARE(m->historyLimit(), 1);
        QCOMPARE(m->journalLimit(), 1);
    }

    void replacingContentIsAllOrNothing()
    {
        auto m = model({para("a", "x"), para("b")});
        QVERIFY(m->apply(SpliceText{"a", {1, 0}, runs("y")}, "Type"));
        const auto before = m->document();
        const quint64 revision = m->editRevision();
        auto refused = m->transaction(PactedDocContent::fromBlocks({typed("r", "table_row")}));
        QVERIFY(!refused);
        QCOMPARE(refused.error().description(), QStringLiteral("invalid document structure: table_row must be a direct table child"));
        QCOMPARE(m->document(), before);
        QVERIFY(m->canUndo());
        QCOMPARE(m->editRevision(), revision);
        QVERIFY(consistent(*m));
        QVERIFY(m->transaction(PactedDocContent::fromBlocks({para("z")})));
        QCOMPARE(ids(*m), QStringLiteral("z"));
        QVERIFY(!m->canUndo());
        QCOMPARE(m->editRevision(), revision + 1);
        QCOMPARE(m->journal().size(), size_t(1));
        // Suspended validation lets foreign content in.
        QVERIFY(m->transaction(PactedDocContent::fromBlocks({typed("r", "table_row")}), true));
        QVERIFY(!m->placementValidationSuspended());
    }

    void initRefusesBadPlacement()
    {
        auto made = DocModel::make(PactedDocContent::fromBlocks({typed("t", "toggle", {}, {typed("u", "toggle")})}));
        QVERIFY(!made);
        QCOMPARE(made.error().message, QStringLiteral("toggle nesting is capped at one level"));
    }

    // ---- Errors and value types

    void errorDescriptions_data()
    {
        QTest::addColumn<DocModelError>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("position") << DocModelError::invalidPosition({std::nullopt, 3}) << "invalid block position: parent=root index=3";
        QTest::newRow("position parent") << DocModelError::invalidPosition({QStringLiteral("p"), 0}) << "invalid block position: parent=p index=0";
        QTest::newRow("range") << DocModelError::invalidTextRange("b1", {4, 2}) << "invalid UTF-16 range for b1: 4..<6";
        QTest::newRow("type") << DocModelError::invalidBlockType("table", "paragraph") << "invalid block type: expected table, got paragraph";
        QTest::newRow("merge") << DocModelError::invalidMerge("a", "b") << "blocks cannot merge: a, b";
        QTest::newRow("mark") << DocModelError::invalidMark() << "mark cannot be empty";
        QTest::newRow("missing") << DocModelError::blockNotFound("x") << "block not found: x";
        QTest::newRow("duplicate") << DocModelError::duplicateBlockID("x") << "duplicate block id: x";
    }

    void errorDescriptions()
    {
        QFETCH(DocModelError, error);
        QFETCH(QString, text);
        QCOMPARE(error.description(), text);
    }

    void rawValues()
    {
        QCOMPARE(DocOperationKinds::fromRaw("restore"), DocOperationKind::restore);
        QVERIFY(!DocOperationKinds::fromRaw("Restore"));
        QCOMPARE(DocOperationKinds::rawValue(DocOperationKind::moveTableColumn), QStringLiteral("moveTableColumn"));
        QCOMPARE(DocMarkModes::fromRaw("toggle"), DocMarkMode::toggle);
        QVERIFY(!DocTransactionOrigins::fromRaw("User"));
        QVERIFY(DocCommand(DeleteBlock{"a"}) != DocCommand(TurnInto{"a", {}}));
        QVERIFY(DocCommand(DeleteBlock{"a"}) == DocCommand(DeleteBlock{"a"}));
        QSet<DocBlockPosition> positions{{std::nullopt, 1}, {QStringLiteral("p"), 1}, {std::nullopt, 1}};
        QCOMPARE(positions.size(), 2);
    }

    // ---- Block commands

    void insertBounds()
    {
        auto m = model({para("a"), para("b")});
        QCOMPARE(errorText(m->apply(InsertBlock{para("x"), {std::nullopt, 3}}, "I")),
                 QStringLiteral("invalid block position: parent=root index=3"));
        QVERIFY(m->apply(InsertBlock{para("x"), {std::nullopt, 2}}, "I"));
        QVERIFY(m->apply(InsertBlock{para("y"), {QStringLiteral("a"), 0}}, "I"));
        QCOMPARE(errorText(m->apply(InsertBlock{para("z"), {QStringLiteral("b"), 1}}, "I")),
                 QStringLiteral("invalid block position: parent=b index=1"));
        QCOMPARE(errorText(m->apply(InsertBlock{para("q", "", {para("a")}), {std::nullopt, 0}}, "I")),
                 QStringLiteral("duplicate block id: a"));
        QVERIFY(!m->contains("q"));
        QCOMPARE(errorText(m->apply(InsertBlock{para("", ""), {std::nullopt, 0}}, "I")),
                 QStringLiteral("invalid document structure: block id cannot be empty"));
        QVERIFY(consistent(*m));
    }

    void deleteRenumbersAndUndoRestores()
    {
        auto m = model({para("a"), para("b", "", {para("c"), para("d")}), para("e")});
        auto record = m->apply(DeleteBlock{"b"}, "Delete");
        QVERIFY(record);
        QCOMPARE(record->operations.size(), size_t(3));
        QCOMPARE(record->operations[0].blockID, QStringLiteral("b"));
        QCOMPARE(ids(*m), QStringLiteral("a,e"));
        QCOMPARE(m->position("e")->index, 1);
        QVERIFY(!m->node("c") && !m->position("d"));
        auto undone = m->undo();
        QVERIFY(undone && *undone);
        QCOMPARE((*undone)->operations.size(), size_t(3));
        QCOMPARE((*undone)->operations[0].kind, DocOperationKind::restore);
        QCOMPARE(ids(*m), QStringLiteral("a,b,e"));
        QCOMPARE(ids(*m, QStringLiteral("b")), QStringLiteral("c,d"));
        QVERIFY(consistent(*m));
    }

    void moves()
    {
        auto m = model({para("a"), para("b"), para("c", "", {para("g", "", {para("h")})})});
        QVERIFY(m->apply(MoveBlock{"a", {std::nullopt, 2}}, "Move"));
        QCOMPARE(ids(*m), QStringLiteral("b,c,a"));
        QCOMPARE(errorText(m->apply(MoveBlock{"a", {std::nullopt, 3}}, "Move")),
                 QStringLiteral("invalid block position: parent=root index=3"));
        QCOMPARE(errorText(m->apply(MoveBlock{"c", {QStringLiteral("h"), 0}}, "Move")),
                 QStringLiteral("invalid document structure: a block cannot move into its own subtree"));
        QCOMPARE(errorText(m->apply(MoveBlock{"c", {QStringLiteral("c"), 0}}, "Move")),
                 QStringLiteral("invalid document structure: a block cannot move into its own subtree"));
        auto record = m->apply(MoveBlock{"b", {QStringLiteral("a"), 0}}, "Move");
        QVERIFY(record);
        QCOMPARE(record->operations[0].details.at(QStringLiteral("parent_id")).string(), QStringLiteral("a"));
        QVERIFY(m->content().doc.blocks[1].children); // "a" gained a children list
        record = m->apply(MoveBlock{"h", {std::nullopt, 0}}, "Move");
        QVERIFY(record);
        QCOMPARE(record->operations[0].details.count(QStringLiteral("parent_id")), size_t(0));
        QCOMPARE(record->operations[0].details.at(QStringLiteral("index")).number(), 0.0);
        QVERIFY(consistent(*m));
        while (m->canUndo())
            QVERIFY(m->undo());
        QCOMPARE(ids(*m), QStringLiteral("a,b,c"));
        QCOMPARE(ids(*m, QStringLiteral("g")), QStringLiteral("h"));
        QVERIFY(consistent(*m));
    }

    void duplicate()
    {
        JSONObject attrs{{QStringLiteral("taskID"), JSONValue("11111111-2222-3333-4444-555555555555")},
                         {QStringLiteral("checked"), JSONValue(true)}};
        auto m = model({typed("t", "todo", attrs, {para("c", "kid")})});
        auto record = m->apply(DuplicateBlock{"t", {std::nullopt, 1}, std::nullopt}, "Duplicate");
        QVERIFY(record);
        QCOMPARE(ids(*m), QStringLiteral("t,n1"));
        QCOMPARE(ids(*m, QStringLiteral("n1")), QStringLiteral("n2"));
        QCOMPARE(m->node("n1")->attrs->size(), size_t(1));
        QVERIFY(m->node("n1")->hasAttr("checked"));
        QCOMPARE(record->operations[1].details.at("source_id").string(), QStringLiteral("t"));
        const auto &normalized = std::get<DuplicateBlock>(m->undoStack().back().forward[0]);
        QCOMPARE(normalized.remappedIDs->at("c"), QStringLiteral("n2"));
        QVERIFY(m->undo());
        QVERIFY(m->redo());
        QCOMPARE(ids(*m), QStringLiteral("t,n1"));
        QCOMPARE(errorText(m->apply(DuplicateBlock{"t", {std::nullopt, 0}, std::map<QString, QString>{{"t", "c"}}}, "D")),
                 QStringLiteral("duplicate block id: c"));
    }

    void turnInto()
    {
        auto m = model({typed("t", "toggle", {}, {para("p")}), para("x")});
        QCOMPARE(errorText(m->apply(TurnInto{"zz", QString()}, "T")),
                 QStringLiteral("invalid document structure: block type cannot be empty"));
        QCOMPARE(errorText(m->apply(TurnInto{"zz", "heading"}, "T")), QStringLiteral("block not found: zz"));
        QCOMPARE(errorText(m->apply(TurnInto{"p", "toggle"}, "T")),
                 QStringLiteral("invalid document structure: toggle nesting is capped at one level"));
        auto record = m->apply(TurnInto{"x", "heading"}, "T");
        QVERIFY(record);
        QCOMPARE(record->operations[0].details.at("type").string(), QStringLiteral("heading"));
        QCOMPARE(m->node("x")->type, QStringLiteral("heading"));
    }

    void split()
    {
        auto m = model({para("a", "hello")});
        QVERIFY(m->apply(SplitBlock{"a", 0, std::nullopt}, "Split"));
        QCOMPARE(text(*m, "a"), QString());
        QCOMPARE(text(*m, "n1"), QStringLiteral("hello"));
        QVERIFY(m->undo());
        QVERIFY(m->apply(SplitBlock{"a", 5, QStringLiteral("s")}, "Split"));
        QVERIFY(m->node("s")->text->empty());
        QVERIFY(m->undo());
        QCOMPARE(ids(*m), QStringLiteral("a"));
        QVERIFY(m->redo());
        QCOMPARE(ids(*m), QStringLiteral("a,s"));
        QCOMPARE(errorText(m->apply(SplitBlock{"a", 9, std::nullopt}, "Split")),
                 QStringLiteral("invalid UTF-16 range for a: 9..<9"));
        QCOMPARE(errorText(m->apply(SplitBlock{"a", 1, QStringLiteral("s")}, "Split")),
                 QStringLiteral("duplicate block id: s"));
        QCOMPARE(text(*m, "a"), QStringLiteral("hello"));
    }

    void merge_data()
    {
        QTest::addColumn<PactedDocBlocks>("blocks");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("error");
        QTest::newRow("two apart") << PactedDocBlocks{para("a", "x"), para("b"), para("c", "y")} << "a" << "blocks cannot merge: a, c";
        QTest::newRow("with child") << PactedDocBlocks{para("a", "x"), para("b"), para("c", "y", {para("k")})} << "b" << "blocks cannot merge: b, c";
        QTest::newRow("text into divider") << PactedDocBlocks{para("a"), typed("b", "divider"), para("c", "q")} << "b" << "blocks cannot merge: b, c";
        QTest::newRow("empty into divider") << PactedDocBlocks{para("a"), typed("b", "divider"), para("c")} << "b" << "";
        QTest::newRow("missing") << PactedDocBlocks{para("a"), para("c")} << "zz" << "block not found: zz";
    }

    void merge()
    {
        QFETCH(PactedDocBlocks, blocks);
        QFETCH(QString, first);
        QFETCH(QString, error);
        auto m = model(blocks);
        QCOMPARE(errorText(m->apply(MergeBlocks{first, QStringLiteral("c")}, "Merge")), error);
        QVERIFY(consistent(*m));
    }

    void mergeJoinsTextAndLinks()
    {
        auto linked = [](const QString &id, const QString &href) {
            PactedDocBlock b = para(id);
            b.text = PactedDocTextRuns{PactedDocTextRun(id, QStringList{"link"}, href)};
            b.attrs = JSONObject{{QStringLiteral("authored_link_hrefs"), JSONValue(JSONArray{JSONValue(href)})}};
            return b;
        };
        auto m = model({linked("a", "https://z.example"), linked("b", "https://a.example")});
        auto record = m->apply(MergeBlocks{"a", "b"}, "Merge");
        QVERIFY(record);
        QCOMPARE(record->operations[0].details.at("merged_id").string(), QStringLiteral("b"));
        QCOMPARE(record->operations[1].kind, DocOperationKind::deleteBlock);
        QCOMPARE(m->node("a")->attr("authored_link_hrefs").stringArray(),
                 QStringList({"https://a.example", "https://z.example"}));
        QCOMPARE(text(*m, "a"), QStringLiteral("ab"));
        QVERIFY(m->undo());
        QCOMPARE(ids(*m), QStringLiteral("a,b"));
        QCOMPARE(text(*m, "b"), QStringLiteral("b"));
    }

    void setAttrs()
    {
        auto m = model({typed("h", "heading", {{QStringLiteral("level"), JSONValue(2)}})});
        auto record = m->apply(SetAttrs{"h", {{QStringLiteral("level"), std::nullopt}, {QStringLiteral("b"), std::nullopt}}}, "A");
        QVERIFY(record);
        QVERIFY(!m->node("h")->attrs);
        QCOMPARE(record->operations[0].details.at("keys").stringArray(), QStringList({"b", "level"}));
    }

    // ---- Text and marks

    void spliceCountsUTF16()
    {
        auto m = model({para("p", QStringLiteral("a\U0001F600b"))});
        auto record = m->apply(SpliceText{"p", {1, 2}, {}}, "Type");
        QVERIFY(record);
        QCOMPARE(text(*m, "p"), QStringLiteral("ab"));
        QCOMPARE(errorText(m->apply(SpliceText{"p", {1, 2}, {}}, "Type")),
                 QStringLiteral("invalid UTF-16 range for p: 1..<3"));
        QCOMPARE(errorText(m->apply(SpliceText{"p", {-1, 0}, {}}, "Type")),
                 QStringLiteral("invalid UTF-16 range for p: -1..<-1"));
        QCOMPARE(errorText(m->apply(SpliceText{"p", {1, std::numeric_limits<qint64>::max()}, {}}, "Type")),
                 QStringLiteral("invalid UTF-16 range for p: 1..<9223372036854775808"));
        QCOMPARE(text(*m, "p"), QStringLiteral("ab"));
    }

    void halfASurrogatePairIsRefused()
    {
        auto m = model({para("p", QStringLiteral("a\U0001F600b"))});
        QCOMPARE(errorText(m->apply(SpliceText{"p", {1, 1}, {}}, "Type")),
                 QStringLiteral("invalid UTF-16 range for p: 1..<2"));
        QCOMPARE(errorText(m->apply(SplitBlock{"p", 2, std::nullopt}, "Split")),
                 QStringLiteral("invalid UTF-16 range for p: 2..<2"));
        QCOMPARE(text(*m, "p"), QStringLiteral("a\U0001F600b"));
    }

    void spliceIntoEmptyAndProvenance()
    {
        PactedDocBlock scaffold = para("s", "hi");
        scaffold.attrs = JSONObject{{QStringLiteral("prov"),
                                     JSONValue(JSONObject{{"kind", JSONValue("scaffold")}, {"slotKey", JSONValue("k")}})}};
        auto m = model({para("e"), scaffold});
        auto record = m->apply(SpliceText{"e", {0, 0}, runs("ab")}, "Type");
        QVERIFY(record);
        QCOMPARE(record->operations[0].details.at("location").number(), 0.0);
        QCOMPARE(record->operations[0].details.at("delete_length").number(), 0.0);
        QCOMPARE(record->operations[0].details.at("insert_length").number(), 2.0);
        QVERIFY(m->apply(SpliceText{"s", {0, 2}, runs("hi")}, "Type"));
        QCOMPARE(m->node("s")->attr("prov")["kind"].string(), QStringLiteral("scaffold"));
        QVERIFY(m->apply(SpliceText{"s", {2, 0}, runs("!")}, "Type"));
        QCOMPARE(m->node("s")->attr("prov")["kind"].string(), QStringLiteral("authored"));
        QCOMPARE(m->node("s")->attr("prov")["slotKey"].string(), QStringLiteral("k"));
    }

    void spliceDropsOrphanedAuthoredLinks()
    {
        PactedDocBlock b = para("p");
        b.text = PactedDocTextRuns{PactedDocTextRun("go", QStringList{"link"}, QStringLiteral("https://x.example")),
                                   PactedDocTextRun(" on")};
        b.raw = QStringLiteral("go on");
        b.attrs = JSONObject{{QStringLiteral("authored_link_hrefs"), JSONValue(JSONArray{JSONValue("https://x.example")})}};
        auto m = model({b});
        QVERIFY(m->apply(SpliceText{"p", {0, 2}, {}}, "Type"));
        QVERIFY(!m->node("p")->attrs);
        QCOMPARE(*m->node("p")->raw, QStringLiteral(" on"));
    }

    void marks()
    {
        PactedDocBlock b = para("p");
        b.text = PactedDocTextRuns{PactedDocTextRun("ab", QStringList{"bold"}), PactedDocTextRun("cd")};
        auto m = model({b});
        QVERIFY(m->apply(ApplyMark{"p", {0, 4}, "bold", DocMarkMode::toggle}, "Bold"));
        QCOMPARE(m->node("p")->text->size(), size_t(1));
        QCOMPARE(*m->node("p")->text->at(0).marks, QStringList{"bold"});
        QVERIFY(m->apply(ApplyMark{"p", {0, 4}, "bold", DocMarkMode::toggle}, "Bold"));
        QVERIFY(!m->node("p")->text->at(0).marks);
        auto record = m->apply(ApplyMark{"p", {0, 4}, "italic", DocMarkMode::remove}, "Plain");
        QVERIFY(record);
        QCOMPARE(record->operations[0].details.at("mode").string(), QStringLiteral("remove"));
        QCOMPARE(m->undoStack().back().inverse.size(), size_t(1));
        QCOMPARE(errorText(m->apply(ApplyMark{"zz", {0, 1}, "", DocMarkMode::add}, "M")), QStringLiteral("mark cannot be empty"));
        QCOMPARE(errorText(m->apply(ApplyMark{"p", {0, 5}, "b", DocMarkMode::add}, "M")),
                 QStringLiteral("invalid UTF-16 range for p: 0..<5"));
    }

    // ---- Tables

    void tableRows()
    {
        auto m = model({typed("t", "table", {}, {row("r1", {"a", "b"})})});
        QCOMPARE(errorText(m->apply(DeleteTableRow{"t", "r1"}, "R")),
                 QStringLiteral("invalid document structure: a table must keep at least one row"));
        QVERIFY(m->apply(InsertTableRow{"t", row("r2", {"c", "d"}), 0}, "R"));
        QVERIFY(m->apply(DeleteTableRow{"t", "r2"}, "R"));
        QVERIFY(m->undo());
        QCOMPARE(ids(*m, QStringLiteral("t")), QStringLiteral("r2,r1"));
        QCOMPARE(errorText(m->apply(InsertTableRow{"t", para("p"), 0}, "R")),
                 QStringLiteral("invalid block type: expected table_row, got paragraph"));
        PactedDocBlock childCells = typed("r3", "table_row");
        childCells.children = PactedDocBlocks{para("cell")};
        QCOMPARE(errorText(m->apply(InsertTableRow{"t", childCells, 0}, "R")),
                 QStringLiteral("invalid document structure: authored table_row cells must live in attrs.cells"));
        QCOMPARE(errorText(m->apply(InsertBlock{para("p"), {QStringLiteral("t"), 0}}, "R")),
                 QStringLiteral("invalid document structure: table children must be table_row blocks"));
        QVERIFY(m->apply(MoveTableRow{"t", "r1", 0}, "R"));
        QCOMPARE(ids(*m, QStringLiteral("t")), QStringLiteral("r1,r2"));
        QCOMPARE(errorText(m->apply(UpdateTableCell{"r1", 2, runs("x")}, "C")),
                 QStringLiteral("invalid document structure: table cell column is out of bounds"));
        QVERIFY(m->apply(UpdateTableCell{"r1", 1, {PactedDocTextRun("x", QStringList{"bold"})}}, "C"));
        QCOMPARE(m->node("r1")->plainText(), QStringLiteral("a x"));
    }

    void tableColumns()
    {
        auto m = model({typed("t", "table", {}, {row("r1", {"a", "b", "c"}), row("r2", {"d", "e", "f"}), row("r3", {"g", "h", "i"})})});
        QVERIFY(m->apply(InsertTableColumn{"t", 3, {}}, "Col"));
        QCOMPARE(m->node("t")->attr("width").number(), 4.0);
        QCOMPARE(m->node("r1")->attr("cells").array().size(), size_t(4));
        const auto &inverse = m->undoStack().back().inverse;
        QCOMPARE(std::get<UndoPatches::RestoreNode>(inverse[0]).id, QStringLiteral("t"));
        QCOMPARE(std::get<UndoPatches::RestoreNode>(inverse[1]).id, QStringLiteral("r3"));
        QCOMPARE(errorText(m->apply(InsertTableColumn{"t", 5, {}}, "Col")),
                 QStringLiteral("invalid document structure: table column insertion is out of bounds"));
        QCOMPARE(errorText(m->apply(InsertTableColumn{"t", 0, {runs("1"), runs("2")}}, "Col")),
                 QStringLiteral("invalid document structure: table column must provide one cell per row"));
        QVERIFY(m->undo());
        QVERIFY(!m->node("t")->attrs);
        QVERIFY(m->apply(MoveTableColumn{"t", 0, 2}, "Col"));
        QCOMPARE(m->node("r1")->plainText(), QStringLiteral("b c a"));
        QVERIFY(m->undo());
        QVERIFY(m->apply(MoveTableColumn{"t", 2, 0}, "Col"));
        QCOMPARE(m->node("r1")->plainText(), QStringLiteral("c a b"));
        QCOMPARE(errorText(m->apply(DeleteTableColumn{"t", 5}, "Col")),
                 QStringLiteral("invalid document structure: a table must keep at least one column"));
    }

    void tableWidthWithoutRows()
    {
        auto m = model({typed("t", "table"), typed("w", "table", {{QStringLiteral("width"), JSONValue(4)}})});
        QVERIFY(m->apply(InsertTableColumn{"t", 0, {}}, "Col"));
        QCOMPARE(m->node("t")->attr("width").number(), 2.0);
        QVERIFY(m->apply(InsertTableColumn{"w", 0, {}}, "Col"));
        QCOMPARE(m->node("w")->attr("width").number(), 5.0);
        auto single = model({typed("t", "table", {}, {row("r", {"a"})})});
        QCOMPARE(errorText(single->apply(DeleteTableColumn{"t", 0}, "Col")),
                 QStringLiteral("invalid document structure: a table must keep at least one column"));
    }

    // ---- Structure rules

    void placement_data()
    {
        QTest::addColumn<PactedDocBlocks>("blocks");
        QTest::addColumn<PactedDocBlock>("inserted");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("error");
        const PactedDocBlocks base{typed("tg", "toggle"), typed("h", "heading", {{QStringLiteral("collapsed"), JSONValue(false)}}),
                                   para("p"), typed("t", "table", {}, {row("r", {"a"})}), typed("c", "columns"),
                                   typed("tg2", "toggle", {}, {para("deep")})};
        const QString fold = QStringLiteral("toggle nesting is capped at one level");
        QTest::newRow("toggle in toggle") << base << typed("x", "toggle") << "tg" << fold;
        QTest::newRow("collapsed heading in toggle") << base << typed("x", "heading", {{QStringLiteral("collapsed"), JSONValue(false)}}) << "tg" << fold;
        QTest::newRow("paragraph holding toggle under collapsed") << base << para("x", "", {typed("y", "toggle")}) << "h" << fold;
        QTest::newRow("toggle under toggle's child") << base << typed("x", "toggle") << "deep" << fold;
        QTest::newRow("toggle under paragraph") << base << typed("x", "toggle") << "p" << "";
        QTest::newRow("row at root") << base << row("x", {"a"}) << "" << "table_row must be a direct table child";
        QTest::newRow("row under row") << base << row("x", {"a"}) << "r" << "table_row must be a direct table child";
        QTest::newRow("table in table") << base << typed("x", "table") << "t" << "table children must be table_row blocks";
        QTest::newRow("columns in columns") << base << typed("x", "columns") << "c" << "columns cannot nest inside columns";
        QTest::newRow("columns in toggle") << base << typed("x", "columns") << "tg" << "";
        QTest::newRow("table in columns") << base << typed("x", "table") << "c" << "";
    }

    void placement()
    {
        QFETCH(PactedDocBlocks, blocks);
        QFETCH(PactedDocBlock, inserted);
        QFETCH(QString, parent);
        QFETCH(QString, error);
        auto m = model(blocks);
        QVERIFY(m);
        const std::optional<QString> parentID = parent.isEmpty() ? std::nullopt : std::optional<QString>(parent);
        auto result = m->apply(InsertBlock{inserted, {parentID, 0}}, "Insert");
        QCOMPARE(errorText(result), error.isEmpty() ? QString() : QStringLiteral("invalid document structure: ") + error);
        QVERIFY(consistent(*m));
    }

    void commandsStopAt512Levels()
    {
        auto m = model({para("b1")});
        std::vector<DocCommand> chain;
        for (int i = 2; i <= 512; ++i)
            chain.push_back(InsertBlock{para(QStringLiteral("b%1").arg(i)), {QStringLiteral("b%1").arg(i - 1), 0}});
        QVERIFY(m->applyTransaction("Nest", chain));
        QCOMPARE(errorText(m->apply(InsertBlock{para("deeper"), {QStringLiteral("b512"), 0}}, "Nest")),
                 QStringLiteral("invalid document structure: document is nested deeper than 512 levels"));
        QCOMPARE(errorText(m->apply(InsertBlock{para("x", "", {para("y")}), {QStringLiteral("b511"), 0}}, "Nest")),
                 QStringLiteral("invalid document structure: document is nested deeper than 512 levels"));
        // What the model holds can be stored and read back.
        QVERIFY(PactedDocContent::decode(m->content().encodedData()));
    }

    void suspendedValidationStillChecksIDs()
    {
        auto m = model({para("p")});
        QVERIFY(m->applyRemoteChanges({DocRemoteChanges::Command{InsertBlock{row("r", {"a"}), {std::nullopt, 0}}}}, true));
        auto refused = m->applyRemoteChanges({DocRemoteChanges::Command{InsertBlock{para(""), {std::nullopt, 0}}}}, true);
        QVERIFY(!refused);
        QCOMPARE(refused.error().description(), QStringLiteral("invalid document structure: block id cannot be empty"));
    }

    void deepChainsNeedNoRecursion()
    {
        // A chain far deeper than any decoded document may be: the model's
        // walks, copies and comparisons hold no recursion.
        const int depth = 20000;
        PactedDocBlock root = para(QStringLiteral("b0"), "x");
        PactedDocBlock *tip = &root;
        for (int i = 1; i < depth; ++i) {
            tip->children = PactedDocBlocks{para(QStringLiteral("b%1").arg(i), "x")};
            tip = &tip->children->front();
        }
        auto m = model({root});
        QVERIFY(m);
        QCOMPARE(m->blockCount(), depth);
        const auto content = m->content();
        QCOMPARE(content.doc.blocks.front(), root);
        QVERIFY(m->apply(InsertBlock{para("leaf"), {std::nullopt, 1}}, "Insert"));
        // Commands never nest a document deeper than a stored one may be read.
        QCOMPARE(errorText(m->apply(MoveBlock{"b1", {std::nullopt, 1}}, "Move")),
                 QStringLiteral("invalid document structure: document is nested deeper than 512 levels"));
        QVERIFY(m->apply(DeleteBlock{"b0"}, "Delete"));
        QCOMPARE(m->blockCount(), 1);
        QVERIFY(m->undo());
        QVERIFY(m->undo());
        QCOMPARE(m->content(), content);
        QVERIFY(consistent(*m));
    }
};

QTEST_GUILESS_MAIN(DocumentModelTest)
#include "tst_document_model.moc"
