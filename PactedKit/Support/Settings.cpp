#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/JsonText.h"

#include "PactedKit/Support/FileSystem.h"
#include "PactedKit/Support/Log.h"
#include "PactedKit/Support/Paths.h"

#include <QtCore/QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace pacted {

namespace {

const Logger &log()
{
    static const Logger logger("app.pacted.support", "settings");
    return logger;
}

constexpr const char *kDataTag = "$data";

struct Registry
{
    std::mutex mutex;
    // Suites live for the process: callers keep references.
    std::map<std::pair<int, QString>, SettingsStore *> suites;
};

Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

// Equal values of the same kind. Unlike json's ==, 1 and 1.0 differ (the type
// is part of a setting), while integers read back as unsigned still equal the
// signed integers they were written from.
bool sameValue(const nlohmann::json &a, const nlohmann::json &b)
{
    if (a.is_number() && b.is_number())
        return a.is_number_float() == b.is_number_float() && a == b;
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (const auto &item : a.items()) {
            auto other = b.find(item.key());
            if (other == b.end() || !sameValue(item.value(), *other))
                return false;
        }
        return true;
    }
    return a == b;
}

std::string key8(const QString &key)
{
    return key.toStdString();
}

} // namespace

SettingsStore::SettingsStore(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}

SettingsStore &SettingsStore::instance(Kind kind, const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    SettingsStore *&slot = r.suites[{int(kind), name}];
    if (!slot)
        slot = new SettingsStore(kind, name);
    return *slot;
}

SettingsStore &SettingsStore::standard()
{
    return instance(Kind::Standard, QStringLiteral("standard"));
}

SettingsStore &SettingsStore::suite(const QString &name)
{
    return instance(Kind::Named, name);
}

SettingsStore &SettingsStore::appGroup()
{
    return instance(Kind::AppGroup, QStringLiteral("group"));
}

void SettingsStore::resetForTesting()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    for (auto &[id, store] : r.suites) {
        std::lock_guard storeLock(store->m_mutex);
        store->resetLocked();
    }
}

void SettingsStore::resetLocked()
{
    m_loaded = false;
    m_path.clear();
    m_values = nlohmann::json::object();
}

QString SettingsStore::locate() const
{
    switch (m_kind) {
    case Kind::Standard:
        return Paths::applicationSupportFolder(QStringLiteral("Preferences")) + QLatin1String("/standard.json");
    case Kind::AppGroup:
        return Paths::appGroupFolder(QStringLiteral("Preferences")) + QLatin1String("/group.json");
    case Kind::Named:
        break;
    }
    // Percent-encoding keeps any suite name a single, safe file name.
    const QString file = QString::fromLatin1(QUrl::toPercentEncoding(m_name, "-_.", "."));
    return Paths::applicationSupportFolder(QStringLiteral("Preferences")) + QLatin1String("/suite.")
           + file + QLatin1String(".json");
}

QString SettingsStore::filePath() const
{
    std::lock_guard lock(m_mutex);
    if (m_path.isEmpty())
        m_path = locate();
    return m_path;
}

nlohmann::json SettingsStore::readFile() const
{
    FileSystem &fs = FileSystem::shared();
    if (!fs.exists(m_path))
        return nlohmann::json::object();
    auto bytes = fs.readAll(m_path);
    nlohmann::json parsed;
    if (bytes) {
        parsed = wire::parseBounded(*bytes);
        if (!parsed.is_discarded() && parsed.is_object())
            return parsed;
        log().error(QStringLiteral("settings suite %1 is not a JSON object; kept aside").arg(m_name));
    } else {
        log().error(QStringLiteral("settings suite %1 unreadable (%2); kept aside")
                        .arg(m_name, bytes.error().description()));
    }
    auto aside = fs.moveAside(m_path, QStringLiteral("corrupt"));
    if (!aside)
        log().error(QStringLiteral("cannot keep settings file aside: %1").arg(aside.error().description()));
    return nlohmann::json::object();
}

void SettingsStore::ensureLoaded() const
{
    // Called with m_mutex held.
    if (m_loaded)
        return;
    if (m_path.isEmpty())
        m_path = locate();
    m_values = readFile();
    m_loaded = true;
}

bool SettingsStore::contains(const QString &key) const
{
    return value(key).has_value();
}

QStringList SettingsStore::keys() const
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    QStringList out;
    for (const auto &item : m_values.items())
        out << QString::fromStdString(item.key());
    return out;
}

std::optional<nlohmann::json> SettingsStore::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    ensureLoaded();
    auto it = m_values.find(key8(key));
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

std::optional<bool> SettingsStore::boolValue(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> SettingsStore::integer(const QString &key) const
{
    auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<qint64>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(u);
    }
    return std::nullopt;
}

std::optional<double> SettingsStore::doubleValue(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<QString> SettingsStore::string(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get_ref<const std::string &>());
}

std::optional<QByteArray> SettingsStore::data(const QString &key) const
{
    auto v = value(key);
    if (!v)
        return std::nullopt;
    return decodeData(*v);
}

