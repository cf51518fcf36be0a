#include "PactedKit/Records/DocRichText.h"

namespace pacted {

namespace DocRichText {

namespace {
JSONValue stringsValue(const QStringList &list)
{
    JSONArray out;
    out.reserve(size_t(list.size()));
    for (const QString &s : list)
        out.emplace_back(s);
    return JSONValue(std::move(out));
}
} // namespace

JSONValue jsonObject(const PactedDocTextRun &run)
{
    JSONObject out;
    out.insert_or_assign(QStringLiteral("t"), JSONValue(run.t));
    if (run.marks && !run.marks->isEmpty())
        out.insert_or_assign(QStringLiteral("marks"), stringsValue(*run.marks));
    if (run.href)
        out.insert_or_assign(QStringLiteral("href"), JSONValue(*run.href));
    if (run.color)
        out.insert_or_assign(QStringLiteral("color"), JSONValue(*run.color));
    if (run.refs)
        out.insert_or_assign(QStringLiteral("refs"), stringsValue(*run.refs));
    for (const auto &[key, value] : run.extra)
        out.try_emplace(key, value);
    return JSONValue(std::move(out));
}

JSONValue jsonArray(const PactedDocTextRuns &runs)
{
    JSONArray out;
    out.reserve(runs.size());
    for (const auto &run : runs)
        out.push_back(jsonObject(run));
    return JSONValue(std::move(out));
}

JSONValue runListsJSON(const std::vector<PactedDocTextRuns> &lists)
{
    JSONArray out;
    out.reserve(lists.size());
    for (const auto &runs : lists)
        out.push_back(jsonArray(runs));
    return JSONValue(std::move(out));
}

std::vector<PactedDocTextRuns> runsFromJSON(const JSONValue &value)
{
    std::vector<PactedDocTextRuns> lists;
    if (!value.isArray())
        return lists;
    for (const JSONValue &cell : value.array()) {
        PactedDocTextRuns runs;
        for (const JSONValue &element : cell.array()) {
            const std::optional<QString> t = element["t"].asString();
            if (!element.isObject() || !t)
                continue;
            PactedDocTextRun run;
            run.t = *t;
            run.marks = element["marks"].stringArray();
            run.href = element["href"].asString();
            run.color = element["color"].asString();
            run.refs = element["refs"].stringArray();
            runs.push_back(std::move(run));
        }
        lists.push_back(std::move(runs));
    }
    return lists;
}

} // namespace DocRichText

} // namespace pacted
