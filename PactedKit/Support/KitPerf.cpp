#include "PactedKit/Support/KitPerf.h"

namespace pacted {

std::function<void(const QString &)> KitPerf::begin;
std::function<void(const QString &)> KitPerf::end;

} // namespace pacted
