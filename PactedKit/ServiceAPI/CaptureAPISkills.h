#pragma once

#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"

#include <QtCore/QStringList>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <vector>

namespace pacted {

// The assistant's skills library on "/api/assistant/skills": read, save a
// draft, edit, pause, resume, delete. A base of CaptureAPI.
class CaptureAPISkills {
public:
    struct SkillReview {
        QString state;
        std::optional<QString> queuedAt, startedAt, evidenceReadyAt, needsChangesAt, failedAt, cancelledAt, updatedAt;
        static std::optional<SkillReview> fromJson(const nlohmann::json &json);
        bool operator==(const SkillReview &) const = default;
    };
    struct PactedSkillSummary {
        QString id;
        QString title;
        QString trigger;
        QStringList steps;
        QStringList tools;
        std::optional<QString> category;
        QString source;
        QString status;
        bool enabled = true;
        std::optional<SkillReview> review;
        std::optional<QString> createdAt;
        std::optional<qint64> usedCount;
        std::optional<QString> lastUsedAt;
        // Nothing without a text "id"; every other member falls back quietly.
        static std::optional<PactedSkillSummary> fromJson(const nlohmann::json &json);
        static QStringList stepsFromText(const QString &text);
        bool operator==(const PactedSkillSummary &) const = default;
    };
    struct SkillsLibrary {
        std::optional<qint64> skillsRev;
        std::vector<PactedSkillSummary> skills;
        qint64 starterCount = 0;
        static std::optional<SkillsLibrary> fromJson(const nlohmann::json &json);
    };
    struct SkillSaveResult {
        bool ok = false;
        std::optional<PactedSkillSummary> skill;
        std::optional<QString> errorCode;
        std::optional<QString> receipt;
        static std::optional<SkillSaveResult> fromJson(const nlohmann::json &json);
    };
    struct SkillDraftBody {
        QString name;
        QStringList tools;
        QString request;
        nlohmann::json toJson() const;
    };
    struct SkillEditBody {
        QString op = QStringLiteral("edit");
        QString id;
        QString name;
        QStringList tools;
        QStringList triggers;
        nlohmann::json toJson() const;
        bool isSendable() const;
    };

    static QCoro::Task<tl::expected<SkillsLibrary, ServiceFailure>> fetchSkills(std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<tl::expected<SkillSaveResult, ServiceFailure>> saveSkillDraft(SkillDraftBody body,
                                                                                     std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<tl::expected<SkillSaveResult, ServiceFailure>> editSkill(SkillEditBody body,
                                                                                std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<tl::expected<SkillSaveResult, ServiceFailure>>
    pauseOrResumeSkill(QString id, bool resume, std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<tl::expected<SkillSaveResult, ServiceFailure>> deleteSkill(QString id,
                                                                                  std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<tl::expected<SkillSaveResult, ServiceFailure>>
    sendSkillChange(QByteArray method, nlohmann::json body, std::optional<CaptureAPIRequestLease> lease);
};

} // namespace pacted
