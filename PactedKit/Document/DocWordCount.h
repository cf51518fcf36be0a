#pragma once

// Words and characters of a stored document for the outline and word count
// view: block texts (runs joined, else "raw"), table cells, filing wrappers
// unwrapped; words as ICU's word break iterator reports them (with its CJK
// dictionary), characters as grapheme clusters.

#include "PactedKit/Records/PactedDocContent.h"

namespace pacted::DocWordCount {

struct Counts {
    qint64 words = 0;
    qint64 characters = 0;
    bool operator==(const Counts &) const = default;
};

Counts count(const PactedDocContent &content);

} // namespace pacted::DocWordCount
