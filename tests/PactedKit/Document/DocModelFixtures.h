#pragma once

// Small builders shared by the document model tests.

#include "PactedKit/Document/DocModel.h"

#include <QtTest/QTest>

namespace pacted::doctest {

inline PactedDocTextRuns runs(const QString &text)
{
    if (text.isEmpty())
        return {};
    return {PactedDocTextRun(text)};
}

inline PactedDocBlock para(const QString &id, const QString &text = QString(), PactedDocBlocks children = {},
                           bool explicitChildren = false)
{
    PactedDocBlock block(id, QStringLiteral("paragraph"), runs(text));
    if (!children.empty() || explicitChildren)
        block.children = std::move(children);
    return block;
}

inline PactedDocBlock typed(const QString &id, const QString &type, JSONObject attrs = {}, PactedDocBlocks children = {})
{
    PactedDocBlock block(id, type);
    if (!attrs.empty())
        block.attrs = std::move(attrs);
    if (!children.empty())
        block.children = std::move(children);
    return block;
}

inline PactedDocBlock row(const QString &id, const QStringList &cells)
{
    JSONArray values;
    for (const QString &cell : cells) {
        JSONArray runList;
        if (!cell.isEmpty())
            runList.push_back(JSONValue(JSONObject{{QStringLiteral("t"), JSONValue(cell)}}));
        values.push_back(JSONValue(std::move(runList)));
    }
    return typed(id, QStringLiteral("table_row"), {{QStringLiteral("cells"), JSONValue(std::move(values))}});
}

// A generator that hands out "n1", "n2", ... so tests can name new blocks.
inline DocModel::IDGenerator counting()
{
    auto next = std::make_shared<int>(0);
    return [next] { return QStringLiteral("n%1").arg(++*next); };
}

inline std::unique_ptr<DocModel> model(PactedDocBlocks blocks, DocModel::IDGenerator generator = counting())
{
    auto made = DocModel::make(PactedDocContent::fromBlocks(std::move(blocks)), std::move(generator));
    if (!made) {
        qWarning() << "model refused:" << made.error().description();
        return nullptr;
    }
    return std::move(*made);
}

inline QString ids(const DocModel &m, const std::optional<QString> &parent = std::nullopt)
{
    return m.children(parent).value_or(QStringList()).join(QLatin1Char(','));
}

inline QString text(const DocModel &m, const QString &id)
{
    auto node = m.node(id);
    return node ? DocTextRuns::text(node->text.value_or(PactedDocTextRuns())) : QStringLiteral("<none>");
}

inline QString errorText(const tl::expected<DocTransactionRecord, DocFailure> &result)
{
    return result ? QString() : result.error().description();
}

// Every id sits exactly once in its parent's list, at its sibling index.
inline bool consistent(const DocModel &m)
{
    int seen = 0;
    std::vector<std::optional<QString>> parents{std::nullopt};
    for (size_t i = 0; i < parents.size(); ++i) {
        const QStringList kids = m.children(parents[i]).value_or(QStringList());
        for (int k = 0; k < kids.size(); ++k) {
            auto pos = m.position(kids[k]);
            if (!pos || pos->index != k || pos->parentID != parents[i] || !m.node(kids[k])
                || m.node(kids[k])->children)
                return false;
            ++seen;
            parents.push_back(kids[k]);
        }
    }
    return seen == m.blockCount();
}

using namespace DocCommands;

} // namespace pacted::doctest
