#include "PactedKit/Records/NoteContent.h"

#include "PactedKit/Records/DocModelTypes.h"
#include "PactedKit/Records/DocRecordReader.h"

#include <QtCore/QUuid>

namespace pacted {

namespace {

using json = nlohmann::json;
using namespace docrecord;

template <class E>
struct Names
{
    std::vector<E> cases;
    QStringList names;

    std::optional<E> find(const QString &name) const
    {
        const qsizetype i = names.indexOf(name);
        if (i < 0)
            return std::nullopt;
        return cases[size_t(i)];
    }
};

template <class E>
Names<E> makeNames(std::initializer_list<const char *> list)
{
    Names<E> out;
    int i = 0;
    for (const char *name : list) {
        out.cases.push_back(static_cast<E>(i++));
        out.names.append(QString::fromLatin1(name));
    }
    return out;
}

const Names<BlockType> &blockTypeNames()
{
    static const auto names = makeNames<BlockType>(
        {"heading", "paragraph", "todo", "list_item", "quote", "callout", "code", "divider", "image", "embed"});
    return names;
}
const Names<NoteTextColor> &colorNames()
{
    static const auto names = makeNames<NoteTextColor>({"ink", "sage", "clay", "sky", "blush", "mist"});
    return names;
}
const Names<EntityKind> &entityNames()
{
    static const auto names =
        makeNames<EntityKind>({"person", "project", "goal", "topic", "decision", "date", "place", "org"});
    return names;
}
const Names<NoteContext> &contextNames()
{
    static const auto names = makeNames<NoteContext>({"work", "personal"});
    return names;
}

constexpr int kMaxLegacyDepth = kMaxDecodedBlockDepth;

// ---- Legacy JSON

json stringsJson(const QStringList &list)
{
    json out = json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

json attrsJson(const BlockAttrs &a)
{
    json out = json::object();
    auto put = [&](const char *key, const auto &value) {
        using T = std::decay_t<decltype(*value)>;
        if (!value)
            return;
        if constexpr (std::is_same_v<T, QString>)
            out[key] = value->toStdString();
        else if constexpr (std::is_same_v<T, QStringList>)
            out[key] = stringsJson(*value);
        else if constexpr (std::is_same_v<T, PactedFilingMark>)
            out[key] = value->toCoded();
        else if constexpr (std::is_same_v<T, BlockProvenance> || std::is_same_v<T, SlotMeta>)
            out[key] = value->toJson();
        else
            out[key] = *value;
    };
    put("level", a.level);
    put("checked", a.checked);
    put("taskID", a.taskID);
    put("taskLinkSuppressed", a.taskLinkSuppressed);
    put("kind", a.kind);
    put("src", a.src);
    put("alt", a.alt);
    put("asset_path", a.assetPath);
    put("listStyle", a.listStyle);
    put("collapsed", a.collapsed);
    put("prov", a.prov);
    put("slot", a.slot);
    put("tint", a.tint);
    put("region", a.region);
    put("pacted_filing", a.pactedFiling);
    put("authored_link_hrefs", a.authoredLinkHrefs);
    return out;
}

json runJson(const TextRun &run)
{
    json out = json::object();
    out["t"] = run.t.toStdString();
    if (run.marks)
        out["marks"] = stringsJson(*run.marks);
    if (run.href)
        out["href"] = run.href->toStdString();
    if (run.color)
        out["color"] = run.color->toStdString();
    if (run.authoredLabel)
        out["authored_label"] = *run.authoredLabel;
    return out;
}

json blockJson(const NoteBlock &block)
{
    json out = json::object();
    out["id"] = block.id.toStdString();
    out["type"] = BlockTypes::name(block.type).toStdString();
    if (block.text) {
        json runs = json::array();
        for (const auto &run : *block.text)
            runs.push_back(runJson(run));
        out["text"] = std::move(runs);
    }
    if (block.raw)
        out["raw"] = block.raw->toStdString();
    if (block.attrs)
        out["attrs"] = attrsJson(*block.attrs);
    if (block.children) {
        json children = json::array();
        for (const auto &child : *block.children)
            children.push_back(blockJson(child));
        out["children"] = std::move(children);
    }
    return out;
}

std::optional<QStringList> optionalStrings(const Reader &r, const char *key)
{
    const json *value = r.find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        throw RecordError{QStringLiteral("\"%1\" must be an array").arg(QLatin1String(key))};
    QStringList out;
    for (const json &element : *value)
        out.append(Reader::asString(element, key));
    return out;
}

BlockAttrs readAttrs(const json &object)
{
    const Reader r(object);
    BlockAttrs a;
    a.level = r.optionalInteger("level");
    a.checked = r.optionalBool("checked");
    a.taskID = r.optionalString("taskID");
    a.taskLinkSuppressed = r.optionalBool("taskLinkSuppressed");
    a.kind = r.optionalString("kind");
    a.src = r.optionalString("src");
    a.alt = r.optionalString("alt");
    a.assetPath = r.optionalString("asset_path");
    a.listStyle = r.optionalString("listStyle");
    a.collapsed = r.optionalBool("collapsed");
    a.prov = r.optionalRecord<BlockProvenance>("prov");
    a.slot = r.optionalRecord<SlotMeta>("slot");
    a.tint = r.optionalString("tint");
    a.region = r.optionalString("region");
    if (const json *filing = r.find("pacted_filing")) {
        a.pactedFiling = PactedFilingMark::fromCoded(*filing);
        if (!a.pactedFiling)
            throw RecordError{QStringLiteral("invalid filing mark")};
    }
    a.authoredLinkHrefs = optionalStrings(r, "authored_link_hrefs");
    return a;
}

TextRun readRun(const json &object)
{
    const Reader r(object);
    return TextRun{r.string("t"), optionalStrings(r, "marks"), r.optionalString("href"), r.optionalString("color"),
                   r.optionalBool("authored_label")};
}

NoteBlock readBlock(const json &object, int depth)
{
    if (depth > kMaxLegacyDepth)
        throw RecordError{QStringLiteral("content is nested too deeply")};
    const Reader r(object);
    NoteBlock block;
    block.id = r.string("id");
    const auto type = BlockTypes::fromName(r.string("type"));
    if (!type)
        throw RecordError{QStringLiteral("unknown block type")};
    block.type = *type;
    if (const json *text = r.find("text")) {
        if (!text->is_array())
            throw RecordError{QStringLiteral("\"text\" must be an array")};
        std::vector<TextRun> runs;
        for (const json &run : *text)
            runs.push_back(readRun(run));
        block.text = std::move(runs);
    }
    block.raw = r.optionalString("raw");
    if (const json *attrs = r.find("attrs"))
        block.attrs = readAttrs(*attrs);
    if (const json *children = r.find("children")) {
        if (!children->is_array())
            throw RecordError{QStringLiteral("\"children\" must be an array")};
        std::vector<NoteBlock> kids;
        for (const json &child : *children)
            kids.push_back(readBlock(child, depth + 1));
        block.children = std::move(kids);
    }
    return block;
}

// ---- Conversion helpers

std::optional<bool> boolAttr(const JSONObject &attrs, const char *key)
{
    auto it = attrs.find(QString::fromLatin1(key));
    return it == attrs.end() ? std::nullopt : it->second.asBool();
}
std::optional<QString> stringAttr(const JSONObject &attrs, const char *key)
{
    auto it = attrs.find(QString::fromLatin1(key));
    return it == attrs.end() ? std::nullopt : it->second.asString();
}
JSONValue attrValue(const JSONObject &attrs, const char *key)
{
    auto it = attrs.find(QString::fromLatin1(key));
    return it == attrs.end() ? JSONValue() : it->second;
}

} // namespace

// ---------------------------------------------------------------------------
// Vocabularies

std::optional<BlockType> BlockTypes::fromName(const QString &name)
{
    return blockTypeNames().find(name);
}
QString BlockTypes::name(BlockType type)
{
    return blockTypeNames().names[qsizetype(type)];
}
const std::vector<BlockType> &BlockTypes::allCases()
{
    return blockTypeNames().cases;
}

QString NoteVocabulary::name(NoteTextColor value)
{
    return colorNames().names[qsizetype(value)];
}
QString NoteVocabulary::name(EntityKind value)
{
    return entityNames().names[qsizetype(value)];
}
QString NoteVocabulary::name(NoteContext value)
{
    return contextNames().names[qsizetype(value)];
}
std::optional<NoteTextColor> NoteVocabulary::textColor(const QString &name)
{
    return colorNames().find(name);
}
std::optional<EntityKind> NoteVocabulary::entityKind(const QString &name)
{
    return entityNames().find(name);
}
std::optional<NoteContext> NoteVocabulary::noteContext(const QString &name)
{
    return contextNames().find(name);
}
const std::vector<NoteTextColor> &NoteVocabulary::allTextColors()
{
    return colorNames().cases;
}
const std::vector<EntityKind> &NoteVocabulary::allEntityKinds()
{
    return entityNames().cases;
}
const std::vector<NoteContext> &NoteVocabulary::allNoteContexts()
{
    return contextNames().cases;
}

// ---------------------------------------------------------------------------
// Records

bool BlockAttrs::isEmpty() const
{
    return !level && !checked && !taskID && !taskLinkSuppressed && !kind && !src && !assetPath && !alt && !listStyle
           && !collapsed && !prov && !slot && !tint && !region && !pactedFiling && !authoredLinkHrefs;
}

QString NoteBlock::plainText() const
{
    // The same rules as the block document's, which the conversion keeps.
    return PactedDocBlock::fromLegacy(*this).plainText();
}

QString NoteBlock::textPreferringRaw() const
{
    if (type == BlockType::image && attrs && attrs->alt)
        return plainText();
    if (!text && raw)
        return raw->trimmed();
    return plainText();
}

NoteContent NoteContent::blank()
{
    NoteBlock paragraph;
    paragraph.id = newBlockID();
    paragraph.type = BlockType::paragraph;
    paragraph.text = std::vector<TextRun>();
    paragraph.raw = QString();
    return fromBlocks({paragraph});
}

NoteContent NoteContent::fromBlocks(std::vector<NoteBlock> blocks)
{
    NoteContent content;
    content.schema = schemaTag;
    content.doc.type = QStringLiteral("doc");
    content.doc.blocks = std::move(blocks);
    return content;
}

std::optional<QByteArray> NoteContent::encodedData() const
{
    json root = json::object();
    root["type"] = doc.type.toStdString();
    json blocks = json::array();
    for (const auto &block : doc.blocks)
        blocks.push_back(blockJson(block));
    root["blocks"] = std::move(blocks);
    json top = json::object();
    top["schema"] = schema.toStdString();
    top["doc"] = std::move(root);
    try {
        const std::string bytes = top.dump(-1, ' ', false, json::error_handler_t::strict);
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> NoteContent::encodedString() const
{
    auto bytes = encodedData();
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<NoteContent> NoteContent::decode(const QByteArray &bytes)
{
    auto parsed = PactedDocCoding::parseBounded(bytes);
    if (!parsed)
        return std::nullopt;
    try {
        const Reader top(*parsed);
        NoteContent content;
        content.schema = top.string("schema");
        const Reader root(top.required("doc"));
        content.doc.type = root.string("type");
        const json &blocks = root.required("blocks");
        if (!blocks.is_array())
            return std::nullopt;
        for (const json &block : blocks)
            content.doc.blocks.push_back(readBlock(block, 1));
        return content;
    } catch (const RecordError &) {
        return std::nullopt;
    }
}

std::optional<NoteContent> NoteContent::decodeString(const QString &text)
{
    if (!PactedDocCoding::convertsToUTF8(text))
        return std::nullopt;
    return decode(text.toUtf8());
}

QString NoteContent::plainText() const
{
    return PactedDocContent::fromLegacy(*this).plainText();
}

// ---------------------------------------------------------------------------
// Older to current

PactedDocTextRun PactedDocTextRun::fromLegacy(const TextRun &run)
{
    PactedDocTextRun out(run.t, run.marks, run.href, run.color);
    if (run.authoredLabel)
        out.extra.insert_or_assign(QStringLiteral("authored_label"), JSONValue(*run.authoredLabel));
    return out;
}

PactedDocBlock PactedDocBlock::fromLegacy(const NoteBlock &block)
{
    PactedDocBlock out(block.id, BlockTypes::name(block.type));
    out.raw = block.raw;
    if (block.text) {
        PactedDocTextRuns runs;
        for (const auto &run : *block.text)
            runs.push_back(PactedDocTextRun::fromLegacy(run));
        out.text = std::move(runs);
    }
    if (block.attrs) {
        const BlockAttrs &a = *block.attrs;
        JSONObject attrs;
        auto put = [&](const char *key, const auto &value) {
            if (value)
                attrs.insert_or_assign(QString::fromLatin1(key), JSONValue(*value));
        };
        if (a.level)
            attrs.insert_or_assign(QStringLiteral("level"), JSONValue(double(*a.level)));
        put("checked", a.checked);
        put("taskID", a.taskID);
        put("taskLinkSuppressed", a.taskLinkSuppressed);
        put("kind", a.kind);
        put("src", a.src);
        put("asset_path", a.assetPath);
        put("alt", a.alt);
        put("listStyle", a.listStyle);
        put("collapsed", a.collapsed);
        put("width", a.width);
        put("tint", a.tint);
        put("region", a.region);
        if (a.pactedFiling)
            attrs.insert_or_assign(QStringLiteral("pacted_filing"), a.pactedFiling->attributeValue());
        if (a.authoredLinkHrefs) {
            JSONArray hrefs;
            for (const QString &href : *a.authoredLinkHrefs)
                hrefs.emplace_back(href);
            attrs.insert_or_assign(QStringLiteral("authored_link_hrefs"), JSONValue(std::move(hrefs)));
        }
        if (!attrs.empty())
            out.attrs = std::move(attrs);
    }
    if (block.children) {
        PactedDocBlocks children;
        for (const auto &child : *block.children)
            children.push_back(fromLegacy(child));
        out.children = std::move(children);
    }
    return out;
}

PactedDocContent PactedDocContent::fromLegacy(const NoteContent &content)
{
    PactedDocContent out;
    out.schema = content.schema;
    out.doc.type = content.doc.type;
    for (const auto &block : content.doc.blocks)
        out.doc.blocks.push_back(PactedDocBlock::fromLegacy(block));
    return out;
}

// ---------------------------------------------------------------------------
// Current to older

TextRun TextRun::fromDocRun(const PactedDocTextRun &run)
{
    TextRun out{run.t, run.marks, run.href, run.color, std::nullopt};
    auto label = run.extra.find(QStringLiteral("authored_label"));
    if (label != run.extra.end())
        out.authoredLabel = label->second.asBool();
    return out;
}

std::optional<NoteBlock> NoteBlock::fromDocBlock(const PactedDocBlock &block)
{
    const auto type = BlockTypes::fromName(block.type);
    if (!type)
        return std::nullopt;
    NoteBlock out;
    out.id = block.id;
    out.type = *type;
    out.raw = block.raw;
    if (block.children) {
        std::vector<NoteBlock> children;
        for (const auto &child : *block.children) {
            auto converted = fromDocBlock(child);
            if (!converted)
                return std::nullopt;
            children.push_back(std::move(*converted));
        }
        out.children = std::move(children);
    }
    if (block.attrs && !block.attrs->empty()) {
        const JSONObject &attrs = *block.attrs;
        BlockAttrs a;
        a.level = wholeNumber(attrValue(attrs, "level"));
        a.checked = boolAttr(attrs, "checked");
        a.taskID = stringAttr(attrs, "taskID");
        a.taskLinkSuppressed = boolAttr(attrs, "taskLinkSuppressed");
        a.kind = stringAttr(attrs, "kind");
        a.src = stringAttr(attrs, "src");
        a.assetPath = stringAttr(attrs, "asset_path");
        a.alt = stringAttr(attrs, "alt");
        a.listStyle = stringAttr(attrs, "listStyle");
        a.collapsed = boolAttr(attrs, "collapsed");
        a.width = attrValue(attrs, "width").asNumber();
        a.tint = stringAttr(attrs, "tint");
        a.region = stringAttr(attrs, "region");
        a.pactedFiling = PactedFilingMark::fromJSON(attrValue(attrs, "pacted_filing"));
        a.authoredLinkHrefs = attrValue(attrs, "authored_link_hrefs").stringArray();
        // A width alone is not carried.
        out.attrs = a.isEmpty() ? BlockAttrs() : a;
    }
    if (block.text) {
        std::vector<TextRun> runs;
        for (const auto &run : *block.text)
            runs.push_back(TextRun::fromDocRun(run));
        out.text = std::move(runs);
    }
    return out;
}

std::optional<NoteContent> NoteContent::fromDocument(const PactedDocContent &content)
{
    std::vector<NoteBlock> blocks;
    for (const auto &block : content.doc.blocks) {
        auto converted = NoteBlock::fromDocBlock(block);
        if (!converted)
            return std::nullopt;
        blocks.push_back(std::move(*converted));
    }
    return fromBlocks(std::move(blocks));
}

// ---------------------------------------------------------------------------
// Compatibility report

const QSet<QString> &PactedDocContent::legacyAttributeKeys()
{
    static const QSet<QString> keys{"level",     "checked",   "taskID", "taskLinkSuppressed", "kind", "src",
                                    "asset_path", "alt",      "listStyle", "collapsed",      "width", "tint",
                                    "region",    "prov",      "slot",   "pacted_filing",      "authored_link_hrefs"};
    return keys;
}

QSet<QString> PactedDocContent::legacyUnsupportedBlockTypes() const
{
    QSet<QString> out;
    anyBlock(doc.blocks, [&](const PactedDocBlock &block) {
        if (!BlockTypes::fromName(block.type))
            out.insert(block.type);
        return false;
    });
    return out;
}

QSet<QString> PactedDocContent::legacyUnsupportedAttributeKeys() const
{
    QSet<QString> out;
    anyBlock(doc.blocks, [&](const PactedDocBlock &block) {
        if (block.attrs) {
            for (const auto &[key, value] : *block.attrs) {
                if (!legacyAttributeKeys().contains(key))
                    out.insert(key);
            }
        }
        return false;
    });
    return out;
}

} // namespace pacted
