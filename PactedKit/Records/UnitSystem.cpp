#include "PactedKit/Records/UnitSystem.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace pacted {

QString weightText(UnitSystem system, double kilograms, bool withUnit)
{
    const double value = system == UnitSystem::imperial ? kilograms * poundsPerKilogram : kilograms;
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    const double rounded = std::round(value * 10) / 10;
    QString text;
    if (rounded == std::trunc(rounded)) {
        if (std::fabs(rounded) < double(std::numeric_limits<qint64>::max()))
            text = QString::number(qint64(rounded));
        else
            text = QString::asprintf("%.3g", rounded);
    } else {
        text = QString::asprintf("%.1f", rounded);
    }
    if (withUnit)
        text += system == UnitSystem::imperial ? QStringLiteral(" lb") : QStringLiteral(" kg");
    return text;
}

} // namespace pacted
