#include "PactedKit/Document/TypedTableResults.h"

namespace pacted {

namespace {

const char *const kInvalidations[] = {"values", "order", "schema", "views", "meta"};

const char *const kCodes[] = {
    "stale_preview",   "invalid_command", "unsupported_version", "not_typed_table", "table_exists",
    "snapshot_mismatch", "row_exists",    "row_missing",         "anchor_missing",  "header_row_protected",
    "property_exists", "property_missing", "title_protected",    "stale_revision",  "cell_conflict",
    "invalid_value",   "retype_lossy",    "option_in_use",       "option_missing",  "view_exists",
    "view_missing",    "last_view",       "invalid_view",        "page_conflict",   "limit_exceeded",
};

const char *const kTemplates[] = {"blank", "project_tracker", "reading_list"};

template <class E, size_t N>
std::optional<E> lookUp(const char *const (&names)[N], const QString &name)
{
    for (size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return E(i);
    }
    return std::nullopt;
}

template <class E, size_t N>
std::array<E, N> enumerate()
{
    std::array<E, N> out;
    for (size_t i = 0; i < N; ++i)
        out[i] = E(i);
    return out;
}

} // namespace

QString PactedTableInvalidations::name(PactedTableInvalidation invalidation)
{
    return QString::fromLatin1(kInvalidations[int(invalidation)]);
}

std::optional<PactedTableInvalidation> PactedTableInvalidations::fromName(const QString &name)
{
    return lookUp<PactedTableInvalidation>(kInvalidations, name);
}

const std::array<PactedTableInvalidation, 5> &PactedTableInvalidations::all()
{
    static const auto cases = enumerate<PactedTableInvalidation, 5>();
    return cases;
}

QString PactedTableRejection::codeName(Code code) { return QString::fromLatin1(kCodes[int(code)]); }

std::optional<PactedTableRejection::Code> PactedTableRejection::codeFromName(const QString &name)
{
    return lookUp<Code>(kCodes, name);
}

const std::array<PactedTableRejection::Code, 25> &PactedTableRejection::allCodes()
{
    static const auto cases = enumerate<Code, 25>();
    return cases;
}

size_t qHash(const PactedTableRejection &rejection, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, PactedTableRejection::codeName(rejection.code));
    seed = combine(seed, rejection.message);
    seed = combine(seed, rejection.index.has_value());
    seed = combine(seed, rejection.index.value_or(0));
    seed = combine(seed, rejection.rowIDs.has_value());
    return combine(seed, rejection.rowIDs.value_or(QStringList()));
}

QString PactedTableTemplates::name(PactedTableTemplate tableTemplate)
{
    return QString::fromLatin1(kTemplates[int(tableTemplate)]);
}

std::optional<PactedTableTemplate> PactedTableTemplates::fromName(const QString &name)
{
    return lookUp<PactedTableTemplate>(kTemplates, name);
}

const std::array<PactedTableTemplate, 3> &PactedTableTemplates::all()
{
    static const auto cases = enumerate<PactedTableTemplate, 3>();
    return cases;
}

} // namespace pacted
