#pragma once

// The durable record of the event spool: one JSON entry a line, an "add" line
// for every event that entered the spool and a "done" line for the events the
// service acknowledged. Replaying gives back the events still pending;
// compacting rewrites the file with exactly those.
//
//   {"add":{"_0":{"id":"…","name":"app_open","props":{},"source":"mac","ts":787986000.5,"userID":"…"}}}
//   {"done":{"_0":["…","…"]}}
//
// Appends are whole lines made durable before they return; a last line left
// without its line feed is ended (when it decodes) or cut (when it does not)
// before the first append of the process. Replay skips lines that do not
// decode and keeps every line after them. Used from the spool's queue only.

#include "PactedKit/Telemetry/EventProperties.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <variant>

namespace pacted {

// One product event as the spool holds it.
struct SpooledEvent {
    QUuid id;
    QString name;
    EventProperties props;
    std::optional<QString> source;
    QDateTime ts;
    std::optional<QString> userID; // upper-case UUID text of the signed-in user when tracked

    // "ts" is seconds since 2001-01-01T00:00:00Z; "source" and "userID" are
    // left out when absent.
    nlohmann::json toJson() const;
    static std::optional<SpooledEvent> fromJson(const nlohmann::json &json);

    friend bool operator==(const SpooledEvent &, const SpooledEvent &) = default;
};

// One line of the journal.
struct EventJournalEntry {
    std::variant<SpooledEvent, QList<QUuid>> value; // add, or done with the acknowledged ids

    static EventJournalEntry add(SpooledEvent event) { return {std::move(event)}; }
    static EventJournalEntry done(QList<QUuid> ids) { return {std::move(ids)}; }

    QByteArray encoded() const; // without the line feed
    // Nothing for a line that is not JSON, whose object has no key or more than
    // one, or whose single key is not "add" or "done" with fitting content.
    static std::optional<EventJournalEntry> decode(QByteArrayView line);
};

class EventJournal {
public:
    // Replaces the file's whole content; false on failure.
    using Writer = std::function<bool(const QByteArray &data, const QString &path)>;

    // The file "<name>.journal" in `folder`, or in the application's data folder.
    explicit EventJournal(const QString &name, const std::optional<QString> &folder = std::nullopt,
                          Writer writeAtomically = defaultWriter);

    const QString &path() const { return m_path; }

    // Never fails to the caller: an entry that cannot be written reaches the
    // file at the next compaction.
    void append(const EventJournalEntry &entry);
    // The pending events in order of their first add; a later add of the same
    // id replaces the content and keeps the place.
    QList<SpooledEvent> replay() const;
    // True when the file now holds exactly `events` (checked by reading it back).
    bool compact(const QList<SpooledEvent> &events);

    static bool defaultWriter(const QByteArray &data, const QString &path);
    // Events pending after the given lines, in file order; bad lines skipped.
    static QList<SpooledEvent> pendingEvents(QByteArrayView bytes);

private:
    void endLastLine();

    QString m_path;
    Writer m_write;
    bool m_tailChecked = false;
};

} // namespace pacted
