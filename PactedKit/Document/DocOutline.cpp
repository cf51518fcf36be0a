#include "PactedKit/Document/DocOutline.h"

#include "PactedKit/Records/PactedFilingPresentation.h"

#include <cmath>

namespace pacted {

namespace DocOutline {

namespace {

struct Node
{
    const PactedDocBlock *block;
    int level;
    bool hidden;
};

int outlineLevel(const PactedDocBlock &block)
{
    const auto level = block.attr(QStringLiteral("level")).asNumber();
    if (!level || !std::isfinite(*level))
        return 1;
    const double truncated = std::trunc(*level);
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return 1;
    const qint64 whole = qint64(truncated);
    return whole == 1 ? 1 : whole == 2 ? 2 : 3;
}

// Headings in document order; a block's children are hidden when it or an
// ancestor is collapsed. Walked with an explicit stack.
std::vector<Node> nodes(const PactedDocBlocks &blocks)
{
    std::vector<Node> out;
    std::vector<std::pair<const PactedDocBlock *, bool>> stack;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        stack.push_back({&*it, false});
    while (!stack.empty()) {
        auto [block, hidden] = stack.back();
        stack.pop_back();
        if (block->type == QLatin1String("heading"))
            out.push_back({block, outlineLevel(*block), hidden});
        const bool childHidden = hidden || block->attr(QStringLiteral("collapsed")).asBool().value_or(false);
        if (block->children) {
            for (auto it = block->children->rbegin(); it != block->children->rend(); ++it)
                stack.push_back({&*it, childHidden});
        }
    }
    return out;
}

} // namespace

std::vector<Entry> visibleEntries(const PactedDocContent &content)
{
    const PactedDocBlocks blocks = PactedFilingPresentation::strippingFilingFrames(content.doc.blocks);
    std::vector<Entry> out;
    for (const Node &node : nodes(blocks)) {
        if (node.hidden)
            continue;
        QString text;
        if (node.block->text) {
            for (const auto &run : *node.block->text)
                text += run.t;
        }
        out.push_back({node.block->id, node.level, text});
    }
    return out;
}

int hiddenCount(const PactedDocContent &content)
{
    const PactedDocBlocks blocks = PactedFilingPresentation::strippingFilingFrames(content.doc.blocks);
    int count = 0;
    for (const Node &node : nodes(blocks))
        count += node.hidden ? 1 : 0;
    return count;
}

} // namespace DocOutline

} // namespace pacted
