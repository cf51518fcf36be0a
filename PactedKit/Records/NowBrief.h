#pragma once

#include "PactedKit/Support/Json.h"

#include <QtCore/QTimeZone>

#include <vector>

namespace pacted {

// One step of a now brief, optionally pointing at a habit or a task.
struct NowBriefStep
{
    QString text;
    std::optional<QUuid> habitId;
    std::optional<QUuid> taskId;

    PACTED_RECORD_CODING(NowBriefStep)
};
PACTED_RECORD_HASH(NowBriefStep)

// The generated content of a now brief.
struct NowBriefOutput
{
    QString kind;
    QString kicker;
    QString title;
    QString why;
    std::vector<NowBriefStep> steps;
    std::optional<QStringList> deferReasons;
    qint64 validMinutes = 0;

    PACTED_RECORD_CODING(NowBriefOutput)
};
PACTED_RECORD_HASH(NowBriefOutput)

// A row of "now_briefs": guidance for the present moment.
struct NowBrief
{
    QUuid userId;
    NowBriefOutput brief;
    std::optional<QString> validUntil;
    std::optional<QString> model;
    std::optional<QString> generatedAt;

    // Fresh while `validUntil` reads as an instant strictly after `instant`.
    bool isFresh(const QDateTime &instant, const QTimeZone &zone = QTimeZone::systemTimeZone()) const;

    PACTED_RECORD_CODING(NowBrief)
};
PACTED_RECORD_HASH(NowBrief)

} // namespace pacted
