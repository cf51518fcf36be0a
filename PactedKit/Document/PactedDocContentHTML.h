#pragma once

#include "PactedKit/Records/PactedDocContent.h"

#include <functional>
#include <optional>

namespace pacted {

// The HTML body stored beside every note: a closed, conservative subset of
// HTML, one fixed element per block type, inline styles, escaped text, and
// every address passed through one URL filter.
namespace PactedDocContentHTML {

// The document's blocks rendered, no separator between fragments.
QString html(const PactedDocContent &content);
// The fragments of a block list, in block order.
QStringList htmlFragments(const PactedDocBlocks &blocks);
// The current text of a Today embed block, for the export.
using TodayEmbedText = std::function<QString(const PactedDocBlock &embed)>;
// The document with its Today embeds replaced by their current text.
QString exportHTML(const PactedDocContent &content, const TodayEmbedText &todayText);

QStringList blockFragments(const PactedDocBlock &block, const QString &inlineHTML);
QString inlineHTML(const std::optional<PactedDocTextRuns> &runs);
QString runHTML(const PactedDocTextRun &run);
QString tableHTML(const PactedDocBlock &table);
QString rowHTML(const PactedDocBlock &row, bool wholeRowIsHeader, bool firstCellIsHeader);
std::vector<PactedDocTextRuns> rowCells(const PactedDocBlock &row);
// "ordered" or "unordered".
QString listStyle(const PactedDocBlock &block);
// The address when it is relative, a web or mail address, or (when allowed)
// inline image data; an empty text otherwise.
QString safeURL(const std::optional<QString> &text, bool imageDataAllowed);
QString escapeText(const QString &text);
QString escapeAttribute(const QString &text);
std::optional<QString> imageAssetPath(const std::optional<JSONObject> &attrs);
QString calloutTint(const std::optional<QString> &kind);
// The hex colour of one of the six text colour names; none otherwise.
std::optional<QString> paletteHex(const QString &name);

} // namespace PactedDocContentHTML

// Today embeds (type "embed", kind "today_top3", "today_quick_wins" or
// "today_habits") replaced, at any depth, by a paragraph of their current
// text with the same id and children.
PactedDocBlocks resolvedTodayEmbeds(const PactedDocBlocks &blocks,
                                    const PactedDocContentHTML::TodayEmbedText &todayText);

} // namespace pacted
