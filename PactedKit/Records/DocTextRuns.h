#pragma once

#include "PactedKit/Records/PactedDocContent.h"

#include <tl/expected.hpp>

#include <utility>

namespace pacted {

// How a mark is applied over a range.
enum class DocMarkMode { add, remove, toggle };

namespace DocMarkModes {
QString rawValue(DocMarkMode mode);
std::optional<DocMarkMode> fromRaw(const QString &raw);
} // namespace DocMarkModes

// Run-list arithmetic over UTF-16 offsets of the concatenated run texts.
namespace DocTextRuns {

enum class TextError { invalidBoundary };

using Split = std::pair<PactedDocTextRuns, PactedDocTextRuns>;

qsizetype utf16Length(const PactedDocTextRuns &runs);
QString text(const PactedDocTextRuns &runs);
// Drops runs with empty text and joins a run into the one before it when all
// their fields but the text are equal.
PactedDocTextRuns normalize(const PactedDocTextRuns &runs);
// The runs before and after the offset, cutting the run that straddles it.
// An offset below 0, beyond the text, or between the two halves of a
// surrogate pair is refused.
tl::expected<Split, TextError> split(const PactedDocTextRuns &runs, qsizetype offset);
// The range [location, location + length) replaced by `replacement`, normalized.
tl::expected<PactedDocTextRuns, TextError> replacing(const PactedDocTextRuns &runs, qsizetype location,
                                                     qsizetype length,
                                                     const PactedDocTextRuns &replacement);
// A mark added, removed or toggled over the range, normalized.
tl::expected<PactedDocTextRuns, TextError> applyingMark(const PactedDocTextRuns &runs,
                                                        qsizetype location, qsizetype length,
                                                        const QString &mark, DocMarkMode mode);

} // namespace DocTextRuns

} // namespace pacted
