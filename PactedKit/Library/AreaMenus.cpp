#include "PactedKit/Library/AreaMenus.h"

#include "PactedKit/Library/TasksFilter.h"
#include "PactedKit/Records/TextScalars.h"

#include <QtCore/QCollator>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pacted {

namespace {

using text::isAlphanumeric;

bool hasAlphanumeric(const QString &text)
{
    for (char32_t c : text.toUcs4()) {
        if (isAlphanumeric(c))
            return true;
    }
    return false;
}

bool sameFolded(const QString &a, const QString &b)
{
    return a.toLower() == b.toLower();
}

} // namespace

QString AreaCatalog::NewAreaRefusal::message() const
{
    if (kind == Kind::empty)
        return QStringLiteral("Name the area with at least one letter or number.");
    return QStringLiteral("You already have ") + (existing ? existing->label : QString()) + QStringLiteral(".");
}

QStringList AreaCatalog::areaValuesInUse(const std::vector<std::optional<QString>> &values)
{
    QStringList out;
    for (const auto &value : values) {
        if (value && !value->isEmpty() && !out.contains(*value))
            out << *value;
    }
    return out;
}

std::vector<AreaCatalog::TaskAreaMenuOption> AreaCatalog::taskAreaMenu(const AreaList &offering,
                                                                       const std::optional<QString> &current)
{
    std::vector<TaskAreaMenuOption> out;
    const QString c = current ? current->trimmed() : QString();
    if (c.isEmpty()) {
        for (const auto &a : offering)
            out.push_back({a.key, a.label, a.key, false});
        return out;
    }
    const QString lower = c.toLower();
    const auto alias = aliases().find(lower);
    bool matchedOne = false;
    for (const auto &a : offering) {
        bool matches = false;
        if (!matchedOne) {
            matches = sameFolded(c, a.key) || sameFolded(c, a.label)
                      || (alias != aliases().end() && (sameFolded(alias->second, a.key) || sameFolded(alias->second, a.label)));
        }
        if (matches) {
            matchedOne = true;
            out.push_back({a.key, a.label, *current, true});
        } else {
            out.push_back({a.key, a.label, a.key, false});
        }
    }
    if (!matchedOne) {
        const auto id = identity(c, offering);
        out.push_back({*current, id ? id->label : QString(), *current, true});
    }
    return out;
}

std::vector<AreaCatalog::AreaChip> AreaCatalog::filterChips(const std::vector<std::optional<QString>> &names,
                                                            const AreaList &areas)
{
    std::vector<AreaChip> chips;
    for (const auto &name : names) {
        auto id = identity(name, areas);
        if (!id || id->kind == AreaIdentity::Kind::system)
            continue;
        auto it = std::find_if(chips.begin(), chips.end(),
                               [&](const AreaChip &chip) { return chip.identity.key == id->key; });
        if (it == chips.end()) {
            chips.push_back({*id, 1});
            continue;
        }
        ++it->count;
        const QString &recorded = it->identity.storedValue;
        const bool recordedPlain = recorded == recorded.toLower() && !recorded.contains(QLatin1Char(' '));
        const bool laterStyled = id->storedValue != id->storedValue.toLower() || id->storedValue.contains(QLatin1Char(' '));
        if (id->kind == AreaIdentity::Kind::unknown && recordedPlain && laterStyled)
            it->identity = *id;
    }
    std::stable_sort(chips.begin(), chips.end(), [](const AreaChip &a, const AreaChip &b) {
        if (a.count != b.count)
            return a.count > b.count;
        const QString la = a.identity.label.toLower(), lb = b.identity.label.toLower();
        if (la != lb)
            return la < lb;
        return a.identity.key < b.identity.key;
    });
    return chips;
}

