#include "PactedKit/Support/Testing.h"

#include <QtCore/QtGlobal>
#include <QtNetwork/QHostAddress>

namespace pacted {

bool isTesting()
{
    static const bool testing = qEnvironmentVariableIntValue("PACTED_TESTING") == 1;
    return testing;
}

bool liveRequestAllowed(const QUrl &url)
{
    if (!isTesting())
        return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace pacted
