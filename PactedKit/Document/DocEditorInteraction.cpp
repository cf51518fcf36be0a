#include "PactedKit/Document/DocEditorInteraction.h"

#include "PactedKit/Document/NoteLinks.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QUrl>

namespace pacted::DocEditorInteraction {

tl::expected<int, DocFailure> moveBlockBy(const QString &blockID, int offset, DocModel &model)
{
    const auto position = model.position(blockID);
    if (!position)
        return tl::unexpected(DocFailure(DocModelError::blockNotFound(blockID)));
    if (offset == 0)
        return position->index;
    const qint64 count = model.children(position->parentID).value_or(QStringList()).size();
    const qint64 target = std::clamp<qint64>(qint64(position->index) + offset, 0, std::max<qint64>(count - 1, 0));
    if (target == position->index)
        return position->index;
    const DocCommands::MoveBlock move{blockID, {position->parentID, int(target)}};
    if (auto applied = model.applyTransaction(QStringLiteral("Move block"), {move}); !applied)
        return tl::unexpected(applied.error());
    return int(target);
}

std::optional<PactedDocBlock> nextSibling(const QString &blockID, const DocModel &model)
{
    const auto position = model.position(blockID);
    if (!position)
        return std::nullopt;
    const QStringList siblings = model.children(position->parentID).value_or(QStringList());
    if (position->index + 1 >= siblings.size())
        return std::nullopt;
    return model.materializedBlock(siblings[position->index + 1]);
}

namespace {

const QString kLink = QStringLiteral("link");
const QString kAuthoredLabel = QStringLiteral("authored_label");
const QString kAuthoredHrefs = QStringLiteral("authored_link_hrefs");

bool isNoteLink(const std::optional<QString> &href) { return href && NoteLinkURL::noteID(href).has_value(); }

} // namespace

std::optional<LinkRun> linkRun(qint64 offset, const QString &blockID, const DocModel &model)
{
    const auto block = model.materializedBlock(blockID);
    if (!block || !block->text)
        return std::nullopt;
    struct Piece {
        qint64 start;
        qint64 end;
        std::optional<QString> link;
    };
    std::vector<Piece> pieces;
    qint64 at = 0;
    for (const auto &run : *block->text) {
        if (run.t.isEmpty())
            continue;
        const bool marked = run.marks && run.marks->contains(kLink);
        pieces.push_back({at, at + run.t.size(), marked ? run.href : std::nullopt});
        at += run.t.size();
    }
    int chosen = -1;
    for (int i = 0; i < int(pieces.size()) && chosen < 0; ++i) {
        if (pieces[i].start < offset && offset <= pieces[i].end && pieces[i].link)
            chosen = i;
    }
    for (int i = 0; i < int(pieces.size()) && chosen < 0; ++i) {
        if (pieces[i].start <= offset && offset < pieces[i].end && pieces[i].link)
            chosen = i;
    }
    if (chosen < 0)
        return std::nullopt;
    const QString href = *pieces[chosen].link;
    int first = chosen;
    int last = chosen;
    while (first > 0 && pieces[first - 1].link == href)
        --first;
    while (last + 1 < int(pieces.size()) && pieces[last + 1].link == href)
        ++last;
    return LinkRun{{pieces[first].start, pieces[last].end - pieces[first].start}, href};
}

PactedDocTextRun linked(PactedDocTextRun run, const std::optional<QString> &href)
{
    if (href) {
        QStringList marks = run.marks.value_or(QStringList());
        if (!marks.contains(kLink))
            marks.append(kLink);
        run.marks = marks;
        run.href = href;
        return run;
    }
    if (run.marks) {
        run.marks->removeAll(kLink);
        if (run.marks->isEmpty())
            run.marks.reset();
    }
    run.href.reset();
    run.extra.erase(kAuthoredLabel);
    return run;
}

std::optional<QStringList> linkInsertionMarks(const PactedDocTextRuns &runs, qint64 offset)
{
    if (runs.empty())
        return std::nullopt;
    const PactedDocTextRun *chosen = nullptr;
    qint64 start = 0;
    for (const auto &run : runs) {
        const qint64 end = start + run.t.size();
        if ((!run.t.isEmpty() && offset < end) || (run.t.isEmpty() && start == offset)) {
            chosen = &run;
            break;
        }
        start = end;
    }
    if (!chosen)
        chosen = &runs.back();
    QStringList marks = chosen->marks.value_or(QStringList());
    marks.removeAll(kLink);
    if (marks.isEmpty())
        return std::nullopt;
    return marks;
}

tl::expected<std::optional<QString>, std::variant<LinkError, DocFailure>>
applyLink(const std::optional<QString> &href, const std::optional<QString> &label, const std::vector<LinkSpan> &spans,
          DocModel &model)
{
    if (spans.empty())
        return tl::unexpected(LinkError::noSpans);
    if (!label && std::none_of(spans.begin(), spans.end(), [](const LinkSpan &s) { return s.range.length != 0; }))
        return tl::unexpected(LinkError::nothingToLink);
    const bool noteLink = isNoteLink(href);
    std::vector<DocCommand> commands;
    for (size_t i = 0; i < spans.size(); ++i) {
        const LinkSpan &span = spans[i];
        const auto block = model.materializedBlock(span.blockID);
        if (!block)
            continue;
        const PactedDocTextRuns runs = block->text.value_or(PactedDocTextRuns());
        const qint64 length = DocTextRuns::utf16Length(runs);
        if (span.range.location < 0 || span.range.location + span.range.length > length)
            continue;
        PactedDocTextRuns replacement;
        if (label) {
            if (i == 0) {
                if (label->isEmpty())
                    continue;
                PactedDocTextRun run(*label, linkInsertionMarks(runs, span.range.location));
                replacement.push_back(linked(std::move(run), href));
            }
        } else {
            if (span.range.length <= 0)
                continue;
            auto before = DocTextRuns::split(runs, span.range.location);
            if (!before)
                continue;
            auto middle = DocTextRuns::split(before->second, span.range.length);
            if (!middle || middle->first.empty())
                continue;
            for (const auto &run : middle->first)
                replacement.push_back(linked(run, href));
        }
        for (auto &run : replacement) {
            if (noteLink)
                run.extra.insert_or_assign(kAuthoredLabel, !label.has_value());
            else
                run.extra.erase(kAuthoredLabel);
        }
        commands.push_back(DocCommands::SpliceText{span.blockID, span.range, replacement});
        if (noteLink && !label) {
            QStringList hrefs = block->attr(kAuthoredHrefs).stringArray().value_or(QStringList());
            if (!hrefs.contains(*href))
                hrefs.append(*href);
            JSONArray list;
            for (const QString &h : hrefs)
                list.emplace_back(h);
            commands.push_back(DocCommands::SetAttrs{span.blockID, {{kAuthoredHrefs, JSONValue(std::move(list))}}});
        }
        if (!href && block->attrs) {
            if (const auto listed = block->attr(kAuthoredHrefs).stringArray()) {
                auto after = DocTextRuns::replacing(runs, span.range.location, span.range.length, replacement);
                if (after) {
                    const auto merged = mergeAuthoredLinkHrefs(*listed, {}, *after);
                    if (merged != std::optional(block->attr(kAuthoredHrefs)))
                        commands.push_back(DocCommands::SetAttrs{span.blockID, {{kAuthoredHrefs, merged}}});
                }
            }
        }
    }
    if (commands.empty())
        return std::optional<QString>();
    const QString undoLabel = href ? QStringLiteral("Link") : QStringLiteral("Remove link");
    if (auto applied = model.applyTransaction(undoLabel, commands); !applied)
        return tl::unexpected(applied.error());
    return std::optional(spans.front().blockID);
}

tl::expected<std::optional<QString>, std::variant<LinkError, DocFailure>>
applyPastedLink(const QString &text, const std::vector<LinkSpan> &spans, DocModel &model)
{
    const auto href = acceptedLinkHref(text);
    if (!href || std::none_of(spans.begin(), spans.end(), [](const LinkSpan &s) { return s.range.length > 0; }))
        return std::optional<QString>();
    return applyLink(href, std::nullopt, spans, model);
}

std::optional<QString> acceptedLinkHref(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int characters = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++characters;
    if (characters > 2048)
        return std::nullopt;
    if (std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const QString host = url.host();
        if (host.isEmpty() || !(host.contains(QLatin1Char('.')) || host == QLatin1String("localhost")))
            return std::nullopt;
        return trimmed;
    }
    if (scheme == QLatin1String("mailto"))
        return trimmed.size() > 7 ? std::optional(trimmed) : std::nullopt;
    return std::nullopt;
}

} // namespace pacted::DocEditorInteraction
