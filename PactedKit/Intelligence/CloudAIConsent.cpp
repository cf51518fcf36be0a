#include "PactedKit/Intelligence/CloudAIConsent.h"

#include "PactedKit/Backend/BackendClient.h"
#include "PactedKit/Backend/Postgrest.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/UuidText.h"

#include <QtCore/QRegularExpression>

namespace pacted {

QString rawValue(CloudAIConsentMutationIntent intent)
{
    return intent == CloudAIConsentMutationIntent::grant ? QStringLiteral("grant") : QStringLiteral("revoke");
}

std::optional<CloudAIConsentMutationIntent> cloudAIConsentMutationIntentFromRaw(const QString &raw)
{
    if (raw == QLatin1String("grant"))
        return CloudAIConsentMutationIntent::grant;
    if (raw == QLatin1String("revoke"))
        return CloudAIConsentMutationIntent::revoke;
    return std::nullopt;
}

tl::expected<CloudAIConsentMutationReceipt, QString> CloudAIConsentMutationReceipt::fromJson(const nlohmann::json &j)
{
    auto fail = [](const char *what) { return tl::unexpected(QString::fromLatin1(what)); };
    if (!j.is_object())
        return fail("typeMismatch receipt at root");
    auto uuid = [&](const char *key) -> std::optional<QUuid> {
        if (!j.contains(key) || !j[key].is_string())
            return std::nullopt;
        return parseUuidText(QString::fromStdString(j[key].get<std::string>()));
    };
    CloudAIConsentMutationReceipt r;
    const auto id = uuid("id");
    const auto user = uuid("user_id");
    if (!id || !user)
        return fail("keyNotFound id at root");
    r.id = *id;
    r.userID = *user;
    if (!j.contains("intent") || !j["intent"].is_string())
        return fail("keyNotFound intent at root");
    const auto intent = cloudAIConsentMutationIntentFromRaw(QString::fromStdString(j["intent"].get<std::string>()));
    if (!intent)
        return fail("dataCorrupted at intent");
    r.intent = *intent;
    if (!j.contains("applied") || !j["applied"].is_boolean())
        return fail("keyNotFound applied at root");
    r.applied = j["applied"].get<bool>();
    if (j.contains("processed_at") && !j["processed_at"].is_null()) {
        if (!j["processed_at"].is_string())
            return fail("typeMismatch String at processed_at");
        r.processedAt = QString::fromStdString(j["processed_at"].get<std::string>());
    }
    return r;
}

nlohmann::json CloudAIConsentMutationReceipt::toJson() const
{
    nlohmann::json j{{"id", uuidUpper(id).toStdString()},
                     {"user_id", uuidUpper(userID).toStdString()},
                     {"intent", rawValue(intent).toStdString()},
                     {"applied", applied}};
    if (processedAt)
        j["processed_at"] = processedAt->toStdString();
    return j;
}

namespace CloudAIConsentMutation {

nlohmann::json row(const QUuid &userID, CloudAIConsentMutationIntent intent, qint64 expectedRevision,
                   const QUuid &mutationID, const QString &requestedAt)
{
    nlohmann::json j = nlohmann::json::object();
    j["id"] = uuidUpper(mutationID).toStdString();
    j["user_id"] = uuidUpper(userID).toStdString();
    j["intent"] = rawValue(intent).toStdString();
    j["expected_revision"] = std::max<qint64>(0, expectedRevision);
    j["requested_at"] = requestedAt.toStdString();
    if (intent == CloudAIConsentMutationIntent::grant)
        j["consent_version"] = 1;
    return j;
}

ConsentWriteFields pendingWrite(const QUuid &userID, CloudAIConsentMutationIntent intent, qint64 expectedRevision,
                                const QUuid &mutationID, const QString &requestedAt)
{
    return ConsentWriteFields{QString::fromLatin1(table), QStringLiteral("insert"),
                              row(userID, intent, expectedRevision, mutationID, requestedAt)};
}

bool matches(const ConsentWriteFields &write, const QUuid &userID, CloudAIConsentMutationIntent intent,
             const std::optional<QUuid> &mutationID)
{
    if (write.table != QLatin1String(table) || write.op != QLatin1String("insert") || !write.payload
        || !write.payload->is_object() || write.payload->empty())
        return false;
    const nlohmann::json &p = *write.payload;
    auto textIs = [&](const char *key, const QString &expected) {
        return p.contains(key) && p[key].is_string()
            && QString::fromStdString(p[key].get<std::string>()).compare(expected, Qt::CaseInsensitive) == 0;
    };
    if (!textIs("user_id", uuidLower(userID)))
        return false;
    if (!(p.contains("intent") && p["intent"].is_string() && p["intent"].get<std::string>() == rawValue(intent).toStdString()))
        return false;
    return !mutationID || textIs("id", uuidLower(*mutationID));
}

bool isUnsafeLegacyConsentWrite(const ConsentWriteFields &write)
{
    // An insert carrying consent columns is refused as well as update and upsert.
    if (write.table != QLatin1String("profiles"))
        return false;
    if (write.op != QLatin1String("update") && write.op != QLatin1String("upsert") && write.op != QLatin1String("insert"))
        return false;
    if (!write.payload || !write.payload->is_object())
        return false;
    for (const char *column : {"on_device_only", "cloud_ai_consent_version", "cloud_ai_consented_at",
                               "cloud_ai_consent_revoked_at", "cloud_ai_consent_revision",
                               "cloud_ai_consent_last_mutation_id"}) {
        if (write.payload->contains(column))
            return true;
    }
    return false;
}

QString unsafeWriteLogLine(qint64 count)
{
    return QStringLiteral("Blocked %1 unsafe legacy cloud-AI consent write(s); ordered mutation required.").arg(count);
}

bool isConsentActive(const Profile &p)
{
    return p.cloudAIConsentVersion == std::optional<qint64>(1) && p.cloudAIConsentedAt && !p.cloudAIConsentRevokedAt
        && p.onDeviceOnly == std::optional<bool>(false);
}

bool isGrantConfirmed(const std::optional<Profile> &profile, const QUuid &mutationID)
{
    return profile && profile->cloudAIConsentLastMutationID == std::optional<QUuid>(mutationID)
        && isConsentActive(*profile);
}

bool isRevocationConfirmed(const std::optional<Profile> &profile,
                           const std::optional<CloudAIConsentMutationReceipt> &receipt, const QUuid &mutationID)
{
    if (profile && profile->onDeviceOnly == std::optional<bool>(true) && profile->cloudAIConsentRevokedAt
        && profile->cloudAIConsentLastMutationID == std::optional<QUuid>(mutationID))
        return true;
    return receipt && receipt->id == mutationID && receipt->intent == CloudAIConsentMutationIntent::revoke
        && receipt->applied && receipt->processedAt;
}

QCoro::Task<tl::expected<std::optional<CloudAIConsentMutationReceipt>, backend::BackendError>>
fetchReceipt(QUuid userID, QUuid mutationID)
{
    using Result = tl::expected<std::optional<CloudAIConsentMutationReceipt>, backend::BackendError>;
    auto rows = co_await Supa::client()
                    .from(QString::fromLatin1(table))
                    .select(QString::fromLatin1("id,user_id,intent,applied,processed_at"))
                    .eq(QString::fromLatin1("id"), uuidLower(mutationID))
                    .eq(QString::fromLatin1("user_id"), uuidLower(userID))
                    .limit(1)
                    .executeRows();
    if (!rows)
        co_return Result(tl::unexpect, rows.error());
    if (!rows->is_array())
        co_return Result(tl::unexpect, backend::BackendError(backend::DecodingError{QString::fromLatin1("typeMismatch Array at root")}));
    if (rows->empty())
        co_return Result(std::nullopt);
    auto receipt = CloudAIConsentMutationReceipt::fromJson((*rows)[0]);
    if (!receipt)
        co_return Result(tl::unexpect, backend::BackendError(backend::DecodingError{receipt.error()}));
    co_return Result(std::optional(*receipt));
}

} // namespace CloudAIConsentMutation

bool onboardingProgressIsFinished(const std::optional<JSONObject> &progress)
{
    return progress && (progress->count(QStringLiteral("completed_at")) || progress->count(QStringLiteral("skipped_at")));
}

bool CloudAITodayCardSession::wasShown(const QUuid &user) const { return m_shown.contains(uuidLower(user)); }
bool CloudAITodayCardSession::hasEnded(const QUuid &user) const { return m_ended.contains(uuidLower(user)); }

void CloudAITodayCardSession::markShown(const QUuid &user)
{
    m_shown.insert(uuidLower(user));
    emit changed();
}

void CloudAITodayCardSession::markEnded(const QUuid &user)
{
    m_ended.insert(uuidLower(user));
    emit changed();
}

void CloudAITodayCardSession::cardSheetOpened()
{
    ++m_cardSheets;
    emit changed();
}

void CloudAITodayCardSession::cardSheetClosed()
{
    m_cardSheets = std::max(0, m_cardSheets - 1);
    emit changed();
}

void CloudAITodayCardSession::consentSheetAppeared()
{
    ++m_consentSheets;
    if (m_cardSheets == 0)
        m_ended.unite(m_shown);
    emit changed();
}

void CloudAITodayCardSession::consentSheetDisappeared()
{
    m_consentSheets = std::max(0, m_consentSheets - 1);
    emit changed();
}

void CloudAITodayCardSession::onboardingFlowAppeared()
{
    ++m_onboardingFlows;
    m_ended.unite(m_shown);
    emit changed();
}

void CloudAITodayCardSession::onboardingFlowDisappeared()
{
    m_onboardingFlows = std::max(0, m_onboardingFlows - 1);
    emit changed();
}

namespace {

std::optional<QDateTime> readDate(const std::optional<JSONObject> &progress, const char *key)
{
    if (!progress)
        return std::nullopt;
    auto it = progress->find(QString::fromLatin1(key));
    if (it == progress->end() || !it->second.isString() || it->second.string().isEmpty())
        return std::nullopt;
    const QString text = it->second.string();
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!re.match(text).hasMatch())
        return std::nullopt;
    const QDateTime d = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace

CloudAITodayCardEligibility::Verdict CloudAITodayCardEligibility::verdict(
    const std::optional<QUuid> &userID, const std::optional<Profile> &profile, bool storeLoaded,
    bool onboardingOnScreen, bool consentSheetOnScreen, bool grantPending, bool withdrawalPending,
    bool decidedOnThisDevice, bool endedThisSession, const QDateTime &now)
{
    if (!userID)
        return Verdict::signedOut;
    if (!storeLoaded || !profile || profile->id != *userID)
        return Verdict::profileNotLoaded;
    if (onboardingOnScreen || (!profile->onboarded && !onboardingProgressIsFinished(profile->onboardingProgress)))
        return Verdict::onboarding;
    if (consentSheetOnScreen)
        return Verdict::consentSheetOnScreen;
    if (CloudAIConsentMutation::isConsentActive(*profile))
        return Verdict::consentActive;
    if (grantPending)
        return Verdict::grantPending;
    if (withdrawalPending)
        return Verdict::withdrawalPending;
    if (decidedOnThisDevice)
        return Verdict::decidedOnThisDevice;
    if (endedThisSession)
        return Verdict::endedThisSession;
    if (readDate(profile->onboardingProgress, "cloud_ai_declined_at"))
        return Verdict::declinedInSetup;
    if (!readDate(profile->onboardingProgress, "first_task_celebrated_at")) {
        auto finished = readDate(profile->onboardingProgress, "completed_at");
        if (!finished)
            finished = readDate(profile->onboardingProgress, "skipped_at");
        if (finished) {
            const qint64 age = finished->msecsTo(now);
            if (age >= 0 && age < 86400LL * 1000)
                return Verdict::firstSession;
        }
    }
    return Verdict::show;
}

} // namespace pacted
