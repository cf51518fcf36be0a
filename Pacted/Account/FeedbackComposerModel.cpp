#include "Pacted/Account/FeedbackComposerModel.h"

#include "Pacted/App/CrashReporter.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/ServiceAPI/CaptureAPILinksReports.h"
#include "PactedKit/Support/Clock.h"
#include "Platform/Reachability/Reachability.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QOperatingSystemVersion>
#include <QtCore/QPointer>
#include <QtCore/QSysInfo>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace pacted {

MacFeedbackComposerModel::Services MacFeedbackComposerModel::Services::standard()
{
    Services s;
    s.appState = [] { return FeedbackAppState{}; };
    s.reduceMotion = [] { return false; };
    s.increasedContrast = [] { return false; };
    s.isOnline = [] { return Reachability::shared().isOnline(); };
    s.healthCheck = []() -> QCoro::Task<std::optional<PactedBackendHealthReport>> {
        auto transport = co_await PactedBackendHealth::serviceTransport(PactedBackendHealth::defaultTimeout);
        const QStringList relations = PactedBackendHealth::relations();
        const QDateTime at = QDateTime::currentDateTimeUtc();
        auto checking = PactedBackendHealth::check(relations, at, transport, PactedBackendHealth::defaultTimeout, Clock::system());
        co_return co_await checking;
    };
    s.crashRecords = [](const std::optional<QString> &summary) {
        MacCrashReporter::shared().setBackendSummary(summary);
        MacCrashReporter::shared().refreshPreface();
        return MacCrashReporter::shared().crashes();
    };
    return s;
}

MacFeedbackComposerModel::MacFeedbackComposerModel(MacStore &store, Inputs inputs, Services services, QObject *parent)
    : QObject(parent), m_store(store), m_inputs(std::move(inputs)), m_services(std::move(services))
{
    auto follow = [this] {
        if (!m_scope)
            return;
        if (m_store.accountScope() != m_scope)
            closeAndReset();
    };
    connect(&m_store, &MacStore::uidChanged, this, follow);
    connect(&m_store, &MacStore::accountGenerationChanged, this, follow);
}

QString MacFeedbackComposerModel::trimmed(const QString &text, int limit)
{
    const QString t = text.trimmed();
    // Cut at a character boundary a person would see.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    int count = 0;
    qsizetype end = 0;
    while (count < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return t;
        end = next;
        ++count;
    }
    return t.left(end);
}

std::optional<QString> MacFeedbackComposerModel::attachmentSizeText() const
{
    if (!m_attachment)
        return std::nullopt;
    return QLocale(QLocale::English).formattedDataSize(m_attachment->jpeg.size(), 0, QLocale::DataSizeSIFormat);
}

void MacFeedbackComposerModel::setCategory(BugReportCategory category)
{
    if (m_category == category)
        return;
    m_category = category;
    emit changed();
}

void MacFeedbackComposerModel::setBodyText(const QString &text)
{
    if (m_body == text)
        return;
    m_body = text;
    emit changed();
}

void MacFeedbackComposerModel::setExpectedText(const QString &text)
{
    if (m_expected == text)
        return;
    m_expected = text;
    emit changed();
}

void MacFeedbackComposerModel::setIncludeDiagnostics(bool on)
{
    if (m_includeDiagnostics == on)
        return;
    m_includeDiagnostics = on;
    emit changed();
}

QMap<QString, QString> MacFeedbackComposerModel::sourceTrigger() const
{
    return {{QStringLiteral("source_trigger"), rawValue(m_inputs.trigger)}};
}

void MacFeedbackComposerModel::toast(const QString &text)
{
    m_store.showToast(text, MacStore::ToastKind::confirm, 4);
}

void MacFeedbackComposerModel::begin()
{
    const auto scope = m_store.accountScope();
    if (!scope) {
        closeAndReset();
        return;
    }
    m_scope = scope;
    Analytics::track(AnalyticsEvent::bugReportPrompted, sourceTrigger());
    emit changed();
}

void MacFeedbackComposerModel::closeButtonTapped()
{
    auto props = sourceTrigger();
    props[QStringLiteral("stage")] = QStringLiteral("composer");
    Analytics::track(AnalyticsEvent::bugReportDismissed, props);
    emit dismissRequested();
}

