#pragma once

#include "PactedKit/Records/PactedDocContent.h"

#include <vector>

namespace pacted {

// The headings of a document that are not folded away, and how many are.
namespace DocOutline {

struct Entry
{
    QString blockID;
    int level = 1;
    QString text;
    friend bool operator==(const Entry &, const Entry &) = default;
};

std::vector<Entry> visibleEntries(const PactedDocContent &content);
int hiddenCount(const PactedDocContent &content);

} // namespace DocOutline

} // namespace pacted
