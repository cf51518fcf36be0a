#include "PactedKit/Document/NotePublishPreview.h"
#include "PactedKit/Document/TypedTable.h"

#include <QtTest/QtTest>

#include <nlohmann/json.hpp>

using namespace pacted;
using nlohmann::json;
using Rows = std::vector<NotePublishPreview::Row>;

namespace {

json runs(const char *text) { return json::array({{{"t", text}}}); }

json columns()
{
    return json::array({
        {{"id", "name"}, {"name", "Name"}, {"type", "title"}},
        {{"id", "n"}, {"name", "Miles"}, {"type", "number"}},
        {{"id", "s"},
         {"name", "Status"},
         {"type", "select"},
         {"options", json::array({{{"id", "todo"}, {"name", "To do"}},
                                  {{"id", "doing"}, {"name", "Doing"}},
                                  {{"id", "done"}, {"name", "Done"}}})}},
        {{"id", "c"}, {"name", "Booked"}, {"type", "checkbox"}},
        {{"id", "m"},
         {"name", "Tags"},
         {"type", "multi_select"},
         {"options", json::array({{{"id", "a"}, {"name", "Alpha"}}, {{"id", "b"}, {"name", "Beta"}}})}},
        {{"id", "d"}, {"name", "When"}, {"type", "date"}},
    });
}

json view(json changes = json::object())
{
    json v = {{"id", "v1"},
              {"name", "Table"},
              {"kind", "table"},
              {"filters", {{"id", "root"}, {"match", "all"}, {"items", json::array()}}},
              {"sorts", json::array()},
              {"group_by", nullptr},
              {"visible_property_ids", json::array({"name", "n", "s", "c", "m", "d"})},
              {"property_order", json::array()}};
    v.update(changes);
    return v;
}

json attrs(json views = json::array({view()}), json changes = json::object())
{
    json a = {{"table_schema", "pacted.table/1"}, {"name", "Trips"}, {"columns", columns()},
              {"views", views},                  {"default_view_id", "v1"}, {"header_row_id", "h"}};
    a.update(changes);
    return a;
}

json row(const char *id, json props, const char *type = "table_row")
{
    json r = {{"id", id}, {"type", type}};
    if (!props.is_null())
        r["attrs"] = {{"props", props}};
    return r;
}

json headerRow() { return row("h", {{"name", runs("Header is no record")}}); }

PactedDocBlock block(json attributes, json rows, const char *type = "table")
{
    json children = json::array({headerRow()});
    for (const auto &r : rows)
        children.push_back(r);
    json b = {{"id", "t"}, {"type", type}, {"children", children}};
    if (!attributes.is_null())
        b["attrs"] = attributes;
    auto decoded = PactedDocCoding::blockFromJson(b);
    if (!decoded)
        qFatal("test block does not decode: %s", qPrintable(decoded.error().description()));
    return *decoded;
}

json fourTrips()
{
    return json::array({
        row("r1", {{"name", runs("Oslo")}, {"n", "12.5"}, {"s", "done"}, {"c", true}}),
        row("r2", {{"name", runs("Bergen")}, {"n", "-3"}, {"s", "todo"}}),
        row("r3", {{"name", runs("Tromsø")}, {"n", "40"}}),
        row("r4", {{"name", runs("Ålesund")}, {"n", "7"}, {"s", "todo"}, {"c", false}}),
    });
}

Rows preview(const PactedDocBlock &b, int budget)
{
    return NotePublishPreview::typedTableRows(b, budget).value_or(Rows());
}

// One line a row, cells joined with " | ", a leading "#" on header cells.
QStringList lines(const Rows &rows)
{
    QStringList out;
    for (const auto &r : rows) {
        QStringList cells;
        for (const auto &cell : r)
            cells.append(cell.isHeader ? QStringLiteral("#") + cell.text : cell.text);
        out.append(cells.join(QStringLiteral(" | ")));
    }
    return out;
}

// The first cell of every data row.
QStringList firstColumn(const Rows &rows)
{
    QStringList out;
    for (size_t i = 1; i < rows.size(); ++i)
        out.append(rows[i].empty() ? QStringLiteral("<no cells>") : rows[i][0].text);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(json)

class ServiceAPIPublishPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void noTypedRows_data()
    {
        QTest::addColumn<json>("attributes");
        QTest::addColumn<QString>("type");
        QTest::newRow("plain table without schema")
            << json{{"columns", json::array()}, {"header_row_id", "h"}} << QStringLiteral("table");
        QTest::newRow("no attributes") << json() << QStringLiteral("table");
        QTest::newRow("another schema") << attrs(json::array({view()}), {{"table_schema", "pacted.table/2"}})
                                        << QStringLiteral("table");
        QTest::newRow("unknown property type")
            << attrs(json::array({view()}), {{"columns", json::array({{{"id", "x"}, {"name", "X"}, {"type", "rating"}}})}})
            << QStringLiteral("table");
        QTest::newRow("unknown view kind") << attrs(json::array({view({{"kind", "calendar"}})}))
                                           << QStringLiteral("table");
        QTest::newRow("default view names no view") << attrs(json::array({view()}), {{"default_view_id", "gone"}})
                                                    << QStringLiteral("table");
        QTest::newRow("typed but does not read (no group_by)")
            << attrs(json::array({[] {
                   json v = view();
                   v.erase("group_by");
                   return v;
               }()}))
            << QStringLiteral("table");
        QTest::newRow("not a table block") << attrs() << QStringLiteral("paragraph");
    }
    void noTypedRows()
    {
        QFETCH(json, attributes);
        QFETCH(QString, type);
        const auto b = block(attributes, fourTrips(), qPrintable(type));
        QVERIFY(!NotePublishPreview::typedTableRows(b, 10).has_value());
    }

    void budget_data()
    {
        QTest::addColumn<int>("budget");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("header alone") << 1 << QStringList();
        QTest::newRow("below one still gives the header") << 0 << QStringList();
        QTest::newRow("two data rows of four") << 3 << QStringList{"Oslo", "Bergen"};
        QTest::newRow("room for all") << 9 << QStringList{"Oslo", "Bergen", "Tromsø", "Ålesund"};
    }
    void budget()
    {
        QFETCH(int, budget);
        QFETCH(QStringList, titles);
        const Rows rows = preview(block(attrs(), fourTrips()), budget);
        QVERIFY(!rows.empty());
        QCOMPARE(lines(rows).first(), QStringLiteral("#Name | #Miles | #Status | #Booked | #Tags | #When"));
        QCOMPARE(firstColumn(rows), titles);
    }

    void cellTextsPerType()
    {
        const json rows = json::array({
            row("r1", {{"name", runs("Oslo")},
                       {"n", "12.5"},
                       {"s", "doing"},
                       {"c", true},
                       {"m", json::array({"b", "a", "a"})},
                       {"d", "2026-12-01"}}),
            row("r2", nullptr),
            row("r3", {{"name", "plain text is no run"}, {"s", "deleted"}, {"m", json::array()}}),
        });
        const QStringList expected{
            "#Name | #Miles | #Status | #Booked | #Tags | #When",
            "Oslo | 12.5 | Doing | Yes | Alpha, Beta | 2026-12-01",
            " |  |  | No |  | ",
            " |  |  | No |  | ",
        };
        QCOMPARE(lines(preview(block(attrs(), rows), 10)), expected);
    }

    void viewOrderAndVisibility()
    {
        // Shown properties follow the view's order, the rest in table order;
        // the first property always leads; hidden and stale ids are dropped.
        const json v = view({{"visible_property_ids", json::array({"d", "c", "n", "gone"})},
                             {"property_order", json::array({"c", "gone", "s"})}});
        const Rows rows = preview(block(attrs(json::array({v})), fourTrips()), 2);
        QCOMPARE(lines(rows), (QStringList{"#Name | #Booked | #Miles | #When", "Oslo | Yes | 12.5 | "}));
    }

    void viewHidingEveryPropertyKeepsTheTitle()
    {
        const json v = view({{"visible_property_ids", json::array()}});
        const Rows rows = preview(block(attrs(json::array({v})), fourTrips()), 3);
        QCOMPARE(lines(rows), (QStringList{"#Name", "Oslo", "Bergen"}));
    }

    void filtersAndSorts_data()
    {
        QTest::addColumn<json>("changes");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("select sort descending, empty last")
            << json{{"sorts", json::array({{{"property_id", "s"}, {"direction", "descending"}}})}}
            << QStringList{"Oslo", "Bergen", "Ålesund", "Tromsø"};
        QTest::newRow("numbers compare as decimals")
            << json{{"sorts", json::array({{{"property_id", "n"}, {"direction", "ascending"}}})}}
            << QStringList{"Bergen", "Ålesund", "Oslo", "Tromsø"};
        QTest::newRow("title ignores case and accents first")
            << json{{"sorts", json::array({{{"property_id", "name"}, {"direction", "ascending"}}})}}
            << QStringList{"Ålesund", "Bergen", "Oslo", "Tromsø"};
        QTest::newRow("filter greater than")
            << json{{"filters",
                     {{"id", "root"},
                      {"match", "all"},
                      {"items", json::array({{{"id", "c1"}, {"property_id", "n"}, {"operator", "greater_than"}, {"value", "7"}}})}}}}
            << QStringList{"Oslo", "Tromsø"};
        QTest::newRow("condition on a deleted property is skipped")
            << json{{"filters",
                     {{"id", "root"},
                      {"match", "any"},
                      {"items", json::array({{{"id", "c1"}, {"property_id", "gone"}, {"operator", "is"}, {"value", "x"}}})}}}}
            << QStringList{"Oslo", "Bergen", "Tromsø", "Ålesund"};
        QTest::newRow("accent-blind contains")
            << json{{"filters",
                     {{"id", "root"},
                      {"match", "all"},
                      {"items", json::array({{{"id", "c1"}, {"property_id", "name"}, {"operator", "contains"}, {"value", "ALE"}}})}}}}
            << QStringList{"Ålesund"};
        QTest::newRow("unchecked includes no value")
            << json{{"filters",
                     {{"id", "root"},
                      {"match", "all"},
                      {"items", json::array({{{"id", "c1"}, {"property_id", "c"}, {"operator", "unchecked"}}})}}}}
            << QStringList{"Bergen", "Tromsø", "Ålesund"};
    }
    void filtersAndSorts()
    {
        QFETCH(json, changes);
        QFETCH(QStringList, titles);
        QCOMPARE(firstColumn(preview(block(attrs(json::array({view(changes)})), fourTrips()), 10)), titles);
    }

    void groupedViewListsGroupsInOrder()
    {
        const json v = view({{"group_by", {{"property_id", "s"}, {"show_empty", false}}},
                             {"sorts", json::array({{{"property_id", "n"}, {"direction", "descending"}}})}});
        // To do (by miles, high first), then Done, then the row without a status.
        QCOMPARE(firstColumn(preview(block(attrs(json::array({v})), fourTrips()), 10)),
                 (QStringList{"Ålesund", "Bergen", "Oslo", "Tromsø"}));
    }

    void rowInTwoGroupsShowsTwiceWithTheLaterBlock()
    {
        const json rows = json::array({
            row("r1", {{"name", runs("First")}, {"s", "todo"}}),
            row("r1", {{"name", runs("Second")}, {"s", "done"}}),
        });
        const json v = view({{"group_by", {{"property_id", "s"}, {"show_empty", false}}}});
        QCOMPARE(firstColumn(preview(block(attrs(json::array({v})), rows), 10)), (QStringList{"Second", "Second"}));
    }

    void rowsWithoutReadableValuesShowNoValueTexts()
    {
        const json rows = json::array({
            // Listed by the query but not a table-row block: no values.
            row("p1", {{"name", runs("Paragraph")}, {"c", true}}, "paragraph"),
            // Values that do not read (a number cell) give no values at all.
            row("r1", {{"name", runs("Unreadable")}, {"n", 42}, {"c", true}}),
        });
        const json v = view({{"visible_property_ids", json::array({"c"})}});
        QCOMPARE(lines(preview(block(attrs(json::array({v})), rows), 10)),
                 (QStringList{"#Name | #Booked", " | No", " | No"}));
    }

    void headerRowIsNeverData()
    {
        QCOMPARE(lines(preview(block(attrs(), json::array()), 5)),
                 QStringList{"#Name | #Miles | #Status | #Booked | #Tags | #When"});
        const auto result = PactedTableQuery::run(block(attrs(), fourTrips()), QStringLiteral("v1"));
        QVERIFY(result.has_value());
        QCOMPARE(result->totalRows, 4);
        QVERIFY(!result->rowIDs.contains(QStringLiteral("h")));
    }

    void checkboxGroups_data()
    {
        QTest::addColumn<bool>("showEmpty");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("empty groups dropped") << false << QStringList{"unchecked"};
        QTest::newRow("empty groups kept") << true << QStringList{"unchecked", "checked"};
    }
    void checkboxGroups()
    {
        QFETCH(bool, showEmpty);
        QFETCH(QStringList, keys);
        const json rows = json::array({row("r1", {{"c", "true"}}), row("r2", nullptr)});
        const json v = view({{"group_by", {{"property_id", "c"}, {"show_empty", showEmpty}}}});
        const auto result = PactedTableQuery::run(block(attrs(json::array({v})), rows), QStringLiteral("v1"));
        QVERIFY(result.has_value());
        QVERIFY(result->groups.has_value());
        QStringList actual;
        for (const auto &g : *result->groups)
            actual.append(g.key);
        QCOMPARE(actual, keys);
        QCOMPARE(result->rowIDs, (QStringList{"r1", "r2"}));
    }

    void queryFilters_data()
    {
        QTest::addColumn<json>("items");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("ignored");
        const auto cond = [](const char *id, const char *property, const char *op, json value = json()) {
            json c = {{"id", id}, {"property_id", property}, {"operator", op}};
            if (!value.is_null())
                c["value"] = value;
            return c;
        };
        const QStringList none;
        QTest::newRow("2 is not 2.5") << json::array({cond("c", "n", "equals", "2")}) << "all" << QStringList() << none;
        QTest::newRow("2.5 equals 2.5") << json::array({cond("c", "n", "equals", "2.5")}) << "all" << QStringList{"r1"} << none;
        QTest::newRow("-2.5 above -3") << json::array({cond("c", "n", "greater_than", "-3")}) << "all"
                                       << QStringList{"r1", "r2"} << none;
        QTest::newRow("below zero") << json::array({cond("c", "n", "less_than", "0")}) << "all" << QStringList{"r2"} << none;
        QTest::newRow("empty number differs") << json::array({cond("c", "n", "does_not_equal", "2.5")}) << "all"
                                              << QStringList{"r2", "r3"} << none;
        QTest::newRow("number range, ends included")
            << json::array({cond("c", "n", "between", {{"from", "-2.5"}, {"to", "2.5"}})}) << "all"
            << QStringList{"r1", "r2"} << none;
        QTest::newRow("date range, ends included")
            << json::array({cond("c", "d", "between", {{"from", "2026-01-01"}, {"to", "2026-01-31"}})}) << "all"
            << QStringList{"r1", "r2"} << none;
        QTest::newRow("empty date matches no date operator")
            << json::array({cond("c", "d", "before", "2027-01-01")}) << "all" << QStringList{"r1", "r2"} << none;
        QTest::newRow("select is not, no value included")
            << json::array({cond("c", "s", "is_not", "todo")}) << "all" << QStringList{"r2", "r3"} << none;
        QTest::newRow("title is, case and accents aside")
            << json::array({cond("c", "name", "is", "CAFE")}) << "all" << QStringList{"r1", "r2"} << none;
        QTest::newRow("is empty") << json::array({cond("c", "n", "is_empty")}) << "all" << QStringList{"r3"} << none;
        QTest::newRow("ignored nested group leaves the rest to decide")
            << json::array({{{"id", "g"}, {"match", "any"}, {"items", json::array({cond("x", "gone", "is", "a")})}},
                            cond("c", "s", "is", "todo")})
            << "all" << QStringList{"r1"} << QStringList{"x"};
        QTest::newRow("any with every condition ignored shows all")
            << json::array({cond("x", "c", "contains", "a"), cond("y", "m", "contains_all", json::array())}) << "any"
            << QStringList{"r1", "r2", "r3"} << QStringList{"x", "y"};
        QTest::newRow("a value where none is taken is ignored")
            << json::array({cond("x", "n", "is_empty", "1")}) << "all" << QStringList{"r1", "r2", "r3"}
            << QStringList{"x"};
        QTest::newRow("a number not in its normal text is ignored")
            << json::array({cond("x", "n", "equals", "02.50")}) << "all" << QStringList{"r1", "r2", "r3"}
            << QStringList{"x"};
    }
    void queryFilters()
    {
        QFETCH(json, items);
        QFETCH(QString, match);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, ignored);
        const json records = json::array({
            row("r1", {{"name", runs("Café")}, {"n", "2.5"}, {"d", "2026-01-01"}, {"s", "todo"}}),
            row("r2", {{"name", runs("cafe")}, {"n", "-2.5"}, {"d", "2026-01-31"}, {"s", "done"}}),
            row("r3", {{"name", runs("Tea")}}),
        });
        const json v = view({{"filters", {{"id", "root"}, {"match", match.toStdString()}, {"items", items}}}});
        const auto result = PactedTableQuery::run(block(attrs(json::array({v})), records), QStringLiteral("v1"));
        QVERIFY2(result.has_value(), result ? "" : qPrintable(result.error().description()));
        QCOMPARE(result->rowIDs, rows);
        QCOMPARE(result->ignoredConditionIDs, ignored);
        QCOMPARE(result->totalRows, 3);
    }