void MacFeedbackComposerModel::closeAndReset()
{
    m_category = BugReportCategory::other;
    m_body.clear();
    m_expected.clear();
    m_includeDiagnostics = false;
    m_clientReportID = QUuid::createUuid();
    m_submitting = false;
    m_error.reset();
    m_scope.reset();
    m_attachment.reset();
    emit changed();
    emit dismissRequested();
}

bool MacFeedbackComposerModel::scopeStillCurrent(const MacAccountScope &scope) const
{
    return m_scope && *m_scope == scope && m_store.accountScope() == scope
           && MacAccountScope::matches(scope, m_store.uid(), m_store.accountGeneration());
}

void MacFeedbackComposerModel::submit()
{
    if (trimmed(m_body, bodyLimit).isEmpty() || m_submitting)
        return;
    const auto current = m_store.accountScope();
    if (!m_scope || !current || !scopeStillCurrent(*current)) {
        closeAndReset();
        return;
    }
    auto sending = send(*m_scope);
    Q_UNUSED(sending);
}

QString MacFeedbackComposerModel::failureReason(const ServiceFailure &failure)
{
    if (const auto *api = failureAs<CaptureAPIError>(failure); api && api->kind == CaptureAPIError::Kind::badStatus) {
        if (api->status == 429)
            return QStringLiteral("rate_limited");
        if (api->status >= 400 && api->status <= 499)
            return QStringLiteral("validation");
        if (api->status >= 500)
            return QStringLiteral("server_error");
        return QStringLiteral("unknown");
    }
    if (const auto *platform = failureAs<PlatformError>(failure); platform && platform->isURLLoadingError())
        return QStringLiteral("network");
    return QStringLiteral("unknown");
}

QString MacFeedbackComposerModel::failureReason(const StorageUploadFailure &failure)
{
    if (const auto *platform = std::get_if<PlatformError>(&failure); platform && platform->isURLLoadingError())
        return QStringLiteral("network");
    return QStringLiteral("unknown");
}

BugReportRequest MacFeedbackComposerModel::buildRequest(const MacFeedbackDebugSnapshot &pack,
                                                        const QList<BugReportAttachment> &attachments) const
{
    BugReportRequest r;
    r.clientReportId = m_clientReportID.toString(QUuid::WithoutBraces).toUpper();
    r.source = BugReportSource::mac;
    r.trigger = m_inputs.trigger;
    r.category = m_category;
    r.body = trimmed(m_body, bodyLimit);
    const QString expected = trimmed(m_expected, expectedLimit);
    if (!expected.isEmpty())
        r.expected = expected;
    r.contextSurface = m_inputs.contextSurface;
    r.contextAction = m_inputs.contextAction;
    const AppBundleInfo bundle = AppBundleInfo::current();
    r.appVersion = bundle.shortVersion;
    r.build = bundle.version;
    r.osVersion = QSysInfo::prettyProductName();
    static const QString machine = QSysInfo::currentCpuArchitecture();
    r.deviceModel = machine;
    r.locale = QLocale().name();
    r.timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    r.network = pack.online ? QStringLiteral("online") : QStringLiteral("offline");
    r.includeDiagnostics = m_includeDiagnostics;
    if (m_includeDiagnostics) {
        BugReportDiagnostics d;
        d.schema = QStringLiteral("pacted.bugdiag/1");
        d.breadcrumbs = pack.breadcrumbs;
        for (const auto &[k, v] : pack.flags)
            d.flags[k] = v;
        d.tabs = pack.tabs;
        for (const auto &[k, v] : pack.modules)
            d.modules[k] = v;
        d.pendingWrites = pack.pendingWrites;
        d.configHash = pack.configHash;
        r.diagnostics = d;
    }
    r.meta = pack.meta();
    if (!attachments.isEmpty())
        r.attachments = attachments;
    return r;
}

