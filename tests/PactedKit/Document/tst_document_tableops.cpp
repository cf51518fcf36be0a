#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableResults.h"

#include "TypedTableFixtures.h"

#include <QtTest/QTest>

Q_DECLARE_METATYPE(pacted::JSONValue)

using namespace pacted;
using namespace pacted::tabletest;

namespace {

JSONValue op(const char *kind, json payload)
{
    payload["kind"] = kind;
    if (!payload.contains("client_op_id"))
        payload["client_op_id"] = "c1";
    if (!payload.contains("block_id"))
        payload["block_id"] = "t1";
    return js(payload);
}

QString readError(const JSONValue &value)
{
    const auto read = PactedTableOp::fromJSON(value);
    return read ? QStringLiteral("<read>") : read.error().description();
}

QString canonical(const JSONValue &value) { return CollabCanonical::encode(value); }

const QString digest64 = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

} // namespace

class DocumentTableOpsTest : public QObject
{
    Q_OBJECT

private slots:
    // Every command read from its wire form and written back gives the same
    // object; unused keys of the operation object do not survive.
    void operationsRoundTrip_data()
    {
        QTest::addColumn<JSONValue>("wire");
        const json view = viewJSON("v3", "list");
        QTest::newRow("row delete") << op("table.row_delete", {{"row_id", "r1"}});
        QTest::newRow("row move to the top") << op("table.row_move", {{"row_id", "r1"}, {"after_row_id", nullptr}});
        QTest::newRow("row insert with page and restore")
            << op("table.row_insert", {{"row_id", "r9"},
                                       {"after_row_id", "r1"},
                                       {"props", {{"status", "todo"}, {"title", runsOf("X")}}},
                                       {"page", "p1"},
                                       {"restore_row", {{"id", "r9"}, {"type", "table_row"}, {"attrs", {{"cells", json::array()}}}}}});
        QTest::newRow("row page set clearing")
            << op("table.row_page_set", {{"row_id", "r1"}, {"base", "p1"}, {"page", nullptr}});
        QTest::newRow("cell set") << op("table.cell_set",
                                        {{"row_id", "r1"}, {"property_id", "tags"}, {"base", nullptr}, {"value", {"a", "b"}}});
        QTest::newRow("update") << op("table.update", {{"expected_rev", 3}, {"name", ""}, {"default_view_id", "v2"}});
        QTest::newRow("property insert with values")
            << op("table.property_insert", {{"property", {{"id", "p"}, {"name", "P"}, {"type", "text"}, {"width", 160.5}, {"x-extra", 1}}},
                                            {"after_property_id", "title"},
                                            {"values", {{"r1", runsOf("v")}}}});
        QTest::newRow("property update with every guard")
            << op("table.property_update",
                  {{"property_id", "est"},
                   {"expected_rev", 2},
                   {"patch", {{"type", "text"}, {"width", nullptr}, {"align", "center"}, {"options", json::array()}}},
                   {"expectedSourceDigest", digest64.toStdString()},
                   {"restore_values", {{"r1", "3"}}},
                   {"option_remap", {{"o1", nullptr}, {"o2", "o3"}}}});
        QTest::newRow("property delete") << op("table.property_delete", {{"property_id", "est"}, {"expected_rev", 0}});
        QTest::newRow("property move") << op("table.property_move",
                                             {{"property_id", "est"}, {"expected_rev", 2}, {"after_property_id", "title"}});
        QTest::newRow("view create") << op("table.view_create", {{"view", view}, {"after_view_id", "v1"}});
        json definition = view;
        definition["id"] = "view-a";
        definition.erase("rev");
        QTest::newRow("view update keeps an id inside the definition")
            << op("table.view_update", {{"view_id", "v1"}, {"expected_rev", 0}, {"view", definition}});
        QTest::newRow("view delete") << op("table.view_delete", {{"view_id", "v2"}, {"expected_rev", 4}});
        QTest::newRow("adopt") << op("table.adopt", {{"snapshot_hash", "h"},
                                                     {"name", "Grid"},
                                                     {"header_row_id", "h"},
                                                     {"columns", {{{"id", "c0"}, {"name", "Name"}, {"type", "title"}}}},
                                                     {"views", {view}},
                                                     {"default_view_id", "v3"}});
        QTest::newRow("create") << op("table.create", {{"block", {{"id", "t1"}, {"type", "table"}}}, {"after_id", "p0"}});
    }
    void operationsRoundTrip()
    {
        QFETCH(JSONValue, wire);
        const auto read = PactedTableOp::fromJSON(wire);
        QVERIFY2(read, qPrintable(readError(wire)));
        QCOMPARE(canonical(read->json()), canonical(wire));
        QCOMPARE(read->kind(), wire[QStringLiteral("kind")].string());
        const auto again = PactedTableOp::fromJSON(read->json());
        QVERIFY(again);
        QCOMPARE(*again, *read);
        QCOMPARE(qHash(*again), qHash(*read));
    }

