#pragma once

// Whether each of the five person-granted features (Top 3 goal progress, day curation,
// morning report, notes discovery, notes organization) is on for the signed-in person.
//
// One process-wide observable object. `refresh` reads the fleet switches ("flag_config")
// and the person's grants ("feature_access") at most once every 300 seconds per person,
// drops everything when the person changes, and never lets an answer read for one
// person land on another. A failed read switches all five off until a later read.
// Used on the GUI thread only.

#include "PactedKit/Config/AccountFeatureFlags.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pacted {

// One running read of MacVavozivaAccess; `finished` once it ended (applied, dropped
// or cancelled).
class MacVavozivaRead : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }
signals:
    void finished();

private:
    friend class MacVavozivaAccess;
    bool m_cancelled = false;
    bool m_finished = false;
};

class MacVavozivaAccess : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 refreshSpacingSeconds = 300;

    // Both parts present, or both absent when anything went wrong.
    struct Rows {
        std::optional<std::map<QString, FeatureFlagFleetRow>> fleet;
        std::optional<std::map<QString, bool>> access;
    };
    using Fetch = std::function<QCoro::Task<Rows>(QUuid owner)>;

    using Read = MacVavozivaRead;

    static MacVavozivaAccess &shared();
    explicit MacVavozivaAccess(QObject *parent = nullptr);

    std::optional<QUuid> owner() const { return m_owner; }
    const std::map<FeatureFlag, bool> &values() const { return m_values; }
    // A flag without an entry reads as off.
    bool isEnabled(FeatureFlag flag) const;
    std::optional<QDateTime> lastRead() const { return m_lastRead; }

    // The read that will deliver new values, or none when nothing runs or starts.
    std::shared_ptr<Read> refresh(const std::optional<QUuid> &owner, const std::optional<JSONObject> &profileOverrides,
                                  const QDateTime &now, Fetch fetch = fetchVavozivaRows);

    // The live read through the shared backend client.
    static QCoro::Task<Rows> fetchVavozivaRows(QUuid owner);

signals:
    void ownerChanged();
    void valuesChanged();

private:
    QCoro::Task<void> run(std::shared_ptr<Read> read, QUuid owner, std::optional<JSONObject> overrides, Fetch fetch);
    void setValues(const std::map<FeatureFlag, bool> &values);

    std::optional<QUuid> m_owner;
    std::map<FeatureFlag, bool> m_values;
    std::optional<QDateTime> m_lastRead;
    std::shared_ptr<Read> m_inFlight;
};

} // namespace pacted
