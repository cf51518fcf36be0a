#pragma once

// A structural comparison of two block lists that names the first difference
// in words ("root[0].text: [...] vs [...]"): types, runs, attributes (the
// importer's own "import" left out) and children. Ids, raw text, mark
// definitions and extra members are not compared.

#include "PactedKit/Records/PactedDocContent.h"

namespace pacted::DocStructure {

std::optional<QString> firstDifference(const PactedDocBlocks &a, const PactedDocBlocks &b, const QString &path);
bool equivalent(const PactedDocBlocks &a, const PactedDocBlocks &b);
JSONObject comparableAttrs(const PactedDocBlock &block);

} // namespace pacted::DocStructure
