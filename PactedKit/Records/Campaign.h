#pragma once

// Coaching campaigns: a campaign definition, one person's enrolment in it and one step
// sent to a person. Values with coding, equality and hashing only.

#include "PactedKit/Records/JSONValue.h"
#include "PactedKit/Support/Json.h"

namespace pacted {

enum class CampaignEnrollmentState { active, paused, snoozed, completed, stopped };

template <>
struct WireNames<CampaignEnrollmentState>
{
    static constexpr std::pair<CampaignEnrollmentState, const char *> names[] = {
        {CampaignEnrollmentState::active, "active"},       {CampaignEnrollmentState::paused, "paused"},
        {CampaignEnrollmentState::snoozed, "snoozed"},     {CampaignEnrollmentState::completed, "completed"},
        {CampaignEnrollmentState::stopped, "stopped"},
    };
};

inline size_t qHash(CampaignEnrollmentState state, size_t seed = 0) noexcept
{
    return qHash(enumToWire(state), seed);
}

enum class CampaignChannel { push, inApp };

template <>
struct WireNames<CampaignChannel>
{
    static constexpr std::pair<CampaignChannel, const char *> names[] = {
        {CampaignChannel::push, "push"},
        {CampaignChannel::inApp, "in_app"},
    };
};

inline size_t qHash(CampaignChannel channel, size_t seed = 0) noexcept { return qHash(enumToWire(channel), seed); }

// One campaign definition ("campaigns", shared by everyone).
struct Campaign
{
    QUuid id;
    QString key;
    QString type;
    std::optional<QString> title;
    bool active = false;

    PACTED_RECORD_CODING(Campaign)
};
PACTED_RECORD_HASH(Campaign)

// One person's enrolment in one campaign ("campaign_enrollments"); unique on the service
// per person, campaign and dedupe key.
struct CampaignEnrollment
{
    QUuid id;
    QUuid userId;
    QUuid campaignId;
    CampaignEnrollmentState state = CampaignEnrollmentState::active;
    std::optional<JSONObject> context;
    std::optional<QString> dedupeKey;
    std::optional<QString> startedAt;
    std::optional<QString> nextSendAt;
    std::optional<qint64> lastStepIndex;
    std::optional<QString> snoozedUntil;

    PACTED_RECORD_CODING(CampaignEnrollment)
};
PACTED_RECORD_HASH(CampaignEnrollment)

// One campaign step sent to a person on one channel.
struct CampaignSend
{
    QUuid id;
    QUuid enrollmentId;
    QUuid userId;
    qint64 stepIndex = 0;
    CampaignChannel channel = CampaignChannel::push;
    std::optional<QString> sentAt;
    bool opened = false;
    bool acted = false;

    PACTED_RECORD_CODING(CampaignSend)
};
PACTED_RECORD_HASH(CampaignSend)

} // namespace pacted
