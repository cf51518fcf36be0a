#include "PactedKit/Document/NoteLinks.h"

#include "PactedKit/Records/DocModelTypes.h"
#include "PactedKit/Records/DocRichText.h"

#include <QtCore/QCollator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace pacted {

namespace {

QString uuidLower(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString uuidUpper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool hasInnerWhitespace(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

} // namespace

// ---------------------------------------------------------------------------
// Addresses

const QStringList &NoteLinkURL::allowedExternalSchemes()
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    return schemes;
}

QString NoteLinkURL::href(const QUuid &noteID)
{
    return prefix + uuidUpper(noteID);
}

std::optional<QUuid> NoteLinkURL::noteID(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("pacted"))
        return std::nullopt;
    if (url.host().toLower() != QLatin1String("note"))
        return std::nullopt;
    if (url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() || url.port() != -1
        || url.authority().contains(QLatin1Char('@')) || url.authority().contains(QLatin1Char(':')))
        return std::nullopt;
    const QStringList pieces = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != 1)
        return std::nullopt;
    return parseTaskUUID(pieces.front());
}

bool NoteLinkURL::isNoteLink(const std::optional<QString> &text)
{
    return noteID(text).has_value();
}

std::optional<QString> NoteLinkURL::scheme(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString candidate = text.left(colon).toLower();
    for (QChar c : candidate) {
        if (!c.isLetter() && !c.isNumber() && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return std::nullopt;
    }
    if (!candidate.front().isLetter())
        return std::nullopt;
    const QString rest = text.mid(colon + 1);
    if (candidate.contains(QLatin1Char('.')) && !rest.isEmpty() && rest.front().isNumber())
        return std::nullopt;
    return candidate;
}

std::optional<QString> NoteLinkURL::normalizedHref(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || hasInnerWhitespace(trimmed))
        return std::nullopt;
    if (const auto found = scheme(trimmed)) {
        if (*found == QLatin1String("pacted"))
            return isNoteLink(trimmed) ? std::optional<QString>(trimmed) : std::nullopt;
        return allowedExternalSchemes().contains(*found) ? std::optional<QString>(trimmed) : std::nullopt;
    }
    if (trimmed.startsWith(QStringLiteral("//")))
        return QStringLiteral("https:") + trimmed;
    const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == trimmed.size() - 1)
        return std::nullopt;
    return QStringLiteral("https://") + trimmed;
}

std::optional<QString> NoteLinkURL::pastedWebHref(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || graphemeCount(trimmed) > 2048 || hasInnerWhitespace(trimmed))
        return std::nullopt;
    if (!scheme(trimmed))
        return std::nullopt;
    return normalizedHref(trimmed);
}

bool NoteLinkURL::hasUnsupportedScheme(const QString &text)
{
    const auto found = scheme(text.trimmed());
    if (!found || *found == QLatin1String("pacted"))
        return false;
    return !allowedExternalSchemes().contains(*found);
}

PactedLinkActivation PactedLinkActivation::fromHref(const std::optional<QString> &href)
{
    if (!href || href->isEmpty())
        return {};
    if (auto id = NoteLinkURL::noteID(href))
        return {Kind::openNote, *id, {}};
    const QUrl url(*href, QUrl::StrictMode);
    if (!url.isValid() || !NoteLinkURL::allowedExternalSchemes().contains(url.scheme().toLower()))
        return {};
    return {Kind::openExternal, {}, url};
}

// ---------------------------------------------------------------------------
// Directory

PactedNoteTitleDirectory::PactedNoteTitleDirectory(std::vector<PactedNoteLinkTarget> list)
    : isLoaded(true), targets(std::move(list))
{
    titles.reserve(qsizetype(targets.size()));
    for (const auto &target : targets)
        titles.insert(target.id, target.title);
}

const PactedNoteTitleDirectory &PactedNoteTitleDirectory::empty()
{
    static const PactedNoteTitleDirectory directory;
    return directory;
}

std::optional<QString> PactedNoteTitleDirectory::title(const QUuid &id) const
{
    auto it = titles.constFind(id);
    if (it == titles.constEnd())
        return std::nullopt;
    return *it;
}

const PactedNoteTitleDirectory &
PactedNoteTitleDirectoryCache::snapshot(const Key &key, const std::function<PactedNoteTitleDirectory()> &build)
{
    if (m_key && *m_key == key && m_snapshot.isLoaded)
        return m_snapshot;
    m_snapshot = build ? build() : PactedNoteTitleDirectory::empty();
    ++m_builds;
    if (m_snapshot.isLoaded)
        m_key = key;
    else
        m_key.reset();
    return m_snapshot;
}

