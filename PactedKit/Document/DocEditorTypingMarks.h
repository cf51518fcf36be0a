#pragma once

// The marks the next typed text carries while the caret is collapsed: mark
// commands change them instead of existing text, and they start from the run
// at the caret. Also the test whether a mark covers a whole selected range.

#include "PactedKit/Records/DocTextRuns.h"

namespace pacted {

class DocEditorTypingMarks
{
public:
    // Empty names and later repeats dropped, order kept.
    explicit DocEditorTypingMarks(const std::optional<QStringList> &marks = std::nullopt);

    const QStringList &activeMarks() const { return m_marks; }
    bool isActive(const QString &mark) const { return m_marks.contains(mark); }
    // Removed when held (false), appended otherwise (true); an empty mark
    // changes nothing and answers false.
    bool toggle(const QString &mark);
    void apply(const QString &mark, DocMarkMode mode);
    // One run of the typed text with the active marks; none for no text.
    PactedDocTextRuns runs(const QString &text) const;

    // The marks typing at the offset continues: the run holding the caret, or
    // the one before a boundary; none outside the text or without marks.
    static std::optional<DocEditorTypingMarks> continued(qint64 offset, const PactedDocTextRuns &runs);
    // Every run of the range carries the mark.
    static bool isMarkActive(const QString &mark, const PactedDocTextRuns &runs, qint64 location, qint64 length);

    bool operator==(const DocEditorTypingMarks &) const = default;

private:
    QStringList m_marks;
};

} // namespace pacted
