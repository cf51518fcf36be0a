#include "PactedKit/Schedule/CalendarDedup.h"

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Records/TextScalars.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <unordered_map>

namespace pacted::CalendarDedup {

namespace {

const QString kGoogle = QStringLiteral("google");
const QString kApple = QStringLiteral("apple");

bool isProviderEvent(const Event &event)
{
    return event.provider == kGoogle || event.provider == kApple;
}

// Space separators and tabs, not line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontal(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool blankHorizontal(const std::optional<QString> &text)
{
    return !text || trimmedHorizontal(*text).isEmpty();
}

bool emptyText(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

// The native event an Apple copy mirrors, when its source names one.
std::optional<QUuid> mirroredNativeId(const Event &event)
{
    if (!event.source.startsWith(appleMirrorSourcePrefix))
        return std::nullopt;
    return wire::parseUuid(QStringView(event.source).mid(appleMirrorSourcePrefix.size()));
}

QSet<QUuid> nativeIds(const std::vector<Event> &events)
{
    QSet<QUuid> ids;
    for (const auto &event : events) {
        if (!isProviderEvent(event))
            ids.insert(event.id);
    }
    return ids;
}

bool sameCalendar(const Event &a, const Event &b)
{
    return a.provider == b.provider && a.externalCalendarId && !a.externalCalendarId->isEmpty()
           && b.externalCalendarId && *b.externalCalendarId == *a.externalCalendarId;
}

// Both end times read and differ.
bool endsDiffer(const Event &a, const Event &b)
{
    const auto endA = Temporal::minutesFromClockString(a.endTime);
    const auto endB = Temporal::minutesFromClockString(b.endTime);
    return endA && endB && *endA != *endB;
}

struct UnionFind
{
    std::vector<int> parent;
    explicit UnionFind(int count) : parent(count)
    {
        for (int i = 0; i < count; ++i)
            parent[i] = i;
    }
    int find(int x)
    {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
};

} // namespace

std::optional<QString> meetingLinkKey(const Event &event)
{
    std::optional<QString> raw;
    if (event.conference && event.conference->joinUrl)
        raw = event.conference->joinUrl;
    else
        raw = event.videoUrl;
    if (!raw || trimmedHorizontal(*raw).isEmpty())
        return std::nullopt;
    QString key = raw->toLower();
    const qsizetype query = key.indexOf(QLatin1Char('?'));
    if (query >= 0)
        key.truncate(query);
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

QStringList matchKeys(const Event &event)
{
    const QString anchor = event.date + QLatin1Char('|')
                           + (event.startTime && !event.startTime->isEmpty() ? *event.startTime : QStringLiteral("allday"));
    QStringList keys;
    if (const auto link = meetingLinkKey(event))
        keys << QStringLiteral("url:") + *link + QLatin1Char('|') + anchor;
    const QString title = event.title.toLower().trimmed();
    if (!title.isEmpty())
        keys << QStringLiteral("tt:") + title + QLatin1Char('|') + anchor;
    return keys;
}

int completenessScore(const Event &event)
{
    int score = 0;
    if (meetingLinkKey(event) || event.video)
        score += 8;
    if (!blankHorizontal(event.location))
        score += 2;
    if (!blankHorizontal(event.description))
        score += 2;
    score += int(std::min<size_t>(event.attendeeList().size(), 3));
    score += std::min<int>(int(event.title.size() / 12), 3);
    return score;
}

int providerRank(const Event &event, const QHash<QString, int> &calendarRanks)
{
    if (event.provider == kApple)
        return 1000;
    if (event.provider != kGoogle)
        return 0;
    if (event.externalCalendarId) {
        const auto it = calendarRanks.constFind(*event.externalCalendarId);
        if (it != calendarRanks.constEnd())
            return *it;
    }
    return 500;
}

bool sameExternalID(const Event &a, const Event &b)
{
    return a.externalId && !a.externalId->isEmpty() && b.externalId && *b.externalId == *a.externalId;
}

bool canMerge(const Event &a, const Event &b)
{
    if (sameCalendar(a, b))
        return sameExternalID(a, b);
    return !endsDiffer(a, b);
}

Event filled(const Event &keeper, const Event &other)
{
    Event out = keeper;
    if (!out.goalId && other.goalId)
        out.goalId = other.goalId;
    const bool keeperLacksJoin = !out.conference || emptyText(out.conference->joinUrl);
    if (keeperLacksJoin && other.conference && !emptyText(other.conference->joinUrl))
        out.conference = other.conference;
    if (emptyText(out.videoUrl) && !emptyText(other.videoUrl))
        out.videoUrl = other.videoUrl;
    if (!out.video && other.video)
        out.video = true;
    if (emptyText(out.location) && !emptyText(other.location))
        out.location = other.location;
    if (emptyText(out.description) && !emptyText(other.description))
        out.description = other.description;
    if ((!out.attendees || out.attendees->empty()) && other.attendees && !other.attendees->empty())
        out.attendees = other.attendees;
    if (!out.endTime && other.endTime)
        out.endTime = other.endTime;
    return out;
}

QString titleWords(const QString &title)
{
    const QString lower = title.toLower();
    QString spaced;
    spaced.reserve(lower.size());
    for (qsizetype i = 0; i < lower.size();) {
        const char32_t scalar = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
                                    ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
                                    : char32_t(lower.at(i).unicode());
        const qsizetype width = scalar > 0xFFFF ? 2 : 1;
        if (text::isAlphanumeric(scalar))
            spaced += lower.mid(i, width);
        else
            spaced += QLatin1Char(' ');
        i += width;
    }
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

bool looksAlike(const Event &a, const Event &b)
{
    if (a.date != b.date)
        return false;
    const auto startA = Temporal::minutesFromClockString(a.startTime);
    const auto startB = Temporal::minutesFromClockString(b.startTime);
    if (!startA || !startB || std::abs(*startA - *startB) > 20)
        return false;
    const QString wordsA = titleWords(a.title);
    const QString wordsB = titleWords(b.title);
    if (wordsA.isEmpty() || wordsB.isEmpty())
        return false;
    if (wordsA == wordsB)
        return true;
    if (wordsA.size() >= 4 && wordsB.size() >= 4 && (wordsA.contains(wordsB) || wordsB.contains(wordsA)))
        return true;
    const QStringList listA = wordsA.split(QLatin1Char(' '));
    const QStringList listB = wordsB.split(QLatin1Char(' '));
    const QSet<QString> setA(listA.begin(), listA.end());
    const QSet<QString> setB(listB.begin(), listB.end());
    const QSet<QString> both = QSet<QString>(setA).intersect(setB);
    const QSet<QString> either = QSet<QString>(setA).unite(setB);
    return double(both.size()) / double(either.size()) >= 0.5;
}

std::vector<Event> dedupe(const std::vector<Event> &events, const QHash<QString, int> &calendarRanks,
                          const QSet<QUuid> &tentativeIDs)
{
    const int count = int(events.size());
    if (count < 2)
        return events;
    const QSet<QUuid> natives = nativeIds(events);

    UnionFind clusters(count);
    std::vector<std::vector<int>> members(count);
    for (int i = 0; i < count; ++i)
        members[i] = {i};
    std::vector<char> eligible(count, 0);
    std::vector<char> dropped(count, 0);
    std::unordered_map<int, Event> merged;
    QHash<QString, std::vector<int>> keyIndex;

    const auto compatible = [&](int rootA, int rootB) {
        for (int m : members[rootA]) {
            for (int n : members[rootB]) {
                if (!canMerge(events[m], events[n]))
                    return false;
            }
        }
        return true;
    };

    for (int e = 0; e < count; ++e) {
        const Event &event = events[e];
        if (!isProviderEvent(event))
            continue;
        if (event.provider == kApple) {
            const auto mirrored = mirroredNativeId(event);
            if (mirrored && natives.contains(*mirrored)) {
                dropped[e] = 1;
                continue;
            }
        }
        eligible[e] = 1;
        for (const QString &key : matchKeys(event)) {
            std::vector<int> &listed = keyIndex[key];
            for (int q : listed) {
                const int rootE = clusters.find(e);
                const int rootQ = clusters.find(q);
                if (rootE == rootQ || !compatible(rootE, rootQ))
                    continue;
                clusters.parent[rootE] = rootQ;
                std::vector<int> &target = members[rootQ];
                target.insert(target.end(), members[rootE].begin(), members[rootE].end());
                members[rootE].clear();
            }
            listed.push_back(e);
        }
    }

    std::unordered_map<int, std::vector<int>> byRoot;
    std::vector<int> roots;
    for (int k = 0; k < count; ++k) {
        if (!eligible[k])
            continue;
        const int root = clusters.find(k);
        auto [it, inserted] = byRoot.try_emplace(root);
        if (inserted)
            roots.push_back(root);
        it->second.push_back(k);
    }

    for (int root : roots) {
        const std::vector<int> &cluster = byRoot[root];
        if (cluster.size() < 2)
            continue;
        QSet<QUuid> goals;
        for (int m : cluster) {
            if (events[m].goalId)
                goals.insert(*events[m].goalId);
        }
        if (goals.size() >= 2)
            continue;
        int keeper = cluster.front();
        int keeperScore = completenessScore(events[keeper]);
        int keeperRank = providerRank(events[keeper], calendarRanks);
        for (size_t i = 1; i < cluster.size(); ++i) {
            const int c = cluster[i];
            const int score = completenessScore(events[c]);
            const int rank = providerRank(events[c], calendarRanks);
            if (score > keeperScore || (score == keeperScore && rank < keeperRank)) {
                keeper = c;
                keeperScore = score;
                keeperRank = rank;
            }
        }
        Event value = events[keeper];
        for (int m : cluster) {
            if (m == keeper)
                continue;
            value = filled(value, events[m]);
            dropped[m] = 1;
        }
        merged[keeper] = std::move(value);
    }

    if (!tentativeIDs.isEmpty()) {
        std::vector<int> survivors;
        for (int k = 0; k < count; ++k) {
            if (eligible[k] && !dropped[k])
                survivors.push_back(k);
        }
        const auto current = [&](int position) -> const Event & {
            const auto it = merged.find(position);
            return it != merged.end() ? it->second : events[position];
        };
        UnionFind alike(count);
        for (size_t i = 0; i < survivors.size(); ++i) {
            for (size_t j = i + 1; j < survivors.size(); ++j) {
                if (!looksAlike(current(survivors[i]), current(survivors[j])))
                    continue;
                const int a = alike.find(survivors[i]);
                const int b = alike.find(survivors[j]);
                if (a != b)
                    alike.parent[b] = a;
            }
        }
        QSet<int> anchored;
        for (int s : survivors) {
            if (!tentativeIDs.contains(current(s).id))
                anchored.insert(alike.find(s));
        }
        for (int s : survivors) {
            const Event &event = current(s);
            if (event.goalId)
                continue;
            if (tentativeIDs.contains(event.id) && anchored.contains(alike.find(s)))
                dropped[s] = 1;
        }
    }

    const bool anyDropped = std::any_of(dropped.begin(), dropped.end(), [](char d) { return d != 0; });
    if (!anyDropped && merged.empty())
        return events;
    std::vector<Event> out;
    out.reserve(events.size());
    for (int k = 0; k < count; ++k) {
        if (dropped[k])
            continue;
        const auto it = merged.find(k);
        out.push_back(it != merged.end() ? it->second : events[k]);
    }
    return out;
}

std::vector<Event> unseenEvents(const std::vector<Event> &incoming, const std::vector<Event> &existing)
{
    QHash<QString, std::vector<const Event *>> index;
    for (const auto &event : existing) {
        if (event.provider != kGoogle)
            continue;
        for (const QString &key : matchKeys(event))
            index[key].push_back(&event);
    }
    const QSet<QUuid> natives = nativeIds(existing);
    std::vector<Event> out;
    for (const auto &x : incoming) {
        const auto mirrored = mirroredNativeId(x);
        if (mirrored && natives.contains(*mirrored))
            continue;
        bool copy = false;
        for (const QString &key : matchKeys(x)) {
            const auto it = index.constFind(key);
            if (it == index.constEnd())
                continue;
            for (const Event *g : *it) {
                if (sameCalendar(*g, x) && !sameExternalID(*g, x))
                    continue;
                if (!endsDiffer(*g, x)) {
                    copy = true;
                    break;
                }
            }
            if (copy)
                break;
        }
        if (!copy)
            out.push_back(x);
    }
    return out;
}

} // namespace pacted::CalendarDedup
