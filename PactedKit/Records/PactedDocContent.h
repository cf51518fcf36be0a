#pragma once

#include "PactedKit/Records/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <tl/expected.hpp>

#include <map>
#include <optional>
#include <vector>

namespace pacted {

struct NoteContent;
struct NoteBlock;
struct TextRun;

// The vocabulary of block types, in declaration order. A block holds its type
// as a name; any non-empty name is kept, only these nineteen map to a case.
enum class PactedDocBlockType {
    heading,
    paragraph,
    todo,
    listItem,
    quote,
    callout,
    code,
    divider,
    image,
    embed,
    table,
    tableRow,
    toggle,
    columns,
    collectionView,
    syncedBlock,
    file,
    bookmark,
    card,
};

namespace PactedDocBlockTypes {
// Exact, case-sensitive match of a name; absent for any other string.
std::optional<PactedDocBlockType> fromName(const QString &name);
QString name(PactedDocBlockType type);
// The nineteen cases in declaration order.
const std::vector<PactedDocBlockType> &allCases();
// Whether a block of the named type accepts the boolean attribute key.
bool acceptsBooleanAttribute(const QString &typeName, const QString &key);
} // namespace PactedDocBlockTypes

// One stretch of text with uniform formatting.
struct PactedDocTextRun
{
    QString t;
    std::optional<QStringList> marks;
    std::optional<QString> href;
    std::optional<QString> color;
    std::optional<QStringList> refs;
    JSONObject extra;

    PactedDocTextRun() = default;
    explicit PactedDocTextRun(QString text, std::optional<QStringList> marks = std::nullopt,
                              std::optional<QString> href = std::nullopt,
                              std::optional<QString> color = std::nullopt,
                              std::optional<QStringList> refs = std::nullopt,
                              JSONObject extra = {})
        : t(std::move(text)), marks(std::move(marks)), href(std::move(href)),
          color(std::move(color)), refs(std::move(refs)), extra(std::move(extra))
    {
    }

    // From the older "pacted.note/1" form; authoredLabel becomes the extra
    // entry "authored_label".
    static PactedDocTextRun fromLegacy(const TextRun &run);

    friend bool operator==(const PactedDocTextRun &a, const PactedDocTextRun &b)
    {
        return a.t == b.t && a.marks == b.marks && a.href == b.href && a.color == b.color
               && a.refs == b.refs && a.extra == b.extra;
    }
    friend bool operator!=(const PactedDocTextRun &a, const PactedDocTextRun &b) { return !(a == b); }
};

using PactedDocTextRuns = std::vector<PactedDocTextRun>;

// A named mark definition of a block.
struct PactedDocMarkDef
{
    QString kind;
    std::optional<QString> href;
    std::optional<QString> entityID;
    std::optional<QString> docID;
    std::optional<QString> blockID;
    JSONObject extra;

    friend bool operator==(const PactedDocMarkDef &a, const PactedDocMarkDef &b)
    {
        return a.kind == b.kind && a.href == b.href && a.entityID == b.entityID
               && a.docID == b.docID && a.blockID == b.blockID && a.extra == b.extra;
    }
    friend bool operator!=(const PactedDocMarkDef &a, const PactedDocMarkDef &b) { return !(a == b); }
};

using PactedDocMarkDefs = std::map<QString, PactedDocMarkDef>;

// One block of the document. Absent and empty are different values for every
// optional field.
struct PactedDocBlock
{
    QString id;
    QString type;
    std::optional<PactedDocTextRuns> text;
    std::optional<QString> raw;
    std::optional<JSONObject> attrs;
    std::optional<std::vector<PactedDocBlock>> children;
    std::optional<PactedDocMarkDefs> markDefs;
    JSONObject extra;

    PactedDocBlock() = default;
    PactedDocBlock(QString id, QString type, std::optional<PactedDocTextRuns> text = std::nullopt,
                   std::optional<QString> raw = std::nullopt,
                   std::optional<JSONObject> attrs = std::nullopt,
                   std::optional<std::vector<PactedDocBlock>> children = std::nullopt,
                   std::optional<PactedDocMarkDefs> markDefs = std::nullopt, JSONObject extra = {});
    PactedDocBlock(QString id, PactedDocBlockType type,
                   std::optional<PactedDocTextRuns> text = std::nullopt,
                   std::optional<QString> raw = std::nullopt,
                   std::optional<JSONObject> attrs = std::nullopt,
                   std::optional<std::vector<PactedDocBlock>> children = std::nullopt,
                   std::optional<PactedDocMarkDefs> markDefs = std::nullopt, JSONObject extra = {});
    // Deep trees are copied, compared and taken apart without recursion.
    ~PactedDocBlock();
    PactedDocBlock(const PactedDocBlock &other);
    PactedDocBlock(PactedDocBlock &&) noexcept = default;
    PactedDocBlock &operator=(const PactedDocBlock &other);
    PactedDocBlock &operator=(PactedDocBlock &&) noexcept = default;

    std::optional<PactedDocBlockType> blockType() const;
    // The attribute under `key`, or null when absent.
    JSONValue attr(const QString &key) const;
    bool hasAttr(const QString &key) const { return attrs && attrs->count(key) > 0; }
    // The linked task of a to-do, read from "taskID" or else "task_id"; absent
    // for any other block and for an empty string.
    std::optional<QString> taskIDAttribute() const;
    // The plain text of the block and its descendants.
    QString plainText() const;
    // From the older "pacted.note/1" form; never fails.
    static PactedDocBlock fromLegacy(const NoteBlock &block);

