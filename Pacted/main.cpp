#include "Pacted/App/InstanceHandoff.h"
#include "Pacted/App/PactedMacApp.h"
#include "Pacted/MacMainWindow.h"

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QApplication>

namespace {

// Development runs (`./x run`) name the local authority that signed the local
// service's certificate; it is trusted only when a run names it explicitly.
void trustDevelopmentAuthority()
{
    const QString caFile = qEnvironmentVariable("PACTED_DEV_CA_FILE");
    if (caFile.isEmpty())
        return;
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(caFile));
    QSslConfiguration::setDefaultConfiguration(ssl);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pacted"));
    QApplication::setOrganizationDomain(QStringLiteral("pacted.app"));
    QApplication::setApplicationVersion(QStringLiteral(PACTED_VERSION));

    // A second launch hands its pacted:// links to the running one and ends.
    const QList<QUrl> links = pacted::InstanceHandoff::linksIn(QApplication::arguments().mid(1));
    pacted::InstanceHandoff handoff;
    if (!handoff.listen())
        return pacted::InstanceHandoff::handToRunning(links) ? 0 : 1;

    trustDevelopmentAuthority();
    pacted::PactedMacApp pactedApp;
    pactedApp.start();
    QObject::connect(&handoff, &pacted::InstanceHandoff::linkReceived, &pactedApp, &pacted::PactedMacApp::openLink);
    for (const QUrl &link : links)
        pactedApp.openLink(link);

    pacted::MacMainWindow window;
    window.show();
    return app.exec();
}
