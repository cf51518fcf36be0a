#include "PactedKit/Records/Campaign.h"

namespace pacted {

namespace {

const auto &campaignFields()
{
    using T = Campaign;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("key", &T::key, Rule::Required),
        field("type", &T::type, Rule::Required),
        field("title", &T::title, Rule::Optional),
        field("active", &T::active, Rule::Required),
    };
    return table;
}

const auto &enrollmentFields()
{
    using T = CampaignEnrollment;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("campaign_id", &T::campaignId, Rule::Required),
        field("state", &T::state, Rule::Required),
        field("context", &T::context, Rule::Optional),
        field("dedupe_key", &T::dedupeKey, Rule::Optional),
        field("started_at", &T::startedAt, Rule::Optional),
        field("next_send_at", &T::nextSendAt, Rule::Optional),
        field("last_step_index", &T::lastStepIndex, Rule::Optional),
        field("snoozed_until", &T::snoozedUntil, Rule::Optional),
    };
    return table;
}

const auto &sendFields()
{
    using T = CampaignSend;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("enrollment_id", &T::enrollmentId, Rule::Required),
        field("user_id", &T::userId, Rule::Required),
        field("step_index", &T::stepIndex, Rule::Required),
        field("channel", &T::channel, Rule::Required),
        field("sent_at", &T::sentAt, Rule::Optional),
        field("opened", &T::opened, Rule::Required),
        field("acted", &T::acted, Rule::Required),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(Campaign, campaignFields)
PACTED_DEFINE_RECORD_CODING(CampaignEnrollment, enrollmentFields)
PACTED_DEFINE_RECORD_CODING(CampaignSend, sendFields)

} // namespace pacted
