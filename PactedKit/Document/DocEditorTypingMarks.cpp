#include "PactedKit/Document/DocEditorTypingMarks.h"

namespace pacted {

DocEditorTypingMarks::DocEditorTypingMarks(const std::optional<QStringList> &marks)
{
    for (const QString &mark : marks.value_or(QStringList())) {
        if (!mark.isEmpty() && !m_marks.contains(mark))
            m_marks.append(mark);
    }
}

bool DocEditorTypingMarks::toggle(const QString &mark)
{
    if (mark.isEmpty())
        return false;
    if (m_marks.removeAll(mark) > 0)
        return false;
    m_marks.append(mark);
    return true;
}

void DocEditorTypingMarks::apply(const QString &mark, DocMarkMode mode)
{
    if (mark.isEmpty())
        return;
    switch (mode) {
    case DocMarkMode::add:
        if (!m_marks.contains(mark))
            m_marks.append(mark);
        break;
    case DocMarkMode::remove: m_marks.removeAll(mark); break;
    case DocMarkMode::toggle: toggle(mark); break;
    }
}

PactedDocTextRuns DocEditorTypingMarks::runs(const QString &text) const
{
    if (text.isEmpty())
        return {};
    return {PactedDocTextRun(text, m_marks.isEmpty() ? std::nullopt : std::optional(m_marks))};
}

std::optional<DocEditorTypingMarks> DocEditorTypingMarks::continued(qint64 offset, const PactedDocTextRuns &runs)
{
    const qint64 total = DocTextRuns::utf16Length(runs);
    if (offset < 0 || offset > total || runs.empty())
        return std::nullopt;
    const PactedDocTextRun *chosen = &runs.front();
    if (offset > 0) {
        chosen = &runs.back();
        qint64 end = 0;
        for (const auto &run : runs) {
            end += run.t.size();
            if (end >= offset) {
                chosen = &run;
                break;
            }
        }
    }
    DocEditorTypingMarks marks(chosen->marks);
    if (marks.m_marks.isEmpty())
        return std::nullopt;
    return marks;
}

bool DocEditorTypingMarks::isMarkActive(const QString &mark, const PactedDocTextRuns &runs, qint64 location, qint64 length)
{
    if (mark.isEmpty() || length <= 0)
        return false;
    const auto before = DocTextRuns::split(runs, location);
    if (!before)
        return false;
    const auto range = DocTextRuns::split(before->second, length);
    if (!range || range->first.empty() || DocTextRuns::utf16Length(range->first) != length)
        return false;
    return std::all_of(range->first.begin(), range->first.end(),
                       [&](const PactedDocTextRun &run) { return run.marks && run.marks->contains(mark); });
}

} // namespace pacted
