#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableEngine.h"

#include "TypedTableFixtures.h"

#include <QtTest/QTest>

Q_DECLARE_METATYPE(pacted::JSONValue)

using namespace pacted;
using namespace pacted::tabletest;
namespace Engine = pacted::PactedTableEngine;

namespace {

PactedTableCommand command(const char *kind, const json &payload)
{
    auto read = readTableCommand(QString::fromLatin1(kind), js(payload).object());
    if (!read)
        qWarning() << "command does not read:" << read.error().description();
    return read.value_or(PactedTableCommand());
}

Engine::Work fixtureWork(json attrs = attrsJSON())
{
    auto work = Engine::work(typedTable(attrs));
    if (!work)
        qWarning() << "fixture refused:" << work.error().description();
    return *work;
}

// The table's canonical text with every revision left out: revisions only
// rise, so an undone change leaves them higher than before.
QString withoutRevisions(const Engine::Work &work)
{
    Engine::Work copy = work;
    copy.attrs.metaRev.reset();
    for (auto &column : copy.attrs.columns)
        column.rev.reset();
    for (auto &view : copy.attrs.views)
        view.rev.reset();
    return CollabCanonical::encodeBlock(copy.block());
}

QString retypeDigest(const Engine::Work &work, const char *propertyID)
{
    return Engine::sourceDigest(work.block(), QString::fromLatin1(propertyID));
}

} // namespace

class DocumentTableEngineTest : public QObject
{
    Q_OBJECT

private slots:
    // Applying a command and then its inverse gives the table back, byte for
    // byte, revisions aside.
    void inversesRestoreTheTable_data()
    {
        QTest::addColumn<JSONValue>("kind");
        QTest::addColumn<JSONValue>("payload");
        QTest::addColumn<int>("inverseCount");
        const auto row = [](const char *name, const char *kind, json payload, int inverses = 1) {
            QTest::newRow(name) << js(kind) << js(payload) << inverses;
        };
        row("rename the table", "table.update", {{"expected_rev", 0}, {"name", "Chores"}, {"default_view_id", "v2"}});
        row("set a select cell", "table.cell_set", {{"row_id", "r1"}, {"property_id", "status"}, {"base", "todo"}, {"value", "done"}});
        row("set options read in another order", "table.cell_set",
            {{"row_id", "r2"}, {"property_id", "tags"}, {"base", {"c", "a"}}, {"value", {"b"}}});
        row("clear a number", "table.cell_set", {{"row_id", "r1"}, {"property_id", "est"}, {"base", "3"}, {"value", nullptr}});
        row("insert a row with a page", "table.row_insert",
            {{"row_id", "r3"}, {"after_row_id", "r1"}, {"props", {{"est", "007.50"}}}, {"page", "8F3A6C2E-1B4D-4E5F-9A7B-0C1D2E3F4A5B"}});
        row("insert a row on top", "table.row_insert", {{"row_id", "r3"}, {"after_row_id", nullptr}, {"props", json::object()}});
        row("delete a row", "table.row_delete", {{"row_id", "r1"}});
        row("delete the last row", "table.row_delete", {{"row_id", "r2"}});
        row("move a row to the top", "table.row_move", {{"row_id", "r2"}, {"after_row_id", nullptr}});
        row("give a row a page", "table.row_page_set", {{"row_id", "r1"}, {"base", nullptr}, {"page", "PAGE-1"}});
        row("insert a property with values", "table.property_insert",
            {{"property", {{"id", "note"}, {"name", "Note"}, {"type", "text"}}},
             {"after_property_id", "est"},
             {"values", {{"r1", runsOf("n")}, {"h", runsOf("header")}, {"ghost", runsOf("g")}}}});
        row("delete a property with values", "table.property_delete", {{"property_id", "est"}, {"expected_rev", 2}});
        row("delete an empty property", "table.property_delete", {{"property_id", "tags"}, {"expected_rev", 0}});
        row("move a property next to the title", "table.property_move",
            {{"property_id", "tags"}, {"expected_rev", 0}, {"after_property_id", "title"}});
        row("create a view", "table.view_create", {{"view", viewJSON("v3", "list")}, {"after_view_id", "v1"}});
        json definition = viewJSON("x", "list");
        definition.erase("id");
        row("update a view", "table.view_update", {{"view_id", "v2"}, {"expected_rev", 0}, {"view", definition}});
        row("delete the default view", "table.view_delete", {{"view_id", "v1"}, {"expected_rev", 0}}, 2);
        row("delete another view", "table.view_delete", {{"view_id", "v2"}, {"expected_rev", 0}});
        row("rename and resize a property", "table.property_update",
            {{"property_id", "est"}, {"expected_rev", 2}, {"patch", {{"name", "Hours"}, {"width", 200}, {"align", "trailing"}}}});
        row("remove an option used by a row", "table.property_update",
            {{"property_id", "status"},
             {"expected_rev", 0},
             {"patch", {{"options", {{{"id", "done"}, {"name", "Done"}}, {{"id", "new"}, {"name", "New"}}}}}},
             {"option_remap", {{"todo", nullptr}}}},
            2);
    }
    void inversesRestoreTheTable()
    {
        QFETCH(JSONValue, kind);
        QFETCH(JSONValue, payload);
        QFETCH(int, inverseCount);
        Engine::Work work = fixtureWork();
        const QString before = withoutRevisions(work);
        const auto step = Engine::step(work, command(kind.string().toLatin1().constData(), nlohmann::json(payload.toJson())));
        QVERIFY2(step, qPrintable(step ? QString() : step.error().description()));
        QVERIFY(withoutRevisions(work) != before);
        QCOMPARE(int(step->inverse.size()), inverseCount);
        for (const auto &inverse : step->inverse) {
            const auto undone = Engine::step(work, inverse);
            QVERIFY2(undone, qPrintable(undone ? QString() : undone.error().description()));
        }
        QCOMPARE(withoutRevisions(work), before);
    }