void PactedNoteTitleDirectoryCache::reset()
{
    m_key.reset();
    m_snapshot = PactedNoteTitleDirectory::empty();
}

size_t qHash(const PactedNoteTitleDirectoryCache::Key &key, size_t seed) noexcept
{
    seed = qHashMulti(seed, key.account.has_value());
    if (key.account)
        seed = qHashMulti(seed, *key.account);
    return qHashMulti(seed, key.accountGeneration, key.libraryRevision);
}

QString noteTitleOrUntitled(const std::optional<QString> &title)
{
    const QString trimmed = title.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Untitled note") : trimmed;
}

// ---------------------------------------------------------------------------
// Cards

QString PactedNoteCard::sizeName(Size size)
{
    switch (size) {
    case Size::inlineSize:
        return QStringLiteral("inline");
    case Size::small:
        return QStringLiteral("small");
    case Size::medium:
        return QStringLiteral("medium");
    case Size::wide:
        return QStringLiteral("wide");
    }
    return QStringLiteral("medium");
}

QString PactedNoteCard::pageHref(const QUuid &pageID)
{
    return NoteLinkURL::prefix + uuidLower(pageID);
}

PactedDocBlock PactedNoteCard::block(const QString &id, const QUuid &pageID, const QString &title, Size size)
{
    PactedDocTextRun run(normalizedPageTitle(title), QStringList{QStringLiteral("link")}, pageHref(pageID));
    JSONObject attrs{{QStringLiteral("page"), JSONValue(uuidLower(pageID))},
                     {QStringLiteral("size"), JSONValue(sizeName(size))},
                     {QStringLiteral("preview"), JSONValue(QStringLiteral("standard"))}};
    return PactedDocBlock(id, blockType, PactedDocTextRuns{run}, std::nullopt, attrs);
}

PactedNoteCard::Size PactedNoteCard::size(const PactedDocBlock &block)
{
    const auto name = block.attr(QStringLiteral("size")).asString();
    for (Size size : {Size::inlineSize, Size::small, Size::medium, Size::wide}) {
        if (name == sizeName(size))
            return size;
    }
    return Size::medium;
}

QString PactedNoteCard::displayTitle(const PactedDocBlock &block)
{
    const QString text = block.plainText();
    return text.isEmpty() ? QStringLiteral("Untitled page") : text;
}

std::optional<QUuid> cardPageID(const PactedDocBlock &block)
{
    if (block.type != PactedNoteCard::blockType)
        return std::nullopt;
    const auto page = block.attr(QStringLiteral("page")).asString();
    return page ? parseTaskUUID(*page) : std::nullopt;
}

QString normalizedPageTitle(const QString &title)
{
    const QString trimmed = title.trimmed();
    const QString lower = trimmed.toLower();
    if (lower.isEmpty() || lower == QLatin1String("untitled") || lower == QLatin1String("untitled note")
        || lower == QLatin1String("untitled page"))
        return QStringLiteral("Untitled page");
    return trimmed;
}

bool isPureSubpageCard(const PactedDocBlock &block)
{
    const auto page = cardPageID(block);
    if (!page || (block.children && !block.children->empty()) || !block.text || block.text->empty())
        return false;
    const QString expected = PactedNoteCard::pageHref(*page);
    return std::all_of(block.text->begin(), block.text->end(), [&](const PactedDocTextRun &run) {
        return run.marks && run.marks->contains(QStringLiteral("link")) && run.href && run.href->toLower() == expected;
    });
}

std::optional<QString> cardPageTitle(const QUuid &pageID, bool isLoaded, const QHash<QUuid, QString> &titles)
{
    if (!isLoaded)
        return std::nullopt;
    auto it = titles.constFind(pageID);
    if (it == titles.constEnd())
        return PactedNoteLink::pageUnavailable;
    return normalizedPageTitle(*it);
}

// ---------------------------------------------------------------------------
// Link resolution

