#include "tests/support/TempHome.h"

#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QDir>

namespace pacted::test {

TempHome::TempHome() : m_dir(QDir::tempPath() + QLatin1String("/pacted-home-XXXXXX"))
{
    // Only an override (an outer TempHome's) is restored; PACTED_HOME and the
    // process's own test root come back on their own when it is cleared.
    m_previousRoot = Paths::rootForTesting();
    Paths::setRootForTesting(m_dir.path());
    SettingsStore::resetForTesting();
}

TempHome::~TempHome()
{
    SettingsStore::resetForTesting();
    Paths::setRootForTesting(m_previousRoot);
}

QString TempHome::applicationSupport() const
{
    return Paths::applicationSupport();
}

QString TempHome::caches() const
{
    return Paths::caches();
}

QString TempHome::appGroupContainer() const
{
    return Paths::appGroupContainer();
}

} // namespace pacted::test
