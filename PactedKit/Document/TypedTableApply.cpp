#include "PactedKit/Document/TypedTableApply.h"

#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableEnginePrivate.h"

namespace pacted {

namespace PactedTableEngine {

namespace Cmd = PactedTableCommands;
using Code = PactedTableRejection::Code;

namespace {

bool sameOwnFields(const PactedDocBlock &a, const PactedDocBlock &b)
{
    return PactedTableText::sameScalars(CollabCanonical::encode(ownFieldsValue(a)),
                                        CollabCanonical::encode(ownFieldsValue(b)));
}

DocRemoteChange command(DocCommand c) { return DocRemoteChanges::Command{std::move(c)}; }

std::vector<DocRemoteChange> changesBetween(const PactedDocBlock &before, const PactedDocBlock &after)
{
    std::vector<DocRemoteChange> changes;
    if (!sameOwnFields(before, after))
        changes.push_back(DocRemoteChanges::ReplaceOwnFields{after});
    const PactedDocBlocks oldRows = before.children.value_or(PactedDocBlocks());
    const PactedDocBlocks newRows = after.children.value_or(PactedDocBlocks());
    QSet<QString> newIDs;
    for (const auto &row : newRows)
        newIDs.insert(row.id);
    QStringList order;
    QHash<QString, const PactedDocBlock *> oldByID;
    for (const auto &row : oldRows) {
        order.append(row.id);
        oldByID.insert(row.id, &row);
    }
    for (const auto &row : oldRows) {
        if (!newIDs.contains(row.id)) {
            changes.push_back(command(DocCommands::DeleteBlock{row.id}));
            order.removeAll(row.id);
        }
    }
    for (int i = 0; i < int(newRows.size()); ++i) {
        const PactedDocBlock &row = newRows[i];
        if (const PactedDocBlock *old = oldByID.value(row.id)) {
            if (!sameOwnFields(*old, row))
                changes.push_back(DocRemoteChanges::ReplaceOwnFields{row});
            const qsizetype at = order.indexOf(row.id);
            if (at != i) {
                changes.push_back(command(DocCommands::MoveBlock{row.id, DocBlockPosition{after.id, i}}));
                order.removeAt(at);
                order.insert(i, row.id);
            }
        } else {
            changes.push_back(command(DocCommands::InsertBlock{row, DocBlockPosition{after.id, i}}));
            order.insert(i, row.id);
        }
    }
    return changes;
}

std::vector<DocRemoteChange> createChanges(const PactedTableOp &op, const Cmd::Create &c, const DocModel &model)
{
    const PactedDocBlock &block = c.block;
    if (block.id != op.blockID)
        refuse(Code::invalidCommand, QStringLiteral("table identity mismatch"));
    if (model.contains(block.id))
        refuse(Code::tableExists, QStringLiteral("table id is in use"));
    if (PactedTableCoding::tableMode(block.attrs) != PactedTableMode::typed)
        refuse(Code::unsupportedVersion, PactedTableCopy::readOnlyTable);
    const auto attrs = PactedTableCoding::typedTableAttrs(block);
    const auto malformed = [] { refuse(Code::invalidCommand, QStringLiteral("malformed typed table structure")); };
    if (!attrs)
        malformed();
    if (!block.children || block.children->empty() || block.children->front().id != attrs->headerRowID)
        malformed();
    if (block.attr(QStringLiteral("header_row")) != JSONValue(true))
        malformed();
    const JSONValue width = block.attr(QStringLiteral("width"));
    if (!width.isNumber() || width.number() != double(attrs->columns.size()))
        malformed();
    if (attrs->columns.empty() || attrs->columns.front().type != QLatin1String("title"))
        malformed();
    if (std::count_if(attrs->columns.begin(), attrs->columns.end(),
                      [](const PactedTableColumn &column) { return column.type == QLatin1String("title"); })
        != 1)
        malformed();
    if (!attrs->view(attrs->defaultViewID))
        malformed();
    orRefuse(run({}, block));
    if (!staleProjectionRows(block).isEmpty())
        refuse(Code::invalidCommand, QStringLiteral("the cells projection does not match"));
    for (const auto &row : *block.children) {
        if (row.attr(QStringLiteral("page")).isString())
            refuse(Code::pageConflict, QStringLiteral("create row pages through the authorized page transaction"));
    }
    if (c.parentID && !model.contains(*c.parentID))
        refuse(Code::anchorMissing, QStringLiteral("parent is missing"));
    const QStringList siblings = model.children(c.parentID).value_or(QStringList());
    int index = 0;
    if (c.afterID) {
        const qsizetype at = siblings.indexOf(*c.afterID);
        if (at < 0)
            refuse(Code::anchorMissing, QStringLiteral("anchor is missing"));
        index = int(at) + 1;
    }
    return {command(DocCommands::InsertBlock{block, DocBlockPosition{c.parentID, index}})};
}

} // namespace

JSONValue ownFieldsValue(const PactedDocBlock &block)
{
    PactedDocBlock own = block;
    own.children.reset();
    return JSONValue::fromJson(PactedDocCoding::blockToJson(own));
}

qsizetype noteSize(const PactedDocContent &content)
{
    return CollabCanonical::encode(JSONValue::fromJson(content.toJson())).toUtf8().size();
}

PactedTableResult<std::vector<DocRemoteChange>> apply(const PactedTableOp &op, const DocModel &model,
                                                      bool placementValidationSuspended)
{
    return guarded([&]() -> std::vector<DocRemoteChange> {
        std::vector<DocRemoteChange> changes;
        if (const auto *create = op.command.as<Cmd::Create>()) {
            changes = createChanges(op, *create, model);
        } else {
            const auto table = model.materializedBlock(op.blockID);
            if (!table || table->type != QLatin1String("table"))
                refuse(Code::notTypedTable, QStringLiteral("table is missing"));
            const PactedTableApplied applied = op.command.as<Cmd::Adopt>() ? orRefuse(adopt(*table, op.command))
                                                                           : orRefuse(runCommand(op.command, *table));
            changes = changesBetween(*table, applied.table);
        }
        auto scratch = DocModel::make(PactedDocContent());
        if (!scratch)
            refuse(Code::invalidCommand, QStringLiteral("invalid table placement"));
        if (auto loaded = (*scratch)->transaction(model.document(), true); !loaded)
            throw tableRejectionFromError(loaded.error());
        if (auto tried = (*scratch)->applyRemoteChanges(changes, placementValidationSuspended); !tried)
            throw tableRejectionFromError(tried.error());
        if (noteSize((*scratch)->document()) > PactedTableLimits::maxTableBytes)
            refuse(Code::limitExceeded, QStringLiteral("this note would pass 1 MiB"));
        return changes;
    });
}

} // namespace PactedTableEngine

PactedTableRejection tableRejectionFromError(const DocFailure &failure)
{
    using Code = PactedTableRejection::Code;
    if (const DocModelError *error = failure.modelError(); error && error->kind == DocModelError::Case::duplicateBlockID)
        return {Code::rowExists, QStringLiteral("block id is in use"), std::nullopt, std::nullopt};
    return {Code::invalidCommand, QStringLiteral("invalid table placement"), std::nullopt, std::nullopt};
}

} // namespace pacted