    void retypeAndItsGuardedUndo()
    {
        Engine::Work work = fixtureWork();
        const QString before = withoutRevisions(work);
        const auto step = Engine::step(
            work, command("table.property_update", {{"property_id", "est"},
                                                    {"expected_rev", 2},
                                                    {"patch", {{"type", "text"}}},
                                                    {"expectedSourceDigest", retypeDigest(work, "est").toStdString()}}));
        QVERIFY2(step, qPrintable(step ? QString() : step.error().description()));
        QCOMPARE(Engine::rowValue((*work.table.children)[1], QStringLiteral("est")), js(runsOf("3")));
        QCOMPARE(step->inverse.size(), size_t(1));
        QCOMPARE(step->rows, QStringList{QStringLiteral("r1")});
        // Another edit of the property makes the undo's digest stale.
        Engine::Work edited = work;
        QVERIFY(Engine::step(edited, command("table.cell_set", {{"row_id", "r2"}, {"property_id", "est"}, {"base", nullptr}, {"value", runsOf("x")}})));
        const auto stale = Engine::step(edited, step->inverse.front());
        QVERIFY(!stale);
        QCOMPARE(stale.error().code, PactedTableRejection::Code::stalePreview);
        QVERIFY(Engine::step(work, step->inverse.front()));
        QCOMPARE(withoutRevisions(work), before);
    }

