#pragma once

// Small helpers shared by the write queue's source files; not part of the queue's interface.

#include "PactedKit/WriteQueue/WriteRecords.h"
#include "PactedKit/Support/Log.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pacted::writequeue_internals {
inline const QString kTasks = QStringLiteral("tasks");
inline const QString kNotes = QStringLiteral("notes");

inline QSet<QUuid> &invalidatedUsers()
{
    static QSet<QUuid> users;
    return users;
}

inline qint64 secondsToMs(double seconds)
{
    if (std::isnan(seconds) || seconds < 0)
        return 0;
    return qint64(std::min(seconds * 1000.0, 9.0e15));
}

inline void logBlockedConsent(qint64 count)
{
    writeQueueLog().info(
        QStringLiteral("Blocked %1 unsafe legacy cloud-AI consent write(s); ordered mutation required.").arg(count));
}

inline QSet<QUuid> idsOf(const std::vector<PendingWrite> &writes)
{
    QSet<QUuid> ids;
    for (const auto &w : writes)
        ids.insert(w.id);
    return ids;
}

// The canonical 36-character UUID shape, any letter case (what wire::parseUuid accepts).
inline bool hasUuidShape(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        const ushort c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// recordID() == record, without parsing the UUID text of every write it is asked about.
inline bool targetsRecord(const PendingWrite &w, const QUuid &record, const QString &recordText)
{
    if (w.match) {
        const auto it = w.match->find(QStringLiteral("id"));
        if (it != w.match->end() && hasUuidShape(it->second))
            return it->second.compare(recordText, Qt::CaseInsensitive) == 0;
    }
    return w.recordID() == record;
}

inline bool sendableNow(const PendingWrite &w) { return w.op != WriteOp::taskDeleteHold && !w.isHeldForUndo(); }

inline QSet<QString> tablesWithPending(const std::vector<PendingWrite> &pending)
{
    QSet<QString> tables;
    for (const auto &w : pending)
        tables.insert(w.table);
    return tables;
}

} // namespace pacted::writequeue_internals