std::optional<nlohmann::json> SettingsStore::array(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_array())
        return std::nullopt;
    return v;
}

std::optional<nlohmann::json> SettingsStore::dictionary(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_object() || decodeData(*v))
        return std::nullopt;
    return v;
}

nlohmann::json SettingsStore::encodeData(const QByteArray &bytes)
{
    return nlohmann::json{{kDataTag, bytes.toBase64().toStdString()}};
}

std::optional<QByteArray> SettingsStore::decodeData(const nlohmann::json &value)
{
    if (!value.is_object() || value.size() != 1)
        return std::nullopt;
    auto it = value.find(kDataTag);
    if (it == value.end() || !it->is_string())
        return std::nullopt;
    const std::string &text = it->get_ref<const std::string &>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

void SettingsStore::set(const QString &key, bool value)
{
    store(key, nlohmann::json(value));
}

void SettingsStore::set(const QString &key, int value)
{
    store(key, nlohmann::json(qint64(value)));
}

void SettingsStore::set(const QString &key, qint64 value)
{
    store(key, nlohmann::json(value));
}

void SettingsStore::set(const QString &key, double value)
{
    store(key, nlohmann::json(value));
}

void SettingsStore::set(const QString &key, const QString &value)
{
    store(key, nlohmann::json(value.toStdString()));
}

void SettingsStore::set(const QString &key, const char *value)
{
    if (!value) {
        remove(key);
        return;
    }
    store(key, nlohmann::json(QString::fromUtf8(value).toStdString()));
}

void SettingsStore::set(const QString &key, const QByteArray &value)
{
    store(key, encodeData(value));
}

void SettingsStore::set(const QString &key, const nlohmann::json &value)
{
    store(key, value);
}

void SettingsStore::remove(const QString &key)
{
    store(key, nlohmann::json());
}

void SettingsStore::store(const QString &key, nlohmann::json value)
{
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded();
        std::optional<FileLock> fileLock;
        if (m_transactionDepth == 0)
            fileLock = lockSharedSuiteLocked();
        const std::string k = key8(key);
        auto it = m_values.find(k);
        if (value.is_null()) {
            if (it == m_values.end())
                return;
            m_values.erase(it);
        } else {
            if (it != m_values.end() && sameValue(*it, value))
                return;
            m_values[k] = std::move(value);
        }
        if (m_transactionDepth > 0) {
            m_transactionKeys.push_back(key);
            return;
        }
        saveLocked();
    }
    emit changed(key);
}

std::optional<FileLock> SettingsStore::lockSharedSuiteLocked()
{
    if (m_kind != Kind::AppGroup)
        return std::nullopt;
    // The widget process writes this suite too: apply changes to what is on disk
    // now, under a file lock, so neither process overwrites the other's keys with
    // a stale copy.
    std::optional<FileLock> fileLock;
    auto locked = FileSystem::shared().lockExclusive(m_path + QLatin1String(".lock"));
    if (locked)
        fileLock = std::move(*locked);
    else
        log().warning(QStringLiteral("settings suite %1 written without its lock: %2")
                          .arg(m_name, locked.error().description()));
    m_values = readFile();
    return fileLock;
}

void SettingsStore::saveLocked()
{
    const std::string text = m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    auto written = FileSystem::shared().writeAtomically(m_path, QByteArrayView(text.data(), qsizetype(text.size())));
    if (!written)
        log().error(QStringLiteral("cannot save settings suite %1: %2").arg(m_name, written.error().description()));
}

void SettingsStore::transact(const std::function<void()> &changes)
{
    std::vector<QString> changedKeys;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded();
        std::optional<FileLock> fileLock;
        if (m_transactionDepth == 0)
            fileLock = lockSharedSuiteLocked();
        ++m_transactionDepth;
        changes();
        --m_transactionDepth;
        if (m_transactionDepth > 0)
            return;
        changedKeys.swap(m_transactionKeys);
        if (!changedKeys.empty())
            saveLocked();
    }
    std::vector<QString> seen;
    for (const QString &key : changedKeys) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        emit changed(key);
    }
}

void SettingsStore::reload()
{
    std::vector<QString> differing;
    {
        std::lock_guard lock(m_mutex);
        if (m_path.isEmpty())
            m_path = locate();
        nlohmann::json fresh = readFile();
        const nlohmann::json old = m_loaded ? m_values : nlohmann::json::object();
        for (const auto &item : old.items()) {
            auto it = fresh.find(item.key());
            if (it == fresh.end() || !sameValue(*it, item.value()))
                differing.push_back(QString::fromStdString(item.key()));
        }
        for (const auto &item : fresh.items())
            if (!old.contains(item.key()))
                differing.push_back(QString::fromStdString(item.key()));
        m_values = std::move(fresh);
        m_loaded = true;
    }
    for (const QString &key : differing)
        emit changed(key);
}

} // namespace pacted
