#include "PactedKit/Records/DocModelTypes.h"

#include "PactedKit/Records/CollabWireConstants.h"

#include <QtCore/QUuid>

#include <array>
#include <limits>

namespace pacted {

namespace DocTransactionOrigins {
QString rawValue(DocTransactionOrigin origin)
{
    switch (origin) {
    case DocTransactionOrigin::user:
        return QStringLiteral("user");
    case DocTransactionOrigin::undo:
        return QStringLiteral("undo");
    case DocTransactionOrigin::redo:
        return QStringLiteral("redo");
    }
    return QString();
}

std::optional<DocTransactionOrigin> fromRaw(const QString &raw)
{
    for (auto origin : {DocTransactionOrigin::user, DocTransactionOrigin::undo, DocTransactionOrigin::redo}) {
        if (rawValue(origin) == raw)
            return origin;
    }
    return std::nullopt;
}
} // namespace DocTransactionOrigins

namespace DocOperationKinds {
namespace {
constexpr std::array<const char *, 18> kNames{
    "insertBlock",    "deleteBlock",     "moveBlock",         "duplicateBlock",    "turnInto",
    "splitBlock",     "mergeBlocks",     "applyMark",         "setAttrs",          "spliceText",
    "insertTableRow", "deleteTableRow",  "moveTableRow",      "updateTableCell",   "insertTableColumn",
    "deleteTableColumn", "moveTableColumn", "restore"};
}

QString rawValue(DocOperationKind kind)
{
    return QString::fromLatin1(kNames[size_t(kind)]);
}

std::optional<DocOperationKind> fromRaw(const QString &raw)
{
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (raw == QLatin1String(kNames[i]))
            return static_cast<DocOperationKind>(i);
    }
    return std::nullopt;
}

DocOperationKind of(const DocCommand &command)
{
    return static_cast<DocOperationKind>(command.index());
}
} // namespace DocOperationKinds

DocModelError DocModelError::blockNotFound(const QString &id)
{
    DocModelError e;
    e.kind = Case::blockNotFound;
    e.id = id;
    return e;
}

DocModelError DocModelError::duplicateBlockID(const QString &id)
{
    DocModelError e;
    e.kind = Case::duplicateBlockID;
    e.id = id;
    return e;
}

DocModelError DocModelError::invalidPosition(const DocBlockPosition &position)
{
    DocModelError e;
    e.kind = Case::invalidPosition;
    e.position = position;
    return e;
}

DocModelError DocModelError::invalidStructure(const QString &message)
{
    DocModelError e;
    e.kind = Case::invalidStructure;
    e.message = message;
    return e;
}

DocModelError DocModelError::invalidTextRange(const QString &blockID, const DocTextRange &range)
{
    DocModelError e;
    e.kind = Case::invalidTextRange;
    e.id = blockID;
    e.range = range;
    return e;
}

DocModelError DocModelError::invalidBlockType(const QString &expected, const QString &actual)
{
    DocModelError e;
    e.kind = Case::invalidBlockType;
    e.expected = expected;
    e.actual = actual;
    return e;
}

DocModelError DocModelError::invalidMerge(const QString &firstID, const QString &secondID)
{
    DocModelError e;
    e.kind = Case::invalidMerge;
    e.id = firstID;
    e.secondID = secondID;
    return e;
}

DocModelError DocModelError::invalidMark()
{
    DocModelError e;
    e.kind = Case::invalidMark;
    return e;
}

QString DocModelError::description() const
{
    switch (kind) {
    case Case::blockNotFound:
        return QStringLiteral("block not found: ") + id;
    case Case::duplicateBlockID:
        return QStringLiteral("duplicate block id: ") + id;
    case Case::invalidPosition:
        return QStringLiteral("invalid block position: parent=") + position.parentID.value_or(QStringLiteral("root"))
               + QStringLiteral(" index=") + QString::number(position.index);
    case Case::invalidStructure:
        return QStringLiteral("invalid document structure: ") + message;
    case Case::invalidTextRange: {
        // The end is written as the exact sum, never wrapped.
        const __int128 end = __int128(range.location) + __int128(range.length);
        QString endText;
        if (end > std::numeric_limits<qint64>::max())
            endText = QString::number(quint64(end));
        else
            endText = QString::number(qint64(end));
        return QStringLiteral("invalid UTF-16 range for ") + id + QStringLiteral(": ")
               + QString::number(range.location) + QStringLiteral("..<") + endText;
    }
    case Case::invalidBlockType:
        return QStringLiteral("invalid block type: expected ") + expected + QStringLiteral(", got ") + actual;
    case Case::invalidMerge:
        return QStringLiteral("blocks cannot merge: ") + id + QStringLiteral(", ") + secondID;
    case Case::invalidMark:
        return QStringLiteral("mark cannot be empty");
    }
    return QString();
}

