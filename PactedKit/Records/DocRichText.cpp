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

std::optional<PactedDocTextRun> runFromJSON(const JSONValue &element)
{
    const std::optional<QString> t = element[QStringLiteral("t")].asString();
    if (!element.isObject() || !t)
        return std::nullopt;
    PactedDocTextRun run;
    run.t = *t;
    run.marks = element[QStringLiteral("marks")].stringArray();
    run.href = element[QStringLiteral("href")].asString();
    run.color = element[QStringLiteral("color")].asString();
    run.refs = element[QStringLiteral("refs")].stringArray();
    // Keys another client wrote ride along, so rewriting a cell never loses them.
    for (const auto &[key, value] : element.object()) {
        if (key != QLatin1String("t") && key != QLatin1String("marks") && key != QLatin1String("href")
            && key != QLatin1String("color") && key != QLatin1String("refs"))
            run.extra.emplace(key, value);
    }
    return run;
}

std::vector<PactedDocTextRuns> runsFromJSON(const JSONValue &value)
{
    std::vector<PactedDocTextRuns> lists;
    if (!value.isArray())
        return lists;
    for (const JSONValue &cell : value.array()) {
        PactedDocTextRuns runs;
        for (const JSONValue &element : cell.array()) {
            if (auto run = runFromJSON(element))
                runs.push_back(std::move(*run));
        }
        lists.push_back(std::move(runs));
    }
    return lists;
}

} // namespace DocRichText

} // namespace pacted
