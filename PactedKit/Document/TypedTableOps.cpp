#include "PactedKit/Document/TypedTableOps.h"

#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableReading.h"

#include <cmath>

namespace pacted {

using namespace TypedTableReading;
namespace Cmd = PactedTableCommands;

namespace {

// A block the document's own coding refused; its error passes through.
struct BlockRefused {
    PactedDocDecodeError error;
};

const char *const kKinds[] = {
    "table.create",         "table.adopt",           "table.update",          "table.cell_set",
    "table.row_insert",     "table.row_delete",      "table.row_move",        "table.row_page_set",
    "table.property_insert", "table.property_update", "table.property_delete", "table.property_move",
    "table.view_create",    "table.view_update",     "table.view_delete",
};

// A string or null, the key present: "must be an id or null" for anything
// else, the empty string included.
std::optional<QString> idOrNull(const JSONObject &o, const QString &kind, const char *key)
{
    const JSONValue *v = member(o, key);
    if (v && v->isNull())
        return std::nullopt;
    if (!v || !v->isString() || v->string().isEmpty())
        fail(path(kind, key) + QStringLiteral(" must be an id or null"));
    return v->string();
}

// Absent or null (none), or a string.
std::optional<QString> textOrNull(const JSONObject &o, const QString &kind, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v || v->isNull())
        return std::nullopt;
    if (!v->isString())
        fail(path(kind, key) + QStringLiteral(" must be a string or null"));
    return v->string();
}

qint64 requiredRevision(const JSONObject &o, const QString &kind, const char *key)
{
    if (!member(o, key))
        fail(path(kind, key) + QStringLiteral(" must be a nonnegative integer"));
    return *revision(o, kind, key);
}

JSONValue requiredCellValue(const JSONObject &o, const QString &kind, const char *key)
{
    const JSONValue *v = member(o, key);
    if (!v)
        fail(path(kind, key) + QStringLiteral(" is missing"));
    return readCellValue(*v);
}

PactedDocBlock readBlock(const JSONValue &value)
{
    auto block = PactedDocCoding::blockFromJson(value.toJson());
    if (!block)
        throw BlockRefused{block.error()};
    return std::move(*block);
}

JSONValue blockJSON(const PactedDocBlock &block)
{
    return JSONValue::fromJson(PactedDocCoding::blockToJson(block));
}

bool isLowerHexDigest(const QString &text)
{
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

PactedTablePropertyPatch readPatch(const JSONValue &value)
{
    const JSONObject &o = objectOf(value, QStringLiteral("patch"));
    static const QSet<QString> known = {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("options"),
                                        QStringLiteral("width"), QStringLiteral("align")};
    for (const auto &entry : o) {
        if (!known.contains(entry.first))
            fail(QStringLiteral("patch.") + entry.first + QStringLiteral(" is unknown"));
    }
    PactedTablePropertyPatch patch;
    patch.name = optionalString(o, "patch", "name");
    patch.type = optionalString(o, "patch", "type");
    if (const JSONValue *options = member(o, "options")) {
        if (!options->isArray())
            fail(QStringLiteral("patch.options must be an array"));
        std::vector<PactedTableOption> list;
        for (const JSONValue &e : options->array())
            list.push_back(readOption(e));
        patch.options = std::move(list);
    }
    if (const JSONValue *width = member(o, "width")) {
        if (width->isNull())
            patch.width = PactedTableNullable<double>::null();
        else if (width->isNumber() && std::isfinite(width->number()))
            patch.width = PactedTableNullable<double>::of(width->number());
        else
            fail(QStringLiteral("patch.width must be a number or null"));
    }
    if (const JSONValue *align = member(o, "align")) {
        if (align->isNull()) {
            patch.align = PactedTableNullable<PactedTableAlignment>::null();
        } else if (align->isString()) {
            const auto alignment = PactedTableCoding::alignmentFromWire(align->string());
            if (!alignment)
                fail(QStringLiteral("patch.align ") + align->string() + QStringLiteral(" is unknown"));
            patch.align = PactedTableNullable<PactedTableAlignment>::of(*alignment);
        } else {
            fail(QStringLiteral("patch.align must be a string or null"));
        }
    }
    return patch;
}

PactedTableAdoptColumn readAdoptColumn(const JSONValue &value)
{
    const JSONObject &o = objectOf(value, QStringLiteral("adopt column"));
    const QString type = requiredString(o, "adopt column", "type");
    PactedTableAdoptColumn column;
    if (type == QLatin1String("title"))
        column.type = PactedTablePropertyType::title;
    else if (type == QLatin1String("text"))
        column.type = PactedTablePropertyType::text;
    else
        fail(QStringLiteral("an adopted column is title or text"));
    column.id = requiredID(o, "adopt column", "id");
    column.name = requiredString(o, "adopt column", "name");
    return column;
}

PactedTableCommand readCommand(const QString &kind, const JSONObject &o)
{
    const int index = int(std::find_if(std::begin(kKinds), std::end(kKinds),
                                       [&](const char *k) { return kind == QLatin1String(k); })
                          - std::begin(kKinds));
    switch (index) {
    case 0: {
        const JSONValue *block = member(o, "block");
        if (!block)
            fail(QStringLiteral("table.create.block is missing"));
        Cmd::Create c;
        c.block = readBlock(*block);
        c.parentID = textOrNull(o, kind, "parent_id");
        c.afterID = textOrNull(o, kind, "after_id");
        return c;
    }
    case 1: {
        Cmd::Adopt c;
        for (const JSONValue &e : requiredArray(o, kind, "columns"))
            c.columns.push_back(readAdoptColumn(e));
        c.snapshotHash = requiredString(o, kind, "snapshot_hash");
        c.name = requiredString(o, kind, "name");
        c.headerRowID = requiredID(o, kind, "header_row_id");
        for (const JSONValue &e : requiredArray(o, kind, "views"))
            c.views.push_back(readView(e));
        c.defaultViewID = requiredID(o, kind, "default_view_id");
        return c;
    }
    case 2: {
        Cmd::Update c;
        c.expectedRev = requiredRevision(o, kind, "expected_rev");
        c.name = optionalString(o, kind, "name");
        c.defaultViewID = optionalString(o, kind, "default_view_id");
        return c;
    }
    case 3: {
        Cmd::CellSet c;
        c.rowID = requiredID(o, kind, "row_id");
        c.propertyID = requiredID(o, kind, "property_id");
        c.base = requiredCellValue(o, kind, "base");
        c.value = requiredCellValue(o, kind, "value");
        return c;
    }
    case 4: {
        const JSONValue *props = member(o, "props");
        if (!props)
            fail(QStringLiteral("table.row_insert.props is missing"));
        Cmd::RowInsert c;
        c.rowID = requiredID(o, kind, "row_id");
        c.afterRowID = idOrNull(o, kind, "after_row_id");
        c.props = readProps(*props);
        c.page = textOrNull(o, kind, "page");
        if (const JSONValue *restore = member(o, "restore_row"))
            c.restoredRow = readBlock(*restore);
        return c;
    }
    case 5: return Cmd::RowDelete{requiredID(o, kind, "row_id")};
    case 6: {
        Cmd::RowMove c;
        c.rowID = requiredID(o, kind, "row_id");
        c.afterRowID = idOrNull(o, kind, "after_row_id");
        return c;
    }
    case 7: {
        if (!member(o, "base") || !member(o, "page"))
            fail(QStringLiteral("table.row_page_set needs base and page"));
        Cmd::RowPageSet c;
        c.base = textOrNull(o, kind, "base");
        c.page = textOrNull(o, kind, "page");
        c.rowID = requiredID(o, kind, "row_id");
        return c;
    }
    case 8: {
        const JSONValue *property = member(o, "property");
        if (!property)
            fail(QStringLiteral("property is missing"));
        Cmd::PropertyInsert c;
        c.property = readColumn(*property);
        c.afterPropertyID = requiredID(o, kind, "after_property_id");
        if (const JSONValue *values = member(o, "values"))
            c.values = readProps(*values);
        return c;
    }
    case 9: {
        const JSONValue *patch = member(o, "patch");
        if (!patch)
            fail(QStringLiteral("patch is missing"));
        Cmd::PropertyUpdate c;
        c.patch = readPatch(*patch);
        c.patch.expectedSourceDigest = optionalString(o, kind, "expectedSourceDigest");
        if (c.patch.expectedSourceDigest && !isLowerHexDigest(*c.patch.expectedSourceDigest))
            fail(QStringLiteral("expectedSourceDigest must be lowercase SHA-256"));
        if (const JSONValue *restore = member(o, "restore_values"))
            c.patch.restoreValues = readProps(*restore);
        if (const JSONValue *remap = member(o, "option_remap")) {
            if (!remap->isObject())
                fail(QStringLiteral("option_remap is not an object"));
            PactedTableOptionRemap map;
            for (const auto &[from, to] : remap->object()) {
                if (to.isNull())
                    map.emplace(from, std::nullopt);
                else if (to.isString())
                    map.emplace(from, to.string());
                else
                    fail(QStringLiteral("option_remap values are ids or null"));
            }
            c.optionRemap = std::move(map);
        }
        c.propertyID = requiredID(o, kind, "property_id");
        c.expectedRev = requiredRevision(o, kind, "expected_rev");
        return c;
    }
    case 10: {
        Cmd::PropertyDelete c;
        c.propertyID = requiredID(o, kind, "property_id");
        c.expectedRev = requiredRevision(o, kind, "expected_rev");
        return c;
    }
    case 11: {
        Cmd::PropertyMove c;
        c.propertyID = requiredID(o, kind, "property_id");
        c.expectedRev = requiredRevision(o, kind, "expected_rev");
        c.afterPropertyID = requiredID(o, kind, "after_property_id");
        return c;
    }
    case 12: {
        const JSONValue *view = member(o, "view");
        if (!view)
            fail(QStringLiteral("view is missing"));
        Cmd::ViewCreate c;
        c.view = readView(*view);
        c.afterViewID = textOrNull(o, kind, "after_view_id");
        return c;
    }
    case 13: {
        const JSONValue *view = member(o, "view");
        if (!view)
            fail(QStringLiteral("view is missing"));
        Cmd::ViewUpdate c;
        c.viewID = requiredID(o, kind, "view_id");
        c.expectedRev = requiredRevision(o, kind, "expected_rev");
        c.view = readDefinition(*view);
        return c;
    }
    case 14: {
        Cmd::ViewDelete c;
        c.viewID = requiredID(o, kind, "view_id");
        c.expectedRev = requiredRevision(o, kind, "expected_rev");
        return c;
    }
    default: fail(kind + QStringLiteral(" is not a table op"));
    }
}

template <class Read>
auto readOrError(Read read) -> tl::expected<decltype(read()), PactedTableOpReadError>
{
    try {
        return read();
    } catch (const Malformed &m) {
        return tl::unexpected(PactedTableOpReadError{PactedTableDecodeError{m.message}});
    } catch (const BlockRefused &b) {
        return tl::unexpected(PactedTableOpReadError{b.error});
    }
}

JSONValue orNull(const std::optional<QString> &text) { return text ? JSONValue(*text) : JSONValue(); }

void setIf(JSONObject &o, const char *key, const std::optional<QString> &text)
{
    if (text)
        o.insert_or_assign(QString::fromLatin1(key), *text);
}

} // namespace

JSONObject PactedTablePropertyPatch::json() const
{
    JSONObject out;
    setIf(out, "name", name);
    setIf(out, "type", type);
    if (options) {
        JSONArray list;
        for (const auto &option : *options)
            list.emplace_back(PactedTableCoding::json(option));
        out.insert_or_assign(QStringLiteral("options"), std::move(list));
    }
    if (width)
        out.insert_or_assign(QStringLiteral("width"), width->value ? JSONValue(*width->value) : JSONValue());
    if (align)
        out.insert_or_assign(QStringLiteral("align"), align->value
                                                          ? JSONValue(PactedTableCoding::alignmentName(*align->value))
                                                          : JSONValue());
    return out;
}

PactedTableDecoded<PactedTablePropertyPatch> PactedTablePropertyPatch::fromJSON(const JSONValue &value)
{
    return decoded([&] { return readPatch(value); });
}

JSONObject PactedTableAdoptColumn::json() const
{
    return JSONObject{{QStringLiteral("id"), id},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("type"), PactedTableCoding::propertyTypeName(type)}};
}