    void unusedKeysAreDropped()
    {
        const auto read = PactedTableOp::fromJSON(op("table.row_delete", {{"row_id", "r1"}, {"junk", true}}));
        QVERIFY(read);
        QVERIFY(!read->json().count(QStringLiteral("junk")));
    }

    void readFailures_data()
    {
        QTest::addColumn<JSONValue>("wire");
        QTest::addColumn<QString>("message");
        const auto m = [](const char *text) { return QStringLiteral("pacted.table/1: ") + QString::fromUtf8(text); };
        QTest::newRow("not an object") << js(json::array()) << m("table op is not an object");
        QTest::newRow("no kind") << js({{"client_op_id", "c"}, {"block_id", "b"}}) << m("table op.kind must be a string");
        QTest::newRow("unknown kind") << op("table.merge", json::object()) << m("table.merge is not a table op");
        QTest::newRow("unknown kind, no client id")
            << js({{"kind", "table.merge"}, {"block_id", "b"}}) << m("table.merge.client_op_id must be a string");
        QTest::newRow("empty block id") << op("table.row_delete", {{"row_id", "r"}, {"block_id", ""}})
                                        << m("table.row_delete.block_id is empty");
        QTest::newRow("create with another block id")
            << op("table.create", {{"block", {{"id", "b2"}, {"type", "table"}}}})
            << m("table.create block.id must equal block_id");
        QTest::newRow("create without block") << op("table.create", json::object()) << m("table.create.block is missing");
        QTest::newRow("row insert without props or row id")
            << op("table.row_insert", {{"after_row_id", nullptr}}) << m("table.row_insert.props is missing");
        QTest::newRow("row insert without anchor")
            << op("table.row_insert", {{"row_id", "r"}, {"props", json::object()}})
            << m("table.row_insert.after_row_id must be an id or null");
        QTest::newRow("row insert with an empty anchor")
            << op("table.row_insert", {{"row_id", "r"}, {"after_row_id", ""}, {"props", json::object()}})
            << m("table.row_insert.after_row_id must be an id or null");
        QTest::newRow("row insert with a number value")
            << op("table.row_insert", {{"row_id", "r"}, {"after_row_id", nullptr}, {"props", {{"est", 42}}}})
            << m("a value must be text runs, a string, strings, a boolean or null");
        QTest::newRow("page set without base") << op("table.row_page_set", {{"row_id", "r"}, {"page", "p"}})
                                               << m("table.row_page_set needs base and page");
        QTest::newRow("update with a fractional revision") << op("table.update", {{"expected_rev", 1.5}})
                                                           << m("table.update.expected_rev must be a nonnegative integer");
        QTest::newRow("update with a negative revision") << op("table.update", {{"expected_rev", -1}})
                                                         << m("table.update.expected_rev must be a nonnegative integer");
        QTest::newRow("update with a null name") << op("table.update", {{"expected_rev", 1}, {"name", nullptr}})
                                                 << m("table.update.name must be a string");
        QTest::newRow("view delete with a fractional revision")
            << op("table.view_delete", {{"view_id", "v"}, {"expected_rev", 1.5}})
            << m("table.view_delete.expected_rev must be a nonnegative integer");
        QTest::newRow("upper-case digest")
            << op("table.property_update", {{"property_id", "p"}, {"expected_rev", 0}, {"patch", json::object()},
                                            {"expectedSourceDigest", digest64.toUpper().toStdString()}})
            << m("expectedSourceDigest must be lowercase SHA-256");
        QTest::newRow("short digest")
            << op("table.property_update", {{"property_id", "p"}, {"expected_rev", 0}, {"patch", json::object()},
                                            {"expectedSourceDigest", digest64.left(63).toStdString()}})
            << m("expectedSourceDigest must be lowercase SHA-256");
        QTest::newRow("remap to a number")
            << op("table.property_update",
                  {{"property_id", "p"}, {"expected_rev", 0}, {"patch", json::object()}, {"option_remap", {{"o1", 5}}}})
            << m("option_remap values are ids or null");
        QTest::newRow("patch missing") << op("table.property_update", {{"property_id", "p"}, {"expected_rev", 0}})
                                       << m("patch is missing");
        QTest::newRow("patch with an unknown key")
            << op("table.property_update", {{"property_id", "p"}, {"expected_rev", 0}, {"patch", {{"color", "x"}}}})
            << m("patch.color is unknown");
        QTest::newRow("patch align misspelt")
            << op("table.property_update", {{"property_id", "p"}, {"expected_rev", 0}, {"patch", {{"align", "Center"}}}})
            << m("patch.align Center is unknown");
        QTest::newRow("patch align a number")
            << op("table.property_update", {{"property_id", "p"}, {"expected_rev", 0}, {"patch", {{"align", 2}}}})
            << m("patch.align must be a string or null");
        QTest::newRow("patch null name")
            << op("table.property_update", {{"property_id", "p"}, {"expected_rev", 0}, {"patch", {{"name", nullptr}}}})
            << m("patch.name must be a string");
        QTest::newRow("property insert without property") << op("table.property_insert", {{"after_property_id", "t"}})
                                                          << m("property is missing");
        QTest::newRow("adopted number column")
            << op("table.adopt", {{"columns", {{{"id", "c"}, {"name", "N"}, {"type", "number"}}}}})
            << m("an adopted column is title or text");
        QTest::newRow("view update with a non-object view")
            << op("table.view_update", {{"view_id", "v"}, {"expected_rev", 0}, {"view", 1}}) << m("view is not an object");
        QTest::newRow("view create with four sorts")
            << op("table.view_create",
                  {{"view", [] {
                        json v = viewJSON("v", "table");
                        for (int i = 0; i < 4; ++i)
                            v["sorts"].push_back({{"property_id", "title"}, {"direction", "ascending"}});
                        return v;
                    }()}})
            << m("a view sorts by at most 3 rules");
    }
    void readFailures()
    {
        QFETCH(JSONValue, wire);
        QFETCH(QString, message);
        QCOMPARE(readError(wire), message);
    }

