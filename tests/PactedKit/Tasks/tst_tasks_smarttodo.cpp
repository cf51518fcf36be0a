#include "PactedKit/Support/Json.h"
#include "PactedKit/Tasks/SmartTodo.h"

#include <QtTest/QTest>

using namespace pacted;
namespace C = pacted::SmartTodoContract;
namespace K = pacted::SmartTodoKeepAsList;

namespace {

PactedDocBlock todo(const QString &id, const QString &text, std::optional<JSONObject> attrs = std::nullopt,
                    std::optional<std::vector<PactedDocBlock>> children = std::nullopt)
{
    PactedDocTextRuns runs;
    if (!text.isEmpty()) {
        PactedDocTextRun run;
        run.t = text;
        runs.push_back(run);
    }
    return PactedDocBlock(id, QStringLiteral("todo"), runs, std::nullopt, attrs, children);
}

PactedDocBlock block(const QString &id, const QString &type, std::optional<JSONObject> attrs = std::nullopt,
                     std::optional<std::vector<PactedDocBlock>> children = std::nullopt)
{
    return PactedDocBlock(id, type, PactedDocTextRuns{}, std::nullopt, attrs, children);
}

JSONValue idText(const QUuid &id)
{
    return JSONValue(wire::uuidText(id));
}

struct Fixture
{
    QUuid note = QUuid::createUuid();
    QUuid fresh = QUuid::createUuid();
    QHash<QUuid, C::TaskState> tasks;
    C::Reconciliation run(const std::vector<PactedDocBlock> &blocks, bool allow = true,
                          const std::vector<PactedDocBlock> &previous = {}, QSet<QUuid> released = {})
    {
        return C::reconcile(note, blocks, previous, tasks, allow, released,
                            [](const QString &) { return std::nullopt; }, [this] { return fresh; });
    }
};

} // namespace

