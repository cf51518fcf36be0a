#include "PactedKit/Records/PactedDocContent.h"

#include "PactedKit/Records/DocRichText.h"
#include "PactedKit/Records/PactedFilingPresentation.h"

#include <QtCore/QSet>
#include <QtCore/QStringDecoder>

#include <unordered_set>

namespace pacted {

namespace {

using json = nlohmann::json;

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toUtf8(const QString &s)
{
    return s.toStdString();
}

// Own keys of the four object kinds; every other key is carried as extra.
const std::unordered_set<std::string> &rootKeys()
{
    static const std::unordered_set<std::string> keys{"type", "attrs", "blocks"};
    return keys;
}
const std::unordered_set<std::string> &blockKeys()
{
    static const std::unordered_set<std::string> keys{"id",       "type",     "text",
                                                      "raw",      "attrs",    "children",
                                                      "markDefs"};
    return keys;
}
const std::unordered_set<std::string> &runKeys()
{
    static const std::unordered_set<std::string> keys{"t", "marks", "href", "color", "refs"};
    return keys;
}
const std::unordered_set<std::string> &markDefKeys()
{
    static const std::unordered_set<std::string> keys{"kind", "href", "entity_id", "doc_id",
                                                      "block_id"};
    return keys;
}

// JSON nesting allowed while parsing: the block limit (two JSON levels per
// block level) plus room for attribute values of the deepest block.
constexpr int kMaxJsonDepth = 2 * kMaxDecodedBlockDepth + 64;

const QString kTooDeepMessage = QStringLiteral("document is nested deeper than 512 levels");

struct DecodeFailure
{
    PactedDocDecodeError error;
};

[[noreturn]] void fail(PactedDocDecodeError::Kind kind, const QString &key, const QString &message)
{
    throw DecodeFailure{PactedDocDecodeError{kind, key, message}};
}

QString jsonKindName(const json &value)
{
    switch (value.type()) {
    case json::value_t::null:
        return QStringLiteral("null");
    case json::value_t::boolean:
        return QStringLiteral("Bool");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        return QStringLiteral("Number");
    case json::value_t::string:
        return QStringLiteral("String");
    case json::value_t::array:
        return QStringLiteral("Array");
    case json::value_t::object:
        return QStringLiteral("Dictionary");
    default:
        return QStringLiteral("a value");
    }
}

[[noreturn]] void mismatch(const QString &key, const QString &expected, const json &found)
{
    fail(PactedDocDecodeError::Kind::typeMismatch, key,
         QStringLiteral("Expected to decode %1 but found %2 instead.")
             .arg(expected, jsonKindName(found)));
}

// The member under `key`, or null when the object does not hold it.
const json *member(const json &object, const char *key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json &required(const json &object, const char *key, const QString &expected)
{
    const json *value = member(object, key);
    if (!value)
        fail(PactedDocDecodeError::Kind::keyNotFound, QString::fromLatin1(key),
             QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)));
    if (value->is_null())
        fail(PactedDocDecodeError::Kind::valueNotFound, QString::fromLatin1(key),
             QStringLiteral("Expected %1 value but found null instead.").arg(expected));
    return *value;
}

QString requiredString(const json &object, const char *key)
{
    const json &value = required(object, key, QStringLiteral("String"));
    if (!value.is_string())
        mismatch(QString::fromLatin1(key), QStringLiteral("String"), value);
    return fromUtf8(value.get_ref<const std::string &>());
}

// An optional member: absent when missing or null.
const json *optionalMember(const json &object, const char *key)
{
    const json *value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

std::optional<QString> optionalString(const json &object, const char *key)
{
    const json *value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        mismatch(QString::fromLatin1(key), QStringLiteral("String"), *value);
    return fromUtf8(value->get_ref<const std::string &>());
}

std::optional<QStringList> optionalStringList(const json &object, const char *key)
{
    const json *value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        mismatch(QString::fromLatin1(key), QStringLiteral("Array<String>"), *value);
    QStringList out;
    out.reserve(qsizetype(value->size()));
    for (const json &element : *value) {
        if (!element.is_string())
            mismatch(QString::fromLatin1(key), QStringLiteral("String"), element);
        out.append(fromUtf8(element.get_ref<const std::string &>()));
    }
    return out;
}

std::optional<JSONObject> optionalObject(const json &object, const char *key)
{
    const json *value = optionalMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        mismatch(QString::fromLatin1(key), QStringLiteral("Dictionary<String, JSONValue>"), *value);
    JSONObject out;
    for (auto it = value->begin(); it != value->end(); ++it)
        out.insert_or_assign(fromUtf8(it.key()), JSONValue::fromJson(it.value()));
    return out;
}

JSONObject extraOf(const json &object, const std::unordered_set<std::string> &own)
{
    JSONObject extra;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (own.count(it.key()) == 0)
            extra.insert_or_assign(fromUtf8(it.key()), JSONValue::fromJson(it.value()));
    }
    return extra;
}

void requireObject(const json &value, const QString &key)
{
    if (!value.is_object())
        mismatch(key, QStringLiteral("Dictionary"), value);
}

PactedDocTextRun decodeRun(const json &object)
{
    requireObject(object, QStringLiteral("text"));
    PactedDocTextRun run;
    run.t = requiredString(object, "t");
    run.marks = optionalStringList(object, "marks");
    run.href = optionalString(object, "href");
    run.color = optionalString(object, "color");
    run.refs = optionalStringList(object, "refs");
    run.extra = extraOf(object, runKeys());
    return run;
}

PactedDocMarkDef decodeMarkDef(const json &object)
{
    requireObject(object, QStringLiteral("markDefs"));
    PactedDocMarkDef def;
    def.kind = requiredString(object, "kind");
    if (def.kind.isEmpty())
        fail(PactedDocDecodeError::Kind::dataCorrupted, QStringLiteral("kind"),
             QStringLiteral("mark definition kind cannot be empty"));
    def.href = optionalString(object, "href");
    def.entityID = optionalString(object, "entity_id");
    def.docID = optionalString(object, "doc_id");
    def.blockID = optionalString(object, "block_id");
    def.extra = extraOf(object, markDefKeys());
    return def;
}

PactedDocBlocks decodeBlocks(const json &array, const char *key, int depth);

PactedDocBlock decodeBlock(const json &object, int depth)
{
    if (depth > kMaxDecodedBlockDepth)
        fail(PactedDocDecodeError::Kind::dataCorrupted, QStringLiteral("children"), kTooDeepMessage);
    requireObject(object, QStringLiteral("blocks"));
    PactedDocBlock block;
    block.id = requiredString(object, "id");
    block.type = requiredString(object, "type");
    if (block.id.isEmpty())
        fail(PactedDocDecodeError::Kind::dataCorrupted, QStringLiteral("id"),
             QStringLiteral("block id cannot be empty"));
    if (block.type.isEmpty())
        fail(PactedDocDecodeError::Kind::dataCorrupted, QStringLiteral("type"),
             QStringLiteral("block type cannot be empty"));
    if (const json *text = optionalMember(object, "text")) {
        if (!text->is_array())
            mismatch(QStringLiteral("text"), QStringLiteral("Array"), *text);
        PactedDocTextRuns runs;
        runs.reserve(text->size());
        for (const json &run : *text)
            runs.push_back(decodeRun(run));
        block.text = std::move(runs);
    }
    block.raw = optionalString(object, "raw");
    block.attrs = optionalObject(object, "attrs");
    if (const json *children = optionalMember(object, "children"))
        block.children = decodeBlocks(*children, "children", depth + 1);
    if (const json *defs = optionalMember(object, "markDefs")) {
        if (!defs->is_object())
            mismatch(QStringLiteral("markDefs"), QStringLiteral("Dictionary"), *defs);
        PactedDocMarkDefs out;
        for (auto it = defs->begin(); it != defs->end(); ++it)
            out.insert_or_assign(fromUtf8(it.key()), decodeMarkDef(it.value()));
        block.markDefs = std::move(out);
    }
    block.extra = extraOf(object, blockKeys());
    return block;
}

PactedDocBlocks decodeBlocks(const json &array, const char *key, int depth)
{
    if (!array.is_array())
        mismatch(QString::fromLatin1(key), QStringLiteral("Array"), array);
    PactedDocBlocks blocks;
    blocks.reserve(array.size());
    for (const json &element : array)
        blocks.push_back(decodeBlock(element, depth));
    return blocks;
}

// Ids must be unique in the whole tree: one set, depth-first document order.
void checkUniqueIDs(const PactedDocBlocks &roots)
{
    QSet<QString> seen;
    anyBlock(roots, [&](const PactedDocBlock &block) {
        if (seen.contains(block.id))
            fail(PactedDocDecodeError::Kind::dataCorrupted, QStringLiteral("doc"),
                 QStringLiteral("duplicate block id '%1'").arg(block.id));
        seen.insert(block.id);
        return false;
    });
}

PactedDocContent decodeContent(const json &top)
{
    if (!top.is_object())
        mismatch(QString(), QStringLiteral("Dictionary"), top);
    PactedDocContent content;
    content.schema = requiredString(top, "schema");
    const json &root = required(top, "doc", QStringLiteral("Dictionary"));
    requireObject(root, QStringLiteral("doc"));
    content.doc.type = requiredString(root, "type");
    content.doc.attrs = optionalObject(root, "attrs");
    content.doc.blocks = decodeBlocks(required(root, "blocks", QStringLiteral("Array")), "blocks", 1);
    content.doc.extra = extraOf(root, rootKeys());
    const bool knownSchema = content.schema == PactedDocContent::schemaTag
                             || content.schema == PactedDocContent::noteSchemaTag;
    if (!knownSchema || content.doc.type != QLatin1String("doc"))
        fail(PactedDocDecodeError::Kind::dataCorrupted, QStringLiteral("schema"),
             QStringLiteral("document must use pacted.doc/1 or pacted.note/1 with a doc root"));
    checkUniqueIDs(content.doc.blocks);
    return content;
}

void writeExtra(json &out, const JSONObject &extra, const std::unordered_set<std::string> &own)
{
    for (const auto &[key, value] : extra) {
        std::string name = toUtf8(key);
        if (own.count(name) == 0)
            out[name] = value.toJson();
    }
}

json stringListJson(const QStringList &list)
{
    json out = json::array();
    for (const QString &s : list)
        out.push_back(toUtf8(s));
    return out;
}

json objectJson(const JSONObject &object)
{
    json out = json::object();
    for (const auto &[key, value] : object)
        out[toUtf8(key)] = value.toJson();
    return out;
}

json markDefJson(const PactedDocMarkDef &def)
{
    json out = json::object();
    out["kind"] = toUtf8(def.kind);
    if (def.href)
        out["href"] = toUtf8(*def.href);
    if (def.entityID)
        out["entity_id"] = toUtf8(*def.entityID);
    if (def.docID)
        out["doc_id"] = toUtf8(*def.docID);
    if (def.blockID)
        out["block_id"] = toUtf8(*def.blockID);
    writeExtra(out, def.extra, markDefKeys());
    return out;
}

struct TooDeep
{
};

} // namespace

