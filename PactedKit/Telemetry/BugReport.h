#pragma once

// The wire model of a problem report sent to POST "/api/bug-reports": what the
// person wrote, the category, optional attachments and, when allowed, a
// diagnostic block. Plain data with its JSON coding; absent optional keys are
// left out, required ones always written (an empty "meta" as {}).

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <nlohmann/json.hpp>

#include <optional>

namespace pacted {

enum class BugReportSource { ios, mac, web };
enum class BugReportTrigger { shake, settings, floating, screenshot, other, sidebar };
enum class BugReportCategory { wrongData, sync, frozen, layout, aiResult, other };
enum class BugReportAttachmentKind { screenshot, image, video };

QString rawValue(BugReportSource value);
QString rawValue(BugReportTrigger value);
QString rawValue(BugReportCategory value);
QString rawValue(BugReportAttachmentKind value);
QString title(BugReportCategory category);
const QList<BugReportCategory> &allBugReportCategories();

struct BugReportAttachment {
    BugReportAttachmentKind kind = BugReportAttachmentKind::image;
    QString storagePath;
    QString mime;
    qint64 bytes = 0;
    friend bool operator==(const BugReportAttachment &, const BugReportAttachment &) = default;
};

struct BugReportBreadcrumb {
    QString name;
    QString ts;
    friend bool operator==(const BugReportBreadcrumb &, const BugReportBreadcrumb &) = default;
};

struct BugReportDiagnostics {
    QString schema;
    QList<BugReportBreadcrumb> breadcrumbs;
    QMap<QString, bool> flags;
    QStringList tabs;
    QMap<QString, bool> modules;
    qint64 pendingWrites = 0;
    QString configHash;
    friend bool operator==(const BugReportDiagnostics &, const BugReportDiagnostics &) = default;
};

struct BugReportRequest {
    QString clientReportId;
    BugReportSource source = BugReportSource::mac;
    BugReportTrigger trigger = BugReportTrigger::other;
    BugReportCategory category = BugReportCategory::other;
    QString body;
    std::optional<QString> expected;
    std::optional<QString> contextSurface;
    std::optional<QString> contextAction;
    std::optional<QString> appVersion;
    std::optional<QString> build;
    std::optional<QString> osVersion;
    std::optional<QString> deviceModel;
    std::optional<QString> locale;
    std::optional<QString> timezone;
    std::optional<QString> network;
    bool includeDiagnostics = false;
    std::optional<BugReportDiagnostics> diagnostics;
    QMap<QString, QString> meta;
    std::optional<QList<BugReportAttachment>> attachments;

    nlohmann::json toJson() const;
    // Nothing when a required key is missing, a value has the wrong type or a raw value is unknown.
    static std::optional<BugReportRequest> fromJson(const nlohmann::json &json);
    friend bool operator==(const BugReportRequest &, const BugReportRequest &) = default;
};

namespace BugReportPath {
// The storage path begins with the user's id in lower case and "/".
bool isOwned(const QString &storagePath, const QUuid &userID);
} // namespace BugReportPath

namespace BugReportGoalMetaKey {
inline const QString lifeVisible = QStringLiteral("goals_life_visible");
inline const QString total = QStringLiteral("goals_total");
inline const QString byType = QStringLiteral("goals_by_type");
} // namespace BugReportGoalMetaKey

} // namespace pacted
