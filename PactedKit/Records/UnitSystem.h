#pragma once

// The person's unit preference and the one way a body weight is written.

#include <QtCore/QString>

namespace pacted {

enum class UnitSystem { imperial, metric };

inline constexpr double poundsPerKilogram = 2.2046226218;
inline constexpr double kilogramsPerPound = 0.45359237;

// A weight given in kilograms, in pounds under imperial: rounded half away
// from zero to one decimal, a whole value without decimals, " kg" or " lb"
// appended when asked; "—" for a value that is not finite.
QString weightText(UnitSystem system, double kilograms, bool withUnit);

} // namespace pacted
