#include "PactedKit/Records/GenderSelection.h"

namespace pacted {

GenderSelection GenderSelection::normalized() const
{
    GenderSelection out;
    const QString b = bucket.trimmed().toLower();
    if (b == QLatin1String("male") || b == QLatin1String("female") || b == QLatin1String("other"))
        out.bucket = b;
    if (out.bucket == QLatin1String("other"))
        out.otherText = otherText.trimmed();
    return out;
}

QString GenderSelection::explanation()
{
    return QStringLiteral("Pacted uses gender only to estimate resting calorie burn. Male and female use standard "
                          "formulas; Other uses an average. Private · estimates only · not medical advice.");
}

} // namespace pacted
