#include "PactedKit/Document/DocBlockSelection.h"

namespace pacted::DocBlockSelection {

QStringList blockIDs(const std::vector<BlockSpan> &spans, qint64 location, qint64 length)
{
    QStringList out;
    if (length <= 0) {
        for (const auto &span : spans) {
            if (span.range.location <= location && location <= span.range.location + span.range.length)
                return {span.blockID};
        }
        return out;
    }
    const qint64 end = location + length;
    for (const auto &span : spans) {
        const qint64 spanEnd = span.range.location + span.range.length;
        const bool overlaps = span.range.length > 0 && std::max(location, span.range.location) < std::min(end, spanEnd);
        const bool emptyInside = span.range.length == 0 && location < span.range.location && span.range.location < end;
        if (overlaps || emptyInside)
            out.append(span.blockID);
    }
    return out;
}

QStringList textBlockIDs(const std::vector<BlockSpan> &spans, qint64 location, qint64 length, const DocModel &model)
{
    QStringList out;
    for (const QString &id : blockIDs(spans, location, length)) {
        const PactedDocBlock *node = model.nodePointer(id);
        if (node && DocModel::isTextBearing(*node))
            out.append(id);
    }
    return out;
}

std::optional<SiblingRun> siblingRun(const QStringList &ids, const DocModel &model)
{
    std::vector<QStringList> paths;
    for (const QString &id : ids) {
        if (!model.contains(id) || !model.position(id))
            continue;
        QStringList path{id};
        for (auto parent = model.parentID(id); parent && model.contains(*parent); parent = model.parentID(*parent))
            path.prepend(*parent);
        paths.push_back(std::move(path));
    }
    if (paths.empty())
        return std::nullopt;
    qsizetype shortest = paths.front().size();
    for (const auto &path : paths)
        shortest = std::min(shortest, path.size());
    qsizetype common = shortest;
    for (const auto &path : paths) {
        qsizetype shared = 0;
        while (shared < std::min(common, path.size()) && path[shared] == paths.front()[shared])
            ++shared;
        common = shared;
    }
    const qsizetype level = std::min(shortest - 1, common);
    SiblingRun run;
    if (level > 0)
        run.parentID = paths.front()[level - 1];
    run.siblingIDs = model.children(run.parentID).value_or(QStringList());
    std::optional<int> first;
    std::optional<int> last;
    for (const auto &path : paths) {
        const int at = int(run.siblingIDs.indexOf(path[level]));
        if (at < 0)
            continue;
        first = std::min(first.value_or(at), at);
        last = std::max(last.value_or(at), at);
    }
    if (!first)
        return std::nullopt;
    run.firstIndex = *first;
    run.lastIndex = *last;
    run.blockIDs = run.siblingIDs.mid(*first, *last - *first + 1);
    return run;
}

} // namespace pacted::DocBlockSelection