    void stepReports()
    {
        Engine::Work work = fixtureWork();
        const auto cell = Engine::step(work, command("table.cell_set", {{"row_id", "r1"}, {"property_id", "status"}, {"base", "todo"}, {"value", "done"}}));
        QCOMPARE(cell->rows, QStringList{QStringLiteral("r1")});
        QCOMPARE(cell->properties, QStringList{QStringLiteral("status")});
        QCOMPARE(cell->project, std::optional(QStringList{QStringLiteral("r1")}));
        QCOMPARE(cell->invalidations, std::vector{PactedTableInvalidation::values});
        const auto update = Engine::step(work, command("table.update", {{"expected_rev", 0}}));
        QVERIFY(update->table);
        QCOMPARE(work.attrs.metaRev, std::optional<qint64>(1));
        const auto insert = Engine::step(work, command("table.property_insert", {{"property", {{"id", "p"}, {"name", "P"}, {"type", "checkbox"}}}, {"after_property_id", "title"}}));
        QVERIFY(!insert->project);
        QCOMPARE(work.attrs.columns[1].id, QStringLiteral("p"));
    }

    void pagesAreLowerCaseAndUnique()
    {
        Engine::Work work = fixtureWork();
        QVERIFY(Engine::step(work, command("table.row_insert", {{"row_id", "r3"}, {"after_row_id", nullptr}, {"props", json::object()}, {"page", "ABC"}})));
        QCOMPARE(work.table.children->at(1).attr(QStringLiteral("page")).string(), QStringLiteral("abc"));
        const auto second = Engine::step(work, command("table.row_insert", {{"row_id", "r4"}, {"after_row_id", nullptr}, {"props", json::object()}, {"page", "aBc"}}));
        QCOMPARE(second.error().message, QStringLiteral("that page belongs to another row"));
    }

