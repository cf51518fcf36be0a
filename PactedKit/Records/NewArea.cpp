#include "PactedKit/Records/NewArea.h"

#include "PactedKit/Records/AreaCatalog.h"

#include <QtCore/QRegularExpression>

namespace pacted::AreaCatalog {

QString areaKey(const QString &collapsed)
{
    QString key;
    for (const QChar c : collapsed.toLower()) {
        if (c.isLetterOrNumber())
            key += c;
        else if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            if (!key.endsWith(QLatin1Char('_')))
                key += QLatin1Char('_');
    }
    while (key.startsWith(QLatin1Char('_')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('_')))
        key.chop(1);
    return key;
}

tl::expected<AreaDef, NewAreaRefusal> makeArea(const QString &label, const std::vector<AreaDef> &existing)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QString collapsed = label.trimmed().replace(spaces, QStringLiteral(" "));
    if (std::none_of(collapsed.begin(), collapsed.end(), [](QChar c) { return c.isLetterOrNumber(); }))
        return tl::unexpected(NewAreaRefusal{NewAreaRefusal::Kind::empty, std::nullopt});
    const QString key = areaKey(collapsed);
    for (const AreaDef &area : existing)
        if (area.key.compare(key, Qt::CaseInsensitive) == 0
            || area.label.trimmed().compare(collapsed, Qt::CaseInsensitive) == 0)
            return tl::unexpected(NewAreaRefusal{NewAreaRefusal::Kind::duplicate, area});

    const QStringList &palette = colorCycle();
    QString chosen;
    for (const QString &c : palette) {
        const bool used = std::any_of(existing.begin(), existing.end(),
                                      [&](const AreaDef &a) { return a.color.toLower() == c.toLower(); });
        if (!used) {
            chosen = c;
            break;
        }
    }
    if (chosen.isEmpty() && !palette.isEmpty())
        chosen = palette.at(qsizetype(existing.size() % size_t(palette.size())));
    AreaDef area;
    area.key = key;
    area.label = collapsed;
    area.color = chosen;
    return area;
}

} // namespace pacted::AreaCatalog