class TestTasksSmartTodo : public QObject
{
    Q_OBJECT
private slots:
    void materializes()
    {
        Fixture f;
        auto r = f.run({todo(QStringLiteral("b1"), QStringLiteral(" Buy milk "), JSONObject{{C::checkedKey, JSONValue(true)}})});
        QCOMPARE(r.materializations.size(), size_t(1));
        QCOMPARE(r.materializations[0].taskID, f.fresh);
        QCOMPARE(r.materializations[0].title, QStringLiteral("Buy milk"));
        QVERIFY(r.materializations[0].done);
        QCOMPARE(r.blocks[0].attr(C::taskIDKey), idText(f.fresh));
        // Empty text, or materializing not allowed: unchanged.
        const auto empty = todo(QStringLiteral("b2"), QString());
        QCOMPARE(f.run({empty}).blocks[0], empty);
        const auto plain = todo(QStringLiteral("b3"), QStringLiteral("x"));
        auto off = f.run({plain}, false);
        QCOMPARE(off.blocks[0], plain);
        QVERIFY(off.materializations.empty());
        // A reserved id wins over a new one.
        const QUuid reserved = QUuid::createUuid();
        auto res = C::reconcile(f.note, {plain}, {}, f.tasks, true, QSet<QUuid>{},
                                [&](const QString &) { return std::optional(reserved); }, [&] { return f.fresh; });
        QCOMPARE(res.materializations[0].taskID, reserved);
    }
    void followsKnownTasks()
    {
        Fixture f;
        const QUuid id = QUuid::createUuid();
        f.tasks.insert(id, {id, QStringLiteral("Call Ana"), true, false});
        const JSONObject linked{{C::taskIDKey, JSONValue(wire::uuidText(id).toLower())}, {C::checkedKey, JSONValue(false)}};
        auto r = f.run({todo(QStringLiteral("b"), QStringLiteral("Call Ana today"), linked),
                        todo(QStringLiteral("c"), QStringLiteral("Call Ana"), linked),
                        todo(QStringLiteral("d"), QString(), linked)});
        QCOMPARE(r.blocks[0].attr(C::checkedKey), JSONValue(true));
        QCOMPARE(r.blocks[0].attr(C::taskIDKey), idText(id));
        QCOMPARE(r.renames.size(), size_t(1));
        QCOMPARE(r.renames[0].title, QStringLiteral("Call Ana today"));
        // Held deletion: nothing but the link is touched.
        f.tasks[id].deletionHeld = true;
        auto held = f.run({todo(QStringLiteral("b"), QStringLiteral("Other"), linked)});
        QCOMPARE(held.blocks[0].attr(C::checkedKey), JSONValue(false));
        QVERIFY(held.renames.empty());
        QCOMPARE(held.blocks[0].attr(C::taskIDKey), idText(id));
    }
    void missingTaskIsCleared()
    {
        Fixture f;
        const QUuid gone = QUuid::createUuid();
        const JSONObject linked{{C::taskIDKey, idText(gone)}};
        auto r = f.run({todo(QStringLiteral("b"), QStringLiteral("x"), linked)});
        QVERIFY(!r.blocks[0].attrs);
        QCOMPARE(r.clearedTaskIDs, std::vector<QUuid>{gone});
        auto released = f.run({todo(QStringLiteral("b"), QStringLiteral("x"), linked)}, true, {}, {gone});
        QCOMPARE(released.blocks[0].attr(C::suppressionKey), JSONValue(true));
        QVERIFY(!released.blocks[0].hasAttr(C::taskIDKey));
        QVERIFY(released.materializations.empty());
    }
    void lostLinkComesBack()
    {
        Fixture f;
        const QUuid id = QUuid::createUuid();
        f.tasks.insert(id, {id, QStringLiteral("T"), false, false});
        const auto before = todo(QStringLiteral("b"), QStringLiteral("T"), JSONObject{{C::taskIDKey, idText(id)}});
        auto r = f.run({todo(QStringLiteral("b"), QStringLiteral("T"))}, true, {before});
        QCOMPARE(r.blocks[0].attr(C::taskIDKey), idText(id));
        QVERIFY(r.materializations.empty());
        f.tasks.clear();
        auto gone = f.run({todo(QStringLiteral("b"), QStringLiteral("T"))}, true, {before});
        QCOMPARE(gone.clearedTaskIDs, std::vector<QUuid>{id});
        QVERIFY(!gone.blocks[0].attrs);
        // An unreadable link is dropped and listed nowhere.
        auto bad = f.run({todo(QStringLiteral("b"), QStringLiteral("T"), JSONObject{{C::taskIDKey, JSONValue(QStringLiteral("nope"))}})});
        QVERIFY(!bad.blocks[0].attrs);
        QVERIFY(bad.clearedTaskIDs.empty() && bad.materializations.empty());
    }
    void suppression()
    {
        Fixture f;
        const QUuid id = QUuid::createUuid();
        const JSONObject suppressed{{C::suppressionKey, JSONValue(true)}, {C::taskIDKey, idText(id)},
                                    {C::legacyTaskIDKey, JSONValue(1)}};
        auto r = f.run({todo(QStringLiteral("b"), QStringLiteral("x"), suppressed)});
        QCOMPARE(r.blocks[0].attrs->size(), size_t(1));
        QVERIFY(r.materializations.empty());
        // The flag removed by an edit comes back unless a known task is linked.
        const auto before = todo(QStringLiteral("b"), QStringLiteral("x"), JSONObject{{C::suppressionKey, JSONValue(true)}});
        auto restored = f.run({todo(QStringLiteral("b"), QStringLiteral("x"))}, true, {before});
        QCOMPARE(restored.blocks[0].attr(C::suppressionKey), JSONValue(true));
        QVERIFY(restored.materializations.empty());
        f.tasks.insert(id, {id, QStringLiteral("x"), false, false});
        auto kept = f.run({todo(QStringLiteral("b"), QStringLiteral("x"), JSONObject{{C::taskIDKey, idText(id)}})}, true, {before});
        QVERIFY(!kept.blocks[0].hasAttr(C::suppressionKey));
        QCOMPARE(kept.blocks[0].attr(C::taskIDKey), idText(id));
    }
    void nestingAndStrays()
    {
        Fixture f;
        const auto inner = todo(QStringLiteral("inner"), QStringLiteral("Child"));
        auto r = f.run({block(QStringLiteral("p"), QStringLiteral("paragraph"), JSONObject{{C::taskIDKey, JSONValue(QStringLiteral("x"))}}),
                        todo(QStringLiteral("outer"), QStringLiteral("Parent"), std::nullopt, std::vector<PactedDocBlock>{inner})});
        QVERIFY(!r.blocks[0].attrs);
        QCOMPARE(r.materializations.size(), size_t(2));
        QCOMPARE(r.materializations[0].blockID, QStringLiteral("inner"));
        QCOMPARE(r.materializations[1].blockID, QStringLiteral("outer"));
    }
    void originLabel()
    {
        TaskItem t;
        t.source = QStringLiteral("note");
        QVERIFY(!C::noteOriginLabel(t));
        t.sourceNoteId = QUuid::createUuid();
        QCOMPARE(C::noteOriginLabel(t).value_or("-"), QStringLiteral("from your note"));
    }

