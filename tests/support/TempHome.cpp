#include "tests/support/TempHome.h"

#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Settings.h"

#include <QtCore/QDir>

namespace pacted::test {

TempHome::TempHome() : m_dir(QDir::tempPath() + QLatin1String("/pacted-home-XXXXXX"))
{
    m_previousRoot = Paths::root();
    // Only an override set by an outer TempHome is restored; PACTED_HOME from
    // the environment comes back on its own when the override is cleared.
    if (m_previousRoot == QDir::cleanPath(qEnvironmentVariable("PACTED_HOME")))
        m_previousRoot.clear();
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
