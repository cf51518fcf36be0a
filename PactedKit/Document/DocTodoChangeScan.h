#pragma once

// Which to-do lines of a note are new or reworded since an earlier state of
// it and still have no task, so they can be offered for promotion.

#include "PactedKit/Records/PactedDocContent.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace pacted::DocTodoChangeScan {

struct SnapshotEntry {
    bool isTodo = false;
    bool hasTask = false;
    // A to-do's trimmed text; none for other blocks, an empty text and "/".
    std::optional<QString> text;
    bool operator==(const SnapshotEntry &) const = default;
};

using Snapshot = QHash<QString, SnapshotEntry>;

// Every block of the tree, children included.
Snapshot snapshotTodos(const PactedDocBlocks &blocks);
// To-dos without a task (and not suppressed) whose trimmed text is neither
// empty nor "/" and differs from the earlier state's to-do text.
QSet<QString> changedTodoIDs(const PactedDocBlocks &blocks, const PactedDocBlocks &previous);

} // namespace pacted::DocTodoChangeScan
