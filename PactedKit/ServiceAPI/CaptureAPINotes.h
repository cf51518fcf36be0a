#pragma once

#include "PactedKit/Records/NoteTemplates.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/ServiceAPI/CaptureAPIRequestLease.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QUuid>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <optional>
#include <vector>

namespace pacted {

// Notes intelligence: the records the service exchanges about the person's
// notes, the calls that ask for them, note chips, tag attributions and the
// admission rule for automatic chips. A base of CaptureAPI.
class CaptureAPINotes {
public:
    template <typename T>
    using Result = tl::expected<T, ServiceFailure>;

    struct NoteFragment {
        QUuid noteId;
        std::optional<QString> blockId;
        QString text;
        std::optional<QString> headingPath;
        std::optional<QString> predicate;
        std::optional<QString> when;
        QString id() const; // upper-case note id, "·", block id
        static Decoded<NoteFragment> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const NoteFragment &) const = default;
    };
    struct NoteSearchHit {
        QUuid noteId;
        std::optional<QString> blockId;
        QString text;
        std::optional<QString> headingPath;
        double score = 0;
        QString id() const;
        static Decoded<NoteSearchHit> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const NoteSearchHit &) const = default;
    };
    struct NoteEntityRef {
        QString name;
        QString kind;
        static Decoded<NoteEntityRef> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const NoteEntityRef &) const = default;
    };
    struct NoteDossier {
        bool ok = false;
        bool found = false;
        std::optional<NoteEntityRef> entity;
        std::vector<NoteFragment> fragments;
        static Decoded<NoteDossier> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
    };
    struct TemplateLibrary {
        bool ok = false;
        std::vector<NoteTemplate> seeds;
        std::vector<NoteTemplate> yours;
        std::optional<std::vector<NoteTemplate>> global;
        static Decoded<TemplateLibrary> fromJson(const nlohmann::json &json);
    };
    struct NoteDecision {
        std::optional<QString> when;
        QString why;
        std::optional<QString> headingPath; // key "where"
        QString id() const;                 // when, "·", why
        static Decoded<NoteDecision> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const NoteDecision &) const = default;
    };
    struct EntityLens {
        QString id;
        QString kind;
        QString name;
        double salience = 0;
        qint64 mentionCount = 0;
        static Decoded<EntityLens> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const EntityLens &) const = default;
    };
    struct NoteChip {
        QString entityId;
        QString name;
        QString kind;
        double confidence = 0;
        std::optional<double> quality;
        QString source;
        const QString &id() const { return entityId; }
        bool isAutomatic() const { return source == QLatin1String("auto"); }
        double effectiveQuality() const { return quality.value_or(0.5); }
        bool meetsAdmission(bool later) const;
        bool isBelowAdmission() const { return isAutomatic() && !meetsAdmission(false); }
        static Decoded<NoteChip> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const NoteChip &) const = default;
    };

    enum class NoteTagOrigin { user, auto_ };
    struct NoteTagAttribution {
        QUuid userId;
        QUuid noteId;
        QString normalizedTag;
        QString displayTag;
        NoteTagOrigin origin = NoteTagOrigin::user;
        bool active = false;
        std::optional<qint64> generationRevision;
        std::optional<qint64> policyVersion;
        QString createdAt;
        QString updatedAt;
        std::optional<QString> dismissedAt;
        static Decoded<NoteTagAttribution> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const NoteTagAttribution &) const = default;
    };
    struct NoteTagState {
        QUuid userId;
        QUuid noteId;
        qint64 revision = 0;
        qint64 autoGenerationRevision = 0;
        QString updatedAt;
        static Decoded<NoteTagState> fromJson(const nlohmann::json &json);
        nlohmann::json toJson() const;
        bool operator==(const NoteTagState &) const = default;
    };

    // The thread and decisions questions share their members.
    struct EntityQuestion {
        std::optional<QString> name;
        std::optional<QUuid> entityId;
        std::optional<QString> kind;
        std::optional<QString> context;
        std::optional<qint64> limit;
        nlohmann::json body() const;
    };

    static QCoro::Task<Result<NoteDossier>> noteThread(EntityQuestion question);
    static QCoro::Task<Result<std::vector<NoteFragment>>> relatedNotes(QUuid noteId, std::optional<qint64> limit);
    static QCoro::Task<Result<std::vector<NoteSearchHit>>> searchNotes(QString query, std::optional<QString> context,
                                                                       std::optional<qint64> limit,
                                                                       std::optional<CaptureAPIRequestLease> lease);
    static QCoro::Task<Result<TemplateLibrary>> noteTemplates();
    static QCoro::Task<Result<std::optional<QString>>> saveNoteTemplate(NoteTemplate noteTemplate);
    static QCoro::Task<Result<std::vector<NoteDecision>>> noteDecisions(EntityQuestion question);
    static QCoro::Task<Result<std::vector<EntityLens>>> entityLenses(std::optional<QString> kind,
                                                                     std::optional<QString> context,
                                                                     std::optional<qint64> limit);
    static QCoro::Task<Result<std::vector<NoteChip>>> noteChips(QUuid noteId);
    // The service's "ok"; false when the answer does not read.
    static QCoro::Task<Result<bool>> actOnNoteChip(QUuid noteId, QString entityId, QString action);

    static nlohmann::json templateBody(const NoteTemplate &noteTemplate);
};

QString rawValue(CaptureAPINotes::NoteTagOrigin origin);

// Which automatic chips the notes screen shows: at most two, the first at
// quality 0.70, confidence 0.75 and harmonic score 0.74, each further one at
// 0.78, 0.82 and 0.80; chips that are not automatic always pass.
namespace NoteTagAdmissionPolicy {
inline constexpr int maxAutomaticChips = 2;
inline constexpr double firstConfidence = 0.75;
inline constexpr double firstQuality = 0.70;
inline constexpr double firstScore = 0.74;
inline constexpr double laterConfidence = 0.82;
inline constexpr double laterQuality = 0.78;
inline constexpr double laterScore = 0.80;
inline constexpr double defaultQuality = 0.5;
std::vector<CaptureAPINotes::NoteChip> admittedChips(const std::vector<CaptureAPINotes::NoteChip> &chips, int limit);
} // namespace NoteTagAdmissionPolicy

} // namespace pacted
