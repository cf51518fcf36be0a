#include "Pacted/Account/DeletionReceiptStore.h"

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Paths.h"

#include <QtCore/QDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace {

using Entry = MacDeletionCleanupReceiptStore::Entry;

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double referenceEpoch = 978307200.0;

QString idText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

void sortEntries(std::vector<Entry> &entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return idText(a.userID) < idText(b.userID); });
}

std::optional<double> number(const nlohmann::json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// The entries of a version-3 object, or of a version-2 one converted; nothing
// for anything else.
std::optional<std::vector<Entry>> decodeEntries(const nlohmann::json &json)
{
    if (!json.is_object() || !json.contains("schema") || !json["schema"].is_string() || !json.contains("entries")
        || !json["entries"].is_array())
        return std::nullopt;
    const std::string schema = json["schema"].get<std::string>();
    const bool current = schema == MacDeletionCleanupReceiptStore::schema;
    const bool legacy = schema == MacDeletionCleanupReceiptStore::legacySchema;
    if (!current && !legacy)
        return std::nullopt;
    std::vector<Entry> entries;
    for (const auto &item : json["entries"]) {
        if (!item.is_object() || !item.contains("userID") || !item["userID"].is_string())
            return std::nullopt;
        const QUuid id(QString::fromStdString(item["userID"].get<std::string>()));
        if (id.isNull())
            return std::nullopt;
        Entry entry{id, 0, std::nullopt};
        if (current) {
            const auto requested = item.contains("requestedAt") ? number(item["requestedAt"]) : std::nullopt;
            if (!requested)
                return std::nullopt;
            entry.requestedAt = *requested;
            if (item.contains("serverConfirmedAt")) {
                const auto confirmed = number(item["serverConfirmedAt"]);
                if (!confirmed)
                    return std::nullopt;
                entry.serverConfirmedAt = *confirmed;
            }
        } else {
            const auto confirmed = item.contains("serverConfirmedAt") ? number(item["serverConfirmedAt"]) : std::nullopt;
            if (!confirmed)
                return std::nullopt;
            entry.requestedAt = *confirmed;
            entry.serverConfirmedAt = *confirmed;
        }
        entries.push_back(entry);
    }
    if (legacy)
        sortEntries(entries);
    return entries;
}

} // namespace

MacDeletionCleanupReceiptStore::MacDeletionCleanupReceiptStore(std::optional<QString> directory)
    : m_directory(directory ? *directory : Paths::applicationSupport() + QLatin1Char('/') + QString::fromLatin1(folderName))
{
}

MacDeletionCleanupReceiptStore &MacDeletionCleanupReceiptStore::shared()
{
    static MacDeletionCleanupReceiptStore store;
    return store;
}

QString MacDeletionCleanupReceiptStore::filePath() const
{
    return m_directory + QLatin1Char('/') + QString::fromLatin1(fileName);
}

