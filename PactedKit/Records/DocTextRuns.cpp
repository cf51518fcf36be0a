#include "PactedKit/Records/DocTextRuns.h"

#include <limits>

namespace pacted {

namespace DocMarkModes {
QString rawValue(DocMarkMode mode)
{
    switch (mode) {
    case DocMarkMode::add:
        return QStringLiteral("add");
    case DocMarkMode::remove:
        return QStringLiteral("remove");
    case DocMarkMode::toggle:
        return QStringLiteral("toggle");
    }
    return QString();
}

std::optional<DocMarkMode> fromRaw(const QString &raw)
{
    if (raw == QLatin1String("add"))
        return DocMarkMode::add;
    if (raw == QLatin1String("remove"))
        return DocMarkMode::remove;
    if (raw == QLatin1String("toggle"))
        return DocMarkMode::toggle;
    return std::nullopt;
}
} // namespace DocMarkModes

namespace DocTextRuns {

namespace {
bool sameFormatting(const PactedDocTextRun &a, const PactedDocTextRun &b)
{
    return a.marks == b.marks && a.href == b.href && a.color == b.color && a.refs == b.refs
           && a.extra == b.extra;
}

bool overflows(qsizetype location, qsizetype length)
{
    return length > std::numeric_limits<qsizetype>::max() - location;
}
} // namespace

qsizetype utf16Length(const PactedDocTextRuns &runs)
{
    qsizetype total = 0;
    for (const auto &run : runs)
        total += run.t.size();
    return total;
}

QString text(const PactedDocTextRuns &runs)
{
    QString out;
    for (const auto &run : runs)
        out += run.t;
    return out;
}

PactedDocTextRuns normalize(const PactedDocTextRuns &runs)
{
    PactedDocTextRuns out;
    out.reserve(runs.size());
    for (const auto &run : runs) {
        if (run.t.isEmpty())
            continue;
        if (!out.empty() && sameFormatting(out.back(), run))
            out.back().t += run.t;
        else
            out.push_back(run);
    }
    return out;
}

tl::expected<Split, TextError> split(const PactedDocTextRuns &runs, qsizetype offset)
{
    if (offset < 0 || offset > utf16Length(runs))
        return tl::make_unexpected(TextError::invalidBoundary);
    Split parts;
    qsizetype position = 0;
    for (const auto &run : runs) {
        const qsizetype end = position + run.t.size();
        if (end <= offset) {
            parts.first.push_back(run);
        } else if (position >= offset) {
            parts.second.push_back(run);
        } else {
            const qsizetype cut = offset - position;
            if (run.t.at(cut - 1).isHighSurrogate() && run.t.at(cut).isLowSurrogate())
                return tl::make_unexpected(TextError::invalidBoundary);
            PactedDocTextRun before = run;
            before.t = run.t.left(cut);
            PactedDocTextRun after = run;
            after.t = run.t.mid(cut);
            parts.first.push_back(std::move(before));
            parts.second.push_back(std::move(after));
        }
        position = end;
    }
    return parts;
}

namespace {
struct Thirds
{
    PactedDocTextRuns before, middle, after;
};

tl::expected<Thirds, TextError> cut(const PactedDocTextRuns &runs, qsizetype location, qsizetype length)
{
    if (location < 0 || length < 0 || overflows(location, length))
        return tl::make_unexpected(TextError::invalidBoundary);
    auto first = split(runs, location);
    if (!first)
        return tl::make_unexpected(first.error());
    auto second = split(first->second, length);
    if (!second)
        return tl::make_unexpected(second.error());
    return Thirds{std::move(first->first), std::move(second->first), std::move(second->second)};
}

PactedDocTextRuns joined(PactedDocTextRuns a, const PactedDocTextRuns &b, const PactedDocTextRuns &c)
{
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return normalize(a);
}
} // namespace

tl::expected<PactedDocTextRuns, TextError> replacing(const PactedDocTextRuns &runs, qsizetype location,
                                                     qsizetype length,
                                                     const PactedDocTextRuns &replacement)
{
    auto parts = cut(runs, location, length);
    if (!parts)
        return tl::make_unexpected(parts.error());
    return joined(std::move(parts->before), replacement, parts->after);
}

tl::expected<PactedDocTextRuns, TextError> applyingMark(const PactedDocTextRuns &runs,
                                                        qsizetype location, qsizetype length,
                                                        const QString &mark, DocMarkMode mode)
{
    auto parts = cut(runs, location, length);
    if (!parts)
        return tl::make_unexpected(parts.error());
    PactedDocTextRuns &middle = parts->middle;
    bool remove = mode == DocMarkMode::remove;
    if (mode == DocMarkMode::toggle) {
        remove = !middle.empty();
        for (const auto &run : middle) {
            if (!run.marks || !run.marks->contains(mark))
                remove = false;
        }
    }
    for (auto &run : middle) {
        if (remove) {
            if (run.marks) {
                run.marks->removeAll(mark);
                if (run.marks->isEmpty())
                    run.marks.reset();
            }
        } else {
            if (!run.marks)
                run.marks = QStringList();
            if (!run.marks->contains(mark))
                run.marks->append(mark);
        }
    }
    return joined(std::move(parts->before), middle, parts->after);
}

} // namespace DocTextRuns

} // namespace pacted
