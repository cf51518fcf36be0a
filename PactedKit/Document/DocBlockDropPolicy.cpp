#include "PactedKit/Document/DocBlockDropPolicy.h"

#include "PactedKit/Document/DocColumnsLayout.h"
#include "PactedKit/Document/DocFoldCapability.h"

namespace pacted {

namespace {

using Kind = DocBlockDropDestination::Kind;
using Refusal = DocBlockDropRefusal;

const char *const kKinds[] = {"before", "inside", "after", "columnLeading", "columnTrailing", "intoColumn"};

bool isListItem(const PactedDocBlock &block) { return block.type == QLatin1String("list_item"); }

// The column count of a columns block as its lanes would have it, without
// building the lanes.
qint64 columnCount(const DocModel &model, const QString &columnsID)
{
    const PactedDocBlock *columns = model.nodePointer(columnsID);
    const qint64 stored = columns ? qint64(DocColumnsLayout::authoredWidths(*columns).size()) : 0;
    if (stored >= 2)
        return stored;
    std::optional<qint64> highest;
    for (const QString &id : model.children(columnsID).value_or(QStringList())) {
        if (const PactedDocBlock *child = model.nodePointer(id)) {
            if (auto column = DocColumnsLayout::columnIndex(*child))
                highest = std::max(highest.value_or(0), *column);
        }
    }
    return std::max<qint64>(1, highest ? *highest + 1 : 1);
}

qint64 columnOf(const PactedDocBlock &block) { return DocColumnsLayout::columnIndex(block).value_or(0); }

// The columns block of a block: itself, or its parent, when of type "columns".
std::optional<QString> columnsBlockOf(const DocModel &model, const PactedDocBlock &block)
{
    if (DocColumnsLayout::isColumns(block))
        return block.id;
    const auto parent = model.parentID(block.id);
    if (parent) {
        if (const PactedDocBlock *p = model.nodePointer(*parent); p && DocColumnsLayout::isColumns(*p))
            return *parent;
    }
    return std::nullopt;
}

bool subtreeContainsCollapsible(const DocModel &model, const QString &id)
{
    QStringList stack{id};
    while (!stack.isEmpty()) {
        const QString next = stack.takeLast();
        if (const PactedDocBlock *node = model.nodePointer(next); node && DocModel::isFold(*node))
            return true;
        stack.append(model.children(next).value_or(QStringList()));
    }
    return false;
}

} // namespace

QString DocBlockDropDestination::kindName(Kind kind) { return QString::fromLatin1(kKinds[int(kind)]); }

std::optional<DocBlockDropDestination::Kind> DocBlockDropDestination::kindFromName(const QString &name)
{
    for (int i = 0; i < 6; ++i) {
        if (name == QLatin1String(kKinds[i]))
            return Kind(i);
    }
    return std::nullopt;
}

QString DocBlockDropRefusals::message(DocBlockDropRefusal refusal)
{
    switch (refusal) {
    case Refusal::selfMove: return QStringLiteral("A block cannot move onto itself");
    case Refusal::subtree: return QStringLiteral("A block cannot move into its own contents");
    case Refusal::foldNesting: return QStringLiteral("A collapsible cannot nest inside a collapsible");
    case Refusal::tableRow: return QStringLiteral("A table row has to stay in its table");
    case Refusal::listDepth: return QStringLiteral("A list item can nest one level");
    case Refusal::columnNesting: return QStringLiteral("Columns cannot sit inside columns");
    case Refusal::columnLimit: return QStringLiteral("Pacted keeps four columns in a row");
    case Refusal::columnWidth: return QStringLiteral("This page is too narrow for another column");
    case Refusal::readOnly:
    case Refusal::recoveryHeld:
    case Refusal::mutationHeld: return QStringLiteral("This note cannot change");
    case Refusal::invalid: break;
    }
    return QStringLiteral("Cannot drop here");
}

namespace DocBlockDropPolicy {

bool acceptsChildren(const PactedDocBlock &block) { return DocFoldCapability::acceptsChildren(block); }

Kind verticalZone(const PactedDocBlock &target, double fraction)
{
    const double f = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    if (!acceptsChildren(target))
        return f < 0.5 ? Kind::before : Kind::after;
    if (f < 0.25)
        return Kind::before;
    if (f > 0.75)
        return Kind::after;
    if (DocFoldCapability::isCollapsible(target) && DocFoldCapability::isCollapsed(target))
        return f < 0.5 ? Kind::before : Kind::after;
    return Kind::inside;
}

Kind zone(const PactedDocBlock &target, double vertical, double horizontal, bool allowsColumns)
{
    if (allowsColumns && horizontal <= 0.18)
        return Kind::columnLeading;
    if (allowsColumns && horizontal >= 0.82)
        return Kind::columnTrailing;
    return verticalZone(target, vertical);
}

bool isColumnEdge(double horizontal) { return horizontal <= 0.18 || horizontal >= 0.82; }

DocBlockDropVerdict verdict(const QString &movingID, const QString &targetID, Kind kind, const DocModel &model,
                            double availableWidth, const DocBlockDropFences &fences, std::optional<int> requestedColumn)
{
    if (fences.readOnly)
        return Refusal::readOnly;
    if (fences.recoveryHeld)
        return Refusal::recoveryHeld;
    if (fences.mutationHeld)
        return Refusal::mutationHeld;
    const PactedDocBlock *moving = model.nodePointer(movingID);
    const PactedDocBlock *target = model.nodePointer(targetID);
    const auto movingAt = model.position(movingID);
    const auto targetAt = model.position(targetID);
    if (!moving || !target || !movingAt || !targetAt)
        return Refusal::invalid;

    const auto siblingsWithout = [&](const std::optional<QString> &parent) {
        QStringList list = model.children(parent).value_or(QStringList());
        list.removeAll(movingID);
        return list;
    };
    DocBlockDropDestination destination;
    destination.kind = kind;
    destination.anchorID = targetID;
    switch (kind) {
    case Kind::before:
    case Kind::after: {
        const QStringList siblings = siblingsWithout(targetAt->parentID);
        const qsizetype at = siblings.indexOf(targetID);
        destination.index = int(at < 0 ? siblings.size() : at + (kind == Kind::after ? 1 : 0));
        destination.parentID = targetAt->parentID;
        if (destination.parentID && !DocColumnsLayout::isColumns(*target)) {
            const PactedDocBlock *parent = model.nodePointer(*destination.parentID);
            if (parent && DocColumnsLayout::isColumns(*parent)) {
                destination.kind = Kind::intoColumn;
                destination.columnIndex = int(columnOf(*target));
            }
        }
        break;
    }
    case Kind::inside:
        if (!acceptsChildren(*target))
            return Refusal::invalid;
        destination.parentID = targetID;
        destination.index = int(siblingsWithout(targetID).size());
        break;
    case Kind::columnLeading:
    case Kind::columnTrailing: {
        if (DocColumnsLayout::isColumns(*moving))
            return Refusal::columnNesting;
        const auto columns = columnsBlockOf(model, *target);
        if (!columns) {
            if (movingAt->parentID != targetAt->parentID)
                return Refusal::invalid;
            if (availableWidth < 2 * DocColumnsLayout::minimumColumnWidth + DocColumnsLayout::columnGap)
                return Refusal::columnWidth;
            destination.parentID = targetAt->parentID;
            destination.index = std::min(targetAt->index, movingAt->index);
            break;
        }
        const qint64 count = columnCount(model, *columns);
        const auto column = DocColumnsLayout::columnIndex(*target);
        const bool leading = kind == Kind::columnLeading;
        const bool outerEdge = *columns == targetID || !column || (leading ? *column == 0 : *column == count - 1);
        if (outerEdge) {
            if (!DocColumnsLayout::canAddColumn(int(std::min<qint64>(count, 1 << 20)), availableWidth))
                return count >= DocColumnsLayout::maximumColumnCount ? Refusal::columnLimit : Refusal::columnWidth;
            destination.parentID = *columns;
            destination.index = leading ? 0 : int(count);
            destination.columnIndex = destination.index;
        } else {
            destination.kind = Kind::intoColumn;
            destination.parentID = *columns;
            destination.index = int(siblingsWithout(*columns).size());
            destination.columnIndex = int(*column);
        }
        break;
    }
    case Kind::intoColumn: {
        const auto columns = columnsBlockOf(model, *target);
        if (!columns)
            return Refusal::invalid;
        const qint64 count = columnCount(model, *columns);
        const qint64 column = requestedColumn ? *requestedColumn : DocColumnsLayout::columnIndex(*target).value_or(0);
        if (column < 0 || column >= count)
            return Refusal::invalid;
        const QStringList siblings = siblingsWithout(*columns);
        const qsizetype at = siblings.indexOf(targetID);
        if (at >= 0) {
            destination.index = int(at);
        } else {
            int before = 0;
            for (const QString &id : siblings) {
                const PactedDocBlock *child = model.nodePointer(id);
                if (child && columnOf(*child) < column)
                    ++before;
            }
            destination.index = before;
        }
        destination.parentID = *columns;
        destination.columnIndex = int(column);
        break;
    }
    }

    if ((kind == Kind::before || kind == Kind::after || kind == Kind::inside) && destination.parentID == movingAt->parentID
        && destination.index == movingAt->index)
        return Refusal::selfMove;
    if (destination.parentID) {
        for (std::optional<QString> up = destination.parentID; up; up = model.parentID(*up)) {
            if (*up == movingID)
                return Refusal::subtree;
        }
    }
    const PactedDocBlock *parent = destination.parentID ? model.nodePointer(*destination.parentID) : nullptr;
    const bool movingIsRow = moving->type == QLatin1String("table_row");
    const bool parentIsTable = parent && parent->type == QLatin1String("table");
    if (movingIsRow != parentIsTable)
        return Refusal::tableRow;
    if (parent) {
        bool foldAbove = false;
        for (std::optional<QString> up = destination.parentID; up && !foldAbove; up = model.parentID(*up)) {
            const PactedDocBlock *node = model.nodePointer(*up);
            foldAbove = node && DocModel::isFold(*node);
        }
        if (foldAbove && subtreeContainsCollapsible(model, movingID))
            return Refusal::foldNesting;
        if (isListItem(*parent)) {
            const auto grand = model.parentID(parent->id);
            const PactedDocBlock *g = grand ? model.nodePointer(*grand) : nullptr;
            if (g && (isListItem(*g) || g->type == QLatin1String("todo")))
                return Refusal::listDepth;
        }
        if (DocColumnsLayout::isColumns(*parent) && DocColumnsLayout::isColumns(*moving))
            return Refusal::columnNesting;
    }
    return destination;
}

} // namespace DocBlockDropPolicy

} // namespace pacted