    void textHelpers()
    {
        QCOMPARE(PactedTableText::folded(QStringLiteral("\u00c5ngstr\u00f6m")), QStringLiteral("angstrom"));
        QCOMPARE(PactedTableText::folded(QStringLiteral("\u0130")), QStringLiteral("i"));
        QCOMPARE(PactedTableText::compare(QStringLiteral("a"), QStringLiteral("A")), 1);
        QCOMPARE(PactedTableText::compare(QStringLiteral("e"), QStringLiteral("\u00e9")), -1);
        QCOMPARE(PactedTableText::numberText(QStringLiteral("+007.50")), std::optional<QString>(QStringLiteral("7.5")));
        QCOMPARE(PactedTableText::numberText(QStringLiteral("-0.0")), std::optional<QString>(QStringLiteral("0")));
        QVERIFY(!PactedTableText::numberText(QStringLiteral("1.1234567")));
        QVERIFY(!PactedTableText::numberText(QStringLiteral("1e3")));
        QCOMPARE(PactedTableText::compareDecimals(QStringLiteral("10"), QStringLiteral("9.99")), 1);
        QCOMPARE(PactedTableText::compareDecimals(QStringLiteral("2.5"), QStringLiteral("2.50")), 0);
        QVERIFY(PactedTableText::isDate(QStringLiteral("2024-02-29")));
        QVERIFY(!PactedTableText::isDate(QStringLiteral("2023-02-29")));
    }
};

QTEST_GUILESS_MAIN(ServiceAPIPublishPreviewTest)
#include "tst_serviceapi_publishpreview.moc"
