#pragma once

// Typed table operations: one command on one table block, named by the id the
// sending client gave it. Operations travel as one flat JSON object whose
// "kind" is the command's wire name ("table.cell_set"), beside the command's
// own keys, "client_op_id" and "block_id". The readers check every key in a
// fixed order and refuse the whole operation with the first failure's message.
// Value code: no state, any thread.

#include "PactedKit/Document/TypedTableCoding.h"

#include <QtCore/QHash>

#include <variant>

namespace pacted {

// A setting that a change either sets to a value or clears (`isNull`); held in
// an optional, absence leaves the setting unchanged.
template <class T>
struct PactedTableNullable {
    std::optional<T> value;
    static PactedTableNullable null() { return {}; }
    static PactedTableNullable of(T v) { return {std::move(v)}; }
    bool isNull() const { return !value.has_value(); }
    bool operator==(const PactedTableNullable &) const = default;
};

// The change one property update makes to a property. The digest and the
// restore values guard a type change and travel as keys of the command, never
// inside the "patch" object.
struct PactedTablePropertyPatch {
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<std::vector<PactedTableOption>> options;
    std::optional<PactedTableNullable<double>> width;
    std::optional<PactedTableNullable<PactedTableAlignment>> align;
    std::optional<QString> expectedSourceDigest;
    std::optional<PactedTableRowValues> restoreValues;

    // Nothing of name, type, options, width and alignment is set.
    bool isEmpty() const { return !name && !type && !options && !width && !align; }
    JSONObject json() const;
    static PactedTableDecoded<PactedTablePropertyPatch> fromJSON(const JSONValue &value);
    bool operator==(const PactedTablePropertyPatch &) const = default;
};

// A column of a plain table taken over by an adoption, as a title or text.
struct PactedTableAdoptColumn {
    QString id;
    QString name;
    PactedTablePropertyType type = PactedTablePropertyType::text;
    JSONObject json() const;
    static PactedTableDecoded<PactedTableAdoptColumn> fromJSON(const JSONValue &value);
    bool operator==(const PactedTableAdoptColumn &) const = default;
};

using PactedTableOptionRemap = std::map<QString, std::optional<QString>>;

namespace PactedTableCommands {
struct Create {
    std::optional<QString> parentID;
    std::optional<QString> afterID;
    PactedDocBlock block;
    bool operator==(const Create &) const = default;
};
struct Adopt {
    QString snapshotHash;
    QString name;
    QString headerRowID;
    std::vector<PactedTableAdoptColumn> columns;
    std::vector<PactedTableView> views;
    QString defaultViewID;
    bool operator==(const Adopt &) const = default;
};
struct Update {
    qint64 expectedRev = 0;
    std::optional<QString> name;
    std::optional<QString> defaultViewID;
    bool operator==(const Update &) const = default;
};
struct CellSet {
    QString rowID;
    QString propertyID;
    JSONValue base;
    JSONValue value;
    bool operator==(const CellSet &) const = default;
};
struct RowInsert {
    QString rowID;
    std::optional<QString> afterRowID;
    PactedTableRowValues props;
    std::optional<QString> page;
    std::optional<PactedDocBlock> restoredRow;
    bool operator==(const RowInsert &) const = default;
};
struct RowDelete {
    QString rowID;
    bool operator==(const RowDelete &) const = default;
};
struct RowMove {
    QString rowID;
    std::optional<QString> afterRowID;
    bool operator==(const RowMove &) const = default;
};
struct RowPageSet {
    QString rowID;
    std::optional<QString> base;
    std::optional<QString> page;
    bool operator==(const RowPageSet &) const = default;
};
struct PropertyInsert {
    PactedTableColumn property;
    QString afterPropertyID;
    std::optional<PactedTableRowValues> values;
    bool operator==(const PropertyInsert &) const = default;
};
struct PropertyUpdate {
    QString propertyID;
    qint64 expectedRev = 0;
    PactedTablePropertyPatch patch;
    std::optional<PactedTableOptionRemap> optionRemap;
    bool operator==(const PropertyUpdate &) const = default;
};
struct PropertyDelete {
    QString propertyID;
    qint64 expectedRev = 0;
    bool operator==(const PropertyDelete &) const = default;
};
struct PropertyMove {
    QString propertyID;
    qint64 expectedRev = 0;
    QString afterPropertyID;
    bool operator==(const PropertyMove &) const = default;
};
struct ViewCreate {
    PactedTableView view;
    std::optional<QString> afterViewID;
    bool operator==(const ViewCreate &) const = default;
};
struct ViewUpdate {
    QString viewID;
    qint64 expectedRev = 0;
    PactedTableViewDefinition view;
    bool operator==(const ViewUpdate &) const = default;
};
struct ViewDelete {
    QString viewID;
    qint64 expectedRev = 0;
    bool operator==(const ViewDelete &) const = default;
};
} // namespace PactedTableCommands

// The fifteen commands, in wire order.
struct PactedTableCommand {
    using Payload = std::variant<PactedTableCommands::Create, PactedTableCommands::Adopt, PactedTableCommands::Update,
                                 PactedTableCommands::CellSet, PactedTableCommands::RowInsert,
                                 PactedTableCommands::RowDelete, PactedTableCommands::RowMove,
                                 PactedTableCommands::RowPageSet, PactedTableCommands::PropertyInsert,
                                 PactedTableCommands::PropertyUpdate, PactedTableCommands::PropertyDelete,
                                 PactedTableCommands::PropertyMove, PactedTableCommands::ViewCreate,
                                 PactedTableCommands::ViewUpdate, PactedTableCommands::ViewDelete>;
    Payload payload;

    PactedTableCommand() = default;
    template <class C, std::enable_if_t<!std::is_same_v<std::decay_t<C>, PactedTableCommand>, int> = 0>
    PactedTableCommand(C command) : payload(std::move(command))
    {
    }

    template <class C>
    const C *as() const &
    {
        return std::get_if<C>(&payload);
    }
    // A pointer into a temporary command would dangle at the end of the statement.
    template <class C>
    const C *as() const && = delete;

    QString wireName() const;
    // The command's own keys.
    JSONObject payloadJSON() const;
    bool operator==(const PactedTableCommand &) const = default;
};

// The wire names, in command order.
namespace PactedTableOpKind {
const QStringList &all();
bool isTableOp(const QString &text);
} // namespace PactedTableOpKind

// Why an operation could not be read: a malformed table key, or a block that
// the document's own coding refused.
struct PactedTableOpReadError {
    std::variant<PactedTableDecodeError, PactedDocDecodeError> error;
    QString description() const;
    bool operator==(const PactedTableOpReadError &) const = default;
};

struct PactedTableOp {
    QString clientOpID;
    QString blockID;
    PactedTableCommand command;

    QString kind() const { return command.wireName(); }
    JSONObject json() const;
    static tl::expected<PactedTableOp, PactedTableOpReadError> fromJSON(const JSONValue &value);
    bool operator==(const PactedTableOp &) const = default;
};

// Reads a command from a kind and the object holding its keys.
tl::expected<PactedTableCommand, PactedTableOpReadError> readTableCommand(const QString &kind,
                                                                         const JSONObject &payload);

// Hashes agree with equality: they hash the canonical text of the JSON form.
size_t qHash(const PactedTableCommand &command, size_t seed = 0);
size_t qHash(const PactedTableOp &op, size_t seed = 0);

} // namespace pacted
