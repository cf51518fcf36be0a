#include "PactedKit/Text/PactedHTMLText.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

namespace pacted {

QString PactedHTMLText::plainText(const QString &html)
{
    if (html.isEmpty())
        return QString();
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = html;
    text.replace(tag, QStringLiteral(" "));
    text.remove(QChar(0x2063));
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    static const QRegularExpression space(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return text.split(space, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

} // namespace pacted
