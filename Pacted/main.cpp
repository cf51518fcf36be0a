#include "Pacted/MacMainWindow.h"

#include <QtWidgets/QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pacted"));
    QApplication::setOrganizationDomain(QStringLiteral("pacted.app"));
    QApplication::setApplicationVersion(QStringLiteral(PACTED_VERSION));

    pacted::MacMainWindow window;
    window.show();
    return app.exec();
}
