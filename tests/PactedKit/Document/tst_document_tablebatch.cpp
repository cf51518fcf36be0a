#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableApply.h"
#include "PactedKit/Document/TypedTableTemplates.h"

#include "DocModelFixtures.h"
#include "TypedTableFixtures.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::tabletest;
namespace Engine = pacted::PactedTableEngine;
namespace Cmd = pacted::PactedTableCommands;

namespace {

PactedTableCommand command(const char *kind, const json &payload)
{
    auto read = readTableCommand(QString::fromLatin1(kind), js(payload).object());
    if (!read)
        qWarning() << "command does not read:" << read.error().description();
    return read.value_or(PactedTableCommand());
}

// The fixture table with its plain shape projected, as a note would hold it.
PactedDocBlock projectedTable()
{
    return *Engine::canonicalBlock(typedTable());
}

std::function<QString()> counter()
{
    auto next = std::make_shared<int>(0);
    return [next] { return QString::number(++*next); };
}

PactedDocBlock grid(int width, bool headerRow, std::vector<QStringList> rows)
{
    PactedDocBlocks children;
    for (size_t i = 0; i < rows.size(); ++i)
        children.push_back(doctest::row(QStringLiteral("g%1").arg(i), rows[i]));
    JSONObject attrs{{QStringLiteral("width"), width}};
    if (headerRow)
        attrs.emplace(QStringLiteral("header_row"), true);
    return doctest::typed(QStringLiteral("t1"), QStringLiteral("table"), attrs, children);
}

QString kindsOf(const std::vector<DocRemoteChange> &changes)
{
    QStringList out;
    for (const auto &change : changes) {
        if (const auto *replace = std::get_if<DocRemoteChanges::ReplaceOwnFields>(&change)) {
            out.append(QStringLiteral("replace ") + replace->block.id);
            continue;
        }
        const DocCommand &c = std::get<DocRemoteChanges::Command>(change).command;
        if (const auto *insert = std::get_if<DocCommands::InsertBlock>(&c))
            out.append(QStringLiteral("insert %1@%2").arg(insert->block.id).arg(insert->at.index));
        else if (const auto *remove = std::get_if<DocCommands::DeleteBlock>(&c))
            out.append(QStringLiteral("delete ") + remove->id);
        else if (const auto *move = std::get_if<DocCommands::MoveBlock>(&c))
            out.append(QStringLiteral("move %1@%2").arg(move->id).arg(move->to.index));
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

class DocumentTableBatchTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyBatchOnlyProjects()
    {
        const PactedDocBlock table = projectedTable();
        const auto applied = Engine::run({}, table);
        QVERIFY(applied);
        QCOMPARE(CollabCanonical::encodeBlock(applied->table), CollabCanonical::encodeBlock(table));
        QVERIFY(applied->inverse.empty());
        QCOMPARE(applied->affected, PactedTableAffected());
        QVERIFY(applied->invalidations.empty());
    }

    void batchMergesAndUndoes()
    {
        const PactedDocBlock table = projectedTable();
        const std::vector<PactedTableCommand> batch = {
            command("table.cell_set", {{"row_id", "r1"}, {"property_id", "est"}, {"base", "3"}, {"value", "4"}}),
            command("table.property_move", {{"property_id", "est"}, {"expected_rev", 2}, {"after_property_id", "title"}}),
            command("table.cell_set", {{"row_id", "r1"}, {"property_id", "est"}, {"base", "4"}, {"value", "5"}}),
            command("table.property_update", {{"property_id", "est"}, {"expected_rev", 3}, {"patch", {{"name", "Hours"}}}}),
        };
        const auto applied = Engine::run(batch, table);
        QVERIFY2(applied, qPrintable(applied ? QString() : applied.error().description()));
        QCOMPARE(applied->affected.rows, QStringList{QStringLiteral("r1")});
        QCOMPARE(applied->affected.properties, QStringList{QStringLiteral("est")});
        QCOMPARE(applied->invalidations, (std::vector{PactedTableInvalidation::values, PactedTableInvalidation::schema}));
        // The projection follows the moved property: its cell is second.
        const JSONValue cells = applied->table.children->at(1).attr(QStringLiteral("cells"));
        QCOMPARE(CollabCanonical::encode(cells.array()[1]), CollabCanonical::encode(js(runsOf("5"))));
        // Undo as one batch: the inverse list is stamped for the table after the batch.
        const auto undone = Engine::run(applied->inverse, applied->table);
        QVERIFY2(undone, qPrintable(undone ? QString() : undone.error().description()));
        Engine::Work before = *Engine::work(table);
        Engine::Work after = *Engine::work(undone->table);
        for (auto &column : after.attrs.columns)
            column.rev = before.attrs.column(column.id)->rev;
        QCOMPARE(CollabCanonical::encodeBlock(after.block()), CollabCanonical::encodeBlock(before.block()));
        QCOMPARE(after.attrs.column(QStringLiteral("est"))->rev, std::optional<qint64>(2));
        QCOMPARE(Engine::work(undone->table)->attrs.column(QStringLiteral("est"))->rev, std::optional<qint64>(6));
    }

    void refusalNamesItsPosition()
    {
        const auto refused = Engine::run({command("table.row_delete", {{"row_id", "r1"}}),
                                          command("table.row_delete", {{"row_id", "r2"}}),
                                          command("table.row_delete", {{"row_id", "r1"}})},
                                         projectedTable());
        QCOMPARE(refused.error().index, std::optional(2));
        QCOMPARE(refused.error().message, QStringLiteral("no row r1"));
        const auto create = Engine::run({command("table.create", {{"block", {{"id", "t1"}, {"type", "table"}}}})}, projectedTable());
        QCOMPARE(create.error().index, std::optional(0));
    }

    void stampingReplaysRevisions()
    {
        Engine::Work work = *Engine::work(projectedTable());
        work.attrs.metaRev = 5;
        const std::vector<PactedTableCommand> inverse = {
            command("table.view_delete", {{"view_id", "v1"}, {"expected_rev", 9}}),
            command("table.update", {{"expected_rev", 0}, {"name", "x"}}),
            command("table.view_create", {{"view", viewJSON("v9", "list")}}),
            command("table.view_update", {{"view_id", "v9"}, {"expected_rev", 7}, {"view", [] { json v = viewJSON("v9", "list"); v.erase("id"); return v; }()}}),
            command("table.property_update", {{"property_id", "est"}, {"expected_rev", 0}, {"patch", json::object()}}),
            command("table.property_update", {{"property_id", "est"}, {"expected_rev", 0}, {"patch", json::object()}}),
        };
        const auto stamped = Engine::stampInverse(work.attrs, inverse);
        QCOMPARE(stamped[0].as<Cmd::ViewDelete>()->expectedRev, 0);
        QCOMPARE(stamped[1].as<Cmd::Update>()->expectedRev, 6);
        QCOMPARE(stamped[3].as<Cmd::ViewUpdate>()->expectedRev, 0);
        QCOMPARE(stamped[4].as<Cmd::PropertyUpdate>()->expectedRev, 2);
        QCOMPARE(stamped[5].as<Cmd::PropertyUpdate>()->expectedRev, 3);
    }

    void projection()
    {
        json attrs = attrsJSON();
        attrs["columns"] = json::array({{{"id", "title"}, {"name", "Name"}, {"type", "title"}, {"width", 300}},
                                        {{"id", "due"}, {"name", ""}, {"type", "date"}},
                                        {{"id", "url"}, {"name", "Link"}, {"type", "link"}, {"align", "center"}}});
        attrs["views"][1]["group_by"] = nullptr;
        attrs["views"][1]["kind"] = "list";
        attrs["col_widths"] = json::array({1});
        PactedDocBlock table = typedTable(attrs);
        table.children->at(1).attrs->insert_or_assign(QStringLiteral("props"),
                                                      js({{"title", runsOf("A")}, {"url", "https://e.org"}, {"due", "2024-01-02"}}));
        QCOMPARE(Engine::staleProjectionRows(table), (QStringList{QStringLiteral("h"), QStringLiteral("r1"), QStringLiteral("r2")}));
        const PactedDocBlock projected = *Engine::canonicalBlock(table);
        QVERIFY(Engine::staleProjectionRows(projected).isEmpty());
        QCOMPARE(CollabCanonical::encode(projected.attr(QStringLiteral("col_widths"))),
                 CollabCanonical::encode(JSONArray{300.0 / 620, 160.0 / 620, 160.0 / 620}));
        QCOMPARE(CollabCanonical::encode(projected.attr(QStringLiteral("alignments"))),
                 CollabCanonical::encode(js({"leading", "leading", "center"})));
        QCOMPARE(CollabCanonical::encode(projected.children->at(0).attr(QStringLiteral("cells"))),
                 CollabCanonical::encode(js({runsOf("Name"), json::array(), runsOf("Link")})));
        QCOMPARE(CollabCanonical::encode(projected.children->at(1).attr(QStringLiteral("cells"))),
                 CollabCanonical::encode(js({runsOf("A"), runsOf("2024-01-02"),
                                             {{{"t", "https://e.org"}, {"href", "https://e.org"}, {"marks", {"link"}}}}})));
        QCOMPARE(projected.attr(QStringLiteral("width")), JSONValue(3));
    }

    void widthsWithoutAPositiveSumFallBackToDefaults()
    {
        json attrs = attrsJSON();
        attrs["columns"][0]["width"] = -400;
        attrs["columns"][1]["width"] = 0;
        const PactedDocBlock projected = *Engine::canonicalBlock(typedTable(attrs));
        const JSONArray fractions = projected.attr(QStringLiteral("col_widths")).array();
        QCOMPARE(fractions.size(), size_t(4));
        QCOMPARE(fractions[0].number(), 240.0 / 720);
    }

    void templates()
    {
        const PactedDocBlock blank = PactedTableTemplates::makeBlock(PactedTableTemplate::blank, counter());
        QCOMPARE(blank.id, QStringLiteral("1"));
        const auto attrs = PactedTableCoding::typedTableAttrs(blank);
        QVERIFY(attrs);
        QCOMPARE(attrs->headerRowID, QStringLiteral("2"));
        QCOMPARE(attrs->columns[1].options->at(2).id, QStringLiteral("7"));
        QCOMPARE(attrs->defaultViewID, QStringLiteral("8"));
        QCOMPARE(attrs->views[1].definition.filters.id, QStringLiteral("11"));
        QVERIFY(Engine::staleProjectionRows(blank).isEmpty());
        const PactedDocBlock tracker = PactedTableTemplates::makeBlock(PactedTableTemplate::projectTracker, counter());
        const auto board = PactedTableCoding::typedTableAttrs(tracker)->views.at(2).definition.groupBy;
        QCOMPARE(board->propertyID, QStringLiteral("4"));
        QVERIFY(board->showEmpty);
        const auto reading = PactedTableCoding::typedTableAttrs(PactedTableTemplates::makeBlock(PactedTableTemplate::readingList, counter()));
        QCOMPARE(reading->views[1].definition.visiblePropertyIDs.size(), 3);
        QCOMPARE(reading->columns.back().align, std::optional(QStringLiteral("trailing")));
        // A template's table is accepted as a new table of a note.
        const auto note = doctest::model({doctest::para(QStringLiteral("p"), QStringLiteral("x"))});
        const auto changes = Engine::apply(PactedTableOp{QStringLiteral("c"), blank.id, Cmd::Create{std::nullopt, QStringLiteral("p"), blank}}, *note, false);
        QVERIFY2(changes, qPrintable(changes ? QString() : changes.error().description()));
        QCOMPARE(kindsOf(*changes), QStringLiteral("insert 1@1"));
    }

    void proposals()
    {
        PactedDocBlock headed = grid(3, true, {{QStringLiteral("  Task "), QString(), QStringLiteral("Owner")}, {QStringLiteral("a"), QStringLiteral("b")}});
        const PactedTableCommand headedCommand = Engine::proposeAdoption(headed, counter());
        const auto *proposal = headedCommand.as<Cmd::Adopt>();
        QCOMPARE(proposal->columns[0].name, QStringLiteral("Task"));
        QCOMPARE(proposal->columns[1].name, QStringLiteral("Column 2"));
        QCOMPARE(proposal->columns[2].type, PactedTablePropertyType::text);
        QCOMPARE(proposal->headerRowID, QStringLiteral("g0"));
        QCOMPARE(proposal->defaultViewID, QStringLiteral("4"));
        const PactedTableCommand bareCommand = Engine::proposeAdoption(grid(2, false, {}), counter());
        const auto *bare = bareCommand.as<Cmd::Adopt>();
        QCOMPARE(bare->columns[0].name, QStringLiteral("Name"));
        QCOMPARE(bare->headerRowID, QStringLiteral("3"));
        PactedDocBlock noWidth = grid(1, false, {});
        noWidth.attrs->erase(QStringLiteral("width"));
        const PactedTableCommand noWidthCommand = Engine::proposeAdoption(noWidth, counter());
        QCOMPARE(noWidthCommand.as<Cmd::Adopt>()->columns.size(), size_t(1));
        // A hostile width is no column count: one column is proposed.
        PactedDocBlock huge = grid(1, false, {});
        huge.attrs->insert_or_assign(QStringLiteral("width"), 1e300);
        const PactedTableCommand hugeCommand = Engine::proposeAdoption(huge, counter());
        QCOMPARE(hugeCommand.as<Cmd::Adopt>()->columns.size(), size_t(1));
    }

    void adoption()
    {
        PactedDocBlock plain = grid(2, true, {{QStringLiteral("Task"), QStringLiteral("Owner")}, {QStringLiteral("a"), QStringLiteral("b")}});
        plain.attrs->insert_or_assign(QStringLiteral("col_widths"), js({0.01, 2}));
        plain.attrs->insert_or_assign(QStringLiteral("alignments"), js({"leading", "center"}));
        const PactedTableCommand proposal = Engine::proposeAdoption(plain, counter());
        const auto applied = Engine::adopt(plain, proposal);
        QVERIFY2(applied, qPrintable(applied ? QString() : applied.error().description()));
        const auto attrs = PactedTableCoding::typedTableAttrs(applied->table);
        QCOMPARE(attrs->columns[0].width, std::optional(48.0));
        QCOMPARE(attrs->columns[1].width, std::optional(960.0));
        QCOMPARE(attrs->columns[1].align, std::optional(QStringLiteral("center")));
        QCOMPARE(Engine::rowValue(applied->table.children->at(1), QStringLiteral("1")), js(runsOf("a")));
        QCOMPARE(applied->invalidations.size(), size_t(5));

        PactedDocBlock edited = plain;
        edited.children->at(1) = doctest::row(QStringLiteral("g1"), {QStringLiteral("a!"), QStringLiteral("b")});
        QCOMPARE(Engine::adopt(edited, proposal).error().code, PactedTableRejection::Code::snapshotMismatch);

        PactedDocBlock taken = grid(1, false, {{QStringLiteral("x")}});
        const PactedTableCommand takenCommand = Engine::proposeAdoption(taken, counter());
        auto clash = *takenCommand.as<Cmd::Adopt>();
        clash.headerRowID = QStringLiteral("g0");
        QCOMPARE(Engine::adopt(taken, clash).error().message, QStringLiteral("header id in use"));
    }

    void applyChanges()
    {
        const PactedDocBlock table = projectedTable();
        auto note = doctest::model({doctest::para(QStringLiteral("p"), QStringLiteral("x")), table});
        const auto op = [](const char *kind, json payload) {
            return PactedTableOp{QStringLiteral("c"), QStringLiteral("t1"), command(kind, payload)};
        };
        const auto cell = Engine::apply(op("table.cell_set", {{"row_id", "r2"}, {"property_id", "est"}, {"base", nullptr}, {"value", "1"}}), *note, false);
        QCOMPARE(kindsOf(*cell), QStringLiteral("replace r2"));
        const auto move = Engine::apply(op("table.row_move", {{"row_id", "r2"}, {"after_row_id", nullptr}}), *note, false);
        QCOMPARE(kindsOf(*move), QStringLiteral("move r2@1"));
        const auto remove = Engine::apply(op("table.row_delete", {{"row_id", "r1"}}), *note, false);
        QCOMPARE(kindsOf(*remove), QStringLiteral("delete r1"));
        QVERIFY(note->applyRemoteChanges(*remove));
        QCOMPARE(doctest::ids(*note, QStringLiteral("t1")), QStringLiteral("h,r2"));
        const auto missing = Engine::apply(PactedTableOp{QStringLiteral("c"), QStringLiteral("p"), command("table.row_delete", {{"row_id", "r1"}})}, *note, false);
        QCOMPARE(missing.error().message, QStringLiteral("table is missing"));

        PactedDocBlock plain = grid(1, false, {{QStringLiteral("x")}});
        plain.id = QStringLiteral("g");
        auto gridNote = doctest::model({plain});
        const auto adopted = Engine::apply(PactedTableOp{QStringLiteral("c"), QStringLiteral("g"), Engine::proposeAdoption(plain, counter())}, *gridNote, false);
        QCOMPARE(kindsOf(*adopted), QStringLiteral("replace g, insert 2@0, replace g0"));
        QVERIFY(gridNote->applyRemoteChanges(*adopted));
        QVERIFY(PactedTableCoding::typedTableAttrs(*gridNote->materializedBlock(QStringLiteral("g"))));
    }

    void createChecks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("header row a string") << "header_row" << "malformed typed table structure";
        QTest::newRow("width off by one") << "width" << "malformed typed table structure";
        QTest::newRow("a paragraph") << "paragraph" << "malformed typed table structure";
        QTest::newRow("stale cells") << "cells" << "the cells projection does not match";
        QTest::newRow("a row page") << "page" << "create row pages through the authorized page transaction";
        QTest::newRow("a plain grid") << "plain" << "Update Pacted to edit this table.";
        QTest::newRow("another id") << "id" << "table identity mismatch";
    }
    void createChecks()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        PactedDocBlock block = projectedTable();
        block.id = QStringLiteral("t2");
        if (change == QLatin1String("header_row"))
            block.attrs->insert_or_assign(change, QStringLiteral("true"));
        else if (change == QLatin1String("width"))
            block.attrs->insert_or_assign(change, 3);
        else if (change == QLatin1String("paragraph"))
            block.type = change;
        else if (change == QLatin1String("cells"))
            block.children->at(1).attrs->insert_or_assign(change, JSONArray());
        else if (change == QLatin1String("page"))
            block.children->at(1).attrs->insert_or_assign(change, QStringLiteral("x"));
        else if (change == QLatin1String("plain"))
            block.attrs = JSONObject{{QStringLiteral("width"), 4}};
        const QString opID = change == QLatin1String("id") ? QStringLiteral("t3") : block.id;
        auto note = doctest::model({doctest::para(QStringLiteral("p"), QStringLiteral("x"))});
        const auto refused = Engine::apply(PactedTableOp{QStringLiteral("c"), opID, Cmd::Create{std::nullopt, std::nullopt, block}}, *note, false);
        QVERIFY(!refused);
        QCOMPARE(refused.error().message, message);
    }
};

QTEST_GUILESS_MAIN(DocumentTableBatchTest)
#include "tst_document_tablebatch.moc"
