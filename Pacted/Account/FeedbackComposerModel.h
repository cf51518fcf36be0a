#pragma once

// The "Report a problem" composer's state and its send, without widgets. It
// belongs to one account: the store's scope is captured when it opens and
// checked after every await; another account closes it and forgets what was
// typed. Sending uploads the cleaned image first, checks the backend when
// online, gathers the app-state pack, posts the report and, on success, shows
// the toast with the report's short reference.

#include "Pacted/Account/FeedbackPack.h"
#include "Pacted/Account/ImagePreparation.h"
#include "Pacted/Account/StorageUpload.h"
#include "Pacted/Store/MacAccountScope.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/Telemetry/BackendHealth.h"
#include "PactedKit/Telemetry/BugReport.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace pacted {

class MacStore;

class MacFeedbackComposerModel : public QObject
{
    Q_OBJECT
public:
    static constexpr int bodyLimit = 4000;
    static constexpr int expectedLimit = 1000;

    struct Inputs {
        BugReportTrigger trigger = BugReportTrigger::settings;
        std::optional<QString> contextSurface;
        std::optional<QString> contextAction;
    };
    // The application around the composer; each has a standard value.
    struct Services {
        std::function<FeedbackAppState()> appState;
        std::function<bool()> reduceMotion;
        std::function<bool()> increasedContrast;
        std::function<bool()> isOnline;
        std::function<QCoro::Task<std::optional<PactedBackendHealthReport>>()> healthCheck;
        // Hands the backend summary to the crash reporter and answers its crash records.
        std::function<QList<MacCrashRecord>(const std::optional<QString> &backendSummary)> crashRecords;
        static Services standard();
    };

    MacFeedbackComposerModel(MacStore &store, Inputs inputs, Services services = Services::standard(),
                             QObject *parent = nullptr);

    BugReportCategory category() const { return m_category; }
    QString bodyText() const { return m_body; }
    QString expectedText() const { return m_expected; }
    bool includeDiagnostics() const { return m_includeDiagnostics; }
    QUuid clientReportID() const { return m_clientReportID; }
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> errorMessage() const { return m_error; }
    std::optional<MacAccountScope> accountScope() const { return m_scope; }
    const std::optional<ImagePreparation::Prepared> &attachment() const { return m_attachment; }
    // "12 KB" style; none without an attachment.
    std::optional<QString> attachmentSizeText() const;
    bool canSend() const { return !m_submitting && !trimmed(m_body, bodyLimit).isEmpty(); }

    void setCategory(BugReportCategory category);
    void setBodyText(const QString &text);
    void setExpectedText(const QString &text);
    void setIncludeDiagnostics(bool on);

    // The sheet was shown: captures the scope (or closes when nobody is signed in).
    void begin();
    void closeButtonTapped();
    void cancel() { emit dismissRequested(); }
    void closeAndReset();
    void submit();
    QCoro::Task<void> send(MacAccountScope scope);

    // Cleans the bytes into the attachment, or shows the toast.
    QCoro::Task<void> acceptImageData(QByteArray bytes);
    void acceptImageFile(const QString &path);
    void removeAttachment();
    void nothingToPaste();

    // Trimmed of white space and line breaks at both ends, then cut to `limit` characters.
    static QString trimmed(const QString &text, int limit);
    static QString failureReason(const ServiceFailure &failure);
    static QString failureReason(const StorageUploadFailure &failure);
    BugReportRequest buildRequest(const MacFeedbackDebugSnapshot &pack,
                                  const QList<BugReportAttachment> &attachments) const;

    static constexpr const char *sendFailedText = "Couldn't send · check your connection and try again.";
    static constexpr const char *attachFailedText = "Couldn't attach that image · check your connection and try again.";

signals:
    void changed();
    void dismissRequested();

private:
    bool scopeStillCurrent(const MacAccountScope &scope) const;
    QMap<QString, QString> sourceTrigger() const;
    void toast(const QString &text);

    MacStore &m_store;
    Inputs m_inputs;
    Services m_services;
    BugReportCategory m_category = BugReportCategory::other;
    QString m_body;
    QString m_expected;
    bool m_includeDiagnostics = false;
    QUuid m_clientReportID = QUuid::createUuid();
    bool m_submitting = false;
    std::optional<QString> m_error;
    std::optional<MacAccountScope> m_scope;
    std::optional<ImagePreparation::Prepared> m_attachment;
};

} // namespace pacted