    void aBlockTheDocumentRefusesKeepsItsOwnError()
    {
        const auto read = PactedTableOp::fromJSON(op("table.create", {{"block", {{"type", "table"}}}}));
        QVERIFY(!read);
        QVERIFY(std::holds_alternative<PactedDocDecodeError>(read.error().error));
    }

    void patches_data()
    {
        QTest::addColumn<JSONValue>("wire");
        QTest::addColumn<bool>("isEmpty");
        QTest::newRow("nothing") << js(json::object()) << true;
        QTest::newRow("clear the width") << js({{"width", nullptr}}) << false;
        QTest::newRow("empty option list") << js({{"options", json::array()}}) << false;
        QTest::newRow("any type name") << js({{"type", "nonsense"}}) << false;
    }
    void patches()
    {
        QFETCH(JSONValue, wire);
        QFETCH(bool, isEmpty);
        const auto patch = PactedTablePropertyPatch::fromJSON(wire);
        QVERIFY(patch);
        QCOMPARE(patch->isEmpty(), isEmpty);
        QCOMPARE(canonical(patch->json()), canonical(wire));
    }

    void absentAndClearedWidthDiffer()
    {
        const auto cleared = PactedTablePropertyPatch::fromJSON(js({{"width", nullptr}}));
        const auto absent = PactedTablePropertyPatch::fromJSON(js(json::object()));
        QVERIFY(*cleared != *absent);
        PactedTablePropertyPatch guards;
        guards.expectedSourceDigest = digest64;
        guards.restoreValues = PactedTableRowValues{{QStringLiteral("r"), JSONValue(true)}};
        QVERIFY(guards.isEmpty());
        QCOMPARE(canonical(guards.json()), QStringLiteral("{}"));
    }

    void operationsDifferingInClientIDAreNotEqual()
    {
        const auto a = PactedTableOp::fromJSON(op("table.row_delete", {{"row_id", "r"}, {"client_op_id", "c1"}}));
        const auto b = PactedTableOp::fromJSON(op("table.row_delete", {{"row_id", "r"}, {"client_op_id", "c2"}}));
        QVERIFY(*a != *b);
    }

    void kindsInCommandOrder()
    {
        QCOMPARE(PactedTableOpKind::all().size(), 15);
        QCOMPARE(PactedTableOpKind::all().front(), QStringLiteral("table.create"));
        QCOMPARE(PactedTableOpKind::all().back(), QStringLiteral("table.view_delete"));
        QVERIFY(PactedTableOpKind::isTableOp(QStringLiteral("table.cell_set")));
        QVERIFY(!PactedTableOpKind::isTableOp(QStringLiteral("table.Cell_set")));
    }

