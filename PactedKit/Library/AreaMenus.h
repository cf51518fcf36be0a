#pragma once

#include "PactedKit/Records/AreaCatalog.h"
#include "PactedKit/Records/Task.h"

#include <variant>

namespace pacted::AreaCatalog {

// One entry of a task's area menu.
struct TaskAreaMenuOption
{
    QString id;
    QString label;
    QString value;
    bool isCurrent = false;

    bool operator==(const TaskAreaMenuOption &) const = default;
};

// Why a new area name is refused.
struct NewAreaRefusal
{
    enum class Kind { duplicate, empty };
    Kind kind = Kind::empty;
    std::optional<AreaDef> existing; // for duplicate

    static NewAreaRefusal empty() { return {}; }
    static NewAreaRefusal duplicate(AreaDef existing) { return {Kind::duplicate, std::move(existing)}; }
    QString message() const;

    bool operator==(const NewAreaRefusal &) const = default;
};

// A resolved identity with the number of values that resolved to it.
struct AreaChip
{
    AreaIdentity identity;
    int count = 0;

    bool operator==(const AreaChip &) const = default;
};

// Distinct non-empty values in first-seen order (exact comparison).
QStringList areaValuesInUse(const std::vector<std::optional<QString>> &values);

std::vector<TaskAreaMenuOption> taskAreaMenu(const AreaList &offering, const std::optional<QString> &current);

AreaList taskAreaOffer(const AreaList &areas, const std::optional<AreaList> &profileAreas,
                       const QStringList &inUse);

// Distinct identities of the values (system areas left out), most used first.
std::vector<AreaChip> filterChips(const std::vector<std::optional<QString>> &names, const AreaList &areas);
std::vector<AreaChip> areaChips(const std::vector<TaskItem> &tasks, const AreaList &profileAreas);

QString key(const QString &name);
QString nextColor(const AreaList &excluding);
std::variant<AreaDef, NewAreaRefusal> newArea(const QString &label, const AreaList &among);

} // namespace pacted::AreaCatalog