    friend bool operator==(const PactedDocBlock &a, const PactedDocBlock &b);
    friend bool operator!=(const PactedDocBlock &a, const PactedDocBlock &b) { return !(a == b); }
};

using PactedDocBlocks = std::vector<PactedDocBlock>;

// Visits every block of the lists, depth first in document order (a block,
// then its children, then its next sibling), with an explicit stack. A visit
// that answers true stops the walk; the result tells whether one did.
template <class Visit>
bool anyBlock(const PactedDocBlocks &blocks, Visit visit)
{
    std::vector<const PactedDocBlock *> stack;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        const PactedDocBlock *block = stack.back();
        stack.pop_back();
        if (visit(*block))
            return true;
        if (block->children) {
            for (auto it = block->children->rbegin(); it != block->children->rend(); ++it)
                stack.push_back(&*it);
        }
    }
    return false;
}

// Why a document could not be read.
struct PactedDocDecodeError
{
    enum class Kind { keyNotFound, valueNotFound, typeMismatch, dataCorrupted, invalidJSON };
    Kind kind = Kind::dataCorrupted;
    QString key; // the key at which reading failed, empty when none
    QString message;

    QString description() const;
    friend bool operator==(const PactedDocDecodeError &a, const PactedDocDecodeError &b)
    {
        return a.kind == b.kind && a.key == b.key && a.message == b.message;
    }
};

// The deepest block nesting a decoded document may have. Documents arrive from
// the network, collaboration and the clipboard; a deeper one is refused.
constexpr int kMaxDecodedBlockDepth = 512;

// The stored block document "pacted.doc/1".
struct PactedDocContent
{
    struct Document
    {
        QString type = QStringLiteral("doc");
        std::optional<JSONObject> attrs;
        PactedDocBlocks blocks;
        JSONObject extra;

        friend bool operator==(const Document &a, const Document &b)
        {
            return a.type == b.type && a.attrs == b.attrs && a.blocks == b.blocks
                   && a.extra == b.extra;
        }
        friend bool operator!=(const Document &a, const Document &b) { return !(a == b); }
    };

    static inline const QString schemaTag = QStringLiteral("pacted.doc/1");
    static inline const QString noteSchemaTag = QStringLiteral("pacted.note/1");

    QString schema = schemaTag;
    Document doc;

    PactedDocContent() = default;
    PactedDocContent(QString schema, Document doc) : schema(std::move(schema)), doc(std::move(doc)) {}
    // Schema "pacted.doc/1", root "doc", the given blocks and attributes, no extra.
    static PactedDocContent fromBlocks(PactedDocBlocks blocks,
                                       std::optional<JSONObject> attrs = std::nullopt);

    static tl::expected<PactedDocContent, PactedDocDecodeError> decode(const QByteArray &bytes);
    static tl::expected<PactedDocContent, PactedDocDecodeError> decodeString(const QString &text);
    // Reads a document from a parsed JSON value (same rules as decode).
    static tl::expected<PactedDocContent, PactedDocDecodeError> fromJson(const nlohmann::json &json);

    // Compact JSON with sorted keys and unescaped slashes; equal documents
    // encode to identical bytes.
    QByteArray encodedData() const;
    QString encodedString() const;
    nlohmann::json toJson() const;

    bool isDocSchema() const { return schema == schemaTag; }
    bool isNoteSchema() const { return schema == noteSchemaTag; }
    bool isCurrentFormat() const { return isDocSchema() && doc.type == QLatin1String("doc"); }

    // Plain text of the blocks, filing scaffolding left out, one line a block.
    QString plainText() const;
    // The same content with filing scaffolding blocks replaced by their children.
    PactedDocContent strippingFilingFrames() const;

    // From the older "pacted.note/1" form: schema and root type kept, no attrs.
    static PactedDocContent fromLegacy(const NoteContent &content);
    // The 17 attribute keys the older form knows.
    static const QSet<QString> &legacyAttributeKeys();
    // Block type names, at any depth, that the older form lacks.
    QSet<QString> legacyUnsupportedBlockTypes() const;
    // Attribute keys, at any depth, outside the known keys.
    QSet<QString> legacyUnsupportedAttributeKeys() const;

    friend bool operator==(const PactedDocContent &a, const PactedDocContent &b)
    {
        return a.schema == b.schema && a.doc == b.doc;
    }
    friend bool operator!=(const PactedDocContent &a, const PactedDocContent &b) { return !(a == b); }
};

// Coding of single values, shared with the model and the rich-text helpers.
namespace PactedDocCoding {
nlohmann::json runToJson(const PactedDocTextRun &run);
nlohmann::json blockToJson(const PactedDocBlock &block);
tl::expected<PactedDocBlock, PactedDocDecodeError> blockFromJson(const nlohmann::json &json);
// Parses JSON bytes, refusing nesting deeper than a document may have before
// any value is built from it (the error of `decode`).
tl::expected<nlohmann::json, PactedDocDecodeError> parseBounded(const QByteArray &bytes);
// The text holds no lone surrogate, so it becomes UTF-8 without loss.
bool convertsToUTF8(const QString &text);
} // namespace PactedDocCoding

} // namespace pacted
