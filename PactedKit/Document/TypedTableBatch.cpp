#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableEngine.h"

#include <algorithm>
#include <set>

namespace pacted::PactedTableEngine {

namespace Cmd = PactedTableCommands;
using Code = PactedTableRejection::Code;

namespace {

const QString kCells = QStringLiteral("cells");

JSONValue oneRun(const QString &text) { return JSONArray{JSONValue(JSONObject{{QStringLiteral("t"), text}})}; }

void setOrRemove(JSONObject &attrs, const QString &key, std::optional<JSONValue> value)
{
    if (value)
        attrs.insert_or_assign(key, std::move(*value));
    else
        attrs.erase(key);
}

JSONValue projectedCells(const Work &work, const PactedDocBlock &row)
{
    if (row.id == work.attrs.headerRowID)
        return headerCells(work.attrs.columns);
    JSONArray cells;
    cells.reserve(work.attrs.columns.size());
    for (const auto &column : work.attrs.columns)
        cells.push_back(cellJSON(column, rowValue(row, column.id)));
    return cells;
}

struct ReplayState {
    qint64 metaRev = 0;
    QString defaultViewID;
    std::map<QString, qint64> properties;
    std::map<QString, qint64> views;
    QStringList viewOrder;
};

PactedTableCommand stampCommand(const PactedTableCommand &command, ReplayState &state)
{
    PactedTableCommand out = command;
    const auto replayed = [](std::map<QString, qint64> &revs, const QString &id, qint64 own) {
        const auto it = revs.find(id);
        return it == revs.end() ? own : it->second;
    };
    std::visit(
        [&](auto &c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Cmd::Update>) {
                c.expectedRev = state.metaRev;
                state.metaRev = c.expectedRev + 1;
                if (c.defaultViewID)
                    state.defaultViewID = *c.defaultViewID;
            } else if constexpr (std::is_same_v<C, Cmd::PropertyInsert>) {
                state.properties[c.property.id] = c.property.rev.value_or(0);
            } else if constexpr (std::is_same_v<C, Cmd::PropertyUpdate> || std::is_same_v<C, Cmd::PropertyMove>) {
                c.expectedRev = replayed(state.properties, c.propertyID, c.expectedRev);
                state.properties[c.propertyID] = c.expectedRev + 1;
            } else if constexpr (std::is_same_v<C, Cmd::PropertyDelete>) {
                c.expectedRev = replayed(state.properties, c.propertyID, c.expectedRev);
                state.properties.erase(c.propertyID);
            } else if constexpr (std::is_same_v<C, Cmd::ViewCreate>) {
                state.views[c.view.id] = c.view.rev.value_or(0);
                const qsizetype after = c.afterViewID ? state.viewOrder.indexOf(*c.afterViewID) : -1;
                state.viewOrder.insert(after + 1, c.view.id);
            } else if constexpr (std::is_same_v<C, Cmd::ViewUpdate>) {
                c.expectedRev = replayed(state.views, c.viewID, c.expectedRev);
                state.views[c.viewID] = c.expectedRev + 1;
            } else if constexpr (std::is_same_v<C, Cmd::ViewDelete>) {
                c.expectedRev = replayed(state.views, c.viewID, c.expectedRev);
                state.views.erase(c.viewID);
                state.viewOrder.removeAll(c.viewID);
                if (state.defaultViewID == c.viewID) {
                    if (!state.viewOrder.isEmpty())
                        state.defaultViewID = state.viewOrder.front();
                    state.metaRev += 1;
                }
            }
        },
        out.payload);
    return out;
}

void appendOnce(QStringList &list, const QStringList &ids)
{
    for (const QString &id : ids) {
        if (!list.contains(id))
            list.append(id);
    }
}

} // namespace

JSONValue headerCells(const std::vector<PactedTableColumn> &columns)
{
    JSONArray cells;
    for (const auto &column : columns)
        cells.push_back(column.name.isEmpty() ? JSONValue(JSONArray()) : oneRun(column.name));
    return cells;
}

JSONValue cellJSON(const PactedTableColumn &column, const JSONValue &value)
{
    const auto type = column.propertyType();
    if ((type == PactedTablePropertyType::title || type == PactedTablePropertyType::text) && value.isArray()
        && PactedTableText::isRunArray(value))
        return value;
    if (type == PactedTablePropertyType::link && value.isString() && !value.string().isEmpty())
        return JSONArray{JSONValue(JSONObject{{QStringLiteral("t"), value.string()},
                                              {QStringLiteral("href"), value.string()},
                                              {QStringLiteral("marks"), JSONArray{QStringLiteral("link")}}})};
    const QString text = PactedTableText::cellText(column, value);
    return text.isEmpty() ? JSONValue(JSONArray()) : oneRun(text);
}