PactedTableDecoded<PactedTableAdoptColumn> PactedTableAdoptColumn::fromJSON(const JSONValue &value)
{
    return decoded([&] { return readAdoptColumn(value); });
}

QString PactedTableCommand::wireName() const { return QString::fromLatin1(kKinds[payload.index()]); }

JSONObject PactedTableCommand::payloadJSON() const
{
    JSONObject o;
    const auto set = [&o](const char *key, JSONValue value) { o.insert_or_assign(QString::fromLatin1(key), std::move(value)); };
    std::visit(
        [&](const auto &c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, Cmd::Create>) {
                set("block", blockJSON(c.block));
                setIf(o, "parent_id", c.parentID);
                setIf(o, "after_id", c.afterID);
            } else if constexpr (std::is_same_v<C, Cmd::Adopt>) {
                set("snapshot_hash", c.snapshotHash);
                set("name", c.name);
                set("header_row_id", c.headerRowID);
                JSONArray columns;
                for (const auto &column : c.columns)
                    columns.emplace_back(column.json());
                set("columns", std::move(columns));
                JSONArray views;
                for (const auto &view : c.views)
                    views.emplace_back(PactedTableCoding::json(view));
                set("views", std::move(views));
                set("default_view_id", c.defaultViewID);
            } else if constexpr (std::is_same_v<C, Cmd::Update>) {
                set("expected_rev", double(c.expectedRev));
                setIf(o, "name", c.name);
                setIf(o, "default_view_id", c.defaultViewID);
            } else if constexpr (std::is_same_v<C, Cmd::CellSet>) {
                set("row_id", c.rowID);
                set("property_id", c.propertyID);
                set("base", c.base);
                set("value", c.value);
            } else if constexpr (std::is_same_v<C, Cmd::RowInsert>) {
                set("row_id", c.rowID);
                set("after_row_id", orNull(c.afterRowID));
                set("props", PactedTableCoding::propsJSON(c.props));
                setIf(o, "page", c.page);
                if (c.restoredRow)
                    set("restore_row", blockJSON(*c.restoredRow));
            } else if constexpr (std::is_same_v<C, Cmd::RowDelete>) {
                set("row_id", c.rowID);
            } else if constexpr (std::is_same_v<C, Cmd::RowMove>) {
                set("row_id", c.rowID);
                set("after_row_id", orNull(c.afterRowID));
            } else if constexpr (std::is_same_v<C, Cmd::RowPageSet>) {
                set("row_id", c.rowID);
                set("base", orNull(c.base));
                set("page", orNull(c.page));
            } else if constexpr (std::is_same_v<C, Cmd::PropertyInsert>) {
                set("property", PactedTableCoding::json(c.property));
                set("after_property_id", c.afterPropertyID);
                if (c.values)
                    set("values", PactedTableCoding::propsJSON(*c.values));
            } else if constexpr (std::is_same_v<C, Cmd::PropertyUpdate>) {
                set("property_id", c.propertyID);
                set("expected_rev", double(c.expectedRev));
                set("patch", c.patch.json());
                if (c.optionRemap) {
                    JSONObject remap;
                    for (const auto &[from, to] : *c.optionRemap)
                        remap.emplace(from, orNull(to));
                    set("option_remap", std::move(remap));
                }
                setIf(o, "expectedSourceDigest", c.patch.expectedSourceDigest);
                if (c.patch.restoreValues)
                    set("restore_values", PactedTableCoding::propsJSON(*c.patch.restoreValues));
            } else if constexpr (std::is_same_v<C, Cmd::PropertyDelete>) {
                set("property_id", c.propertyID);
                set("expected_rev", double(c.expectedRev));
            } else if constexpr (std::is_same_v<C, Cmd::PropertyMove>) {
                set("property_id", c.propertyID);
                set("expected_rev", double(c.expectedRev));
                set("after_property_id", c.afterPropertyID);
            } else if constexpr (std::is_same_v<C, Cmd::ViewCreate>) {
                set("view", PactedTableCoding::json(c.view));
                setIf(o, "after_view_id", c.afterViewID);
            } else if constexpr (std::is_same_v<C, Cmd::ViewUpdate>) {
                set("view_id", c.viewID);
                set("expected_rev", double(c.expectedRev));
                set("view", PactedTableCoding::json(c.view));
            } else {
                set("view_id", c.viewID);
                set("expected_rev", double(c.expectedRev));
            }
        },
        payload);
    return o;
}

