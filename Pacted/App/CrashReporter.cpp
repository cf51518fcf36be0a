#include "Pacted/App/CrashReporter.h"

#include "Pacted/App/CrashSignal.h"
#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/SerialExecutor.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "PactedKit/Config/AnalyticsEvent.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtCore/QSysInfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace pacted {

namespace {

MacCrashReporter *g_armedReporter = nullptr; // the reporter whose exception handler is installed

QString osVersionText()
{
    const QStringList parts = QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[^0-9]+")));
    auto at = [&](int i) { return parts.value(i).isEmpty() ? QStringLiteral("0") : parts.value(i); };
    return at(0) + QLatin1Char('.') + at(1) + QLatin1Char('.') + at(2);
}

CrashSightingKind sightingKind(MacCrashRecord::Kind kind)
{
    switch (kind) {
    case MacCrashRecord::Kind::signal:
        return CrashSightingKind::signal;
    case MacCrashRecord::Kind::uncaughtException:
        return CrashSightingKind::uncaughtException;
    case MacCrashRecord::Kind::osReport:
        return CrashSightingKind::osReport;
    }
    return CrashSightingKind::signal;
}

} // namespace

// --- the diagnostics context ------------------------------------------------------

MacDiagnosticsContext &MacDiagnosticsContext::shared()
{
    static MacDiagnosticsContext *context = new MacDiagnosticsContext;
    return *context;
}

void MacDiagnosticsContext::set(const QString &key, const std::optional<QString> &value)
{
    const QString clean = keySafe(key, 48);
    if (clean.isEmpty())
        return;
    {
        std::lock_guard guard(m_lock);
        const auto existing = m_values.constFind(clean);
        if (value) {
            const QString v = singleLine(*value, 200);
            if (existing != m_values.constEnd() && *existing == v)
                return;
            if (existing == m_values.constEnd() && m_values.size() >= maxEntries)
                return;
            m_values.insert(clean, v);
        } else {
            if (existing == m_values.constEnd())
                return;
            m_values.remove(clean);
        }
    }
    if (onChange)
        onChange();
}

QMap<QString, QString> MacDiagnosticsContext::snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_values;
}

void MacDiagnosticsContext::clear()
{
    std::lock_guard guard(m_lock);
    m_values.clear();
}

// --- the reporter -------------------------------------------------------------------

MacCrashReporter::MacCrashReporter()
    : m_prefaceWriter(std::make_unique<SerialExecutor>(QStringLiteral("app.pacted.crash-preface")))
{
}

MacCrashReporter::~MacCrashReporter()
{
    m_prefaceWriter.reset();
    if (g_armedReporter == this)
        g_armedReporter = nullptr;
}

MacCrashReporter &MacCrashReporter::shared()
{
    static MacCrashReporter *reporter = new MacCrashReporter; // its writer thread lives until exit
    return *reporter;
}

bool MacCrashReporter::install() { return install(Options{}); }

bool MacCrashReporter::install(Options options)
{
    {
        std::lock_guard guard(m_lock);
        if (m_installed)
            return false;
        m_installed = true;
    }
    const QString dir = options.directory.isEmpty() ? Paths::applicationSupportFolder(QStringLiteral("Diagnostics"))
                                                    : options.directory;
    if (!FileSystem::shared().ensureDirectory(dir))
        return false;
    {
        std::lock_guard guard(m_lock);
        m_options = options;
        m_directory = dir;
        m_pendingPath = QDir(dir).filePath(QStringLiteral("pending.crash"));
        m_lastCrashPath = QDir(dir).filePath(QStringLiteral("last-crash.json"));
        m_ingest = std::make_unique<CrashIngest>(QDir(dir).filePath(QStringLiteral("crash-ledger.json")), options.now);
    }
    ingestPendingCrash();
    restoreLastCrash();
    const bool arm = options.armCapture && CrashSignal::supportedInThisBuild();
    if (arm) {
        const QByteArray temporary = QDir(dir).filePath(QStringLiteral("pending.crash.tmp")).toLocal8Bit();
        const QByteArray final = m_pendingPath.toLocal8Bit();
        (void)crash_signal_configure(temporary.constData(), final.constData());
    }
    refreshPreface();
    waitForPreface(); // a preface is published before any fatal path can run
    if (arm && crash_signal_install()) {
        m_captureArmed = true;
        g_armedReporter = this;
        std::set_terminate(handleTerminate);
    }
    return true;
}

QList<MacCrashRecord> MacCrashReporter::crashes() const
{
    std::lock_guard guard(m_lock);
    return m_crashes;
}

QString MacCrashReporter::prefaceText() const
{
    std::lock_guard guard(m_lock);
    return m_prefaceText;
}

QString MacCrashReporter::directory() const
{
    std::lock_guard guard(m_lock);
    return m_directory;
}

void MacCrashReporter::setBackendSummary(const std::optional<QString> &summary)
{
    {
        std::lock_guard guard(m_lock);
        m_backendSummary = summary;
    }
    refreshPreface();
}

