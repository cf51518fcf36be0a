#pragma once

// The timing of one service request: started when the request is about to be built; a
// failure is recorded in the shared API error log with its method, its route (without
// query) and the whole milliseconds since the start, and then handed back unchanged.

#include "PactedKit/Backend/BackendError.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>

namespace pacted {

class TimedRequest
{
public:
    TimedRequest(QString method, QString route);
    // Whole milliseconds since the start, never below 0.
    qint64 elapsedMs() const;
    // Records the failure and gives it back.
    backend::BackendError failed(backend::BackendError error) const;

private:
    QString m_method;
    QString m_route;
    QElapsedTimer m_timer;
};

// "/rest/v1/<table>" and "/rest/v1/rpc/<function>".
inline QString tableRoute(const QString &table) { return QStringLiteral("/rest/v1/") + table; }
inline QString functionRoute(const QString &function) { return QStringLiteral("/rest/v1/rpc/") + function; }

} // namespace pacted