const QStringList &PactedTableOpKind::all()
{
    static const QStringList kinds = [] {
        QStringList out;
        for (const char *k : kKinds)
            out.append(QString::fromLatin1(k));
        return out;
    }();
    return kinds;
}

bool PactedTableOpKind::isTableOp(const QString &text) { return all().contains(text); }

QString PactedTableOpReadError::description() const
{
    if (const auto *malformed = std::get_if<PactedTableDecodeError>(&error))
        return malformed->description();
    return std::get<PactedDocDecodeError>(error).description();
}

JSONObject PactedTableOp::json() const
{
    JSONObject o = command.payloadJSON();
    o.insert_or_assign(QStringLiteral("kind"), kind());
    o.insert_or_assign(QStringLiteral("client_op_id"), clientOpID);
    o.insert_or_assign(QStringLiteral("block_id"), blockID);
    return o;
}

tl::expected<PactedTableOp, PactedTableOpReadError> PactedTableOp::fromJSON(const JSONValue &value)
{
    return readOrError([&] {
        const JSONObject &o = objectOf(value, QStringLiteral("table op"));
        PactedTableOp op;
        const QString kind = requiredString(o, "table op", "kind");
        op.clientOpID = requiredID(o, kind, "client_op_id");
        op.blockID = requiredID(o, kind, "block_id");
        op.command = readCommand(kind, o);
        if (const auto *create = op.command.as<Cmd::Create>(); create && create->block.id != op.blockID)
            fail(QStringLiteral("table.create block.id must equal block_id"));
        return op;
    });
}

tl::expected<PactedTableCommand, PactedTableOpReadError> readTableCommand(const QString &kind,
                                                                         const JSONObject &payload)
{
    return readOrError([&] { return readCommand(kind, payload); });
}

size_t qHash(const PactedTableCommand &command, size_t seed)
{
    return qHash(CollabCanonical::encode(JSONValue(command.payloadJSON())), seed ^ command.payload.index());
}

size_t qHash(const PactedTableOp &op, size_t seed)
{
    return qHash(CollabCanonical::encode(JSONValue(op.json())), seed);
}

} // namespace pacted
