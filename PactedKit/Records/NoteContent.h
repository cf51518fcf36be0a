#pragma once

#include "PactedKit/Records/NoteTemplates.h"
#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Records/PactedFilingMark.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>

#include <optional>
#include <vector>

namespace pacted {

// The older note content "pacted.note/1": ten block types and a typed
// attribute record. Its operations report failure by returning nothing.

enum class BlockType { heading, paragraph, todo, listItem, quote, callout, code, divider, image, embed };

namespace BlockTypes {
std::optional<BlockType> fromName(const QString &name);
QString name(BlockType type);
const std::vector<BlockType> &allCases();
} // namespace BlockTypes

// The named text colours, entity kinds and note contexts of the note model.
enum class NoteTextColor { ink, sage, clay, sky, blush, mist };
enum class EntityKind { person, project, goal, topic, decision, date, place, org };
enum class NoteContext { work, personal };

namespace NoteVocabulary {
QString name(NoteTextColor value);
QString name(EntityKind value);
QString name(NoteContext value);
std::optional<NoteTextColor> textColor(const QString &name);
std::optional<EntityKind> entityKind(const QString &name);
std::optional<NoteContext> noteContext(const QString &name);
const std::vector<NoteTextColor> &allTextColors();
const std::vector<EntityKind> &allEntityKinds();
const std::vector<NoteContext> &allNoteContexts();
} // namespace NoteVocabulary

struct TextRun
{
    QString t;
    std::optional<QStringList> marks;
    std::optional<QString> href;
    std::optional<QString> color;
    std::optional<bool> authoredLabel;

    // From the block document's form: authoredLabel is the extra entry
    // "authored_label" when it holds a bool; other extras are dropped.
    static TextRun fromDocRun(const PactedDocTextRun &run);
    friend bool operator==(const TextRun &, const TextRun &) = default;
};

struct BlockAttrs
{
    std::optional<qint64> level;
    std::optional<bool> checked;
    std::optional<QString> taskID;
    std::optional<bool> taskLinkSuppressed;
    std::optional<QString> kind;
    std::optional<QString> src;
    std::optional<QString> assetPath;
    std::optional<QString> alt;
    std::optional<QString> listStyle;
    std::optional<bool> collapsed;
    std::optional<double> width; // in memory only, never in the legacy JSON
    std::optional<BlockProvenance> prov;
    std::optional<SlotMeta> slot;
    std::optional<QString> tint;
    std::optional<QString> region;
    std::optional<PactedFilingMark> pactedFiling;
    std::optional<QStringList> authoredLinkHrefs;

    // Every field but the width is absent.
    bool isEmpty() const;
    friend bool operator==(const BlockAttrs &, const BlockAttrs &) = default;
};

struct NoteBlock
{
    QString id;
    BlockType type = BlockType::paragraph;
    std::optional<std::vector<TextRun>> text;
    std::optional<QString> raw;
    std::optional<BlockAttrs> attrs;
    std::optional<std::vector<NoteBlock>> children;

    QString plainText() const;
    QString textPreferringRaw() const;

    // Nothing when the block, or a block below it, has a type the older form lacks.
    static std::optional<NoteBlock> fromDocBlock(const PactedDocBlock &block);
    friend bool operator==(const NoteBlock &, const NoteBlock &) = default;
};

struct NoteContent
{
    struct Doc
    {
        QString type = QStringLiteral("doc");
        std::vector<NoteBlock> blocks;
        friend bool operator==(const Doc &, const Doc &) = default;
    };

    static inline const QString schemaTag = QStringLiteral("pacted.note/1");

    QString schema = schemaTag;
    Doc doc;

    // One empty paragraph with a fresh id.
    static NoteContent blank();
    static NoteContent fromBlocks(std::vector<NoteBlock> blocks);

    std::optional<QByteArray> encodedData() const;
    std::optional<QString> encodedString() const;
    static std::optional<NoteContent> decode(const QByteArray &bytes);
    static std::optional<NoteContent> decodeString(const QString &text);

    // Nothing when any block has a type the older form lacks.
    static std::optional<NoteContent> fromDocument(const PactedDocContent &content);
    QString plainText() const;

    friend bool operator==(const NoteContent &, const NoteContent &) = default;
};

} // namespace pacted
