#include "PactedKit/Today/TodayPresentation.h"

namespace pacted {

using namespace todayjson;
using namespace TodayRules;

DailyPlanSnapshotPointer DailyPlanSnapshotPointerCoding::decode(const nlohmann::json &json)
{
    const auto snapshotId = nullableString(json, "topThreeSnapshotId");
    if (snapshotId)
        requireNonEmpty(*snapshotId, QStringLiteral("topThreeSnapshotId"));
    const QString generatedAt =
        requireUTCInstant(requiredString(json, "generatedAt"), QStringLiteral("generatedAt"));
    return DailyPlanSnapshotPointer{snapshotId, generatedAt};
}

nlohmann::json DailyPlanSnapshotPointerCoding::encode(const DailyPlanSnapshotPointer &pointer)
{
    nlohmann::json out = nlohmann::json::object();
    out["topThreeSnapshotId"] = nullable(pointer.topThreeSnapshotId);
    out["generatedAt"] = text(pointer.generatedAt);
    return out;
}

TodayNoteSettings TodayNoteSettings::make(QStringList hiddenKinds, QString updatedAt)
{
    requireEmbedKinds(hiddenKinds, QStringLiteral("hiddenKinds"));
    requireUTCInstant(updatedAt, QStringLiteral("updatedAt"));
    return {std::move(hiddenKinds), std::move(updatedAt)};
}

TodayNoteSettings TodayNoteSettings::decode(const nlohmann::json &json)
{
    TodayNoteSettings out;
    out.hiddenKinds = requireEmbedKinds(stringList(present(json, "hiddenKinds")), QStringLiteral("hiddenKinds"));
    out.updatedAt = requireUTCInstant(requiredString(json, "updatedAt"), QStringLiteral("updatedAt"));
    return out;
}

nlohmann::json TodayNoteSettings::encode() const
{
    return {{"hiddenKinds", strings(hiddenKinds)}, {"updatedAt", text(updatedAt)}};
}

QString rawValue(TodayPresentationStatus status)
{
    return status == TodayPresentationStatus::open ? QStringLiteral("open") : QStringLiteral("settled");
}

std::optional<TodayPresentationStatus> todayPresentationStatus(const QString &raw)
{
    if (raw == QStringLiteral("open"))
        return TodayPresentationStatus::open;
    if (raw == QStringLiteral("settled"))
        return TodayPresentationStatus::settled;
    return std::nullopt;
}

TodayQuickWin TodayQuickWin::make(QString taskId, QString titleText)
{
    requireNonEmpty(taskId, QStringLiteral("taskId"));
    requireUTF16Length(titleText, 1, 200, QStringLiteral("titleText"));
    return {std::move(taskId), std::move(titleText)};
}

TodayQuickWin TodayQuickWin::decode(const nlohmann::json &json)
{
    TodayQuickWin out;
    out.taskId = requireNonEmpty(requiredString(json, "taskId"), QStringLiteral("taskId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 200, QStringLiteral("titleText"));
    return out;
}

nlohmann::json TodayQuickWin::encode() const
{
    return {{"taskId", text(taskId)}, {"titleText", text(titleText)}};
}

TodayHabitMark TodayHabitMark::make(QString habitId, QString titleText, QString date, bool marked)
{
    requireNonEmpty(habitId, QStringLiteral("habitId"));
    requireUTF16Length(titleText, 1, 120, QStringLiteral("titleText"));
    requirePlanDate(date, QStringLiteral("date"));
    return {std::move(habitId), std::move(titleText), std::move(date), marked};
}

TodayHabitMark TodayHabitMark::decode(const nlohmann::json &json)
{
    TodayHabitMark out;
    out.habitId = requireNonEmpty(requiredString(json, "habitId"), QStringLiteral("habitId"));
    out.titleText = requireUTF16Length(requiredString(json, "titleText"), 1, 120, QStringLiteral("titleText"));
    out.date = requirePlanDate(requiredString(json, "date"), QStringLiteral("date"));
    out.marked = requiredBool(json, "marked");
    return out;
}

nlohmann::json TodayHabitMark::encode() const
{
    return {{"habitId", text(habitId)}, {"titleText", text(titleText)}, {"date", text(date)},
            {"marked", marked}};
}

TodayPresentation TodayPresentation::decode(const nlohmann::json &json)
{
    TodayPresentation out;
    const QString status = requiredString(json, "status");
    const auto parsed = todayPresentationStatus(status);
    if (!parsed)
        noSuchCase("status", status);
    out.status = *parsed;
    out.snapshotId = nullableString(json, "snapshotId");
    if (out.snapshotId)
        requireNonEmpty(*out.snapshotId, QStringLiteral("snapshotId"));
    out.revision = requireNonNegative(requiredInteger(json, "revision"), QStringLiteral("revision"));
    out.dayStartUtc = requireUTCInstant(requiredString(json, "dayStartUtc"), QStringLiteral("dayStartUtc"));
    out.dayEndUtc = requireUTCInstant(requiredString(json, "dayEndUtc"), QStringLiteral("dayEndUtc"));
    out.settledAt = nullableString(json, "settledAt");
    if (out.settledAt)
        requireUTCInstant(*out.settledAt, QStringLiteral("settledAt"));
    out.amendedAt = nullableString(json, "amendedAt");
    if (out.amendedAt)
        requireUTCInstant(*out.amendedAt, QStringLiteral("amendedAt"));
    out.priorities = records<TodaySnapshotPriority>(json, "priorities");
    requireAtMost(qsizetype(out.priorities.size()), 3, QStringLiteral("priorities"));
    requireDistinctLeadsInOrder(out.priorities, [](const TodaySnapshotPriority &p) { return p.rank; },
                                QStringLiteral("rank"), QStringLiteral("priorities"));
    out.quickWinsPacted = records<TodayQuickWin>(json, "quickWinsPacted");
    out.habitMarks = records<TodayHabitMark>(json, "habitMarks");
    // A broken quick-win list is dropped; it never fails the presentation.
    if (const auto it = json.find("quick_wins"); it != json.end() && it->is_array()) {
        try {
            std::vector<nlohmann::json> wins;
            for (const auto &entry : *it) {
                TodaySnapshotRules::entryTaskID(entry);
                wins.push_back(entry);
            }
            out.quickWins = std::move(wins);
        } catch (const nlohmann::json::exception &) {
            out.quickWins.reset();
        }
    }
    return out;
}

nlohmann::json TodayPresentation::encode() const
{
    nlohmann::json out = nlohmann::json::object();
    out["status"] = text(rawValue(status));
    out["snapshotId"] = nullable(snapshotId);
    out["revision"] = revision;
    out["dayStartUtc"] = text(dayStartUtc);
    out["dayEndUtc"] = text(dayEndUtc);
    out["settledAt"] = nullable(settledAt);
    out["amendedAt"] = nullable(amendedAt);
    out["priorities"] = encodeRecords(priorities);
    out["quickWinsPacted"] = encodeRecords(quickWinsPacted);
    out["habitMarks"] = encodeRecords(habitMarks);
    if (quickWins)
        out["quick_wins"] = *quickWins;
    return out;
}

} // namespace pacted