// ---------------------------------------------------------------------------
// Block type vocabulary

namespace PactedDocBlockTypes {

namespace {
struct TypeTable
{
    std::vector<PactedDocBlockType> cases;
    std::vector<QString> names;
    QHash<QString, PactedDocBlockType> byName;
};

const TypeTable &table()
{
    static const TypeTable t = [] {
        TypeTable out;
        const char *names[] = {"heading", "paragraph", "todo",       "list_item",
                               "quote",   "callout",   "code",       "divider",
                               "image",   "embed",     "table",      "table_row",
                               "toggle",  "columns",   "collection_view",
                               "synced_block", "file", "bookmark",   "card"};
        for (int i = 0; i < 19; ++i) {
            auto type = static_cast<PactedDocBlockType>(i);
            out.cases.push_back(type);
            out.names.push_back(QString::fromLatin1(names[i]));
            out.byName.insert(out.names.back(), type);
        }
        return out;
    }();
    return t;
}
} // namespace

std::optional<PactedDocBlockType> fromName(const QString &name)
{
    auto it = table().byName.constFind(name);
    if (it == table().byName.constEnd())
        return std::nullopt;
    return *it;
}

QString name(PactedDocBlockType type)
{
    return table().names[size_t(type)];
}

const std::vector<PactedDocBlockType> &allCases()
{
    return table().cases;
}

bool acceptsBooleanAttribute(const QString &typeName, const QString &key)
{
    static const QHash<QString, QSet<QString>> accepted = [] {
        QHash<QString, QSet<QString>> out;
        out.insert(QStringLiteral("todo"), {QStringLiteral("checked"), QStringLiteral("collapsed")});
        for (const char *type : {"heading", "paragraph", "quote", "callout", "list_item", "code", "toggle"})
            out.insert(QString::fromLatin1(type), {QStringLiteral("collapsed")});
        return out;
    }();
    auto it = accepted.constFind(typeName);
    return it != accepted.constEnd() && it->contains(key);
}

} // namespace PactedDocBlockTypes

