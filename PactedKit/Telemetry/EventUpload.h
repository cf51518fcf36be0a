#pragma once

// The wire form of one upload of product events to the service's "/api/events"
// route, and the reading of its answer. The request itself goes through the
// service API client (EventUploader below is what the spool is handed).
//
// Request:  {"events":[{"id":"<UUID>","name":"app_open","props":{…},"source":"mac","ts":"2025-01-31T09:05:00Z"}]}
// Answer:   {"ok":true,"results":[{"id":"<UUID>","status":"inserted"|"deduplicated"|"rejected"}]}
// The user is stated by the bearer token alone; the event's user id is not sent.

#include "PactedKit/Telemetry/EventJournal.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pacted {

enum class EventItemStatus { inserted, deduplicated, rejected };

QString rawValue(EventItemStatus status);
std::optional<EventItemStatus> eventItemStatusFromRaw(const QString &raw);

// The service's verdict per event id, or a network failure (no answer, a
// non-2xx status, an unreadable body, "ok" false, no or empty "results").
struct EventUploadOutcome {
    std::optional<QHash<QUuid, EventItemStatus>> results;

    bool isNetworkFailure() const { return !results.has_value(); }
    static EventUploadOutcome networkFailure() { return {}; }
};

// The JSON body of one batch, in batch order; properties pass the allowlist again.
QByteArray eventBatchBody(const QList<SpooledEvent> &events);
// Reads an HTTP answer to a batch.
EventUploadOutcome eventBatchOutcome(int status, const QByteArray &body);

// What the spool needs from the service API client. Both halves bind an upload
// to one account: `uploadingUser` names the signed-in user a bearer can be had
// for right now (nothing when no upload can go out: no API base, nobody signed
// in, no token), and `send` carries only that user's bearer, answering a
// network failure when the signed-in user is no longer `userID`.
struct EventUploader {
    std::function<QCoro::Task<std::optional<QString>>()> uploadingUser;
    std::function<QCoro::Task<EventUploadOutcome>(QList<SpooledEvent> batch, QString userID)> send;
};

} // namespace pacted
