#pragma once

#include <QtCore/QtGlobal>

namespace pacted::wire {

// How many non-finite doubles encodeDouble met on this thread so far (it writes
// them as null): a caller that must not send a silently nulled number compares
// the count before and after encoding.
quint64 nonFiniteEncodings();

} // namespace pacted::wire
