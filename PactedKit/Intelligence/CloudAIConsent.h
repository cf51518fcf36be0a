#pragma once

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Records/Profile.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>

namespace pacted {

enum class CloudAIConsentMutationIntent { grant, revoke };
QString rawValue(CloudAIConsentMutationIntent intent);
std::optional<CloudAIConsentMutationIntent> cloudAIConsentMutationIntentFromRaw(const QString &raw);

// The fields of a queued row write that the consent rules look at: the table,
// the operation's name ("insert", "update", "upsert", ...) and the payload.
struct ConsentWriteFields {
    QString table;
    QString op;
    std::optional<nlohmann::json> payload;
};

struct CloudAIConsentMutationReceipt {
    QUuid id;
    QUuid userID;
    CloudAIConsentMutationIntent intent = CloudAIConsentMutationIntent::grant;
    bool applied = false;
    std::optional<QString> processedAt;

    static tl::expected<CloudAIConsentMutationReceipt, QString> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    friend bool operator==(const CloudAIConsentMutationReceipt &, const CloudAIConsentMutationReceipt &) = default;
};

// Consent to cloud AI changes only through ordered mutation rows that the
// service applies; these are the client's rules of that protocol.
namespace CloudAIConsentMutation {
inline constexpr const char *table = "cloud_ai_consent_mutations";

// The row inserted for one request ("expected_revision" below 0 is sent as 0).
nlohmann::json row(const QUuid &userID, CloudAIConsentMutationIntent intent, qint64 expectedRevision,
                   const QUuid &mutationID, const QString &requestedAt);
// The queued write that inserts the row: a new id, the table, insert, the row.
ConsentWriteFields pendingWrite(const QUuid &userID, CloudAIConsentMutationIntent intent, qint64 expectedRevision,
                                const QUuid &mutationID, const QString &requestedAt);
bool matches(const ConsentWriteFields &write, const QUuid &userID, CloudAIConsentMutationIntent intent,
             const std::optional<QUuid> &mutationID);
// A direct write of the profile's consent columns: refused by the write queue.
bool isUnsafeLegacyConsentWrite(const ConsentWriteFields &write);
QString unsafeWriteLogLine(qint64 count);

bool isConsentActive(const Profile &profile);
bool isGrantConfirmed(const std::optional<Profile> &profile, const QUuid &mutationID);
bool isRevocationConfirmed(const std::optional<Profile> &profile,
                           const std::optional<CloudAIConsentMutationReceipt> &receipt, const QUuid &mutationID);
QCoro::Task<tl::expected<std::optional<CloudAIConsentMutationReceipt>, backend::BackendError>>
fetchReceipt(QUuid userID, QUuid mutationID);
} // namespace CloudAIConsentMutation

// Whether onboarding is over for a profile: "completed_at" or "skipped_at" present.
bool onboardingProgressIsFinished(const std::optional<JSONObject> &progress);

// Whether the Today card that invites the person to turn Cloud AI on may show.
class CloudAITodayCardSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isConsentSheetOnScreen() const { return m_consentSheets > 0; }
    bool isOnboardingOnScreen() const { return m_onboardingFlows > 0; }
    bool wasShown(const QUuid &user) const;
    bool hasEnded(const QUuid &user) const;
    void markShown(const QUuid &user);
    void markEnded(const QUuid &user);
    void cardSheetOpened();
    void cardSheetClosed();
    void consentSheetAppeared();
    void consentSheetDisappeared();
    void onboardingFlowAppeared();
    void onboardingFlowDisappeared();
    int cardSheetsOpen() const { return m_cardSheets; }

signals:
    void changed();

private:
    int m_consentSheets = 0;
    int m_onboardingFlows = 0;
    int m_cardSheets = 0;
    QSet<QString> m_shown;
    QSet<QString> m_ended;
};

namespace CloudAITodayCardEligibility {
enum class Verdict {
    show,
    signedOut,
    profileNotLoaded,
    onboarding,
    consentSheetOnScreen,
    consentActive,
    grantPending,
    withdrawalPending,
    decidedOnThisDevice,
    endedThisSession,
    declinedInSetup,
    firstSession,
};
Verdict verdict(const std::optional<QUuid> &userID, const std::optional<Profile> &profile, bool storeLoaded,
                bool onboardingOnScreen, bool consentSheetOnScreen, bool grantPending, bool withdrawalPending,
                bool decidedOnThisDevice, bool endedThisSession, const QDateTime &now);
} // namespace CloudAITodayCardEligibility

} // namespace pacted