    void rejections_data()
    {
        QTest::addColumn<JSONValue>("kind");
        QTest::addColumn<JSONValue>("payload");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rowIDs");
        const auto row = [](const char *name, const char *kind, json payload, const char *code, const char *message,
                            QStringList rowIDs = {}) {
            QTest::newRow(name) << js(kind) << js(payload) << QString::fromLatin1(code) << QString::fromUtf8(message) << rowIDs;
        };
        row("create is not a step", "table.create", {{"block", {{"id", "t1"}, {"type", "table"}}}}, "invalid_command",
            "table.create creates a table; use createTable or adoptLegacy");
        row("stale table revision", "table.update", {{"expected_rev", 1}}, "stale_revision", "expected revision 1, found 0");
        row("long table name", "table.update", {{"expected_rev", 0}, {"name", std::string(201, 'n')}}, "limit_exceeded",
            "names hold at most 200 characters");
        row("default view missing", "table.update", {{"expected_rev", 0}, {"default_view_id", "v9"}}, "view_missing", "no view v9");
        row("cell of the header row", "table.cell_set", {{"row_id", "h"}, {"property_id", "est"}, {"base", nullptr}, {"value", "1"}},
            "header_row_protected", "the header row is not a record");
        row("cell of a missing row", "table.cell_set", {{"row_id", "r9"}, {"property_id", "est"}, {"base", nullptr}, {"value", "1"}},
            "row_missing", "no row r9");
        row("cell of a missing property", "table.cell_set", {{"row_id", "r1"}, {"property_id", "zz"}, {"base", nullptr}, {"value", "1"}},
            "property_missing", "no property zz");
        row("invalid number", "table.cell_set", {{"row_id", "r1"}, {"property_id", "est"}, {"base", "3"}, {"value", "1e3"}},
            "invalid_value", "not an exact number", {QStringLiteral("r1")});
        row("changed cell", "table.cell_set", {{"row_id", "r1"}, {"property_id", "est"}, {"base", "4"}, {"value", "5"}},
            "cell_conflict", "this cell changed since it was read", {QStringLiteral("r1")});
        row("existing row", "table.row_insert", {{"row_id", "r1"}, {"after_row_id", nullptr}, {"props", json::object()}},
            "row_exists", "row r1 exists");
        row("header row as anchor", "table.row_insert", {{"row_id", "r3"}, {"after_row_id", "h"}, {"props", json::object()}},
            "anchor_missing", "anchor rows are records");
        row("missing anchor", "table.row_insert", {{"row_id", "r3"}, {"after_row_id", "r9"}, {"props", json::object()}},
            "anchor_missing", "no row r9");
        row("empty value of a missing property", "table.row_insert",
            {{"row_id", "r3"}, {"after_row_id", nullptr}, {"props", {{"zz", nullptr}}}}, "property_missing", "no property zz");
        row("restored row of another id", "table.row_insert",
            {{"row_id", "r3"}, {"after_row_id", nullptr}, {"props", json::object()}, {"restore_row", {{"id", "r4"}, {"type", "table_row"}}}},
            "invalid_command", "restored row identity or fields are invalid");
        row("restored row too tall", "table.row_insert",
            {{"row_id", "r3"}, {"after_row_id", nullptr}, {"props", json::object()},
             {"restore_row", {{"id", "r3"}, {"type", "table_row"}, {"attrs", {{"min_height", 481}}}}}},
            "invalid_command", "restored row height is invalid");
        row("restored row page not a UUID", "table.row_insert",
            {{"row_id", "r3"}, {"after_row_id", nullptr}, {"props", json::object()},
             {"restore_row", {{"id", "r3"}, {"type", "table_row"}, {"attrs", {{"page", "p"}}}}}},
            "invalid_command", "restored row page is invalid");
        row("move the header row", "table.row_move", {{"row_id", "h"}, {"after_row_id", nullptr}}, "header_row_protected",
            "the header row is not a record");
        row("move after the header row", "table.row_move", {{"row_id", "r2"}, {"after_row_id", "h"}}, "anchor_missing", "no row h");
        row("row its own anchor", "table.row_move", {{"row_id", "r2"}, {"after_row_id", "r2"}}, "invalid_command",
            "a row cannot be its own anchor");
        row("page changed", "table.row_page_set", {{"row_id", "r1"}, {"base", "p"}, {"page", "q"}}, "page_conflict",
            "this row's page changed");
        row("second title", "table.property_insert", {{"property", {{"id", "t2"}, {"name", "T"}, {"type", "title"}}}, {"after_property_id", "title"}},
            "title_protected", "a table has exactly one Title property");
        row("existing property", "table.property_insert", {{"property", {{"id", "est"}, {"name", "T"}, {"type", "text"}}}, {"after_property_id", "title"}},
            "property_exists", "property est exists");
        row("options on a text property", "table.property_insert",
            {{"property", {{"id", "p"}, {"name", "P"}, {"type", "text"}, {"options", json::array()}}}, {"after_property_id", "title"}},
            "invalid_command", "only Select and Multi-select properties have options");
        row("duplicate option", "table.property_insert",
            {{"property", {{"id", "p"}, {"name", "P"}, {"type", "select"}, {"options", {{{"id", "o"}, {"name", "A"}}, {{"id", "o"}, {"name", "B"}}}}}},
             {"after_property_id", "title"}},
            "invalid_command", "duplicate option o");
        row("unknown colour", "table.property_insert",
            {{"property", {{"id", "p"}, {"name", "P"}, {"type", "select"}, {"options", {{{"id", "o"}, {"name", "A"}, {"color", "red"}}}}}},
             {"after_property_id", "title"}},
            "invalid_command", "unknown option color red");
        row("too narrow", "table.property_insert",
            {{"property", {{"id", "p"}, {"name", "P"}, {"type", "text"}, {"width", 47.5}}}, {"after_property_id", "title"}},
            "invalid_command", "a width is 48...960 points");
        row("unknown type", "table.property_insert",
            {{"property", {{"id", "p"}, {"name", "P"}, {"type", "formula"}}}, {"after_property_id", "title"}},
            "invalid_command", "unknown property type formula");
        row("missing property anchor", "table.property_insert",
            {{"property", {{"id", "p"}, {"name", "P"}, {"type", "text"}}}, {"after_property_id", "zz"}}, "anchor_missing", "no property zz");
        row("delete the title", "table.property_delete", {{"property_id", "title"}, {"expected_rev", 0}}, "title_protected",
            "the Title property cannot be deleted");
        row("stale property revision", "table.property_delete", {{"property_id", "est"}, {"expected_rev", 0}}, "stale_revision",
            "expected revision 0, found 2");
        row("move the title", "table.property_move", {{"property_id", "title"}, {"expected_rev", 0}, {"after_property_id", "est"}},
            "title_protected", "the Title property stays first");
        row("existing view", "table.view_create", {{"view", viewJSON("v1", "list")}}, "view_exists", "view v1 exists");
        row("board without grouping", "table.view_create", {{"view", viewJSON("v3", "board")}}, "invalid_view",
            "a Board groups by a Select or Checkbox property");
        row("grouped by text", "table.view_create",
            {{"view", viewJSON("v3", "list", {{"property_id", "title"}, {"show_empty", true}})}}, "invalid_view",
            "group by a Select or Checkbox property");
        json badCondition = viewJSON("v3", "list");
        badCondition["filters"]["items"].push_back({{"id", "c"}, {"property_id", "est"}, {"operator", "between"}, {"value", {{"from", "10"}, {"to", "2"}}}});
        row("range high to low", "table.view_create", {{"view", badCondition}}, "invalid_view", "a range runs low to high");
        row("view anchor missing", "table.view_create", {{"view", viewJSON("v3", "list")}, {"after_view_id", "v9"}}, "anchor_missing",
            "no view v9");
        row("retype the title", "table.property_update", {{"property_id", "title"}, {"expected_rev", 0}, {"patch", {{"type", "text"}}}},
            "title_protected", "the Title property cannot change type");
        row("retype without a preview", "table.property_update", {{"property_id", "est"}, {"expected_rev", 2}, {"patch", {{"type", "text"}}}},
            "stale_preview", "preview these values again before changing type");
        row("restore values without a retype", "table.property_update",
            {{"property_id", "est"}, {"expected_rev", 2}, {"patch", json::object()}, {"restore_values", {{"r1", "1"}}}},
            "invalid_command", "restore_values belongs to a guarded retype inverse");
        row("remove an option in use", "table.property_update",
            {{"property_id", "status"}, {"expected_rev", 0}, {"patch", {{"options", {{{"id", "done"}, {"name", "Done"}}}}}}},
            "option_in_use", "rows still use a removed option; choose a replacement or clear them", {QStringLiteral("r1")});
        row("remap to a missing option", "table.property_update",
            {{"property_id", "status"}, {"expected_rev", 0}, {"patch", json::object()}, {"option_remap", {{"todo", "gone"}}}},
            "option_missing", "no option gone");
    }
    void rejections()
    {
        QFETCH(JSONValue, kind);
        QFETCH(JSONValue, payload);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QStringList, rowIDs);
        Engine::Work work = fixtureWork();
        const auto step = Engine::step(work, command(kind.string().toLatin1().constData(), nlohmann::json(payload.toJson())));
        QVERIFY(!step);
        QCOMPARE(PactedTableRejection::codeName(step.error().code), code);
        QCOMPARE(step.error().message, message);
        QCOMPARE(step.error().rowIDs.value_or(QStringList()), rowIDs);
    }

    void lastViewAndLimits()
    {
        json oneView = attrsJSON();
        oneView["views"] = json::array({viewJSON("v1", "table")});
        Engine::Work work = fixtureWork(oneView);
        QCOMPARE(Engine::step(work, command("table.view_delete", {{"view_id", "v1"}, {"expected_rev", 0}})).error().message,
                 QStringLiteral("a table keeps at least one view"));
        for (int i = 0; i < 7; ++i) {
            json view = viewJSON("x", "list");
            view["id"] = QStringLiteral("extra%1").arg(i).toStdString();
            QVERIFY(Engine::step(work, command("table.view_create", {{"view", view}})));
        }
        QCOMPARE(Engine::step(work, command("table.view_create", {{"view", viewJSON("v9", "list")}})).error().message,
                 QStringLiteral("a table has at most 8 views"));
        for (int i = 0; i < 8; ++i) {
            const std::string id = "p" + std::to_string(i);
            QVERIFY(Engine::step(work, command("table.property_insert", {{"property", {{"id", id}, {"name", id}, {"type", "text"}}}, {"after_property_id", "title"}})));
        }
        QCOMPARE(Engine::step(work, command("table.property_insert", {{"property", {{"id", "p9"}, {"name", "x"}, {"type", "text"}}}, {"after_property_id", "title"}}))
                     .error().message,
                 QStringLiteral("a table has at most 12 properties"));
    }

    void thousandRecordRows()
    {
        Engine::Work work = fixtureWork();
        for (int i = 0; work.dataRows().size() < 1000; ++i)
            QVERIFY(Engine::step(work, command("table.row_insert", {{"row_id", "n" + std::to_string(i)}, {"after_row_id", nullptr}, {"props", json::object()}})));
        const auto refused = Engine::step(work, command("table.row_insert", {{"row_id", "last"}, {"after_row_id", nullptr}, {"props", json::object()}}));
        QCOMPARE(refused.error().message, QStringLiteral("a table holds at most 1000 rows"));
    }

    void resolvingBlocks_data()
    {
        QTest::addColumn<JSONValue>("attrs");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("a paragraph") << js(attrsJSON()) << "paragraph" << "not a table";
        QTest::newRow("a plain grid") << js({{"width", 2}}) << "table" << "adopt this grid first";
        json later = attrsJSON();
        later["table_schema"] = "pacted.table/2";
        QTest::newRow("a later format") << js(later) << "table" << "Update Pacted to edit this table.";
        json broken = attrsJSON();
        broken.erase("header_row_id");
        QTest::newRow("a malformed table") << js(broken) << "table" << "malformed table";
    }
    void resolvingBlocks()
    {
        QFETCH(JSONValue, attrs);
        QFETCH(QString, type);
        QFETCH(QString, message);
        PactedDocBlock block(QStringLiteral("b"), type);
        block.attrs = attrs.object();
        const auto work = Engine::work(block);
        QVERIFY(!work);
        QCOMPARE(work.error().message, message);
    }

    void sourceDigestFollowsValuesNotOrder()
    {
        Engine::Work work = fixtureWork();
        const QString digest = retypeDigest(work, "est");
        QCOMPARE(digest.size(), 64);
        QVERIFY(Engine::step(work, command("table.row_move", {{"row_id", "r2"}, {"after_row_id", nullptr}})));
        QVERIFY(Engine::step(work, command("table.cell_set", {{"row_id", "r2"}, {"property_id", "status"}, {"base", nullptr}, {"value", "done"}})));
        QCOMPARE(retypeDigest(work, "est"), digest);
        QVERIFY(Engine::step(work, command("table.cell_set", {{"row_id", "r2"}, {"property_id", "est"}, {"base", nullptr}, {"value", "1"}})));
        QVERIFY(retypeDigest(work, "est") != digest);
    }

    void settingNullOnARowWithoutPropsWritesAnEmptyObject()
    {
        PactedDocBlock row(QStringLiteral("r"), QStringLiteral("table_row"));
        Engine::setRowValue(row, QStringLiteral("p"), JSONValue());
        QCOMPARE(row.attr(QStringLiteral("props")), JSONValue(JSONObject()));
    }

    void retypePreview()
    {
        const PactedDocBlock table = typedTable();
        const auto preview = Engine::previewRetype(table, QStringLiteral("title"), QStringLiteral("number"), std::nullopt);
        QVERIFY(preview);
        QCOMPARE(preview->failures.size(), size_t(2));
        QCOMPARE(preview->failures[0].reason, QStringLiteral("is not a number"));
        QCOMPARE(preview->sourceDigest, Engine::sourceDigest(table, QStringLiteral("title")));
        PactedDocBlock bare(QStringLiteral("t"), QStringLiteral("table"));
        QCOMPARE(Engine::previewRetype(bare, QStringLiteral("x"), QStringLiteral("text"), std::nullopt).error().message,
                 QStringLiteral("table has no attrs"));
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("fromType");
        QTest::addColumn<QString>("toType");
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<JSONValue>("converted");
        QTest::addColumn<QString>("failure");
        const auto row = [](const char *name, const char *from, const char *to, json value, json converted, const char *failure = "") {
            QTest::newRow(name) << QString::fromLatin1(from) << QString::fromLatin1(to) << js(value) << js(converted)
                                << QString::fromLatin1(failure);
        };
        row("text to number", "text", "number", runsOf(" 07.50 "), "7.5");
        row("word to number", "text", "number", runsOf("seven"), nullptr, "is not a number");
        row("bold text to number", "text", "number", json::array({{{"t", "7"}, {"marks", {"bold"}}}}), nullptr, "has formatting");
        row("ticked box to text", "checkbox", "text", true, runsOf("Yes"));
        row("unticked box to text", "checkbox", "text", false, nullptr);
        row("two options to one", "multi_select", "select", json::array({"a", "b"}), nullptr, "holds more than one option");
        row("one option to one", "multi_select", "select", json::array({"b"}), "b");
        row("option names to options", "text", "multi_select", runsOf("B, A,,"), json::array({"a", "b"}));
        row("unknown option name", "text", "multi_select", runsOf("D"), nullptr, "matches no option");
        row("accented yes to a box", "text", "checkbox", runsOf("Y\u00c9S"), true);
        row("other word to a box", "text", "checkbox", runsOf("Oui"), nullptr, "is not yes or no");
        row("true to a box", "text", "checkbox", runsOf("True"), true);
        row("link to text", "link", "text", "https://e.org", json::array({{{"t", "https://e.org"}, {"marks", {"link"}}, {"href", "https://e.org"}}}));
        row("linked text to a link", "text", "link", json::array({{{"t", "https://e.org"}, {"marks", {"link"}}, {"href", "https://e.org"}}}), "https://e.org");
        row("text linking elsewhere", "text", "link", json::array({{{"t", "https://e.org"}, {"href", "https://f.org"}}}), nullptr,
            "has a different link destination");
        row("date text", "text", "date", runsOf("2024-02-29"), "2024-02-29");
        row("bad date text", "text", "date", runsOf("2023-02-29"), nullptr, "is not a date");
    }
    void conversions()
    {
        QFETCH(QString, fromType);
        QFETCH(QString, toType);
        QFETCH(JSONValue, value);
        QFETCH(JSONValue, converted);
        QFETCH(QString, failure);
        const auto options = PactedTableCoding::columnFromJSON(js(attrsJSON()["columns"][3]))->options;
        PactedTableColumn from{QStringLiteral("p"), QStringLiteral("P"), fromType, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}};
        PactedTableColumn to = from;
        to.type = toType;
        if (fromType.contains(QLatin1String("select")))
            from.options = options;
        if (toType.contains(QLatin1String("select")))
            to.options = options;
        const auto result = Engine::convertValue(from, to, value);
        if (failure.isEmpty()) {
            QVERIFY2(result, qPrintable(result ? QString() : result.error()));
            QCOMPARE(CollabCanonical::encode(*result), CollabCanonical::encode(converted));
        } else {
            QVERIFY(!result);
            QCOMPARE(result.error(), failure);
        }
    }
};

QTEST_GUILESS_MAIN(DocumentTableEngineTest)
#include "tst_document_tableengine.moc"
