#include "PactedKit/Document/DocEmptyBlockCue.h"

#include <cmath>

namespace pacted::DocEmptyBlockCue {

std::optional<QString> text(const PactedDocBlock *block)
{
    if (!block)
        return std::nullopt;
    if (block->type == QLatin1String("heading"))
        return QStringLiteral("Heading %1").arg(headingLevel(*block));
    if (block->type == QLatin1String("quote"))
        return QStringLiteral("Quote");
    if (block->type == QLatin1String("paragraph"))
        return defaultText;
    return std::nullopt;
}

int headingLevel(const PactedDocBlock &block)
{
    if (block.type != QLatin1String("heading"))
        return 1;
    const JSONValue level = block.attr(QStringLiteral("level"));
    if (!level.isNumber() || !std::isfinite(level.number()))
        return 1;
    const double truncated = std::trunc(level.number());
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return 1;
    const qint64 value = qint64(truncated);
    return value == 1 ? 1 : value == 2 ? 2 : 3;
}

} // namespace pacted::DocEmptyBlockCue
