#include "PactedKit/Document/DocTableCells.h"

#include "PactedKit/Records/DocTextRuns.h"

#include <QtCore/QTextBoundaryFinder>

namespace pacted {

namespace {

// The href of the run holding the UTF-16 index, if any.
std::optional<QString> hrefAt(const PactedDocTextRuns &runs, qsizetype index)
{
    qsizetype start = 0;
    for (const auto &run : runs) {
        const qsizetype end = start + run.t.size();
        if (index >= start && index < end)
            return run.href;
        start = end;
    }
    return std::nullopt;
}

// The longest stretch around `index` whose runs carry `href`.
DocTextRange linkRange(const PactedDocTextRuns &runs, qsizetype index, const QString &href)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start = 0;
    for (const auto &run : runs) {
        spans.emplace_back(start, start + run.t.size());
        start += run.t.size();
    }
    int at = 0;
    while (at < int(spans.size()) && !(index >= spans[at].first && index < spans[at].second))
        ++at;
    int first = at;
    int last = at;
    while (first > 0 && runs[first - 1].href == href)
        --first;
    while (last + 1 < int(runs.size()) && runs[last + 1].href == href)
        ++last;
    return {spans[first].first, spans[last].second - spans[first].first};
}

bool sameCell(const PactedDocTextRuns &a, const PactedDocTextRuns &b)
{
    return DocTextRuns::normalize(a) == DocTextRuns::normalize(b);
}

} // namespace

DocTableLinkEdit::DocTableLinkEdit(PactedDocTextRuns cell, qsizetype location, qsizetype length)
    : m_original(std::move(cell))
{
    const qsizetype size = DocTextRuns::utf16Length(m_original);
    const qsizetype at = std::clamp<qsizetype>(location, 0, size);
    const qsizetype span = std::clamp<qsizetype>(length, 0, size - at);
    m_selection = {at, span};
    m_target = span > 0 ? m_selection : targetRange(m_original, at);
}

DocTextRange DocTableLinkEdit::targetRange(const PactedDocTextRuns &cell, qsizetype location)
{
    if (const auto before = hrefAt(cell, location - 1); location > 0 && before)
        return linkRange(cell, location - 1, *before);
    if (const auto here = hrefAt(cell, location))
        return linkRange(cell, location, *here);
    const QString text = DocTextRuns::text(cell);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    for (qsizetype next = words.toNextBoundary(); next >= 0; next = words.toNextBoundary()) {
        const bool isWord = words.boundaryReasons() & QTextBoundaryFinder::EndOfItem;
        if (isWord && location >= start && location <= next)
            return {start, next - start};
        start = next;
    }
    return {location, 0};
}

QString DocTableLinkEdit::targetText() const
{
    return DocTextRuns::text(m_original).mid(m_target.location, m_target.length);
}

std::optional<QString> DocTableLinkEdit::existingHref() const
{
    const qsizetype size = DocTextRuns::utf16Length(m_original);
    if (size == 0)
        return std::nullopt;
    DocTextRange range = m_target;
    if (range.length == 0)
        range = {std::min(m_selection.location, size - 1), 1};
    std::optional<QString> found;
    qsizetype start = 0;
    for (const auto &run : m_original) {
        const qsizetype end = start + run.t.size();
        if (end > range.location && start < range.location + range.length) {
            if (!run.href || (found && *found != *run.href))
                return std::nullopt;
            found = run.href;
        }
        start = end;
    }
    return found;
}

std::optional<PactedDocTextRuns> DocTableLinkEdit::applying(const DocLinkPromptOutcome &outcome,
                                                            const PactedDocTextRuns &current) const
{
    if (isStale(current) || outcome.kind != DocLinkPromptOutcome::Kind::apply)
        return std::nullopt;
    PactedDocTextRuns runs = m_original;
    DocTextRange range = m_target;
    if (!outcome.label) {
        if (range.length == 0)
            return std::nullopt;
    } else {
        if (outcome.label->isEmpty())
            return std::nullopt;
        PactedDocTextRun labelled(*outcome.label);
        const qsizetype size = DocTextRuns::utf16Length(runs);
        if (size > 0) {
            qsizetype start = 0;
            const qsizetype at = std::min(size - 1, range.location);
            for (const auto &run : runs) {
                if (at >= start && at < start + run.t.size()) {
                    labelled = run;
                    labelled.t = *outcome.label;
                    break;
                }
                start += run.t.size();
            }
        }
        labelled.href.reset();
        auto replaced = DocTextRuns::replacing(runs, range.location, range.length, {labelled});
        if (!replaced)
            return std::nullopt;
        runs = std::move(*replaced);
        range = {range.location, outcome.label->size()};
    }
    auto before = DocTextRuns::split(runs, range.location);
    if (!before)
        return std::nullopt;
    auto middle = DocTextRuns::split(before->second, range.length);
    if (!middle)
        return std::nullopt;
    PactedDocTextRuns out = before->first;
    for (auto run : middle->first) {
        run.href = outcome.address;
        out.push_back(std::move(run));
    }
    out.insert(out.end(), middle->second.begin(), middle->second.end());
    return DocTextRuns::normalize(out);
}