CrashSighting MacCrashReporter::sighting(const MacCrashRecord &record)
{
    const QDateTime at = MacCrashRecord::parseTimestamp(record.occurredAt).value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    CrashSighting s;
    s.kind = sightingKind(record.kind);
    s.name = record.name;
    s.build = record.build;
    s.processID = record.processID;
    s.occurredAt = at;
    s.id = CrashEventID::inProcess(s.build, s.kind, s.name, at, s.processID);
    return s;
}

QMap<QString, QString> MacCrashReporter::crashEventProperties(const MacCrashRecord &record, const QUuid &reportID)
{
    QMap<QString, QString> props{{QStringLiteral("kind"), rawValue(record.kind)},
                                 {QStringLiteral("name"), record.name},
                                 {QStringLiteral("os_version"), record.osVersion},
                                 {QStringLiteral("app_version"), record.appVersion},
                                 {QStringLiteral("build"), record.build},
                                 {QStringLiteral("api_errors"), record.apiErrorSummary.value_or(QStringLiteral("none"))},
                                 {QStringLiteral("occurred_at"), record.occurredAt},
                                 {QStringLiteral("report_id"), reportID.toString(QUuid::WithoutBraces).toLower()}};
    if (record.signalNumber)
        props.insert(QStringLiteral("signal"), QString::number(*record.signalNumber));
    if (record.processUptimeSeconds)
        props.insert(QStringLiteral("process_uptime_s"), QString::number(*record.processUptimeSeconds));
    if (record.context.contains(QStringLiteral("surface")))
        props.insert(QStringLiteral("surface"), record.context.value(QStringLiteral("surface")));
    if (!record.frames.isEmpty())
        props.insert(QStringLiteral("top_frame"), record.frames.first().left(120));
    return props;
}

void MacCrashReporter::ingestPendingCrash()
{
    QString path;
    {
        std::lock_guard guard(m_lock);
        path = m_pendingPath;
    }
    FileSystem &fs = FileSystem::shared();
    const auto bytes = fs.readAll(path);
    if (!bytes)
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return; // kept for the next launch
    (void)fs.remove(path);
    const auto record = MacCrashRecord::parse(text);
    if (!record)
        return;
    deliver(*record, sighting(*record));
    std::lock_guard guard(m_lock);
    if (m_ingest)
        m_ingest->flush();
}

void MacCrashReporter::restoreLastCrash()
{
    QString path;
    {
        std::lock_guard guard(m_lock);
        if (!m_crashes.isEmpty())
            return;
        path = m_lastCrashPath;
    }
    FileSystem &fs = FileSystem::shared();
    const auto bytes = fs.readAll(path);
    if (!bytes)
        return;
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    const auto record = MacCrashRecord::fromJson(json);
    if (!record || !record->isRecent(m_options.now())) {
        (void)fs.remove(path);
        return;
    }
    std::lock_guard guard(m_lock);
    m_crashes = {*record};
}

void MacCrashReporter::deliver(const MacCrashRecord &record, const CrashSighting &sighting)
{
    CrashIngest *ingest = nullptr;
    {
        std::lock_guard guard(m_lock);
        ingest = m_ingest.get();
    }
    const auto verdict = ingest ? ingest->ingest(sighting) : CrashLedger::Verdict::fresh();
    if (verdict.kind == CrashLedger::Verdict::Kind::replay)
        return;
    QString lastPath;
    {
        std::lock_guard guard(m_lock);
        m_crashes.prepend(record);
        while (m_crashes.size() > 3)
            m_crashes.removeLast();
        lastPath = m_lastCrashPath;
    }
    if (!lastPath.isEmpty())
        (void)FileSystem::shared().writeAtomically(lastPath, wire::dump(record.toJson()));
    if (verdict.kind == CrashLedger::Verdict::Kind::fresh)
        Analytics::track(AnalyticsEvent::crash, crashEventProperties(record, sighting.id), m_options.now(),
                         sighting.id);
}

QString MacCrashReporter::prefaceSignature(const QMap<QString, QString> &context, qint64 recordedFailures,
                                           const std::optional<QString> &backendSummary)
{
    QStringList entries;
    for (auto it = context.constBegin(); it != context.constEnd(); ++it)
        entries << it.key() + QLatin1Char('=') + it.value();
    return QString::number(recordedFailures) + QLatin1Char('|') + backendSummary.value_or(QString()) + QLatin1Char('|')
        + entries.join(QLatin1Char('|'));
}

