#pragma once

// The application's crash reporter. Installing it arms crash capture for the
// running process (the fatal-signal writer and an uncaught-exception handler)
// and takes in what an earlier run left: the crash text "pending.crash" and the
// last crash record "last-crash.json". Every crash taken in passes the crash
// ledger; a new one is tracked once as the product event "crash".
//
// Linux has no system crash reports: the ledger is fed by our own crash texts
// only. The preface the fatal paths write ahead of a crash is rebuilt by one
// writer of its own, coalesced: asking for a refresh (from any thread, also
// while tracking an event) only posts to that writer.
//
// Folder "Diagnostics" of the data folder: pending.crash, pending.crash.tmp
// (while the signal writer writes), last-crash.json, crash-ledger.json.

#include "Pacted/App/CrashRecord.h"
#include "PactedKit/Telemetry/CrashLedger.h"
#include "PactedKit/Telemetry/DiagnosticsSnapshot.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pacted {

class SerialExecutor;

// A few short named facts of what the person is doing ("surface",
// "open_note_id"), for crash and feedback reports. Safe from any thread.
class MacDiagnosticsContext {
public:
    static constexpr int maxEntries = 12;
    static MacDiagnosticsContext &shared();

    // Sets (or with no value removes) one entry; a real change refreshes the crash preface.
    void set(const QString &key, const std::optional<QString> &value);
    QMap<QString, QString> snapshot() const;
    void clear();

    std::function<void()> onChange; // set once at start-up

private:
    mutable std::mutex m_lock;
    QMap<QString, QString> m_values;
};

class MacCrashReporter {
public:
    struct Options {
        QString directory;      // empty: "Diagnostics" of the data folder
        bool armCapture = true; // install the fatal-signal writer and the exception handler
        AppBundleInfo bundle = AppBundleInfo::current();
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    MacCrashReporter();
    ~MacCrashReporter();
    MacCrashReporter(const MacCrashReporter &) = delete;
    MacCrashReporter &operator=(const MacCrashReporter &) = delete;

    static MacCrashReporter &shared();

    // Once per reporter; later calls do nothing. False when nothing could be set up.
    bool install(Options options);
    bool install();

    // Any thread; returns at once. The preface writer rebuilds when an input changed.
    void refreshPreface();
    // Blocks until every refresh asked for so far has run (tests, shutdown).
    void waitForPreface();

    QList<MacCrashRecord> crashes() const;
    void setBackendSummary(const std::optional<QString> &summary);
    QString prefaceText() const;
    QString directory() const;
    bool captureArmed() const { return m_captureArmed; }

    // The pieces, public for their tests.
    static QString buildPreface(const QMap<QString, QString> &context, const QString &apiSummary,
                                const std::optional<QString> &backendSummary, const AppBundleInfo &bundle,
                                qint64 processID, std::optional<qint64> launchedAt);
    static QString prefaceSignature(const QMap<QString, QString> &context, qint64 recordedFailures,
                                    const std::optional<QString> &backendSummary);
    // The text's UTF-8 bytes cut below `capacity` on a character boundary.
    static QByteArray prefaceBytes(const QString &text, int capacity);
    static CrashSighting sighting(const MacCrashRecord &record);
    static QMap<QString, QString> crashEventProperties(const MacCrashRecord &record, const QUuid &reportID);
    // The crash text of an uncaught exception after `preface`.
    static QString exceptionText(const QString &preface, const QString &name, const QStringList &frames,
                                 const QDateTime &at);

private:
    void ingestPendingCrash();
    void restoreLastCrash();
    void deliver(const MacCrashRecord &record, const CrashSighting &sighting);
    void rebuildPreface();
    static void handleTerminate();

    mutable std::mutex m_lock;
    bool m_installed = false;
    Options m_options;
    QString m_directory;
    QString m_pendingPath;
    QString m_lastCrashPath;
    QList<MacCrashRecord> m_crashes;
    QString m_prefaceText;
    QString m_prefaceSignature;
    std::optional<QString> m_backendSummary;
    std::unique_ptr<CrashIngest> m_ingest;
    bool m_captureArmed = false;

    std::atomic<bool> m_refreshQueued{false};
    std::unique_ptr<SerialExecutor> m_prefaceWriter;
};

} // namespace pacted
