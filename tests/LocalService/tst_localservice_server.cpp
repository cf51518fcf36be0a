// The local service as a process and as a server: the start-up line, data kept in a data
// folder across restarts, HTTPS with a given certificate, routing of unknown paths, body
// limits and the control plane's access rule.

#include "tests/support/LocalServiceFixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QTcpSocket>
#include <QtWebSockets/QWebSocket>
#include <QtTest/QTest>

using pacted::test::LocalServiceFixture;

namespace {

QString executable()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../LocalService/pacted-localservice"));
}

struct Started {
    nlohmann::json line;
    bool ok = false;
};

Started startProcess(QProcess& process, const QStringList& args)
{
    process.start(executable(), args);
    Started s;
    if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
        return s;
    while (!process.canReadLine() && process.waitForReadyRead(5000)) {
    }
    s.line = nlohmann::json::parse(process.readLine().toStdString(), nullptr, false);
    s.ok = s.line.is_object();
    return s;
}

void stopProcess(QProcess& process)
{
    process.kill();
    process.waitForFinished(5000);
}

// A blocking GET or POST on a URL, answering the status and body.
std::pair<int, QByteArray> fetch(const QUrl& url, const QByteArray& method = "GET", const QByteArray& body = {},
                                 const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    for (const auto& [k, v] : headers)
        request.setRawHeader(k, v);
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
        return {0, {}};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    delete reply;
    return {status, bytes};
}

} // namespace

class LocalServiceServerTest : public QObject {
    Q_OBJECT

private slots:
    void printsPortsAndKeysAsOneJsonLine()
    {
        if (!QFile::exists(executable()))
            QSKIP("pacted-localservice is not built");
        QProcess process;
        const Started s = startProcess(process, {QStringLiteral("--memory"), QStringLiteral("--port"), QStringLiteral("0"),
                                                 QStringLiteral("--quiet")});
        QVERIFY(s.ok);
        const int port = s.line.value("port", 0);
        QVERIFY(port > 0);
        QCOMPARE(QString::fromStdString(s.line.value("url", std::string())), QStringLiteral("http://127.0.0.1:%1").arg(port));
        QCOMPARE(QString::fromStdString(s.line.value("realtime_url", std::string())),
                 QStringLiteral("ws://127.0.0.1:%1/realtime/v1").arg(port));
        QVERIFY(!s.line.value("anon_key", std::string()).empty());
        const auto [status, body] = fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
        QCOMPARE(status, 200);
        stopProcess(process);
    }

