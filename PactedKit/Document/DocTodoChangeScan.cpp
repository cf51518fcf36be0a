#include "PactedKit/Document/DocTodoChangeScan.h"

#include <QtCore/QUuid>

namespace pacted::DocTodoChangeScan {

namespace {

bool isTodo(const PactedDocBlock &block) { return block.type == QLatin1String("todo"); }

bool hasTask(const PactedDocBlock &block)
{
    const JSONValue id = block.attr(QStringLiteral("taskID"));
    return id.isString() && !QUuid::fromString(id.string()).isNull();
}

std::optional<QString> todoText(const PactedDocBlock &block)
{
    if (!isTodo(block))
        return std::nullopt;
    const QString text = block.plainText().trimmed();
    if (text.isEmpty() || text == QLatin1String("/"))
        return std::nullopt;
    return text;
}

} // namespace

Snapshot snapshotTodos(const PactedDocBlocks &blocks)
{
    Snapshot snapshot;
    anyBlock(blocks, [&](const PactedDocBlock &block) {
        snapshot.insert(block.id, {isTodo(block), hasTask(block), todoText(block)});
        return false;
    });
    return snapshot;
}

QSet<QString> changedTodoIDs(const PactedDocBlocks &blocks, const PactedDocBlocks &previous)
{
    const Snapshot before = snapshotTodos(previous);
    QSet<QString> changed;
    anyBlock(blocks, [&](const PactedDocBlock &block) {
        if (!isTodo(block) || hasTask(block) || block.attr(QStringLiteral("taskLinkSuppressed")) == JSONValue(true))
            return false;
        const auto text = todoText(block);
        if (!text)
            return false;
        const auto entry = before.constFind(block.id);
        if (entry != before.constEnd() && entry->isTodo && entry->text == text)
            return false;
        changed.insert(block.id);
        return false;
    });
    return changed;
}

} // namespace pacted::DocTodoChangeScan
