#include "PactedKit/Records/DailyPlan.h"

namespace pacted {

namespace {

// A decimal 64-bit integer: optional sign, one or more ASCII digits, nothing else.
std::optional<qint64> strictDecimal(const QString &text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// An integer, or else a string holding a decimal integer.
struct RevisionCodec
{
    static Decoded<qint64> decode(const nlohmann::json &value)
    {
        if (auto n = wire::readInteger(value))
            return *n;
        if (auto text = wire::readString(value)) {
            if (auto n = strictDecimal(*text))
                return *n;
        }
        return decodingFailure(QStringLiteral("expected an integer"));
    }
    template <class J = nlohmann::json>
    static J encode(qint64 value)
    {
        return value;
    }
};

const auto &planFields()
{
    using T = DailyPlan;
    static const auto table = std::tuple{
        field("user_id", &T::userId, Rule::Required),
        field("plan_date", &T::planDate, Rule::Required),
        field("identity_line", &T::identityLine, Rule::Optional),
        field("do_first", &T::doFirst, Rule::Optional),
        field("deep_work", &T::deepWork, Rule::Optional),
        field("ranked_all", &T::rankedAll, Rule::Optional),
        field("note", &T::note, Rule::Optional),
        field("model", &T::model, Rule::Optional),
        field("generated_at", &T::generatedAt, Rule::Optional),
        field<RevisionCodec>("accepted_context_revision", &T::acceptedContextRevision, Rule::Tolerant),
        field("held_cloud_seats", &T::heldCloudSeats, Rule::Tolerant),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(DailyPlan, planFields)

bool DailyPlanCoverage::coversAvailableTasks(const std::optional<DailyPlan> &plan, const QString &date,
                                             const QSet<QUuid> &availableTaskIDs,
                                             const QSet<QUuid> &openTaskIDs)
{
    if (!plan || plan->planDate != date || openTaskIDs.isEmpty())
        return false;
    QSet<QUuid> all;
    for (const auto &item : plan->doFirst)
        all.insert(item.taskId);
    for (const auto &item : plan->deepWork)
        all.insert(item.taskId);
    QSet<QUuid> ranked;
    for (const auto &item : plan->rankedAll)
        ranked.insert(item.taskId);
    all.unite(ranked);
    if (all.isEmpty())
        return false;
    for (const auto &id : all) {
        if (!availableTaskIDs.contains(id))
            return false;
    }
    if (ranked.isEmpty())
        return true;
    for (const auto &id : openTaskIDs) {
        if (!ranked.contains(id))
            return ranked.size() >= maximumRankedTasks;
    }
    return true;
}

} // namespace pacted
