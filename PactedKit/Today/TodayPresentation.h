#pragma once

// The day's presentation (open or settled, with its priorities, quick wins and
// habit marks), the daily note's Today settings and the snapshot pointer's own
// camel-case form.

#include "PactedKit/Today/TodaySnapshot.h"

namespace pacted {

namespace DailyPlanSnapshotPointerCoding {
DailyPlanSnapshotPointer decode(const nlohmann::json &json);
nlohmann::json encode(const DailyPlanSnapshotPointer &pointer);
} // namespace DailyPlanSnapshotPointerCoding

struct TodayNoteSettings
{
    QStringList hiddenKinds;
    QString updatedAt;

    bool operator==(const TodayNoteSettings &) const = default;

    static TodayNoteSettings make(QStringList hiddenKinds, QString updatedAt);
    static TodayNoteSettings decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

enum class TodayPresentationStatus { open, settled };

QString rawValue(TodayPresentationStatus status);
std::optional<TodayPresentationStatus> todayPresentationStatus(const QString &raw);

struct TodayQuickWin
{
    QString taskId;
    QString titleText;

    bool operator==(const TodayQuickWin &) const = default;

    static TodayQuickWin make(QString taskId, QString titleText);
    static TodayQuickWin decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayHabitMark
{
    QString habitId;
    QString titleText;
    QString date;
    bool marked = false;

    bool operator==(const TodayHabitMark &) const = default;

    static TodayHabitMark make(QString habitId, QString titleText, QString date, bool marked);
    static TodayHabitMark decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

struct TodayPresentation
{
    TodayPresentationStatus status = TodayPresentationStatus::open;
    std::optional<QString> snapshotId;
    qint64 revision = 0;
    QString dayStartUtc;
    QString dayEndUtc;
    std::optional<QString> settledAt;
    std::optional<QString> amendedAt;
    std::vector<TodaySnapshotPriority> priorities;
    std::vector<TodayQuickWin> quickWinsPacted;
    std::vector<TodayHabitMark> habitMarks;
    // Quick-win suggestions in their own JSON form, carried unchanged.
    std::optional<std::vector<nlohmann::json>> quickWins;

    bool operator==(const TodayPresentation &) const = default;

    static TodayPresentation decode(const nlohmann::json &json);
    nlohmann::json encode() const;
};

} // namespace pacted
