#include "PactedKit/Calendar/PersonLocale.h"

#include <QtCore/QMutex>

namespace pacted::PersonLocale {

namespace {
QMutex &overrideLock()
{
    static QMutex lock;
    return lock;
}
std::optional<QLocale> &overridden()
{
    static std::optional<QLocale> locale;
    return locale;
}
} // namespace

QLocale current()
{
    QMutexLocker locker(&overrideLock());
    return overridden().value_or(QLocale());
}

void setForTesting(std::optional<QLocale> locale)
{
    QMutexLocker locker(&overrideLock());
    overridden() = std::move(locale);
}

} // namespace pacted::PersonLocale