    void refusesConflictingOptions()
    {
        if (!QFile::exists(executable()))
            QSKIP("pacted-localservice is not built");
        QProcess process;
        process.start(executable(), {QStringLiteral("--memory"), QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--quiet")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        process.start(executable(), {QStringLiteral("--port"), QStringLiteral("99999"), QStringLiteral("--quiet")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
    }

    void dataFolderKeepsRowsAndKeysAcrossRestarts()
    {
        if (!QFile::exists(executable()))
            QSKIP("pacted-localservice is not built");
        QTemporaryDir dir;
        const QStringList args = {QStringLiteral("--data"), dir.path(), QStringLiteral("--port"), QStringLiteral("0"),
                                  QStringLiteral("--control-token"), QStringLiteral("secret-token"), QStringLiteral("--quiet")};
        QProcess first;
        const Started a = startProcess(first, args);
        QVERIFY(a.ok);
        const QUrl base(QString::fromStdString(a.line["url"].get<std::string>()));
        const QList<QPair<QByteArray, QByteArray>> control = {{"X-Control-Token", "secret-token"}, {"Content-Type", "application/json"}};
        const auto [userStatus, userBody] = fetch(base.resolved(QUrl(QStringLiteral("/__control/users"))), "POST",
                                                  R"({"email":"keep@example.com"})", control);
        QCOMPARE(userStatus, 200);
        const auto session = nlohmann::json::parse(userBody.toStdString());
        const std::string userId = session["user"]["id"];
        const nlohmann::json seed = {{"rows", {{"goals", {{{"user_id", userId}, {"title", "Run"}}}}}}};
        QCOMPARE(fetch(base.resolved(QUrl(QStringLiteral("/__control/seed"))), "POST", QByteArray::fromStdString(seed.dump()), control).first, 200);
        stopProcess(first);

        QProcess second;
        const Started b = startProcess(second, args);
        QVERIFY(b.ok);
        QCOMPARE(b.line["anon_key"], a.line["anon_key"]);
        const QUrl base2(QString::fromStdString(b.line["url"].get<std::string>()));
        // The session signed before the restart is still good: the secret was kept.
        const auto [status, body] = fetch(base2.resolved(QUrl(QStringLiteral("/rest/v1/goals?select=title"))), "GET", {},
                                          {{"apikey", QByteArray::fromStdString(b.line["anon_key"].get<std::string>())},
                                           {"Authorization", "Bearer " + QByteArray::fromStdString(session["access_token"].get<std::string>())}});
        QCOMPARE(status, 200);
        QCOMPARE(nlohmann::json::parse(body.toStdString()), nlohmann::json::parse(R"([{"title":"Run"}])"));
        stopProcess(second);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("jwt-secret"))).permissions().testFlag(QFileDevice::ReadOwner));
        QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("jwt-secret"))).permissions().testFlag(QFileDevice::ReadOther));
        QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("localservice.sqlite3"))).permissions().testFlag(QFileDevice::ReadOther));
        QVERIFY(!QFileInfo(dir.path()).permissions().testFlag(QFileDevice::ReadOther));
    }

    void servesHttpsWithTheGivenCertificate()
    {
        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                                  QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                                                  QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl could not make a certificate");
        LocalServiceFixture::Options options;
        options.certificatePath = cert;
        options.keyPath = key;
        LocalServiceFixture service(options);
        QVERIFY2(service.isRunning(), qPrintable(service.error()));
        QCOMPARE(service.baseUrl().scheme(), QStringLiteral("https"));
        QCOMPARE(service.realtimeUrl().scheme(), QStringLiteral("wss"));
        const auto answer = service.send("GET", QStringLiteral("/health"));
        QCOMPARE(answer.status, 200);
        // The control client works over HTTPS too.
        QVERIFY(!service.control().signIn(QStringLiteral("tls@example.com")).accessToken.isEmpty());
        // And the realtime socket over TLS.
        QWebSocket socket;
        QObject::connect(&socket, &QWebSocket::sslErrors, &socket, [&socket](const QList<QSslError>&) { socket.ignoreSslErrors(); });
        QString reply;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&reply](const QString& text) { reply = text; });
        socket.open(service.realtimeSocketUrl());
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 5000);
        socket.sendTextMessage(QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})"));
        QTRY_VERIFY_WITH_TIMEOUT(reply.contains(QLatin1String("phx_reply")), 5000);
    }

    void unknownRoutesAnswer404()
    {
        LocalServiceFixture service;
        QVERIFY2(service.isRunning(), qPrintable(service.error()));
        QCOMPARE(service.send("GET", QStringLiteral("/nowhere")).status, 404);
        const auto api = service.send("POST", QStringLiteral("/api/no/such/route"), "{}");
        QCOMPARE(api.status, 404);
        QCOMPARE(api.json()["error"], "Not found");
        // A known path with another method is 405, not 404.
        QCOMPARE(service.send("GET", QStringLiteral("/api/auth/send-code")).status, 405);
    }

    void missingOrWrongApiKeyIsRefusedBeforeTheService()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto none = service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, {}, {{"apikey", ""}});
        QCOMPARE(none.status, 401);
        QCOMPARE(none.json()["message"], "No API key found in request");
        const auto wrong = service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, {}, {{"apikey", "nope"}});
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.json()["message"], "Invalid API key");
    }

    void oversizedBodyIsRefusedAndStoresNothing()
    {
        LocalServiceFixture::Options options;
        options.maxBodyBytes = 2048;
        LocalServiceFixture service(options);
        QVERIFY(service.isRunning());
        const auto s = service.control().signIn(QStringLiteral("big@example.com"));
        const nlohmann::json row = {{"user_id", s.userId.toStdString()}, {"title", std::string(4096, 'x')}};
        const auto answer = service.send("POST", QStringLiteral("/rest/v1/goals"), QByteArray::fromStdString(row.dump()), s.accessToken);
        QCOMPARE(answer.status, 413);
        QCOMPARE(service.control().rows(QStringLiteral("goals")).size(), 0u);
    }

    void aDeclaredBodyBeyondEveryLimitIsRefusedBeforeItIsRead()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /rest/v1/tasks HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState; }, 5000));
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 413"));
        QCOMPARE(service.control().journal().size(), 0u);
    }

    void controlPlaneNeedsItsToken()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        QCOMPARE(service.send("POST", QStringLiteral("/__control/reset"), "{}").status, 401);
        const auto wrong = service.send("POST", QStringLiteral("/__control/reset"), "{}", {}, {{"X-Control-Token", "guess"}});
        QCOMPARE(wrong.status, 401);
        QVERIFY(service.control().reset());
    }
};

QTEST_GUILESS_MAIN(LocalServiceServerTest)
#include "tst_localservice_server.moc"