double MacDeletionCleanupReceiptStore::referenceSeconds(const QDateTime &at)
{
    if (!at.isValid())
        return std::nan("");
    return double(at.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
}

void MacDeletionCleanupReceiptStore::prepareFolder()
{
    auto &fs = FileSystem::shared();
    (void)fs.ensureDirectory(m_directory);
    (void)fs.setPermissions(m_directory, 0700);
}

std::optional<std::vector<Entry>> MacDeletionCleanupReceiptStore::loadReceipt() const
{
    auto bytes = FileSystem::shared().readAll(filePath());
    if (!bytes)
        return std::nullopt;
    const auto json = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    auto entries = decodeEntries(json);
    if (!entries || entries->empty())
        return std::nullopt;
    QSet<QString> ids;
    for (const Entry &e : *entries) {
        ids.insert(idText(e.userID));
        if (!std::isfinite(e.requestedAt) || (e.serverConfirmedAt && !std::isfinite(*e.serverConfirmedAt)))
            return std::nullopt;
    }
    if (size_t(ids.size()) < entries->size())
        return std::nullopt;
    std::vector<Entry> sorted = *entries;
    sortEntries(sorted);
    if (sorted != *entries)
        return std::nullopt;
    return entries;
}

bool MacDeletionCleanupReceiptStore::writeReceipt(const std::vector<Entry> &entries)
{
    nlohmann::json list = nlohmann::json::array();
    for (const Entry &e : entries) {
        nlohmann::json item = {{"userID", idText(e.userID).toStdString()}, {"requestedAt", e.requestedAt}};
        if (e.serverConfirmedAt)
            item["serverConfirmedAt"] = *e.serverConfirmedAt;
        list.push_back(item);
    }
    const nlohmann::json receipt = {{"schema", schema}, {"entries", list}};
    std::string text;
    try {
        text = receipt.dump();
    } catch (const nlohmann::json::exception &) {
        return false;
    }
    prepareFolder();
    auto &fs = FileSystem::shared();
    if (!fs.writeAtomically(filePath(), QByteArrayView(text.data(), qsizetype(text.size()))))
        return false;
    (void)fs.setPermissions(filePath(), 0600);
    const auto back = loadReceipt();
    return back && *back == entries;
}

bool MacDeletionCleanupReceiptStore::removeReceiptFile()
{
    auto &fs = FileSystem::shared();
    if (!fs.removeDurably(filePath()))
        return false;
    return !fs.exists(filePath());
}

bool MacDeletionCleanupReceiptStore::record(const QUuid &userID, const QDateTime &at, bool confirmed)
{
    const double seconds = referenceSeconds(at);
    if (!std::isfinite(seconds))
        return false;
    prepareFolder();
    std::vector<Entry> entries;
    if (FileSystem::shared().exists(filePath())) {
        auto loaded = loadReceipt();
        if (!loaded)
            return false;
        entries = std::move(*loaded);
    }
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.userID == userID; });
    if (it == entries.end())
        entries.push_back({userID, seconds, confirmed ? std::optional<double>(seconds) : std::nullopt});
    else if (confirmed)
        it->serverConfirmedAt = seconds;
    sortEntries(entries);
    return writeReceipt(entries);
}

bool MacDeletionCleanupReceiptStore::clear(const QUuid &userID, bool confirmed)
{
    if (!FileSystem::shared().exists(filePath()))
        return true;
    auto entries = loadReceipt();
    if (!entries)
        return false;
    auto it = std::find_if(entries->begin(), entries->end(), [&](const Entry &e) {
        return e.userID == userID && e.serverConfirmedAt.has_value() == confirmed;
    });
    if (it == entries->end())
        return false;
    entries->erase(it);
    if (entries->empty())
        return removeReceiptFile();
    sortEntries(*entries);
    return writeReceipt(*entries);
}

QCoro::Task<bool> MacDeletionCleanupReceiptStore::recordRequested(QUuid userID, QDateTime at)
{
    co_return record(userID, at, false);
}

QCoro::Task<bool> MacDeletionCleanupReceiptStore::recordServerConfirmed(QUuid userID, QDateTime at)
{
    co_return record(userID, at, true);
}

QCoro::Task<PendingDeletionSnapshot> MacDeletionCleanupReceiptStore::pendingSnapshot()
{
    PendingDeletionSnapshot snapshot;
    if (!FileSystem::shared().exists(filePath()))
        co_return snapshot;
    const auto entries = loadReceipt();
    if (!entries) {
        snapshot.kind = PendingDeletionSnapshot::Kind::unreadable;
        co_return snapshot;
    }
    snapshot.kind = PendingDeletionSnapshot::Kind::pending;
    for (const Entry &e : *entries)
        (e.serverConfirmedAt ? snapshot.confirmed : snapshot.unconfirmed).append(e.userID);
    co_return snapshot;
}

QCoro::Task<bool> MacDeletionCleanupReceiptStore::clearConfirmed(QUuid userID) { co_return clear(userID, true); }

QCoro::Task<bool> MacDeletionCleanupReceiptStore::clearUnconfirmed(QUuid userID) { co_return clear(userID, false); }

} // namespace pacted