// ---------------------------------------------------------------------------
// Blocks

PactedDocBlock::PactedDocBlock(QString id, QString type, std::optional<PactedDocTextRuns> text,
                               std::optional<QString> raw, std::optional<JSONObject> attrs,
                               std::optional<std::vector<PactedDocBlock>> children,
                               std::optional<PactedDocMarkDefs> markDefs, JSONObject extra)
    : id(std::move(id)), type(std::move(type)), text(std::move(text)), raw(std::move(raw)),
      attrs(std::move(attrs)), children(std::move(children)), markDefs(std::move(markDefs)),
      extra(std::move(extra))
{
}

PactedDocBlock::PactedDocBlock(QString id, PactedDocBlockType type,
                               std::optional<PactedDocTextRuns> text, std::optional<QString> raw,
                               std::optional<JSONObject> attrs,
                               std::optional<std::vector<PactedDocBlock>> children,
                               std::optional<PactedDocMarkDefs> markDefs, JSONObject extra)
    : PactedDocBlock(std::move(id), PactedDocBlockTypes::name(type), std::move(text),
                     std::move(raw), std::move(attrs), std::move(children), std::move(markDefs),
                     std::move(extra))
{
}

PactedDocBlock::~PactedDocBlock()
{
    if (!children || children->empty())
        return;
    // Flatten the subtree onto a local stack so that no destructor recurses.
    std::vector<PactedDocBlock> pending = std::move(*children);
    children.reset();
    while (!pending.empty()) {
        PactedDocBlock last = std::move(pending.back());
        pending.pop_back();
        if (last.children) {
            for (auto &child : *last.children)
                pending.push_back(std::move(child));
            last.children.reset();
        }
    }
}

