#include "PactedKit/Document/DocFoldCapability.h"

namespace pacted::DocFoldCapability {

namespace {
const QString kCollapsed = QStringLiteral("collapsed");
} // namespace

bool isCollapsible(const PactedDocBlock &block)
{
    return block.type == QLatin1String("toggle") || block.hasAttr(kCollapsed);
}

bool isCollapsed(const PactedDocBlock &block) { return block.attr(kCollapsed) == JSONValue(true); }

bool isExpanded(const PactedDocBlock &block)
{
    if (!isCollapsible(block))
        return false;
    const JSONValue collapsed = block.attr(kCollapsed);
    return !collapsed.isBool() || !collapsed.boolValue();
}

const QSet<QString> &foldableTypes()
{
    static const QSet<QString> types = {QStringLiteral("paragraph"), QStringLiteral("heading"), QStringLiteral("quote"),
                                        QStringLiteral("callout"),   QStringLiteral("code"),    QStringLiteral("todo"),
                                        QStringLiteral("list_item"), QStringLiteral("toggle")};
    return types;
}

bool isFoldable(const PactedDocBlock &block) { return isFoldableType(block.type); }

bool isFoldableType(const QString &type) { return foldableTypes().contains(type); }

bool isListLike(const QString &type) { return type == QLatin1String("todo") || type == QLatin1String("list_item"); }

QString glyph(bool collapsed) { return collapsed ? QStringLiteral("\u25B8") : QStringLiteral("\u25BE"); }

std::optional<QString> disclosureGlyph(const PactedDocBlock &block)
{
    if (!isCollapsible(block) || isListLike(block.type))
        return std::nullopt;
    return glyph(isCollapsed(block));
}

bool acceptsChildren(const PactedDocBlock &block)
{
    if (block.type == QLatin1String("list_item"))
        return true;
    return isCollapsible(block) && !isCollapsed(block);
}

} // namespace pacted::DocFoldCapability
