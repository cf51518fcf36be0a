#pragma once

// Habit groups: the named, ordered buckets of habits that one person owns (one row of
// "habit_groups" each), the failures of every habit-group operation with their texts, and
// the service requests every habit-group read and write is built from.
//
// Every request here goes to the service at once (not through the write queue) and a
// failed one is recorded in the API error log under its method and "/rest/v1/habit_groups".

#include "PactedKit/Sync/TableRead.h"
#include "PactedKit/Support/Json.h"

#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace pacted {

struct HabitGroup
{
    QUuid id;
    QUuid userId;
    QString name;
    qint64 position = 0;
    bool archived = false;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    // Most Unicode scalars a group name may have.
    static constexpr qsizetype maxNameLength = 64;
    // No position beyond the largest 32-bit signed integer is handed out.
    static constexpr qint64 positionCeiling = 2147483647;

    // The name trimmed of white space and line breaks at both ends; none when nothing is
    // left or it holds more than 64 Unicode scalars.
    static std::optional<QString> normalizedName(const QString &text);
    // Trimmed and lower-cased: two names are the same name when these are equal.
    static QString foldedName(const QString &text);
    // Unicode scalars, not user-perceived characters nor UTF-16 units.
    static qsizetype nameLength(const QString &text);

    PACTED_RECORD_CODING(HabitGroup)
};
PACTED_RECORD_HASH(HabitGroup)

// The failure of a habit-group operation, in this order.
enum class HabitGroupError {
    schemaUnavailable,
    invalidName,
    archivedOrForeign,
    ownerChanged,
    untrustedRemote,
    incompleteCatalog,
    duplicateName,
    unavailable,
};

inline size_t qHash(HabitGroupError error, size_t seed = 0) noexcept { return ::qHash(int(error), seed); }

// The fixed texts of habit groups, each held once per process.
namespace HabitGroupCopy {
inline const QString groupLabel = QStringLiteral("Group");
inline const QString partOfDayLabel = QStringLiteral("Part of day");
inline const QString noGroupTitle = QStringLiteral("No group");
inline const QString newGroupTitle = QStringLiteral("New group");
inline const QString createFailed = QStringLiteral("Couldn't create the group yet. Pacted pacted the name.");
inline const QString schemaUnavailable = QStringLiteral("Groups aren't available on this account yet.");
inline const QString wrongAccount = QStringLiteral("That group didn't save for this account.");
inline const QString unavailable = QStringLiteral("That group isn't available.");
inline const QString nameTooLong = QStringLiteral("Name the group in 64 characters or fewer.");
} // namespace HabitGroupCopy

// The user-facing text of a failure.
QString message(HabitGroupError error);

// A new group as it is sent: every field always written, in the key order "id", "name",
// "position", "archived", "user_id". Creation and update times are the service's.
struct HabitGroupWrite
{
    QUuid id;
    QUuid userId;
    QString name;
    qint64 position = 0;
    bool archived = false;

    static HabitGroupWrite from(const HabitGroup &group);
    nlohmann::json toJson() const;
    nlohmann::ordered_json toOrderedJson() const;
    bool operator==(const HabitGroupWrite &) const = default;
};

using HabitGroupRows = std::vector<HabitGroup>;
using HabitGroupPage = PostgRESTPage::PageOf<HabitGroup>;

namespace HabitGroupsRepository {

inline const QString table = QStringLiteral("habit_groups");

// A failure as a habit-group case: a missing table, relationship or column (and a bare
// 400 or 404 answer) means groups are not available yet, a check violation refuses the
// name, anything else (another database code, a transport failure, a cancelled request,
// an answer that does not decode, a paging stop) is `unavailable`.
HabitGroupError classifyFailure(HabitGroupError error);
HabitGroupError classifyFailure(const backend::BackendError &error);
HabitGroupError classifyFailure(const ReadError &error);
// A unique violation ("23505") or a bare HTTP 409.
bool isDuplicateFailure(const backend::BackendError &error);

// The owner's groups at rows `first` to `last` (both included, from 0), ordered by
// position then id. A failure is recorded as a "GET" and handed back unchanged.
// The first page (`first` 0) asks the service for the read's row count.
QCoro::Task<ReadResult<HabitGroupPage>> fetchPage(QUuid owner, qint64 first, qint64 last);
// The same over the rows whose "updated_at" is after `since`, ordered by update time then id.
QCoro::Task<ReadResult<HabitGroupPage>> fetchChangedPage(QUuid owner, QString since, qint64 first, qint64 last);

// Inserts one group and gives the stored rows the service sent back, unchecked. A failure
// is recorded as a "POST" and given as `duplicateName` or its classified case.
QCoro::Task<tl::expected<HabitGroupRows, HabitGroupError>> insert(HabitGroupWrite write, backend::BackendClient &client);

} // namespace HabitGroupsRepository

} // namespace pacted