PactedDocBlock::PactedDocBlock(const PactedDocBlock &other)
    : id(other.id), type(other.type), text(other.text), raw(other.raw), attrs(other.attrs),
      markDefs(other.markDefs), extra(other.extra)
{
    if (!other.children)
        return;
    // Copy level by level: each copied block first gets shallow copies of its
    // children (room reserved, so the addresses hold), then they are filled in.
    std::vector<std::pair<const PactedDocBlock *, PactedDocBlock *>> stack{{&other, this}};
    while (!stack.empty()) {
        auto [source, target] = stack.back();
        stack.pop_back();
        if (!source->children)
            continue;
        target->children.emplace();
        target->children->reserve(source->children->size());
        for (const auto &child : *source->children) {
            target->children->push_back(PactedDocBlock(child.id, child.type, child.text, child.raw,
                                                       child.attrs, std::nullopt, child.markDefs,
                                                       child.extra));
        }
        for (size_t i = 0; i < source->children->size(); ++i)
            stack.push_back({&(*source->children)[i], &(*target->children)[i]});
    }
}

PactedDocBlock &PactedDocBlock::operator=(const PactedDocBlock &other)
{
    if (this != &other) {
        PactedDocBlock copy(other);
        *this = std::move(copy);
    }
    return *this;
}

