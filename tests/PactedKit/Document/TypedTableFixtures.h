#pragma once

// A small typed table shared by the table tests: a Title, a Status select, an
// Estimate number (revision 2) and a Tags multi-select; two views (a table
// and a board by Status); the header row "h" and the record rows "r1", "r2".

#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/JSONValue.h"

#include <nlohmann/json.hpp>

namespace pacted::tabletest {

using nlohmann::json;

inline JSONValue js(const json &value) { return JSONValue::fromJson(value); }

inline json runsOf(const char *text) { return json::array({json::object({{"t", text}})}); }

inline json emptyFilters(const char *id = "f") { return json::object({{"id", id}, {"match", "all"}, {"items", json::array()}}); }

inline json viewJSON(const char *id, const char *kind, json groupBy = nullptr)
{
    return json::object({{"id", id},
                         {"name", kind},
                         {"kind", kind},
                         {"filters", emptyFilters()},
                         {"sorts", json::array()},
                         {"group_by", groupBy},
                         {"visible_property_ids", json::array({"title", "status"})},
                         {"property_order", json::array()}});
}

inline json attrsJSON()
{
    return json::object(
        {{"table_schema", "pacted.table/1"},
         {"name", "Tasks"},
         {"columns",
          json::array({json::object({{"id", "title"}, {"name", "Name"}, {"type", "title"}}),
                       json::object({{"id", "status"},
                                     {"name", "Status"},
                                     {"type", "select"},
                                     {"options", json::array({json::object({{"id", "todo"}, {"name", "To do"}}),
                                                              json::object({{"id", "done"}, {"name", "Done"}})})}}),
                       json::object({{"id", "est"}, {"name", "Estimate"}, {"type", "number"}, {"rev", 2}}),
                       json::object({{"id", "tags"},
                                     {"name", "Tags"},
                                     {"type", "multi_select"},
                                     {"options", json::array({json::object({{"id", "a"}, {"name", "A"}}),
                                                              json::object({{"id", "b"}, {"name", "B"}}),
                                                              json::object({{"id", "c"}, {"name", "C"}})})}})})},
         {"views", json::array({viewJSON("v1", "table"),
                                viewJSON("v2", "board", json::object({{"property_id", "status"}, {"show_empty", false}}))})},
         {"default_view_id", "v1"},
         {"header_row_id", "h"}});
}

inline PactedDocBlock tableRow(const char *id, json props)
{
    JSONObject attrs{{QStringLiteral("cells"), JSONArray()}};
    if (!props.is_null())
        attrs.emplace(QStringLiteral("props"), js(props));
    return PactedDocBlock(QString::fromLatin1(id), QStringLiteral("table_row"), std::nullopt, std::nullopt,
                          std::move(attrs));
}

inline PactedDocBlock typedTable(json attrs = attrsJSON())
{
    PactedDocBlock table(QStringLiteral("t1"), QStringLiteral("table"));
    table.attrs = js(attrs).object();
    table.children = PactedDocBlocks{
        tableRow("h", nullptr),
        tableRow("r1", json::object({{"title", runsOf("Alpha")}, {"status", "todo"}, {"est", "3"}})),
        tableRow("r2", json::object({{"title", runsOf("Beta")}, {"tags", json::array({"a", "c"})}})),
    };
    return table;
}

} // namespace pacted::tabletest
