#pragma once

#include "PactedKit/Records/PactedDocContent.h"

#include <QtCore/QHash>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace pacted {

// ---------------------------------------------------------------------------
// Internal note link addresses ("pacted://note/" and a note id) and the rules
// that make typed, pasted or imported text a link address.

namespace NoteLinkURL {
inline const QString prefix = QStringLiteral("pacted://note/");
// "http", "https", "mailto".
const QStringList &allowedExternalSchemes();
// The address of a note, id digits in upper case.
QString href(const QUuid &noteID);
std::optional<QUuid> noteID(const std::optional<QString> &text);
bool isNoteLink(const std::optional<QString> &text);
// The lower-cased scheme the text begins with, or none.
std::optional<QString> scheme(const QString &text);
// The address to store for typed or imported text, or none.
std::optional<QString> normalizedHref(const QString &text);
// The address to store when pasted text is itself a link address.
std::optional<QString> pastedWebHref(const std::optional<QString> &text);
bool hasUnsupportedScheme(const QString &text);
} // namespace NoteLinkURL

// What activating a link does.
struct PactedLinkActivation
{
    enum class Kind { openNote, openExternal, ignore };
    Kind kind = Kind::ignore;
    QUuid noteID;
    QUrl url;

    static PactedLinkActivation fromHref(const std::optional<QString> &href);
    friend bool operator==(const PactedLinkActivation &, const PactedLinkActivation &) = default;
};

// ---------------------------------------------------------------------------
// The directory of the account's notes by id, title and update time.

struct PactedNoteLinkTarget
{
    QUuid id;
    QString title;
    std::optional<QString> updatedAt;
    friend bool operator==(const PactedNoteLinkTarget &, const PactedNoteLinkTarget &) = default;
};

inline size_t qHash(const PactedNoteLinkTarget &t, size_t seed = 0) noexcept
{
    return qHashMulti(seed, t.id, t.title, t.updatedAt.has_value(), t.updatedAt.value_or(QString()));
}

struct PactedNoteTitleDirectory
{
    bool isLoaded = false;
    std::vector<PactedNoteLinkTarget> targets;
    QHash<QUuid, QString> titles;

    PactedNoteTitleDirectory() = default;
    // A loaded directory; a later target with the same id wins the title.
    explicit PactedNoteTitleDirectory(std::vector<PactedNoteLinkTarget> targets);
    // The shared empty directory: no directory available.
    static const PactedNoteTitleDirectory &empty();
    std::optional<QString> title(const QUuid &id) const;
    friend bool operator==(const PactedNoteTitleDirectory &, const PactedNoteTitleDirectory &) = default;
};

// A directory rebuilt only when the account, its generation or the library
// revision changes.
class PactedNoteTitleDirectoryCache
{
public:
    struct Key
    {
        std::optional<QUuid> account;
        qint64 accountGeneration = 0;
        qint64 libraryRevision = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };

    const PactedNoteTitleDirectory &snapshot(const Key &key, const std::function<PactedNoteTitleDirectory()> &build);
    void reset();
    int builds() const { return m_builds; }
    const std::optional<Key> &key() const { return m_key; }

private:
    std::optional<Key> m_key;
    PactedNoteTitleDirectory m_snapshot = PactedNoteTitleDirectory::empty();
    int m_builds = 0;
};

size_t qHash(const PactedNoteTitleDirectoryCache::Key &key, size_t seed = 0) noexcept;

// Trimmed title, or "Untitled note" when nothing remains.
QString noteTitleOrUntitled(const std::optional<QString> &title);

// ---------------------------------------------------------------------------
// Note cards: blocks of type "card" standing for a subpage.

namespace PactedNoteCard {
enum class Size { inlineSize, small, medium, wide };
inline const QString blockType = QStringLiteral("card");
inline const QString defaultPageTitle = QStringLiteral("Untitled");
QString sizeName(Size size);
PactedDocBlock block(const QString &id, const QUuid &pageID, const QString &title, Size size);
Size size(const PactedDocBlock &block);
// "pacted://note/" and the id in lower case.
QString pageHref(const QUuid &pageID);
QString displayTitle(const PactedDocBlock &block);
} // namespace PactedNoteCard

// The subpage of a card block, or none.
std::optional<QUuid> cardPageID(const PactedDocBlock &block);
// Trimmed title; "Untitled page" for an empty or untitled one.
QString normalizedPageTitle(const QString &title);
// A card whose text is nothing but the link to its page.
bool isPureSubpageCard(const PactedDocBlock &block);
// The page title of a card from a directory: none unless loaded; "Page
// unavailable" for a page it does not hold.
std::optional<QString> cardPageTitle(const QUuid &pageID, bool isLoaded, const QHash<QUuid, QString> &titles);

// ---------------------------------------------------------------------------
// Links in documents resolved against the directory.

struct PactedNoteLinkState
{
    enum class Kind { external, note, missingNote, unresolvedNote };
    Kind kind = Kind::external;
    QString href;    // external
    QUuid noteID;    // the note kinds
    QString title;   // note
    friend bool operator==(const PactedNoteLinkState &, const PactedNoteLinkState &) = default;
};

namespace PactedNoteLink {
inline const QString pageUnavailable = QStringLiteral("Page unavailable");
inline const QString untitledNote = QStringLiteral("Untitled note");
inline const QString missingNote = QStringLiteral("Missing note");

std::optional<PactedNoteLinkState> linkState(const std::optional<QString> &href,
                                             const PactedNoteTitleDirectory &directory);
QString displayText(const PactedNoteLinkState &state, const QString &label);
// Note-link labels refreshed; `changed` tells whether any span was replaced.
PactedDocTextRuns relabelRuns(const PactedDocTextRuns &runs, const PactedNoteTitleDirectory &directory,
                              const QSet<QString> &authored, bool *changed = nullptr);
PactedDocBlock relabelBlock(const PactedDocBlock &block, const PactedNoteTitleDirectory &directory);
PactedDocBlocks relabelBlocks(const PactedDocBlocks &blocks, const PactedNoteTitleDirectory &directory);
PactedDocContent relabelContent(const PactedDocContent &content, const PactedNoteTitleDirectory &directory);
PactedDocTextRuns annotateAuthoredLabels(const PactedDocBlock &block);
// Link picker search over the targets, best first.
std::vector<PactedNoteLinkTarget> searchTargets(const QString &query,
                                                const std::vector<PactedNoteLinkTarget> &candidates, int limit);
} // namespace PactedNoteLink

} // namespace pacted
