#include "Pacted/MacMainWindow.h"
#include "PactedKit/Config/PactedConfig.h"

#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QApplication>

namespace {

// Development runs (`./x run`) hand the local service's addresses over in the
// environment, with the local authority that signed its certificate. The
// authority is trusted only when a run names it explicitly.
void configureFromDevelopmentEnvironment()
{
    const QString supabaseURL = qEnvironmentVariable("PACTED_SUPABASE_URL");
    const QString supabaseKey = qEnvironmentVariable("PACTED_SUPABASE_KEY");
    const QString apiBaseURL = qEnvironmentVariable("PACTED_API_BASE_URL");
    if (supabaseURL.isEmpty() || supabaseKey.isEmpty())
        return;

    const QString caFile = qEnvironmentVariable("PACTED_DEV_CA_FILE");
    if (!caFile.isEmpty()) {
        auto ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(QSslCertificate::fromPath(caFile));
        QSslConfiguration::setDefaultConfiguration(ssl);
    }
    pacted::AppConfig::configure(pacted::PactedConfig(
        QUrl(supabaseURL), supabaseKey,
        apiBaseURL.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(apiBaseURL))));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pacted"));
    QApplication::setOrganizationDomain(QStringLiteral("pacted.app"));
    QApplication::setApplicationVersion(QStringLiteral(PACTED_VERSION));

    configureFromDevelopmentEnvironment();

    pacted::MacMainWindow window;
    window.show();
    return app.exec();
}