std::vector<AreaCatalog::AreaChip> AreaCatalog::areaChips(const std::vector<TaskItem> &tasks,
                                                          const AreaList &profileAreas)
{
    std::vector<std::optional<QString>> values;
    values.reserve(tasks.size());
    for (const auto &task : tasks)
        values.push_back(task.area);
    return filterChips(values, profileAreas);
}

AreaList AreaCatalog::taskAreaOffer(const AreaList &areas, const std::optional<AreaList> &profileAreas,
                                    const QStringList &inUse)
{
    const AreaList catalog = resolved(profileAreas);
    QSet<QString> seen;
    for (const auto &a : areas) {
        if (auto id = identity(a.key, catalog))
            seen.insert(id->key);
    }
    std::vector<std::optional<QString>> values(inUse.begin(), inUse.end());
    std::vector<AreaChip> chips = filterChips(values, catalog);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(chips.begin(), chips.end(), [&](const AreaChip &a, const AreaChip &b) {
        return collator.compare(a.identity.label, b.identity.label) < 0;
    });
    AreaList out = areas;
    for (const auto &chip : chips) {
        if (seen.contains(chip.identity.key))
            continue;
        seen.insert(chip.identity.key);
        out.push_back(AreaDef{chip.identity.storedValue, chip.identity.label,
                              chip.identity.color.value_or(nextColor(out)), std::nullopt, std::nullopt});
    }
    return out;
}

QString AreaCatalog::key(const QString &name)
{
    const QString trimmed = name.trimmed();
    QString mapped;
    for (char32_t c : trimmed.toLower().toUcs4()) {
        if (isAlphanumeric(c))
            mapped += QString::fromUcs4(&c, 1);
        else if (c == U' ' || c == U'-' || c == U'_')
            mapped += QLatin1Char('_');
    }
    static const QRegularExpression runs(QStringLiteral("_+"));
    mapped.replace(runs, QStringLiteral("_"));
    while (mapped.startsWith(QLatin1Char('_')))
        mapped.remove(0, 1);
    while (mapped.endsWith(QLatin1Char('_')))
        mapped.chop(1);
    if (mapped.isEmpty())
        return QStringLiteral("area_") + QString::number(qHash(trimmed, 0));
    return mapped;
}

QString AreaCatalog::nextColor(const AreaList &excluding)
{
    QSet<QString> used;
    for (const auto &a : excluding)
        used.insert(a.color.toLower());
    for (const auto &color : colorCycle()) {
        if (!used.contains(color.toLower()))
            return color;
    }
    return colorCycle()[qsizetype(excluding.size() % size_t(colorCycle().size()))];
}

std::variant<AreaDef, AreaCatalog::NewAreaRefusal> AreaCatalog::newArea(const QString &label, const AreaList &among)
{
    const QString t = label.simplified();
    if (!hasAlphanumeric(t))
        return NewAreaRefusal::empty();
    const QString k = key(t);
    for (const auto &a : among) {
        if (sameFolded(a.key, k) || sameFolded(a.label.trimmed(), t))
            return NewAreaRefusal::duplicate(a);
    }
    return AreaDef{k, t, nextColor(among), std::nullopt, std::nullopt};
}

bool TasksFilter::rowShowsAreaMark(const std::optional<QString> &value, const std::vector<AreaDef> &profileAreas) const
{
    if (areas.size() == 1) {
        auto id = AreaCatalog::identity(value, profileAreas);
        return id && id->key != *areas.begin();
    }
    return value && !value->trimmed().isEmpty();
}

bool TasksFilter::matches(const TaskItem &task, const std::vector<AreaDef> &profileAreas,
                          const std::function<bool(const TaskItem &, const TasksFilter &)> &baseMatches) const
{
    if (!areas.empty()) {
        auto id = AreaCatalog::identity(task.area, profileAreas);
        if (!id || !areas.count(id->key))
            return false;
    }
    TasksFilter rest = *this;
    rest.areas.clear();
    return baseMatches ? baseMatches(task, rest) : true;
}

} // namespace pacted