QString MacCrashReporter::buildPreface(const QMap<QString, QString> &context, const QString &apiSummary,
                                       const std::optional<QString> &backendSummary, const AppBundleInfo &bundle,
                                       qint64 processID, std::optional<qint64> launchedAt)
{
    auto bundleValue = [](const std::optional<QString> &v) {
        return v && !v->isEmpty() ? singleLine(*v, 40) : QStringLiteral("unknown");
    };
    QStringList lines{QStringLiteral("schema=") + QLatin1String(MacCrashRecord::schemaTag),
                      QStringLiteral("v=") + bundleValue(bundle.shortVersion),
                      QStringLiteral("b=") + bundleValue(bundle.version),
                      QStringLiteral("os=") + osVersionText(),
                      QStringLiteral("dev=") + PactedDiagnosticsSnapshot::deviceModel_(),
                      QStringLiteral("pid=") + QString::number(processID)};
    if (launchedAt)
        lines << QStringLiteral("launched=") + QString::number(*launchedAt);
    lines << QStringLiteral("api=") + singleLine(apiSummary, 200);
    if (backendSummary)
        lines << QStringLiteral("backend=") + singleLine(*backendSummary, 200);
    int taken = 0;
    for (auto it = context.constBegin(); it != context.constEnd() && taken < 12; ++it, ++taken)
        lines << QStringLiteral("ctx.") + it.key() + QLatin1Char('=') + singleLine(it.value(), 200);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray MacCrashReporter::prefaceBytes(const QString &text, int capacity)
{
    if (capacity < 1)
        return {};
    QByteArray bytes = text.toUtf8();
    if (bytes.size() >= capacity) {
        bytes.truncate(capacity - 1);
        while (!bytes.isEmpty() && (uchar(bytes.back()) & 0xC0) == 0x80)
            bytes.chop(1);
        if (!bytes.isEmpty() && uchar(bytes.back()) >= 0xC0)
            bytes.chop(1);
    }
    return bytes;
}

void MacCrashReporter::refreshPreface()
{
    if (m_refreshQueued.exchange(true))
        return; // the writer has a refresh waiting; it will read the newest inputs
    m_prefaceWriter->post([this] {
        m_refreshQueued.store(false);
        rebuildPreface();
    });
}

void MacCrashReporter::waitForPreface() { m_prefaceWriter->waitForIdle(); }

void MacCrashReporter::rebuildPreface()
{
    const QMap<QString, QString> context = MacDiagnosticsContext::shared().snapshot();
    const qint64 failures = PactedApiErrorLog::shared().recorded();
    std::optional<QString> backend;
    AppBundleInfo bundle;
    std::function<QDateTime()> now;
    QString signature;
    {
        std::lock_guard guard(m_lock);
        if (m_directory.isEmpty())
            return;
        backend = m_backendSummary;
        bundle = m_options.bundle;
        now = m_options.now;
        signature = prefaceSignature(context, failures, backend);
        if (signature == m_prefaceSignature && !m_prefaceText.isEmpty())
            return;
    }
    const QDateTime at = now();
    std::optional<qint64> launched;
    if (const auto up = PactedDiagnosticsSnapshot::processUptimeSeconds_(at))
        launched = at.toSecsSinceEpoch() - *up;
    const QString text = buildPreface(context, PactedApiErrorLog::shared().summary(4, 180), backend, bundle,
                                      qint64(::getpid()), launched);
    std::lock_guard guard(m_lock);
    m_prefaceSignature = signature;
    m_prefaceText = text;
    const QByteArray bytes = prefaceBytes(text, 4096);
    (void)crash_signal_set_preface(bytes.constData(), size_t(bytes.size()));
}

QString MacCrashReporter::exceptionText(const QString &preface, const QString &name, const QStringList &frames,
                                        const QDateTime &at)
{
    QStringList cleaned;
    for (const QString &f : frames.mid(0, 24))
        cleaned << singleLine(f, 200);
    QString exceptionName = singleLine(name, 120);
    if (exceptionName.isEmpty())
        exceptionName = QStringLiteral("NSException");
    return preface + QStringLiteral("--- crash ---\nkind=uncaughtException\nname=") + exceptionName
        + QStringLiteral("\nat=") + QString::number(at.toSecsSinceEpoch()) + QStringLiteral("\n--- frames ---\n")
        + cleaned.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void MacCrashReporter::handleTerminate()
{
    MacCrashReporter *reporter = g_armedReporter;
    if (reporter && crash_signal_claim()) {
        QString name = QStringLiteral("std::terminate");
        if (const std::type_info *type = abi::__cxa_current_exception_type()) {
            int status = 0;
            char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            name = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
            std::free(demangled);
        }
        QStringList frames;
        void *addresses[24];
        const int count = ::backtrace(addresses, 24);
        if (char **symbols = ::backtrace_symbols(addresses, count)) {
            for (int i = 0; i < count; ++i)
                frames << QString::fromLocal8Bit(symbols[i]);
            std::free(symbols);
        }
        QString preface;
        QString pending;
        {
            std::lock_guard guard(reporter->m_lock);
            preface = reporter->m_prefaceText;
            pending = reporter->m_pendingPath;
        }
        if (!pending.isEmpty() && !preface.isEmpty())
            (void)FileSystem::shared().writeAtomically(
                pending, exceptionText(preface, name, frames, QDateTime::currentDateTimeUtc()).toUtf8());
    }
    std::abort();
}

} // namespace pacted
