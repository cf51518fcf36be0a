#pragma once

// Helpers shared by the document model's source files.

#include "PactedKit/Document/DocModel.h"

namespace pacted::doc {

// The key of the top-level sibling list. Block ids are never empty, so the
// empty string cannot name a block.
inline const QString kRootKey;

constexpr int kUniqueIDAttempts = 1024;

inline std::optional<QString> parentIDOfKey(const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

inline QString keyOfParentID(const std::optional<QString> &parentID)
{
    return parentID.value_or(QString());
}

// A block value without its children, copied without touching the subtree.
inline PactedDocBlock shallowCopy(const PactedDocBlock &block)
{
    return PactedDocBlock(block.id, block.type, block.text, block.raw, block.attrs, std::nullopt,
                          block.markDefs, block.extra);
}

inline JSONValue number(double value)
{
    return JSONValue(value);
}

inline JSONValue string(const QString &value)
{
    return JSONValue(value);
}

} // namespace pacted::doc

namespace pacted {

// ---------------------------------------------------------------------------
// Write log: the first value of every entry that an entry point touches.

struct DocModel::WriteLog
{
    QHash<QString, std::optional<PactedDocBlock>> nodes;
    QHash<QString, std::optional<QStringList>> childLists;
    QHash<QString, std::optional<QString>> parents;
    QHash<QString, std::optional<int>> indexes;
    QHash<QString, bool> explicitMembers;
};

// Opens the write log for one mutating entry point (or joins the one already
// open). Unless committed, leaving the scope puts every touched entry back, so
// a failure half-way through leaves the tree exactly as it was.
class DocModel::WriteScope
{
public:
    explicit WriteScope(DocModel &model) : m_model(model), m_owner(!model.m_writeLog)
    {
        if (m_owner)
            m_model.m_writeLog = std::make_unique<WriteLog>();
    }
    ~WriteScope()
    {
        if (m_owner && m_model.m_writeLog)
            rollback();
    }
    WriteScope(const WriteScope &) = delete;
    WriteScope &operator=(const WriteScope &) = delete;

    void commit()
    {
        if (!m_owner)
            return;
        m_model.flushIndexes();
        m_model.m_writeLog.reset();
    }

private:
    void rollback()
    {
        std::unique_ptr<WriteLog> log = std::move(m_model.m_writeLog);
        m_model.m_pendingRenumber.clear();
        for (auto it = log->nodes.begin(); it != log->nodes.end(); ++it) {
            if (it.value())
                m_model.m_nodes.insert(it.key(), *it.value());
            else
                m_model.m_nodes.remove(it.key());
        }
        for (auto it = log->childLists.begin(); it != log->childLists.end(); ++it) {
            if (it.value())
                m_model.m_childIDs.insert(it.key(), *it.value());
            else
                m_model.m_childIDs.remove(it.key());
        }
        for (auto it = log->parents.begin(); it != log->parents.end(); ++it) {
            if (it.value())
                m_model.m_parents.insert(it.key(), *it.value());
            else
                m_model.m_parents.remove(it.key());
        }
        for (auto it = log->indexes.begin(); it != log->indexes.end(); ++it) {
            if (it.value())
                m_model.m_siblingIndexes.insert(it.key(), *it.value());
            else
                m_model.m_siblingIndexes.remove(it.key());
        }
        for (auto it = log->explicitMembers.begin(); it != log->explicitMembers.end(); ++it) {
            if (it.value())
                m_model.m_explicitChildren.insert(it.key());
            else
                m_model.m_explicitChildren.remove(it.key());
        }
        // Sibling indexes follow the restored lists.
        for (auto it = log->childLists.begin(); it != log->childLists.end(); ++it) {
            if (m_model.m_childIDs.contains(it.key()))
                m_model.renumberChildren(it.key());
        }
        m_model.flushIndexes();
    }

    DocModel &m_model;
    bool m_owner;
};

} // namespace pacted