    void keepAsListRoundTrip()
    {
        const QUuid id = QUuid::createUuid();
        const std::vector<PactedDocBlock> blocks{
            todo(QStringLiteral("linked"), QStringLiteral("a"), JSONObject{{C::taskIDKey, idText(id)}, {C::legacyTaskIDKey, JSONValue(QStringLiteral("old"))}}),
            todo(QStringLiteral("plain"), QStringLiteral("b")),
            todo(QStringLiteral("listed"), QStringLiteral("c"), JSONObject{{C::suppressionKey, JSONValue(true)}}),
            block(QStringLiteral("toggle"), QStringLiteral("toggle"), std::nullopt,
                  std::vector<PactedDocBlock>{todo(QStringLiteral("nested"), QStringLiteral("d"))})};
        const auto lines = K::lines(blocks);
        QCOMPARE(lines.size(), size_t(3));
        QCOMPARE(lines[0], (K::Line{QStringLiteral("linked"), id, false}));
        QCOMPARE(lines[1], (K::Line{QStringLiteral("plain"), std::nullopt, false}));
        QCOMPARE(lines[2].blockID, QStringLiteral("nested"));

        const auto converted = K::convert(blocks);
        for (const auto &b : {converted[0], converted[1], converted[2], (*converted[3].children)[0]}) {
            QCOMPARE(b.attr(C::suppressionKey), JSONValue(true));
            QVERIFY(!b.hasAttr(C::taskIDKey) && !b.hasAttr(C::legacyTaskIDKey));
        }
        const auto restored = K::restore(lines, converted);
        QCOMPARE(restored[0].attrs->size(), size_t(1));
        QCOMPARE(restored[0].attr(C::taskIDKey), idText(id));
        QVERIFY(!restored[1].attrs);
        QCOMPARE(restored[2].attr(C::suppressionKey), JSONValue(true));
        QVERIFY(!(*restored[3].children)[0].attrs);

        const auto restoreCommands = K::restoreCommands({lines[0], lines[1], K::Line{QStringLiteral("s"), std::nullopt, true}});
        QCOMPARE(restoreCommands.size(), size_t(2));
        const auto &first = std::get<DocCommands::SetAttrs>(restoreCommands[0]);
        QCOMPARE(first.patch.at(C::taskIDKey), std::optional(idText(id)));
        const auto &second = std::get<DocCommands::SetAttrs>(restoreCommands[1]);
        QVERIFY(!second.patch.at(C::suppressionKey));
        const auto unlink = K::unlinkCommands(lines);
        QCOMPARE(unlink.size(), size_t(3));
        QVERIFY(!std::get<DocCommands::SetAttrs>(unlink[0]).patch.at(C::taskIDKey));
    }
    void noteBlockForms()
    {
        auto noteTodo = [](const QString &id, const QString &text, std::optional<BlockAttrs> attrs = std::nullopt) {
            NoteBlock b;
            b.id = id;
            b.type = BlockType::todo;
            TextRun run;
            run.t = text;
            b.text = std::vector<TextRun>{run};
            b.attrs = attrs;
            return b;
        };
        Fixture f;
        const QUuid id = QUuid::createUuid();
        f.tasks.insert(id, {id, QStringLiteral("Done already"), true, false});
        BlockAttrs linked;
        linked.taskID = wire::uuidText(id).toLower();
        NoteBlock paragraph;
        paragraph.id = QStringLiteral("p");
        paragraph.type = BlockType::paragraph;
        const auto r = C::reconcileNoteBlocks(f.note, {noteTodo(QStringLiteral("a"), QStringLiteral("Done already"), linked),
                                                       noteTodo(QStringLiteral("b"), QStringLiteral("New one")), paragraph},
                                              {}, f.tasks, true, {}, [](const QString &) { return std::nullopt; },
                                              [&] { return f.fresh; });
        QCOMPARE(r.blocks.size(), size_t(3));
        QCOMPARE(r.blocks[0].attrs->checked, std::optional<bool>(true));
        QCOMPARE(r.blocks[0].attrs->taskID.value_or(""), wire::uuidText(id));
        QCOMPARE(r.blocks[1].attrs->taskID.value_or(""), wire::uuidText(f.fresh));
        QCOMPARE(r.materializations.size(), size_t(1));
        QVERIFY(r.renames.empty());
        QCOMPARE(C::linkedTaskID(r.blocks[1]), std::optional(f.fresh));

        const auto lines = K::linesInNoteBlocks(r.blocks);
        QCOMPARE(lines.size(), size_t(2));
        const auto converted = K::convertNoteBlocks(r.blocks);
        QCOMPARE(converted[0].attrs->taskLinkSuppressed, std::optional<bool>(true));
        QVERIFY(!converted[0].attrs->taskID);
        const auto restored = K::restoreNoteBlocks(lines, converted);
        QCOMPARE(restored[0].attrs->taskID.value_or(""), wire::uuidText(id));
        QVERIFY(!restored[0].attrs->taskLinkSuppressed);
    }
    void removableTasks()
    {
        const QUuid note = QUuid::createUuid();
        TaskItem t;
        t.source = QStringLiteral("note");
        t.sourceNoteId = note;
        t.due = QStringLiteral("   ");
        t.priority = QStringLiteral("normal");
        QVERIFY(K::canRemoveTask(t, note, false));
        QVERIFY(!K::canRemoveTask(t, note, true));
        QVERIFY(!K::canRemoveTask(t, QUuid::createUuid(), false));
        auto high = t;
        high.priority = QStringLiteral("high");
        QVERIFY(!K::canRemoveTask(high, note, false));
        auto agent = t;
        agent.assigneeKind = QStringLiteral("agent");
        QVERIFY(!K::canRemoveTask(agent, note, false));
        auto done = t;
        done.done = true;
        QVERIFY(!K::canRemoveTask(done, note, false));
        QCOMPARE(K::summary(0, 0), QStringLiteral("Pacted as a list"));
        QCOMPARE(K::summary(1, 2), QStringLiteral("Pacted as a list \u00B7 removed 1 task \u00B7 2 tasks stay in Tasks"));
        QCOMPARE(K::summary(3, 1), QStringLiteral("Pacted as a list \u00B7 removed 3 tasks \u00B7 1 task stays in Tasks"));
    }
};

QTEST_GUILESS_MAIN(TestTasksSmartTodo)
#include "tst_tasks_smarttodo.moc"
