#include "PactedKit/Records/ContextDigest.h"

namespace pacted {

namespace {

const auto &goalFields()
{
    using T = DigestGoal;
    static const auto table = std::tuple{
        field("domain", &T::domain, Rule::Optional),
        field("title", &T::title, Rule::Required),
        field("progress", &T::progress, Rule::Optional),
        field("next", &T::next, Rule::Optional),
    };
    return table;
}

const auto &priorityFields()
{
    using T = DigestPriority;
    static const auto table = std::tuple{
        field("task_id", &T::taskId, Rule::Optional),
        field("title", &T::title, Rule::Required),
        field("why", &T::why, Rule::Optional),
    };
    return table;
}

const auto &memoryFields()
{
    using T = DigestMemory;
    static const auto table = std::tuple{
        field("kind", &T::kind, Rule::Optional),
        field("text", &T::text, Rule::Required),
        field("weight", &T::weight, Rule::Optional),
    };
    return table;
}

const auto &patternFields()
{
    using T = DigestPattern;
    static const auto table = std::tuple{
        field("signal", &T::signal, Rule::Required),
        field("finding", &T::finding, Rule::Required),
        field("action", &T::action, Rule::Optional),
        field("confidence", &T::confidence, Rule::Optional),
    };
    return table;
}

const auto &metricFields()
{
    using T = DigestMetric;
    static const auto table = std::tuple{
        field("key", &T::key, Rule::Required),
        field("value", &T::value, Rule::Optional),
        field("target", &T::target, Rule::Optional),
        field("trend", &T::trend, Rule::Optional),
        field("takeaway", &T::takeaway, Rule::Optional),
    };
    return table;
}

const auto &openLoopFields()
{
    using T = DigestOpenLoop;
    static const auto table = std::tuple{
        field("ref", &T::ref, Rule::Required),
        field("title", &T::title, Rule::Required),
        field("stale_days", &T::staleDays, Rule::Optional),
        field("kind", &T::kind, Rule::Optional),
        field("action", &T::action, Rule::Optional),
    };
    return table;
}

const auto &rhythmFields()
{
    using T = DigestRhythm;
    static const auto table = std::tuple{
        field("typical_wake", &T::typicalWake, Rule::Optional),
        field("typical_dinner", &T::typicalDinner, Rule::Optional),
        field("deep_work_best", &T::deepWorkBest, Rule::Optional),
    };
    return table;
}

const auto &digestFields()
{
    using T = ContextDigest;
    static const auto table = std::tuple{
        field("v", &T::v, Rule::Tolerant),
        field("identity", &T::identity, Rule::Tolerant),
        field("areas", &T::areas, Rule::Tolerant),
        field("goals", &T::goals, Rule::Tolerant),
        field("priorities_today", &T::prioritiesToday, Rule::Tolerant),
        field("memories_top", &T::memoriesTop, Rule::Tolerant),
        field("patterns", &T::patterns, Rule::Tolerant),
        field("balance", &T::balance, Rule::Tolerant),
        field("metrics_top", &T::metricsTop, Rule::Tolerant),
        field("open_loops", &T::openLoops, Rule::Tolerant),
        field("rhythm", &T::rhythm, Rule::Tolerant),
    };
    return table;
}

const auto &rowFields()
{
    using T = ContextDigestRow;
    static const auto table = std::tuple{
        field("user_id", &T::userId, Rule::Required),
        field("digest", &T::digest, Rule::Required),
        field("identity_line", &T::identityLine, Rule::Optional),
        field("open_loops", &T::openLoops, Rule::Required),
        field("patterns", &T::patterns, Rule::Required),
        field("balance", &T::balance, Rule::Required),
        field("source_watermark", &T::sourceWatermark, Rule::Optional),
        field("refreshed_at", &T::refreshedAt, Rule::Optional),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(DigestGoal, goalFields)
PACTED_DEFINE_RECORD_CODING(DigestPriority, priorityFields)
PACTED_DEFINE_RECORD_CODING(DigestMemory, memoryFields)
PACTED_DEFINE_RECORD_CODING(DigestPattern, patternFields)
PACTED_DEFINE_RECORD_CODING(DigestMetric, metricFields)
PACTED_DEFINE_RECORD_CODING(DigestOpenLoop, openLoopFields)
PACTED_DEFINE_RECORD_CODING(DigestRhythm, rhythmFields)
PACTED_DEFINE_RECORD_CODING(ContextDigest, digestFields)
PACTED_DEFINE_RECORD_CODING(ContextDigestRow, rowFields)

} // namespace pacted
