#include "Pacted/Store/MacVavozivaAccess.h"

#include "PactedKit/Session/Supa.h"
#include "PactedKit/Sync/TableRead.h"
#include "PactedKit/Support/UuidText.h"

#include <QtCore/QPointer>

namespace pacted {

MacVavozivaAccess &MacVavozivaAccess::shared()
{
    static auto *access = new MacVavozivaAccess; // lives for the process
    return *access;
}

MacVavozivaAccess::MacVavozivaAccess(QObject *parent) : QObject(parent) {}

bool MacVavozivaAccess::isEnabled(FeatureFlag flag) const
{
    auto it = m_values.find(flag);
    return it != m_values.end() && it->second;
}

void MacVavozivaAccess::setValues(const std::map<FeatureFlag, bool> &values)
{
    if (m_values == values)
        return;
    m_values = values;
    emit valuesChanged();
}

std::shared_ptr<MacVavozivaAccess::Read> MacVavozivaAccess::refresh(const std::optional<QUuid> &owner,
                                                                    const std::optional<JSONObject> &profileOverrides,
                                                                    const QDateTime &now, Fetch fetch)
{
    if (owner != m_owner) {
        m_owner = owner;
        setValues({});
        m_lastRead.reset();
        if (m_inFlight) {
            m_inFlight->m_cancelled = true;
            m_inFlight.reset();
        }
        emit ownerChanged();
    }
    if (!m_owner || m_inFlight)
        return m_inFlight;
    if (m_lastRead && m_lastRead->secsTo(now) < refreshSpacingSeconds)
        return nullptr; // also when the last read lies in the future
    auto read = std::make_shared<Read>();
    m_inFlight = read;
    auto running = run(read, *m_owner, profileOverrides, std::move(fetch));
    Q_UNUSED(running); // runs on; it checks the owner before it applies
    return read;
}

QCoro::Task<void> MacVavozivaAccess::run(std::shared_ptr<Read> read, QUuid owner, std::optional<JSONObject> overrides,
                                         Fetch fetch)
{
    QPointer<MacVavozivaAccess> self(this);
    const Rows rows = co_await fetch(owner);
    const bool current = self && !read->m_cancelled && m_owner == owner;
    if (current) {
        std::optional<std::map<QString, FeatureFlagFleetRow>> fleet;
        if (rows.fleet && rows.access)
            fleet = rows.fleet;
        setValues(resolveVavozivaValues(fleet, rows.access.value_or(std::map<QString, bool>{}), overrides));
        m_lastRead = QDateTime::currentDateTimeUtc();
        if (m_inFlight == read)
            m_inFlight.reset();
    }
    read->m_finished = true;
    emit read->finished();
}

namespace {

bool sessionIs(const QUuid &owner)
{
    const auto user = Supa::currentUserID();
    return user && *user == owner;
}

} // namespace

QCoro::Task<MacVavozivaAccess::Rows> MacVavozivaAccess::fetchVavozivaRows(QUuid owner)
{
    if (!sessionIs(owner))
        co_return Rows{};
    QStringList names;
    for (FeatureFlag flag : FeatureFlags::accessGrantedFlags())
        names.append(FeatureFlags::rawValue(flag));

    auto fleetQuery = Supa::client().from(QStringLiteral("flag_config")).select(QStringLiteral("flag,enabled,rollout_pct"));
    fleetQuery.in(QStringLiteral("flag"), names);
    auto accessQuery = Supa::client().from(QStringLiteral("feature_access")).select(QStringLiteral("flag,enabled"));
    accessQuery.eq(QStringLiteral("user_id"), uuidLower(owner)).in(QStringLiteral("flag"), names);
    // Both reads are under way before either is awaited.
    auto fleetRead = readRows(std::move(fleetQuery));
    auto accessRead = readRows(std::move(accessQuery));
    const auto fleetRows = co_await std::move(fleetRead);
    const auto accessRows = co_await std::move(accessRead);
    if (!fleetRows || !accessRows || !sessionIs(owner))
        co_return Rows{};

    std::map<QString, FeatureFlagFleetRow> fleet;
    for (const auto &json : *fleetRows) {
        const auto row = FeatureFlagFleetRow::fromJson(json);
        if (!row)
            co_return Rows{};
        fleet.emplace(row->flag, *row); // the first row of a flag wins
    }
    std::map<QString, bool> access;
    for (const auto &json : *accessRows) {
        if (!json.is_object() || !json.contains("flag") || !json["flag"].is_string() || !json.contains("enabled")
            || !json["enabled"].is_boolean())
            co_return Rows{};
        access.emplace(QString::fromStdString(json["flag"].get<std::string>()), json["enabled"].get<bool>());
    }
    co_return Rows{std::move(fleet), std::move(access)};
}

} // namespace pacted