QCoro::Task<void> MacFeedbackComposerModel::send(MacAccountScope scope)
{
    if (!scopeStillCurrent(scope) || trimmed(m_body, bodyLimit).isEmpty() || m_submitting)
        co_return;
    QPointer<MacFeedbackComposerModel> self(this);
    m_submitting = true;
    m_error.reset();
    emit changed();

    QList<BugReportAttachment> attachments;
    if (m_attachment) {
        const QByteArray jpeg = m_attachment->jpeg;
        auto uploaded = co_await StorageUpload::uploadFeedbackImage(jpeg, scope);
        if (!self)
            co_return;
        if (!uploaded) {
            if (!scopeStillCurrent(scope)) {
                closeAndReset();
                co_return;
            }
            auto props = sourceTrigger();
            props[QStringLiteral("reason")] = failureReason(uploaded.error());
            Analytics::track(AnalyticsEvent::bugReportFailed, props);
            m_error = QString::fromUtf8(attachFailedText);
            m_submitting = false;
            emit changed();
            co_return;
        }
        if (!scopeStillCurrent(scope)) {
            closeAndReset();
            co_return;
        }
        attachments.append({BugReportAttachmentKind::image, uploaded->storagePath, uploaded->mime, uploaded->bytes});
    }

    std::optional<PactedBackendHealthReport> health;
    const bool online = m_services.isOnline();
    if (online && m_services.healthCheck) {
        auto checking = m_services.healthCheck();
        health = co_await checking;
        if (!self)
            co_return;
    }
    if (!scopeStillCurrent(scope)) {
        closeAndReset();
        co_return;
    }
    const auto summary = health ? std::optional<QString>(health->summary()) : std::nullopt;
    const QList<MacCrashRecord> crashes = m_services.crashRecords ? m_services.crashRecords(summary) : QList<MacCrashRecord>{};
    const MacFeedbackDebugSnapshot pack =
        MacFeedbackDebugSnapshot::capture(m_store, scope, m_services.appState(), online, m_services.reduceMotion(),
                                          m_services.increasedContrast(), health, crashes,
                                          QDateTime::currentDateTimeUtc());
    const BugReportRequest request = buildRequest(pack, attachments);

    QPointer<MacStore> store(&m_store);
    CaptureAPIRequestLease lease(scope.userID, [store, scope]() -> QCoro::Task<bool> {
        co_return store && MacAccountScope::matches(scope, store->uid(), store->accountGeneration());
    });
    const nlohmann::json body = request.toJson();
    auto posting = CaptureAPILinksReports::submitBugReport(body, lease);
    auto answer = co_await posting;
    if (!self)
        co_return;
    if (!scopeStillCurrent(scope)) {
        closeAndReset();
        co_return;
    }
    if (answer) {
        Analytics::track(AnalyticsEvent::bugReportSubmitted,
                         {{QStringLiteral("source_trigger"), rawValue(m_inputs.trigger)},
                          {QStringLiteral("category"), rawValue(m_category)},
                          {QStringLiteral("has_screenshot"), m_attachment ? QStringLiteral("true") : QStringLiteral("false")},
                          {QStringLiteral("has_diagnostics"),
                           m_includeDiagnostics ? QStringLiteral("true") : QStringLiteral("false")},
                          {QStringLiteral("has_video"), QStringLiteral("false")}});
        toast(QStringLiteral("Sent · thanks · ") + feedbackReference(answer->id));
        emit dismissRequested();
        m_submitting = false;
        emit changed();
        co_return;
    }
    if (failureAs<CaptureAPIRequestLeaseError>(answer.error())) {
        closeAndReset();
        co_return;
    }
    auto props = sourceTrigger();
    props[QStringLiteral("reason")] = failureReason(answer.error());
    Analytics::track(AnalyticsEvent::bugReportFailed, props);
    m_error = QString::fromUtf8(sendFailedText);
    m_submitting = false;
    emit changed();
}

QCoro::Task<void> MacFeedbackComposerModel::acceptImageData(QByteArray bytes)
{
    QPointer<MacFeedbackComposerModel> self(this);
    auto cleaning = QtConcurrent::run([bytes] { return ImagePreparation::sanitizeFeedbackImage(bytes); });
    auto cleaned = co_await cleaning;
    if (!self)
        co_return;
    if (!cleaned) {
        toast(QStringLiteral("Couldn't use that image · try a different file."));
        co_return;
    }
    m_attachment = *cleaned;
    emit changed();
}

void MacFeedbackComposerModel::acceptImageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        toast(QStringLiteral("Couldn't read that file."));
        return;
    }
    auto accepting = acceptImageData(file.readAll());
    Q_UNUSED(accepting);
}

void MacFeedbackComposerModel::nothingToPaste() { toast(QStringLiteral("Nothing to paste.")); }

void MacFeedbackComposerModel::removeAttachment()
{
    if (!m_attachment)
        return;
    m_attachment.reset();
    emit changed();
}

} // namespace pacted