void project(Work &work, const std::optional<QSet<QString>> &rowIDs)
{
    const auto &columns = work.attrs.columns;
    JSONObject &grid = work.attrs.extra;
    grid.insert_or_assign(QStringLiteral("width"), double(columns.size()));
    grid.insert_or_assign(QStringLiteral("header_row"), true);
    const bool anyWidth = std::any_of(columns.begin(), columns.end(), [](const auto &c) { return c.width.has_value(); });
    std::optional<JSONValue> widths;
    if (anyWidth) {
        const auto defaultWidth = [](const PactedTableColumn &c) { return c.type == QLatin1String("title") ? 240.0 : 160.0; };
        std::vector<double> values;
        for (const auto &column : columns)
            values.push_back(column.width.value_or(defaultWidth(column)));
        double sum = 0;
        for (double v : values)
            sum += v;
        // Stored widths may come from any writer; fractions of a sum that is
        // not positive would be meaningless, so the defaults stand in.
        if (!(sum > 0)) {
            sum = 0;
            for (size_t i = 0; i < columns.size(); ++i)
                sum += values[i] = defaultWidth(columns[i]);
        }
        JSONArray fractions;
        for (double v : values)
            fractions.emplace_back(v / sum);
        widths = JSONValue(std::move(fractions));
    }
    setOrRemove(grid, QStringLiteral("col_widths"), widths);
    const bool anyAlign = std::any_of(columns.begin(), columns.end(), [](const auto &c) { return c.align.has_value(); });
    std::optional<JSONValue> alignments;
    if (anyAlign) {
        JSONArray list;
        for (const auto &column : columns)
            list.emplace_back(column.align.value_or(QStringLiteral("leading")));
        alignments = JSONValue(std::move(list));
    }
    setOrRemove(grid, QStringLiteral("alignments"), alignments);
    if (!work.table.children)
        return;
    for (auto &row : *work.table.children) {
        if (row.id != work.attrs.headerRowID && rowIDs && !rowIDs->contains(row.id))
            continue;
        JSONValue cells = projectedCells(work, row);
        if (!row.attrs)
            row.attrs = JSONObject();
        row.attrs->insert_or_assign(kCells, std::move(cells));
    }
}

QStringList staleProjectionRows(const PactedDocBlock &table)
{
    const auto attrs = PactedTableCoding::typedTableAttrs(table);
    if (!attrs)
        return {};
    const Work work{table, *attrs};
    QStringList stale;
    for (const auto &row : table.children.value_or(PactedDocBlocks())) {
        const QString stored = CollabCanonical::encode(row.attr(kCells));
        if (!PactedTableText::sameScalars(stored, CollabCanonical::encode(projectedCells(work, row))))
            stale.append(row.id);
    }
    return stale;
}

PactedTableDecoded<PactedDocBlock> canonicalBlock(const PactedDocBlock &table)
{
    if (!table.attrs)
        return tl::unexpected(PactedTableDecodeError{QStringLiteral("table has no attrs")});
    auto attrs = PactedTableAttrs::fromAttrs(*table.attrs);
    if (!attrs)
        return tl::unexpected(attrs.error());
    Work work{table, std::move(*attrs)};
    project(work);
    return work.block();
}

std::vector<PactedTableCommand> stampInverse(const PactedTableAttrs &after, std::vector<PactedTableCommand> inverse)
{
    ReplayState state;
    state.metaRev = after.metaRev.value_or(0);
    state.defaultViewID = after.defaultViewID;
    for (const auto &column : after.columns)
        state.properties[column.id] = column.rev.value_or(0);
    for (const auto &view : after.views) {
        state.views[view.id] = view.rev.value_or(0);
        state.viewOrder.append(view.id);
    }
    for (auto &command : inverse)
        command = stampCommand(command, state);
    return inverse;
}

PactedTableResult<PactedTableApplied> run(const std::vector<PactedTableCommand> &commands, const PactedDocBlock &table)
{
    auto resolved = work(table);
    if (!resolved)
        return tl::unexpected(resolved.error());
    Work &w = *resolved;
    std::vector<std::vector<PactedTableCommand>> groups;
    PactedTableAffected affected;
    std::set<PactedTableInvalidation> invalidations;
    QSet<QString> projectSet;
    bool projectAll = false;
    for (size_t i = 0; i < commands.size(); ++i) {
        auto step = PactedTableEngine::step(w, commands[i]);
        if (!step) {
            PactedTableRejection rejection = step.error();
            rejection.index = int(i);
            return tl::unexpected(rejection);
        }
        groups.push_back(std::move(step->inverse));
        appendOnce(affected.rows, step->rows);
        appendOnce(affected.properties, step->properties);
        appendOnce(affected.views, step->views);
        invalidations.insert(step->invalidations.begin(), step->invalidations.end());
        affected.table = affected.table || step->table;
        if (step->project) {
            for (const QString &id : *step->project)
                projectSet.insert(id);
        } else {
            projectAll = true;
        }
    }
    if (projectAll)
        project(w);
    else
        project(w, projectSet);
    PactedTableApplied applied;
    applied.table = w.block();
    const QString text = CollabCanonical::encodeArray({applied.table});
    if (text.toUtf8().size() > PactedTableLimits::maxTableBytes) {
        PactedTableRejection rejection{Code::limitExceeded, QStringLiteral("this table would pass 1 MiB"), std::nullopt,
                                       std::nullopt};
        if (!commands.empty())
            rejection.index = int(commands.size() - 1);
        return tl::unexpected(rejection);
    }
    std::vector<PactedTableCommand> inverse;
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        inverse.insert(inverse.end(), group->begin(), group->end());
    applied.inverse = stampInverse(w.attrs, std::move(inverse));
    applied.affected = std::move(affected);
    applied.invalidations.assign(invalidations.begin(), invalidations.end());
    return applied;
}

} // namespace pacted::PactedTableEngine