QString DocFailure::description() const
{
    if (const auto *error = modelError())
        return error->description();
    return std::get<DocMutationHoldError>(value).description();
}

const QSet<QString> &collabTableBlockTypes()
{
    static const QSet<QString> types{QStringLiteral("table"), QStringLiteral("table_row")};
    return types;
}

const QSet<QString> &collabReplacementRefusedKeys()
{
    static const QSet<QString> keys{QStringLiteral("cells"), QStringLiteral("alt"),  QStringLiteral("unfurl"),
                                    QStringLiteral("name"),  QStringLiteral("title"), QStringLiteral("caption")};
    return keys;
}

namespace DocCollabRules {
const QSet<QString> &readOnlyBlockTypes()
{
    return collabTableBlockTypes();
}
const QSet<QString> &replacementRefusedKeys()
{
    return collabReplacementRefusedKeys();
}
const QString tableReadOnlyCode = QStringLiteral("table_read_only");
const QString replacementRefusedCode = QStringLiteral("replacement_refused");
} // namespace DocCollabRules

namespace DocBlockCapability {
const QSet<QString> &nonTextTypes()
{
    static const QSet<QString> types{QStringLiteral("divider"), QStringLiteral("image"),     QStringLiteral("embed"),
                                     QStringLiteral("bookmark"), QStringLiteral("file"),     QStringLiteral("table"),
                                     QStringLiteral("table_row"), QStringLiteral("columns"), QStringLiteral("card")};
    return types;
}
const QSet<QString> &codeQuoteCalloutTypes()
{
    static const QSet<QString> types{QStringLiteral("code"), QStringLiteral("quote"), QStringLiteral("callout")};
    return types;
}
} // namespace DocBlockCapability

bool holdsTable(const PactedDocBlock &block)
{
    if (DocCollabRules::readOnlyBlockTypes().contains(block.type))
        return true;
    return block.children && anyBlock(*block.children, [](const PactedDocBlock &b) {
        return DocCollabRules::readOnlyBlockTypes().contains(b.type);
    });
}

std::optional<JSONObject> copiedBlockAttrs(const std::optional<JSONObject> &attrs, const QString &type)
{
    if (!attrs || type != QLatin1String("todo"))
        return attrs;
    JSONObject out = *attrs;
    out.erase(QStringLiteral("taskID"));
    out.erase(QStringLiteral("task_id"));
    if (out.empty())
        return std::nullopt;
    return out;
}

std::optional<QUuid> linkedTaskID(const PactedDocBlock &block)
{
    if (block.type != QLatin1String("todo"))
        return std::nullopt;
    const std::optional<QString> text = block.attr(QStringLiteral("taskID")).asString();
    if (!text)
        return std::nullopt;
    return parseTaskUUID(*text);
}

std::optional<QUuid> parseTaskUUID(const QString &textValue)
{
    const std::optional<QString> text = textValue;
    const QUuid uuid = QUuid::fromString(*text);
    // Only the plain 36-character form counts as a UUID.
    if (text->size() != 36
        || (uuid.isNull() && *text != QLatin1String("00000000-0000-0000-0000-000000000000")))
        return std::nullopt;
    return uuid;
}

std::optional<JSONValue> mergeAuthoredLinkHrefs(const QStringList &first, const QStringList &second,
                                                const PactedDocTextRuns &runs)
{
    QSet<QString> carried;
    for (const auto &run : runs) {
        if (run.href)
            carried.insert(*run.href);
    }
    JSONArray out;
    QSet<QString> seen;
    for (const QStringList *list : {&first, &second}) {
        for (const QString &href : *list) {
            if (carried.contains(href) && !seen.contains(href)) {
                seen.insert(href);
                out.emplace_back(href);
            }
        }
    }
    if (out.empty())
        return std::nullopt;
    return JSONValue(std::move(out));
}

QString newBlockID()
{
    return QStringLiteral("blk_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace pacted
