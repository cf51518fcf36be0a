#pragma once

// Today sections of a daily note: embed blocks whose pointer URL names the
// section kind and the day ("pacted-today://today_top3?v=1&d=2025-03-14"), and
// the writer that tidies and inserts them in the note of the plan's day.

#include "PactedKit/Records/PactedDocContent.h"
#include "PactedKit/Today/NameBasedUUID.h"

#include <QtCore/QSet>

namespace pacted {

namespace TodayNoteEmbed {

inline const QString scheme = QStringLiteral("pacted-today://");
inline constexpr int pointerVersion = 1;

// "Top 3", "Quick wins", "Habits".
QString title(Kind kind);
const std::vector<Kind> &allKinds();

struct Pointer
{
    Kind kind = Kind::top3;
    int version = pointerVersion;
    std::optional<QString> date;
    bool operator==(const Pointer &) const = default;
};

std::optional<QString> pointerURL(Kind kind, const QString &day);
std::optional<Pointer> parsePointer(const std::optional<QString> &text);
std::optional<Pointer> pointerOfBlock(const PactedDocBlock &block);
std::optional<QString> dayOfPointer(const std::optional<QString> &pointerText,
                                    const std::optional<QString> &fallback);

// A new Today embed block: type "embed", "kind" and "src" attributes, the
// kind's title as its one text run and raw text.
PactedDocBlock makeTodayEmbedBlock(const QString &id, Kind kind, const QString &pointerURL);

} // namespace TodayNoteEmbed

namespace TodayNoteEmbedWriter {

enum class Refusal { unusablePlanDate, notThePlanDate };
QString rawValue(Refusal refusal);

struct Result
{
    PactedDocBlocks blocks;
    QStringList inserted;
    std::optional<Refusal> refusal;

    bool operator==(const Result &other) const
    {
        return blocks == other.blocks && inserted == other.inserted && refusal == other.refusal;
    }
    bool didInsert() const { return !refusal && !inserted.isEmpty(); }
};

const std::vector<TodayNoteEmbed::Kind> &sectionOrder();

Result write(const PactedDocBlocks &blocks, const QUuid &owner, const std::optional<QString> &noteDay,
             const QString &planDay, const QSet<TodayNoteEmbed::Kind> &kinds);

std::pair<PactedDocContent, Result> apply(const PactedDocContent &document, const QUuid &owner,
                                          const std::optional<QString> &noteDay, const QString &planDay,
                                          const QSet<TodayNoteEmbed::Kind> &kinds);

// True when two top-level block lists differ only by top-level Today embeds
// added, removed or moved.
bool isEmbedOnlyChange(const PactedDocBlocks &oldBlocks, const PactedDocBlocks &newBlocks);

} // namespace TodayNoteEmbedWriter

} // namespace pacted