namespace PactedNoteLink {

std::optional<PactedNoteLinkState> linkState(const std::optional<QString> &href, const PactedNoteTitleDirectory &directory)
{
    if (!href || href->isEmpty())
        return std::nullopt;
    const auto id = NoteLinkURL::noteID(href);
    if (!id)
        return PactedNoteLinkState{PactedNoteLinkState::Kind::external, *href, {}, {}};
    if (!directory.isLoaded)
        return PactedNoteLinkState{PactedNoteLinkState::Kind::unresolvedNote, {}, *id, {}};
    if (auto title = directory.title(*id))
        return PactedNoteLinkState{PactedNoteLinkState::Kind::note, {}, *id, *title};
    return PactedNoteLinkState{PactedNoteLinkState::Kind::missingNote, {}, *id, {}};
}

QString displayText(const PactedNoteLinkState &state, const QString &label)
{
    switch (state.kind) {
    case PactedNoteLinkState::Kind::note:
        return noteTitleOrUntitled(state.title);
    case PactedNoteLinkState::Kind::missingNote: {
        const QString trimmed = label.trimmed();
        const QString idText = uuidLower(state.noteID);
        if (!trimmed.isEmpty() && trimmed.compare(idText, Qt::CaseInsensitive) != 0
            && trimmed.compare(NoteLinkURL::prefix + idText, Qt::CaseInsensitive) != 0)
            return label;
        return missingNote;
    }
    case PactedNoteLinkState::Kind::external:
    case PactedNoteLinkState::Kind::unresolvedNote:
        return label;
    }
    return label;
}

PactedDocTextRuns relabelRuns(const PactedDocTextRuns &runs, const PactedNoteTitleDirectory &directory,
                              const QSet<QString> &authored, bool *changed)
{
    PactedDocTextRuns out;
    out.reserve(runs.size());
    bool replaced = false;
    size_t i = 0;
    while (i < runs.size()) {
        const PactedDocTextRun &run = runs[i];
        const auto state = linkState(run.href, directory);
        if (!state || state->kind == PactedNoteLinkState::Kind::external
            || state->kind == PactedNoteLinkState::Kind::unresolvedNote) {
            out.push_back(run);
            ++i;
            continue;
        }
        QString label;
        if (state->kind == PactedNoteLinkState::Kind::note)
            label = noteTitleOrUntitled(state->title);
        else
            label = pageUnavailable;
        auto labelFlag = [](const PactedDocTextRun &r) -> std::optional<JSONValue> {
            auto it = r.extra.find(QStringLiteral("authored_label"));
            if (it == r.extra.end())
                return std::nullopt;
            return it->second;
        };
        const auto flag = labelFlag(run);
        size_t end = i + 1;
        while (end < runs.size() && runs[end].href == run.href && labelFlag(runs[end]) == flag)
            ++end;
        bool isAuthored = authored.contains(*run.href);
        if (flag && flag->isBool())
            isAuthored = flag->boolValue();
        QString joined;
        for (size_t k = i; k < end; ++k)
            joined += runs[k].t;
        if (isAuthored || joined == label) {
            out.insert(out.end(), runs.begin() + qsizetype(i), runs.begin() + qsizetype(end));
        } else {
            PactedDocTextRun relabelled = run;
            relabelled.t = label;
            out.push_back(std::move(relabelled));
            replaced = true;
        }
        i = end;
    }
    if (changed)
        *changed = replaced;
    return replaced ? out : runs;
}

namespace {
QSet<QString> authoredSet(const PactedDocBlock &block)
{
    const QStringList list = block.attr(QStringLiteral("authored_link_hrefs")).stringArray().value_or(QStringList());
    return QSet<QString>(list.begin(), list.end());
}
} // namespace

PactedDocBlock relabelBlock(const PactedDocBlock &block, const PactedNoteTitleDirectory &directory)
{
    PactedDocBlock out(block.id, block.type, block.text, block.raw, block.attrs, std::nullopt, block.markDefs, block.extra);
    const QSet<QString> authored = authoredSet(block);
    if (out.text) {
        out.text = relabelRuns(*out.text, directory, authored);
        const JSONValue stored = block.attr(QStringLiteral("authored_link_hrefs"));
        if (stored.isArray() && !block.hasAttr(QStringLiteral("cells"))) {
            const auto merged = mergeAuthoredLinkHrefs(stored.stringArray().value_or(QStringList()), {}, *out.text);
            if (!merged || *merged != stored) {
                if (merged)
                    out.attrs->insert_or_assign(QStringLiteral("authored_link_hrefs"), *merged);
                else
                    out.attrs->erase(QStringLiteral("authored_link_hrefs"));
                if (out.attrs->empty())
                    out.attrs.reset();
            }
        }
    }
    if (block.hasAttr(QStringLiteral("cells"))) {
        auto cells = DocRichText::runsFromJSON(block.attr(QStringLiteral("cells")));
        bool anyChanged = false;
        for (auto &cell : cells) {
            bool changed = false;
            cell = relabelRuns(cell, directory, authored, &changed);
            anyChanged = anyChanged || changed;
        }
        if (anyChanged)
            out.attrs->insert_or_assign(QStringLiteral("cells"), DocRichText::runListsJSON(cells));
    }
    if (block.children) {
        PactedDocBlocks children;
        children.reserve(block.children->size());
        for (const auto &child : *block.children)
            children.push_back(relabelBlock(child, directory));
        out.children = std::move(children);
    }
    if (isPureSubpageCard(block)) {
        if (const auto page = cardPageID(block)) {
            const QString title = cardPageTitle(*page, directory.isLoaded, directory.titles).value_or(pageUnavailable);
            out.text = PactedDocTextRuns{
                PactedDocTextRun(title, QStringList{QStringLiteral("link")}, PactedNoteCard::pageHref(*page))};
        }
    }
    if (out.type == PactedNoteCard::blockType && out.text && out.text->size() == 1) {
        const QString normalized = normalizedPageTitle(out.text->front().t);
        if (normalized != out.text->front().t)
            out.text->front().t = normalized;
    }
    return out;
}

PactedDocBlocks relabelBlocks(const PactedDocBlocks &blocks, const PactedNoteTitleDirectory &directory)
{
    if (!directory.isLoaded)
        return blocks;
    PactedDocBlocks out;
    out.reserve(blocks.size());
    for (const auto &block : blocks)
        out.push_back(relabelBlock(block, directory));
    return out;
}

PactedDocContent relabelContent(const PactedDocContent &content, const PactedNoteTitleDirectory &directory)
{
    PactedDocContent out = content;
    out.doc.blocks = relabelBlocks(content.doc.blocks, directory);
    return out;
}

PactedDocTextRuns annotateAuthoredLabels(const PactedDocBlock &block)
{
    PactedDocTextRuns out = block.text.value_or(PactedDocTextRuns());
    const QSet<QString> authored = authoredSet(block);
    for (auto &run : out) {
        if (NoteLinkURL::isNoteLink(run.href) && !run.extra.count(QStringLiteral("authored_label")))
            run.extra.insert_or_assign(QStringLiteral("authored_label"), JSONValue(authored.contains(*run.href)));
    }
    return out;
}

namespace {
QString folded(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

bool recencyBefore(const PactedNoteLinkTarget &a, const PactedNoteLinkTarget &b)
{
    if (a.updatedAt.has_value() != b.updatedAt.has_value())
        return a.updatedAt.has_value();
    if (a.updatedAt && *a.updatedAt != *b.updatedAt)
        return *a.updatedAt > *b.updatedAt;
    if (a.title == b.title)
        return uuidUpper(a.id) < uuidUpper(b.id);
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a.title, b.title) < 0;
}
} // namespace

std::vector<PactedNoteLinkTarget> searchTargets(const QString &query, const std::vector<PactedNoteLinkTarget> &candidates,
                                                int limit)
{
    if (limit < 1)
        return {};
    const QString trimmed = query.trimmed();
    struct Ranked
    {
        int rank;
        const PactedNoteLinkTarget *target;
    };
    std::vector<Ranked> ranked;
    if (trimmed.isEmpty()) {
        for (const auto &target : candidates)
            ranked.push_back({0, &target});
    } else {
        const QString foldedQuery = folded(trimmed);
        const QStringList tokens = foldedQuery.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const auto &target : candidates) {
            const QString title = folded(target.title);
            if (!std::all_of(tokens.begin(), tokens.end(), [&](const QString &t) { return title.contains(t); }))
                continue;
            int rank = 100;
            if (title == foldedQuery) {
                rank = 400;
            } else if (title.startsWith(foldedQuery)) {
                rank = 300;
            } else {
                const QStringList words = title.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                const bool wordStarts = std::all_of(tokens.begin(), tokens.end(), [&](const QString &t) {
                    return std::any_of(words.begin(), words.end(), [&](const QString &w) { return w.startsWith(t); });
                });
                if (wordStarts)
                    rank = 200;
            }
            ranked.push_back({rank, &target});
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        return recencyBefore(*a.target, *b.target);
    });
    std::vector<PactedNoteLinkTarget> out;
    for (size_t i = 0; i < ranked.size() && int(i) < limit; ++i)
        out.push_back(*ranked[i].target);
    return out;
}

} // namespace PactedNoteLink

} // namespace pacted
