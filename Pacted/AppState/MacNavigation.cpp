#include "Pacted/AppState/MacNavigation.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>

namespace pacted {

namespace MacSurfaces {

QString rawValue(MacSurface surface)
{
    switch (surface) {
    case MacSurface::today:
        return QStringLiteral("today");
    case MacSurface::plan:
        return QStringLiteral("plan");
    case MacSurface::notes:
        return QStringLiteral("notes");
    case MacSurface::goals:
        return QStringLiteral("goals");
    case MacSurface::focus:
        return QStringLiteral("focus");
    case MacSurface::habits:
        return QStringLiteral("habits");
    case MacSurface::fuel:
        return QStringLiteral("fuel");
    case MacSurface::settings:
        return QStringLiteral("settings");
    }
    return {};
}

std::optional<MacSurface> fromRaw(const QString &raw)
{
    for (MacSurface s : all())
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

QString title(MacSurface surface)
{
    switch (surface) {
    case MacSurface::today:
        return QStringLiteral("Today");
    case MacSurface::plan:
        return QStringLiteral("Calendar");
    case MacSurface::notes:
        return QStringLiteral("Notes");
    case MacSurface::goals:
        return QStringLiteral("Goals");
    case MacSurface::focus:
        return QStringLiteral("Tasks");
    case MacSurface::habits:
        return QStringLiteral("Habits");
    case MacSurface::fuel:
        return QStringLiteral("Body");
    case MacSurface::settings:
        return QStringLiteral("Settings");
    }
    return {};
}

const QList<MacSurface> &all()
{
    static const QList<MacSurface> surfaces{MacSurface::today,  MacSurface::plan,   MacSurface::notes,
                                            MacSurface::goals,  MacSurface::focus,  MacSurface::habits,
                                            MacSurface::fuel,   MacSurface::settings};
    return surfaces;
}

const QList<MacSurface> &navigationOrder()
{
    static const QList<MacSurface> order = [] {
        QList<MacSurface> out;
        for (const char *raw : {"today", "focus", "plan", "notes", "goals", "habits", "fuel"})
            if (auto s = fromRaw(QString::fromLatin1(raw)))
                out << *s;
        return out;
    }();
    return order;
}

} // namespace MacSurfaces

namespace {

std::optional<QUuid> uuidComponent(const QStringList &components)
{
    if (components.size() != 1)
        return std::nullopt;
    static const QRegularExpression shape(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!shape.match(components.first()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(components.first());
}

} // namespace

std::optional<MacRoute> routeFromURL(const QUrl &url)
{
    using K = MacRoute::Kind;
    if (!url.isValid() || url.scheme() != QLatin1String("pacted") || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    const QStringList components = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    auto plain = [](K kind) { return std::optional<MacRoute>(MacRoute::of(kind)); };

    if (host == QLatin1String("today") || host == QLatin1String("body") || host == QLatin1String("fuel")
        || host == QLatin1String("meal") || host == QLatin1String("mealmoduleoff")
        || host == QLatin1String("bodymoduleoff") || host == QLatin1String("workplace"))
        return plain(K::today);
    if (host == QLatin1String("calendar") || host == QLatin1String("plan"))
        return plain(K::calendar);
    if (host == QLatin1String("notes"))
        return plain(K::notes);
    if (host == QLatin1String("goals"))
        return plain(K::goals);
    if (host == QLatin1String("tasks"))
        return plain(K::tasks);
    if (host == QLatin1String("settings"))
        return plain(K::settings);
    if (host == QLatin1String("capture")) {
        if (!components.isEmpty() || url.hasFragment())
            return std::nullopt;
        for (const auto &item : QUrlQuery(url).queryItems())
            if (item.first != QLatin1String("src"))
                return std::nullopt;
        return plain(K::capture);
    }
    if (host == QLatin1String("focus"))
        return plain(components == QStringList{QStringLiteral("start")} ? K::focusStart : K::tasks);
    if (host == QLatin1String("habit"))
        return plain(K::completeHabit);
    if (host == QLatin1String("habitmoduleoff") || host == QLatin1String("habitsmoduleoff"))
        return plain(K::habitsModuleOff);
    if (host == QLatin1String("goal") && components == QStringList{QStringLiteral("new")})
        return plain(K::goalBuilder);
    for (auto [name, kind] : {std::pair{"note", K::note}, std::pair{"goal", K::goal}, std::pair{"task", K::task},
                              std::pair{"event", K::event}}) {
        if (host != QLatin1String(name))
            continue;
        if (const auto id = uuidComponent(components))
            return MacRoute::withID(kind, *id);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace pacted
