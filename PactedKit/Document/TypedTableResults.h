#pragma once

// What typed table work answers: the outcome of a batch of commands (the table
// after it, the inverse commands, the touched ids, what became stale) or one
// rejection with a code from a closed list. The codes' wire strings reach
// collaborators and the service unchanged.

#include "PactedKit/Document/TypedTableOps.h"

namespace pacted {

// What a batch made stale in a view of the table, in reporting order.
enum class PactedTableInvalidation { values, order, schema, views, meta };

namespace PactedTableInvalidations {
QString name(PactedTableInvalidation invalidation);
std::optional<PactedTableInvalidation> fromName(const QString &name);
const std::array<PactedTableInvalidation, 5> &all();
} // namespace PactedTableInvalidations

struct PactedTableRejection {
    enum class Code {
        stalePreview, invalidCommand, unsupportedVersion, notTypedTable, tableExists, snapshotMismatch,
        rowExists, rowMissing, anchorMissing, headerRowProtected, propertyExists, propertyMissing,
        titleProtected, staleRevision, cellConflict, invalidValue, retypeLossy, optionInUse, optionMissing,
        viewExists, viewMissing, lastView, invalidView, pageConflict, limitExceeded,
    };

    Code code = Code::invalidCommand;
    QString message;
    // The refused command's position in its batch.
    std::optional<int> index;
    std::optional<QStringList> rowIDs;

    static QString codeName(Code code);
    static std::optional<Code> codeFromName(const QString &name);
    static const std::array<Code, 25> &allCodes();

    QString description() const { return codeName(code) + QStringLiteral(": ") + message; }
    bool operator==(const PactedTableRejection &) const = default;
};

size_t qHash(const PactedTableRejection &rejection, size_t seed = 0);

template <typename T>
using PactedTableResult = tl::expected<T, PactedTableRejection>;

inline tl::unexpected<PactedTableRejection> tableRejection(PactedTableRejection::Code code, QString message,
                                                           std::optional<QStringList> rowIDs = std::nullopt)
{
    return tl::unexpected(PactedTableRejection{code, std::move(message), std::nullopt, std::move(rowIDs)});
}

struct PactedTableAffected {
    QStringList rows;
    QStringList properties;
    QStringList views;
    bool table = false;
    bool operator==(const PactedTableAffected &) const = default;
};

struct PactedTableApplied {
    PactedDocBlock table;
    // Commands undoing the batch, in running order.
    std::vector<PactedTableCommand> inverse;
    PactedTableAffected affected;
    // Without duplicates, in case order.
    std::vector<PactedTableInvalidation> invalidations;
    bool operator==(const PactedTableApplied &) const = default;
};

struct PactedTableRetypePreview {
    struct Failure {
        QString rowID;
        QString reason;
        bool operator==(const Failure &) const = default;
    };
    int converted = 0;
    std::vector<Failure> failures;
    // The new value of each row whose value changes.
    std::map<QString, JSONValue> values;
    QString sourceDigest;
    bool operator==(const PactedTableRetypePreview &) const = default;
};

enum class PactedTableTemplate { blank, projectTracker, readingList };

namespace PactedTableTemplates {
QString name(PactedTableTemplate tableTemplate);
std::optional<PactedTableTemplate> fromName(const QString &name);
const std::array<PactedTableTemplate, 3> &all();
} // namespace PactedTableTemplates

} // namespace pacted
