#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace pacted {

// The service's note time stamps read as microseconds since 1970-01-01 00:00:00 UTC.
namespace NoteTimestamp {
// None when the text does not follow the service's ISO 8601 form (see the .cpp for the grammar).
std::optional<std::int64_t> micros(QStringView text);
std::optional<std::int64_t> micros(const std::optional<QString> &text);
} // namespace NoteTimestamp

// The version of a cached note: its change time in microseconds plus, when known, the
// service's content revision.
struct NoteDocumentVersion {
    std::int64_t updatedAtMicros = 0;
    std::optional<std::int64_t> contentRevision;

    bool operator==(const NoteDocumentVersion &) const = default;

    // None when the time stamp is absent or does not parse.
    static std::optional<NoteDocumentVersion> fromUpdatedAt(const std::optional<QString> &updatedAt,
                                                            std::optional<std::int64_t> contentRevision = {});

    // Newer: later microseconds, or equal microseconds with both revisions present and a larger one.
    bool isNewer(const NoteDocumentVersion &other) const;
    // Neither is newer than the other.
    bool isEquivalent(const NoteDocumentVersion &other) const { return !isNewer(other) && !other.isNewer(*this); }

    // {"updatedAtMicros": n, "contentRevision": n} without "contentRevision" when absent.
    nlohmann::json toJson() const;
    // Requires an integer "updatedAtMicros"; "contentRevision" may be missing or null.
    static std::optional<NoteDocumentVersion> fromJson(const nlohmann::json &json);
};

inline size_t qHash(const NoteDocumentVersion &v, size_t seed = 0)
{
    return qHashMulti(seed, v.updatedAtMicros, v.contentRevision.has_value(), v.contentRevision.value_or(0));
}

// How urgently a caller wants a document loaded.
enum class NoteDocumentPriority : int { adjacent = 0, visible = 1, intent = 2 };
std::optional<NoteDocumentPriority> noteDocumentPriorityFromRaw(int raw);

} // namespace pacted
