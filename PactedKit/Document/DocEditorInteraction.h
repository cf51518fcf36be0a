#pragma once

// Small structural operations of the editor over the model: moving a block
// among its siblings by an offset, and the block that follows a block.

#include "PactedKit/Document/DocModel.h"

#include <variant>

namespace pacted::DocEditorInteraction {

// Moves the block by `offset` places within its parent (clamped to the
// siblings) under "Move block" and answers its new index; nothing is applied
// when the index stays.
tl::expected<int, DocFailure> moveBlockBy(const QString &blockID, int offset, DocModel &model);
// The materialised block after the given one among its siblings.
std::optional<PactedDocBlock> nextSibling(const QString &blockID, const DocModel &model);

// The selected part of one block's text.
struct LinkSpan {
    QString blockID;
    DocTextRange range;
    bool operator==(const LinkSpan &) const = default;
};

// One link in a block's text: its extent and target.
struct LinkRun {
    DocTextRange range;
    QString href;
    bool operator==(const LinkRun &) const = default;
};

enum class LinkError { noSpans, nothingToLink };

// The link ending at or around the caret, else the one starting there,
// stretched over neighbouring runs with the same target. Runs count as links
// only with the "link" mark.
std::optional<LinkRun> linkRun(qint64 offset, const QString &blockID, const DocModel &model);
// With an href: the "link" mark added and the target set. Without: every
// "link" mark, the target and the authored-label flag removed.
PactedDocTextRun linked(PactedDocTextRun run, const std::optional<QString> &href);
// The marks an inserted label takes from the run at the offset, "link" left out.
std::optional<QStringList> linkInsertionMarks(const PactedDocTextRuns &runs, qint64 offset);
// Links (or, without an href, unlinks) the spans in one transaction, "Link"
// or "Remove link"; with a label, the first span's text becomes the label
// and the others' text goes. Note links record whether the person wrote the
// linked text. Answers the first span's block id, none when nothing changed.
tl::expected<std::optional<QString>, std::variant<LinkError, DocFailure>>
applyLink(const std::optional<QString> &href, const std::optional<QString> &label, const std::vector<LinkSpan> &spans,
          DocModel &model);
// Links the selection to pasted text that passes the link test.
tl::expected<std::optional<QString>, std::variant<LinkError, DocFailure>>
applyPastedLink(const QString &text, const std::vector<LinkSpan> &spans, DocModel &model);
// Trimmed text that can become a link: an http(s) address whose host has a
// dot or is "localhost", or "mailto:" with an address; at most 2048
// characters, no inner white space.
std::optional<QString> acceptedLinkHref(const QString &text);

} // namespace pacted::DocEditorInteraction
