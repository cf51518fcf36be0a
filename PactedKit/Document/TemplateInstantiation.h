#pragma once

#include "PactedKit/Records/NoteContent.h"
#include "PactedKit/Records/NoteTemplates.h"

#include <functional>
#include <optional>
#include <vector>

namespace pacted {

// Templates turned into note blocks, and re-applied to the blocks a note holds.
namespace PactedTemplates {

inline const QString fromBeforeRegion = QStringLiteral("pacted-from-before");
using IDGenerator = std::function<QString()>;

struct ApplyResult
{
    std::vector<NoteBlock> blocks;
    std::vector<NoteBlock> homed;
    std::vector<NoteBlock> orphans;
    friend bool operator==(const ApplyResult &, const ApplyResult &) = default;
};

NoteBlock scaffoldBlock(const TemplateSlot &slot, const IDGenerator &nextID);
std::vector<NoteBlock> scaffold(const NoteTemplate &noteTemplate, const IDGenerator &nextID);
ApplyResult apply(const NoteTemplate &noteTemplate, const std::vector<NoteBlock> &existing, const IDGenerator &nextID);
ApplyResult applyCaptured(const NoteBlock &captured, const NoteTemplate &noteTemplate, const IDGenerator &nextID);
NoteBlock markAuthored(const NoteBlock &block);
bool isScaffold(const NoteBlock &block);
bool isNotScaffold(const NoteBlock &block);
// The first template one of whose triggers the text contains (ignoring case).
std::optional<NoteTemplate> matchingTemplate(const QString &text, const std::vector<NoteTemplate> &templates);

} // namespace PactedTemplates

// The template picker's search, sort by use and grouping by category.
namespace MakeRoomCatalog {
const QStringList &categoryOrder();
struct Group
{
    QString category;
    std::vector<NoteTemplate> templates;
    friend bool operator==(const Group &, const Group &) = default;
};
// `query` is already trimmed and lower-cased.
bool matches(const NoteTemplate &noteTemplate, const QString &query);
std::vector<NoteTemplate> filter(const QString &query, const std::vector<NoteTemplate> &templates);
std::vector<NoteTemplate> sortedByUse(std::vector<NoteTemplate> templates);
void sortByUse(std::vector<NoteTemplate> &templates);
std::vector<Group> grouped(const std::vector<NoteTemplate> &templates);
} // namespace MakeRoomCatalog

} // namespace pacted