DocTextRange DocTableLinkEdit::selectionAfter(const DocLinkPromptOutcome &outcome) const
{
    if (outcome.kind != DocLinkPromptOutcome::Kind::apply)
        return m_selection;
    const qsizetype n = outcome.label ? outcome.label->size() : m_target.length;
    if (m_selection.length > 0)
        return {m_target.location, n};
    if (outcome.label)
        return {m_target.location + n, 0};
    return {std::min(m_target.location + n, m_selection.location), 0};
}

DocTableNavigationResult DocTableEditor::navigate(int row, int column, int rowCount, int columnCount,
                                                  DocTableNavigationIntent intent)
{
    using Intent = DocTableNavigationIntent;
    const qint64 rows = std::max(rowCount, 1);
    const qint64 cols = std::max(columnCount, 1);
    const qint64 r = std::clamp<qint64>(row, 0, rows - 1);
    const qint64 c = std::clamp<qint64>(column, 0, cols - 1);
    const qint64 position = r * cols + c;
    const qint64 last = rows * cols - 1;
    const auto at = [cols](qint64 p) { return DocTableCoordinate{int(p / cols), int(p % cols)}; };
    switch (intent) {
    case Intent::tab:
        if (position == last)
            return {{int(rows), 0}, int(rows)};
        return {at(position + 1), std::nullopt};
    case Intent::shiftTab:
    case Intent::leftAtStart: return {at(std::max<qint64>(position - 1, 0)), std::nullopt};
    case Intent::rightAtEnd: return {at(std::min(position + 1, last)), std::nullopt};
    case Intent::commandReturn: return {{int(r + 1), int(c)}, int(r + 1)};
    case Intent::upAtStart: return {{int(std::max<qint64>(r - 1, 0)), int(c)}, std::nullopt};
    case Intent::downAtEnd: return {{int(std::min(r + 1, rows - 1)), int(c)}, std::nullopt};
    }
    return {{int(r), int(c)}, std::nullopt};
}

DocTableEditor::Result DocTableEditor::editCell(const QString &rowID, int column, const PactedDocTextRuns &runs,
                                                DocModel &model)
{
    auto applied = model.applyTransaction(QStringLiteral("Edit table cell"),
                                          {DocCommands::UpdateTableCell{rowID, column, DocTextRuns::normalize(runs)}});
    if (!applied)
        return tl::unexpected(applied.error());
    return {};
}

tl::expected<bool, DocFailure> DocTableEditor::AppliedCell::apply(const PactedDocTextRuns &runs, DocModel &model)
{
    if (model.isMutationHeld)
        return false;
    const auto current = model.materializedBlock(m_row.id);
    if (!current || current->type != QLatin1String("table_row"))
        return false;
    const auto projectedCells = DocTableBlock::cells(m_row);
    const auto currentCells = DocTableBlock::cells(*current);
    if (m_column < 0 || m_column >= int(projectedCells.size()) || m_column >= int(currentCells.size()))
        return false;
    if (!sameCell(projectedCells[m_column], currentCells[m_column]))
        return false;
    if (!sameCell(currentCells[m_column], runs)) {
        if (auto written = editCell(current->id, m_column, runs, model); !written)
            return tl::unexpected(written.error());
    }
    const auto refreshed = model.materializedBlock(m_row.id);
    if (!refreshed)
        return false;
    const auto cells = DocTableBlock::cells(*refreshed);
    if (m_column >= int(cells.size()) || !sameCell(cells[m_column], runs))
        return false;
    m_row = *refreshed;
    return true;
}

} // namespace pacted
