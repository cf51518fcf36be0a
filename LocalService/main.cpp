// pacted-localservice: the loopback stand-in for the hosted backend.
//
//   pacted-localservice [--port N] [--data DIR | --memory] [--control-token T]
//                       [--jwt-secret S] [--access-token-lifetime SECONDS]
//                       [--cert PEM --key PEM] [--schema FILE] [--quiet]
//
// Prints one JSON line with the chosen port, URLs and the anon key on stdout, then serves
// until terminated. The JWT secret and the control token may also come from the
// environment (PACTED_LOCALSERVICE_JWT_SECRET, PACTED_LOCALSERVICE_CONTROL_TOKEN).

#include "LocalService/LocalService.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pacted-localservice"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback stand-in for the hosted backend"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any)."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("dir"));
    const QCommandLineOption memory(QStringLiteral("memory"), QStringLiteral("Keep all data in memory."));
    const QCommandLineOption control(QStringLiteral("control-token"), QStringLiteral("Enables /__control/ with this token."), QStringLiteral("token"));
    const QCommandLineOption secret(QStringLiteral("jwt-secret"), QStringLiteral("Secret signing the tokens."), QStringLiteral("secret"));
    const QCommandLineOption lifetime(QStringLiteral("access-token-lifetime"), QStringLiteral("Access token lifetime in seconds."),
                                      QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("PEM certificate (HTTPS)."), QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key (HTTPS)."), QStringLiteral("file"));
    const QCommandLineOption schema(QStringLiteral("schema"), QStringLiteral("Schema file in place of the built-in one."), QStringLiteral("file"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("No log lines on stderr."));
    parser.addOptions({port, data, memory, control, secret, lifetime, cert, key, schema, quiet});
    parser.process(app);

    pacted::localservice::LocalServiceOptions options;
    bool ok = false;
    const uint p = parser.value(port).toUInt(&ok);
    if (!ok || p > 65535) {
        std::fprintf(stderr, "pacted-localservice: --port needs a number from 0 to 65535\n");
        return 2;
    }
    options.port = quint16(p);
    if (parser.isSet(data) && parser.isSet(memory)) {
        std::fprintf(stderr, "pacted-localservice: give --data or --memory, not both\n");
        return 2;
    }
    if (parser.isSet(data))
        options.dataDir = parser.value(data);
    options.controlToken = parser.isSet(control) ? parser.value(control).toUtf8() : qgetenv("PACTED_LOCALSERVICE_CONTROL_TOKEN");
    options.jwtSecret = parser.isSet(secret) ? parser.value(secret).toUtf8() : qgetenv("PACTED_LOCALSERVICE_JWT_SECRET");
    options.accessTokenLifetimeSeconds = parser.value(lifetime).toLongLong(&ok);
    if (!ok || options.accessTokenLifetimeSeconds <= 0) {
        std::fprintf(stderr, "pacted-localservice: --access-token-lifetime needs a positive number\n");
        return 2;
    }
    if (parser.isSet(cert) != parser.isSet(key)) {
        std::fprintf(stderr, "pacted-localservice: --cert and --key go together\n");
        return 2;
    }
    options.certificatePath = parser.value(cert);
    options.keyPath = parser.value(key);
    options.schemaPath = parser.value(schema);
    options.quiet = parser.isSet(quiet);

    pacted::localservice::LocalService service(options);
    if (auto started = service.start(); !started) {
        std::fprintf(stderr, "pacted-localservice: %s\n", started.error().toUtf8().constData());
        return 1;
    }
    std::printf("%s\n", service.startupLine().dump().c_str());
    std::fflush(stdout);
    return app.exec();
}
