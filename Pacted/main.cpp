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

    trustDevelopmentAuthority();
    pacted::PactedMacApp pactedApp;
    pactedApp.start();

    pacted::MacMainWindow window;
    window.show();
    return app.exec();
}
