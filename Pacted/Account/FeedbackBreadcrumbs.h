#pragma once

// The names and times of the application's last 50 product and diagnostic
// events, each kept with the account signed in when it was recorded, so a
// problem report carries only the reporting person's own. In memory only: the
// ring starts empty at every launch and is never written anywhere.

#include "PactedKit/Telemetry/BugReport.h"

#include <QtCore/QDateTime>
#include <QtCore/QUuid>

#include <optional>
#include <vector>

namespace pacted {

class MacFeedbackBreadcrumbs
{
public:
    static constexpr int limit = 50;
    static constexpr int maxNameLength = 80;

    // The process's ring (GUI thread).
    static MacFeedbackBreadcrumbs &shared();

    // The name keeps only ASCII a-z, 0-9 and "_"; an empty or over-long result,
    // or no owner, records nothing. The oldest events go beyond 50.
    void record(const QString &name, const QDateTime &at, const std::optional<QUuid> &owner);
    // The owner is the signed-in user of the backend client's session when it runs.
    void recordForCurrentUser(const QString &name, const QDateTime &at);
    QList<BugReportBreadcrumb> breadcrumbsOfOwner(const QUuid &owner) const;
    int size() const { return int(m_events.size()); }

    // Any thread: records on the GUI thread, for the owner signed in then.
    static void sink(const QString &name, const QDateTime &at);

    static QString cleanedName(const QString &name);
    // "2026-12-16T15:24:01.500Z".
    static QString timeText(const QDateTime &at);

private:
    struct OwnedEvent {
        QUuid owner;
        BugReportBreadcrumb breadcrumb;
    };
    std::vector<OwnedEvent> m_events;
};

} // namespace pacted
