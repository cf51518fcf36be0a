#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <vector>
#include <optional>

namespace pacted {

class FileLock;

// User defaults: typed values under dotted keys ("pacted.mac.theme.mode"),
// grouped in suites.
//
//   SettingsStore::standard()        the app's own settings
//   SettingsStore::suite("name")     a named suite
//   SettingsStore::appGroup()        the suite shared with the widget process,
//                                    kept in Paths::appGroupContainer()
//
// Value types are kept: bool, integer, double, string, data (bytes), array and
// dictionary. Getters return nullopt when the key is absent OR holds another
// type: boolValue() on a stored string is nullopt ("not a Boolean"), integer()
// on a stored string or double is nullopt ("not a number"). doubleValue()
// accepts integers too. Data is stored as {"$data": "<base64>"}; array() and
// dictionary() return JSON in which nested data keeps that form.
//
// Storage: one JSON object per suite in
//   <applicationSupport>/Preferences/standard.json
//   <applicationSupport>/Preferences/suite.<name>.json   (name percent-encoded)
//   <appGroupContainer>/Preferences/group.json
// read lazily once, on first access, and rewritten whole and atomically
// (FileSystem::writeAtomically) on every change. An unreadable or corrupt file
// is moved aside ("<file>.corrupt-<time>") and the suite starts empty; a
// failed write is logged and the in-memory value is kept. Nothing here throws.
//
// The app-group suite is shared with the widget process: each write takes a
// file lock ("group.json.lock"), re-reads the file and applies the one change
// to it, so the two processes never drop each other's keys. Reads still come
// from memory; call reload() to pick up the other process's writes.
//
// Thread-safe. `changed(key)` is emitted on the thread that made the change,
// only when the stored value actually changed (1 and 1.0 are different
// values: the type is kept).
//
// Tests: SettingsStore::resetForTesting() forgets the cached values of every
// suite and points it at the current Paths (done by pacted::test::TempHome
// together with the Paths root), so the next access reads the new home's
// files. Suite objects themselves live for the whole process, so references
// stay valid.
class SettingsStore : public QObject
{
    Q_OBJECT
public:
    static SettingsStore &standard();
    static SettingsStore &suite(const QString &name);
    static SettingsStore &appGroup();

    // Forgets every suite's cached values and file location, so the next
    // access reads from the current Paths. Tests only.
    static void resetForTesting();

    const QString &name() const { return m_name; }
    // The JSON file of this suite.
    QString filePath() const;

    bool contains(const QString &key) const;
    QStringList keys() const;

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<nlohmann::json> array(const QString &key) const;
    std::optional<nlohmann::json> dictionary(const QString &key) const;
    // The stored JSON as is.
    std::optional<nlohmann::json> value(const QString &key) const;

    void set(const QString &key, bool value);
    void set(const QString &key, int value);
    void set(const QString &key, qint64 value);
    void set(const QString &key, double value);
    void set(const QString &key, const QString &value);
    void set(const QString &key, const char *value); // UTF-8 text, not bool
    void set(const QString &key, const QByteArray &value); // data
    // Any JSON value (arrays and dictionaries); null removes the key.
    void set(const QString &key, const nlohmann::json &value);
    void remove(const QString &key);

    // Applies every change `changes` makes to this suite (set, remove) as one
    // atomic save of the file: a crash leaves either all of them or none on
    // disk. Other threads wait until it ends; `changed` is emitted afterwards,
    // once per key that changed. Nested calls join the outer one.
    void transact(const std::function<void()> &changes);

    // Re-reads the file (for a process that shares the suite with another,
    // e.g. the widget reading the app-group suite). Emits `changed` for keys
    // whose value differs.
    void reload();

    // The tagged JSON form of bytes, for building arrays and dictionaries.
    static nlohmann::json encodeData(const QByteArray &bytes);
    static std::optional<QByteArray> decodeData(const nlohmann::json &value);

signals:
    void changed(const QString &key);

private:
    enum class Kind { Standard, Named, AppGroup };
    SettingsStore(Kind kind, QString name);
    static SettingsStore &instance(Kind kind, const QString &name);
    QString locate() const;
    void resetLocked();
    void ensureLoaded() const;
    nlohmann::json readFile() const;
    void store(const QString &key, nlohmann::json value);
    void saveLocked();
    // The app-group suite's file lock, taken and the file re-read; none for other suites.
    std::optional<FileLock> lockSharedSuiteLocked();

    Kind m_kind;
    QString m_name;
    mutable QString m_path;
    mutable std::recursive_mutex m_mutex;
    mutable bool m_loaded = false;
    mutable nlohmann::json m_values = nlohmann::json::object();
    int m_transactionDepth = 0;
    std::vector<QString> m_transactionKeys;
};

} // namespace pacted