    void rejectionCodesRoundTrip()
    {
        QSet<QString> names;
        for (const auto code : PactedTableRejection::allCodes()) {
            const QString name = PactedTableRejection::codeName(code);
            QCOMPARE(PactedTableRejection::codeFromName(name), std::optional(code));
            names.insert(name);
        }
        QCOMPARE(names.size(), 25);
        QCOMPARE(PactedTableRejection::codeName(PactedTableRejection::Code::headerRowProtected),
                 QStringLiteral("header_row_protected"));
        QVERIFY(!PactedTableRejection::codeFromName(QStringLiteral("staleRevision")));
        QCOMPARE(PactedTableTemplates::fromName(QStringLiteral("reading_list")), std::optional(PactedTableTemplate::readingList));
        QVERIFY(!PactedTableTemplates::fromName(QStringLiteral("readingList")));
        QCOMPARE(PactedTableInvalidations::fromName(QStringLiteral("meta")), std::optional(PactedTableInvalidation::meta));
    }

    void rejectionIndexZeroDiffersFromNone()
    {
        PactedTableRejection a{PactedTableRejection::Code::rowMissing, QStringLiteral("no row r"), std::nullopt, std::nullopt};
        PactedTableRejection b = a;
        b.index = 0;
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }

    // The format writes back what it reads, unknown keys at every level
    // included; a known key placed among the extras loses to the field.
    void tableAttributesRoundTrip()
    {
        json attrs = attrsJSON();
        attrs["x-table"] = 1;
        attrs["meta_rev"] = 4;
        attrs["columns"][1]["options"][0]["x-option"] = "o";
        attrs["columns"][0]["x-column"] = true;
        attrs["views"][0]["x-view"] = json::array();
        attrs["views"][0]["filters"]["x-group"] = 1;
        attrs["views"][0]["filters"]["items"].push_back(
            {{"id", "c1"}, {"property_id", "est"}, {"operator", "between"}, {"value", {{"from", "1"}, {"to", "2"}}}, {"x-condition", 0}});
        attrs["views"][0]["sorts"].push_back({{"property_id", "est"}, {"direction", "descending"}, {"x-sort", 1}});
        attrs["views"][1]["group_by"]["x-group-by"] = 2;
        const auto decoded = PactedTableAttrs::fromAttrs(js(attrs).object());
        QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().description()));
        QCOMPARE(canonical(PactedTableCoding::json(*decoded)), canonical(js(attrs)));

        PactedTableAttrs shadowed = *decoded;
        shadowed.extra.insert_or_assign(QStringLiteral("name"), QStringLiteral("shadow"));
        QCOMPARE(PactedTableCoding::json(shadowed).at(QStringLiteral("name")).string(), QStringLiteral("Tasks"));
    }

    void tableModes_data()
    {
        QTest::addColumn<JSONValue>("attrs");
        QTest::addColumn<int>("mode");
        QTest::newRow("no schema") << js({{"width", 3}}) << int(PactedTableMode::legacy);
        QTest::newRow("typed") << js(attrsJSON()) << int(PactedTableMode::typed);
        json later = attrsJSON();
        later["table_schema"] = "pacted.table/2";
        QTest::newRow("later schema") << js(later) << int(PactedTableMode::readOnly);
        json unknownType = attrsJSON();
        unknownType["columns"][1]["type"] = "formula";
        QTest::newRow("unknown property type") << js(unknownType) << int(PactedTableMode::readOnly);
        json unknownKind = attrsJSON();
        unknownKind["views"][0]["kind"] = "calendar";
        QTest::newRow("unknown view kind") << js(unknownKind) << int(PactedTableMode::readOnly);
        json noColumns = attrsJSON();
        noColumns.erase("columns");
        QTest::newRow("no columns") << js(noColumns) << int(PactedTableMode::readOnly);
    }
    void tableModes()
    {
        QFETCH(JSONValue, attrs);
        QFETCH(int, mode);
        QCOMPARE(int(PactedTableCoding::tableMode(attrs.object())), mode);
    }

    void defaultViewFallsBackToTheFirst()
    {
        json attrs = attrsJSON();
        attrs["default_view_id"] = "gone";
        const auto decoded = PactedTableAttrs::fromAttrs(js(attrs).object());
        QCOMPARE(PactedTableCoding::defaultView(*decoded)->id, QStringLiteral("v1"));
    }

    void cellValuePlainText()
    {
        const JSONValue runs = js(json::array({{{"t", "a"}}, {{"t", 5}}, "bare", {{"t", "b"}}}));
        QCOMPARE(PactedTableCoding::valuePlainText(runs), QStringLiteral("ab"));
    }
};

QTEST_GUILESS_MAIN(DocumentTableOpsTest)
#include "tst_document_tableops.moc"