bool operator==(const PactedDocBlock &a, const PactedDocBlock &b)
{
    std::vector<std::pair<const PactedDocBlock *, const PactedDocBlock *>> stack{{&a, &b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x->id != y->id || x->type != y->type || x->text != y->text || x->raw != y->raw
            || x->attrs != y->attrs || x->markDefs != y->markDefs || x->extra != y->extra
            || x->children.has_value() != y->children.has_value())
            return false;
        if (!x->children)
            continue;
        if (x->children->size() != y->children->size())
            return false;
        for (size_t i = x->children->size(); i-- > 0;)
            stack.push_back({&(*x->children)[i], &(*y->children)[i]});
    }
    return true;
}

std::optional<PactedDocBlockType> PactedDocBlock::blockType() const
{
    return PactedDocBlockTypes::fromName(type);
}

JSONValue PactedDocBlock::attr(const QString &key) const
{
    if (!attrs)
        return JSONValue();
    auto it = attrs->find(key);
    return it == attrs->end() ? JSONValue() : it->second;
}

std::optional<QString> PactedDocBlock::taskIDAttribute() const
{
    if (type != QLatin1String("todo"))
        return std::nullopt;
    std::optional<QString> value = attr(QStringLiteral("taskID")).asString();
    if (!value)
        value = attr(QStringLiteral("task_id")).asString();
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

QString PactedDocBlock::plainText() const
{
    QString own;
    const JSONValue cells = attr(QStringLiteral("cells"));
    const JSONValue alt = attr(QStringLiteral("alt"));
    if (type == QLatin1String("table_row") && cells.isArray()) {
        QStringList texts;
        for (const PactedDocTextRuns &cell : DocRichText::runsFromJSON(cells)) {
            QString cellText;
            for (const auto &run : cell)
                cellText += run.t;
            texts.append(cellText);
        }
        own = texts.join(QLatin1Char(' '));
    } else if (type == QLatin1String("image") && alt.isString()) {
        own = alt.string();
    } else if (text) {
        for (const auto &run : *text)
            own += run.t;
    } else if (raw) {
        own = *raw;
    }
    QStringList childTexts;
    if (children) {
        for (const auto &child : *children) {
            QString childText = child.plainText();
            if (!childText.isEmpty())
                childTexts.append(childText);
        }
    }
    QStringList parts;
    if (!own.isEmpty())
        parts.append(own);
    QString childrenText = childTexts.join(QLatin1Char(' '));
    if (!childrenText.isEmpty())
        parts.append(childrenText);
    return parts.join(QLatin1Char(' ')).trimmed();
}

// ---------------------------------------------------------------------------
// Errors

QString PactedDocDecodeError::description() const
{
    return message;
}

// ---------------------------------------------------------------------------
// Content

PactedDocContent PactedDocContent::fromBlocks(PactedDocBlocks blocks, std::optional<JSONObject> attrs)
{
    PactedDocContent content;
    content.schema = schemaTag;
    content.doc.type = QStringLiteral("doc");
    content.doc.attrs = std::move(attrs);
    content.doc.blocks = std::move(blocks);
    return content;
}

tl::expected<PactedDocContent, PactedDocDecodeError> PactedDocContent::fromJson(const nlohmann::json &json)
{
    try {
        return decodeContent(json);
    } catch (const DecodeFailure &failure) {
        return tl::make_unexpected(failure.error);
    }
}

tl::expected<PactedDocContent, PactedDocDecodeError> PactedDocContent::decode(const QByteArray &bytes)
{
    auto parsed = PactedDocCoding::parseBounded(bytes);
    if (!parsed)
        return tl::make_unexpected(parsed.error());
    return fromJson(*parsed);
}

tl::expected<PactedDocContent, PactedDocDecodeError> PactedDocContent::decodeString(const QString &text)
{
    if (!PactedDocCoding::convertsToUTF8(text))
        return tl::make_unexpected(PactedDocDecodeError{PactedDocDecodeError::Kind::dataCorrupted, QString(),
                                                        QStringLiteral("content is not UTF-8")});
    return decode(text.toUtf8());
}

nlohmann::json PactedDocContent::toJson() const
{
    json root = json::object();
    root["type"] = toUtf8(doc.type);
    if (doc.attrs)
        root["attrs"] = objectJson(*doc.attrs);
    json blocks = json::array();
    for (const auto &block : doc.blocks)
        blocks.push_back(PactedDocCoding::blockToJson(block));
    root["blocks"] = std::move(blocks);
    writeExtra(root, doc.extra, rootKeys());
    json top = json::object();
    top["schema"] = toUtf8(schema);
    top["doc"] = std::move(root);
    return top;
}

QByteArray PactedDocContent::encodedData() const
{
    // nlohmann's objects keep their keys sorted; dump writes compact UTF-8 and
    // never escapes "/".
    const std::string bytes = toJson().dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

QString PactedDocContent::encodedString() const
{
    return QString::fromUtf8(encodedData());
}

QString PactedDocContent::plainText() const
{
    QStringList lines;
    for (const auto &block : PactedFilingPresentation::strippingFilingFrames(doc.blocks)) {
        QString text = block.plainText();
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines.join(QLatin1Char('\n'));
}

PactedDocContent PactedDocContent::strippingFilingFrames() const
{
    PactedDocContent out = *this;
    out.doc.blocks = PactedFilingPresentation::strippingFilingFrames(doc.blocks);
    return out;
}

// ---------------------------------------------------------------------------
// Coding of single values

namespace PactedDocCoding {

nlohmann::json runToJson(const PactedDocTextRun &run)
{
    json out = json::object();
    out["t"] = toUtf8(run.t);
    if (run.marks)
        out["marks"] = stringListJson(*run.marks);
    if (run.href)
        out["href"] = toUtf8(*run.href);
    if (run.color)
        out["color"] = toUtf8(*run.color);
    if (run.refs)
        out["refs"] = stringListJson(*run.refs);
    writeExtra(out, run.extra, runKeys());
    return out;
}

nlohmann::json blockToJson(const PactedDocBlock &block)
{
    json out = json::object();
    out["id"] = toUtf8(block.id);
    out["type"] = toUtf8(block.type);
    if (block.text) {
        json runs = json::array();
        for (const auto &run : *block.text)
            runs.push_back(runToJson(run));
        out["text"] = std::move(runs);
    }
    if (block.raw)
        out["raw"] = toUtf8(*block.raw);
    if (block.attrs)
        out["attrs"] = objectJson(*block.attrs);
    if (block.children) {
        json children = json::array();
        for (const auto &child : *block.children)
            children.push_back(blockToJson(child));
        out["children"] = std::move(children);
    }
    if (block.markDefs) {
        json defs = json::object();
        for (const auto &[name, def] : *block.markDefs)
            defs[toUtf8(name)] = markDefJson(def);
        out["markDefs"] = std::move(defs);
    }
    writeExtra(out, block.extra, blockKeys());
    return out;
}

bool convertsToUTF8(const QString &text)
{
    // A lone surrogate cannot become UTF-8 without loss.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text.at(i).isSurrogate())
            return false;
    }
    return true;
}

tl::expected<nlohmann::json, PactedDocDecodeError> parseBounded(const QByteArray &bytes)
{
    try {
        // The callback refuses absurd nesting while parsing, before any value
        // is built recursively from it.
        json::parser_callback_t limitDepth = [](int depth, json::parse_event_t, json &) {
            if (depth > kMaxJsonDepth)
                throw TooDeep{};
            return true;
        };
        return json::parse(bytes.constData(), bytes.constData() + bytes.size(), limitDepth);
    } catch (const TooDeep &) {
        return tl::make_unexpected(PactedDocDecodeError{PactedDocDecodeError::Kind::dataCorrupted,
                                                        QStringLiteral("doc"), kTooDeepMessage});
    } catch (const json::exception &error) {
        return tl::make_unexpected(PactedDocDecodeError{PactedDocDecodeError::Kind::invalidJSON,
                                                        QString(), QString::fromUtf8(error.what())});
    }
}

tl::expected<PactedDocBlock, PactedDocDecodeError> blockFromJson(const nlohmann::json &json)
{
    try {
        return decodeBlock(json, 1);
    } catch (const DecodeFailure &failure) {
        return tl::make_unexpected(failure.error);
    }
}

} // namespace PactedDocCoding

} // namespace pacted
