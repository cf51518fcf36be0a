#pragma once

#include "PactedKit/Records/PactedDocContent.h"

namespace pacted {

// The compact run encoding used for table cells and other stored run lists.
namespace DocRichText {

// One run as a compact JSON object: "t"; "marks" when the list is not empty;
// "href", "color" and "refs" when present; then the run's extra entries under
// keys not already set.
JSONValue jsonObject(const PactedDocTextRun &run);
// A run list as a JSON array of compact run objects, in order.
JSONValue jsonArray(const PactedDocTextRuns &runs);
// Lists of runs (one per cell) as the JSON array of arrays stored under "cells".
JSONValue runListsJSON(const std::vector<PactedDocTextRuns> &lists);

// One run from its compact object: an object with a string "t"; "marks" and
// "refs" keep their string elements; "href" and "color" when strings; every
// other key goes to `extra`. None for anything else.
std::optional<PactedDocTextRun> runFromJSON(const JSONValue &value);

// Reads the cells of a row: for an array, one run list per element (an element
// that is not an array, or is empty, gives an empty list); within an element,
// each object with a string "t" becomes a run. Any other value gives no lists.
std::vector<PactedDocTextRuns> runsFromJSON(const JSONValue &value);

} // namespace DocRichText

} // namespace pacted
