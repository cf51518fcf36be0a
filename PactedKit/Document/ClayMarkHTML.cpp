#include "PactedKit/Document/ClayMarkHTML.h"

#include "PactedKit/Text/IcuRegex.h"

namespace pacted {

namespace ClayMarkHTML {

namespace {
constexpr int kOptions = IcuRegex::CaseInsensitive | IcuRegex::DotMatchesLineSeparators;
}

QString convertClassHighlightsToMarks(const QString &html)
{
    static const IcuRegex rule(QStringLiteral("(?:span)?\\.([a-zA-Z0-9_-]+)\\s*\\{([^}]*)\\}"), kOptions);
    if (!rule.isValid())
        return html;
    QStringList names;
    for (const QStringList &groups : rule.allMatches(html)) {
        if (groups.value(2).contains(QStringLiteral("background-color"), Qt::CaseInsensitive) && !names.contains(groups.value(1)))
            names.append(groups.value(1));
    }
    QString text = html;
    for (const QString &name : names) {
        const IcuRegex span(QStringLiteral("<span class=\"([^\"]*\\b") + IcuRegex::escaped(name)
                                + QStringLiteral("\\b[^\"]*)\">(.*?)</span>"),
                            kOptions);
        if (!span.isValid())
            continue;
        text = span.replacing(text, [](const QStringList &groups) {
            return QStringLiteral("<mark>") + groups.value(2) + QStringLiteral("</mark>");
        });
    }
    return text;
}

QString convertMarksToClaySpans(const QString &html)
{
    static const IcuRegex mark(QStringLiteral("<mark\\b[^>]*>(.*?)</mark>"), kOptions);
    if (!mark.isValid())
        return html;
    return mark.replacing(html, [](const QStringList &groups) {
        return QStringLiteral("<span style=\"background-color: ") + clayRGBA + QStringLiteral("\">") + groups.value(1)
               + QStringLiteral("</span>");
    });
}

} // namespace ClayMarkHTML

} // namespace pacted
