#pragma once

// Working inside one cell of a plain table: where Tab, Shift-Tab,
// Command-Return and the arrow keys at a cell's edge move the focus (and
// whether a row must be added first), link edits of a cell's runs made
// through the link prompt, and cell writes that never overwrite a change that
// reached the cell since the editor read it.

#include "PactedKit/Document/DocTableEditor.h"

namespace pacted {

struct DocTableCoordinate {
    int row = 0;
    int column = 0;
    bool operator==(const DocTableCoordinate &) const = default;
};

enum class DocTableNavigationIntent { tab, shiftTab, commandReturn, leftAtStart, rightAtEnd, upAtStart, downAtEnd };

struct DocTableNavigationResult {
    DocTableCoordinate destination;
    // The index of a row to insert before the destination exists.
    std::optional<int> insertRowAt;
    bool operator==(const DocTableNavigationResult &) const = default;
};

// What the link prompt answered.
struct DocLinkPromptOutcome {
    enum class Kind { apply, dismiss, none };
    Kind kind = Kind::none;
    std::optional<QString> address;
    std::optional<QString> label;
    bool operator==(const DocLinkPromptOutcome &) const = default;
};

// A link edit of one cell's runs, fixed when the prompt opens. Links are the
// runs' "href".
class DocTableLinkEdit
{
public:
    DocTableLinkEdit(PactedDocTextRuns cell, qsizetype location, qsizetype length);

    const PactedDocTextRuns &original() const { return m_original; }
    DocTextRange selection() const { return m_selection; }
    DocTextRange targetRange() const { return m_target; }

    // The linked stretch around a caret, else the word holding or ending at
    // it, else the empty range there.
    static DocTextRange targetRange(const PactedDocTextRuns &cell, qsizetype location);
    // The cell changed since the edit began.
    bool isStale(const PactedDocTextRuns &current) const { return current != m_original; }
    QString targetText() const;
    // The one link the whole target carries; none when partly or doubly linked.
    std::optional<QString> existingHref() const;
    // The cell's new runs, or none when nothing is to change (stale, dismissed,
    // an empty target or label).
    std::optional<PactedDocTextRuns> applying(const DocLinkPromptOutcome &outcome, const PactedDocTextRuns &current) const;
    DocTextRange selectionAfter(const DocLinkPromptOutcome &outcome) const;

private:
    PactedDocTextRuns m_original;
    DocTextRange m_selection;
    DocTextRange m_target;
};

namespace DocTableEditor {

DocTableNavigationResult navigate(int row, int column, int rowCount, int columnCount, DocTableNavigationIntent intent);

// One cell written unconditionally, under "Edit table cell".
Result editCell(const QString &rowID, int column, const PactedDocTextRuns &runs, DocModel &model);

// The row as the cell editor last saw it, and the cell's column.
class AppliedCell
{
public:
    AppliedCell(PactedDocBlock projectedRow, int column) : m_row(std::move(projectedRow)), m_column(column) {}
    const PactedDocBlock &projectedRow() const { return m_row; }
    int column() const { return m_column; }
    // Writes the runs only when the stored cell still equals the projected
    // one (run splitting aside) and then takes the row as now stored; false,
    // with nothing written, for a held model, a vanished or retyped row, a
    // column outside either row, or a conflicting change.
    tl::expected<bool, DocFailure> apply(const PactedDocTextRuns &runs, DocModel &model);

private:
    PactedDocBlock m_row;
    int m_column = 0;
};

} // namespace DocTableEditor

} // namespace pacted
