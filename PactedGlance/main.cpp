#include <QtCore/QCommandLineParser>
#include <QtWidgets/QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PactedGlance"));
    QApplication::setApplicationVersion(QStringLiteral(PACTED_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows the day's Top 3 and habits."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    return 0;
}
