// The service under hostile or heavy use, driven over plain sockets: bodies nested too
// deeply are refused before anything stores or journals them, bodies are bounded whatever
// their transfer encoding (the control plane too), refused bodies are journaled as their
// size and a prefix, answers keep the order of pipelined requests, and thousands of
// simultaneous connections are all answered correctly.

#include "tests/support/LocalServiceFixture.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>
#include <QtWebSockets/QWebSocket>

#include <memory>
#include <vector>

using pacted::test::LocalServiceFixture;
using pacted::test::LocalServiceSession;

namespace {

QByteArray body(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }

QByteArray nested(int depth, const QByteArray& inner = "1")
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

struct RawAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Reads whole answers (status line, headers, a body of Content-Length bytes) from bytes
// received so far; answers the first one and removes it from `buffer`.
std::optional<RawAnswer> takeAnswer(QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    RawAnswer a;
    a.head = buffer.left(end);
    qint64 length = 0;
    for (const QByteArray& line : a.head.split('\n')) {
        const QByteArray l = line.trimmed().toLower();
        if (l.startsWith("content-length:"))
            length = l.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    a.status = a.head.mid(9, 3).toInt();
    a.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return a;
}

// One connection written to as the test says, its answers read one by one.
class Raw {
public:
    explicit Raw(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        (void)socket.waitForConnected(5000);
    }

    void write(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // The next answer, or status 0 when none came in time.
    RawAnswer next(int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            if (auto a = takeAnswer(buffer))
                return *a;
            if (timer.elapsed() > timeoutMs)
                return {};
            if (!socket.waitForReadyRead(100) && socket.state() != QAbstractSocket::ConnectedState) {
                buffer += socket.readAll();
                if (auto a = takeAnswer(buffer))
                    return *a;
                return {};
            }
            buffer += socket.readAll();
        }
    }

    QTcpSocket socket;
    QByteArray buffer;
};

QByteArray request(const QByteArray& method, const QByteArray& target, const LocalServiceFixture& service,
                   const QByteArray& bearer = {}, const QList<QByteArray>& extra = {})
{
    QByteArray r = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + service.anonKey() + "\r\n";
    if (!bearer.isEmpty())
        r += "Authorization: Bearer " + bearer + "\r\n";
    for (const QByteArray& h : extra)
        r += h + "\r\n";
    return r;
}

QByteArray chunk(const QByteArray& bytes) { return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n"; }

} // namespace

class LocalServiceLimitsTest : public QObject {
    Q_OBJECT

private slots:
    void bodiesNestedTooDeeplyAreRefusedBeforeTheyAreRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("codeKey");     // where the answer names its error
        QTest::addColumn<QString>("code");
        QTest::newRow("table insert") << QStringLiteral("/rest/v1/tasks") << QStringLiteral("code") << QStringLiteral("PGRST102");
        QTest::newRow("procedure") << QStringLiteral("/rest/v1/rpc/anything") << QStringLiteral("code") << QStringLiteral("PGRST102");
        QTest::newRow("sign-in code") << QStringLiteral("/auth/v1/otp") << QStringLiteral("error_code") << QStringLiteral("bad_json");
        QTest::newRow("storage removal") << QStringLiteral("/storage/v1/object/note-assets") << QStringLiteral("error")
                                         << QStringLiteral("InvalidRequest");
        QTest::newRow("service route") << QStringLiteral("/api/auth/send-code") << QString() << QString();
    }

    void bodiesNestedTooDeeplyAreRefusedBeforeTheyAreRead()
    {
        QFETCH(QString, path);
        QFETCH(QString, codeKey);
        QFETCH(QString, code);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const QByteArray deep = nested(50000);   // 100 KB
        const QByteArray method = path.startsWith(QLatin1String("/storage")) ? "DELETE" : "POST";
        const auto refused = service.send(method, path, deep, ada.accessToken);
        QCOMPARE(refused.status, 400);
        if (!codeKey.isEmpty())
            QCOMPARE(refused.json()[codeKey.toStdString()], code.toStdString());
        // The service lives on, and its journal (read as JSON) holds the size and a prefix.
        const auto journal = service.control().journal(path);
        QCOMPARE(journal.size(), 1u);
        QCOMPARE(journal[0]["status"], 400);
        QCOMPARE(journal[0]["body"]["size"], deep.size());
        const std::string prefix = journal[0]["body"]["prefix"];
        QVERIFY(!prefix.empty() && prefix.size() <= 256);
        QVERIFY(deep.startsWith(QByteArray::fromStdString(prefix)));
        QCOMPARE(service.send("GET", QStringLiteral("/rest/v1/tasks"), {}, ada.accessToken).status, 200);
    }

    void nestingUpToTheBoundIsStored_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("status");
        // The row object and the "content" key hold the value one level down.
        QTest::newRow("512 in all") << 511 << 201;
        QTest::newRow("513 in all") << 512 << 400;
    }

    void nestingUpToTheBoundIsStored()
    {
        QFETCH(int, depth);
        QFETCH(int, status);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        // Written by hand: the value is deeper than the JSON library is asked to write.
        const QByteArray row = body({{"user_id", ada.userId.toStdString()}, {"title", "Deep"}, {"content", 0}})
                                   .replace("\"content\":0", "\"content\":" + nested(depth));
        QCOMPARE(service.send("POST", QStringLiteral("/rest/v1/notes"), row, ada.accessToken).status, status);
        const auto rows = service.control().rows(QStringLiteral("notes"));
        QCOMPARE(rows.size(), status == 201 ? 1u : 0u);
        if (status == 201)
            QCOMPARE(QByteArray::fromStdString(rows[0]["content"].dump()), nested(depth));
    }

    void controlBodiesNestedTooDeeplyAreRefused()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const nlohmann::json answer = service.control().call("POST", QStringLiteral("/seed"),
                                                             nlohmann::json::parse(nested(600).toStdString()));
        QCOMPARE(answer["status"], 400);
        QVERIFY(service.control().journal().empty());
    }

    void aDeepRealtimeFrameIsIgnored()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        QWebSocket socket;
        std::vector<QString> frames;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& t) { frames.push_back(t); });
        socket.open(service.realtimeSocketUrl(QStringLiteral("2.0.0")));
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 5000);
        const QByteArray broadcast = body({"1", "1", "realtime:room", "broadcast", 0}).replace(",0]", "," + nested(50000) + "]");
        socket.sendTextMessage(QString::fromLatin1(broadcast));
        socket.sendTextMessage(QString::fromStdString(nlohmann::json::array({nullptr, "2", "phoenix", "heartbeat", nlohmann::json::object()}).dump()));
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), size_t(1), 5000);
        QVERIFY(frames[0].contains(QLatin1String("phx_reply")));
    }

    void bodiesAreBoundedWhateverTheirEncoding_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("secondOnConnection");
        QTest::newRow("chunked table write") << QByteArray("/rest/v1/tasks") << true << false;
        QTest::newRow("chunked control call without a token") << QByteArray("/__control/seed") << true << false;
        QTest::newRow("chunked second request") << QByteArray("/rest/v1/tasks") << true << true;
        QTest::newRow("declared length, first request") << QByteArray("/rest/v1/tasks") << false << false;
        QTest::newRow("declared length, kept-alive connection") << QByteArray("/rest/v1/tasks") << false << true;
        QTest::newRow("declared length, control plane") << QByteArray("/__control/seed") << false << false;
    }

    // The bound holds before the body is read: the refusal comes while the client is still
    // sending (or before it sends anything at all).
    void bodiesAreBoundedWhateverTheirEncoding()
    {
        QFETCH(QByteArray, target);
        QFETCH(bool, chunked);
        QFETCH(bool, secondOnConnection);
        LocalServiceFixture::Options options;
        options.maxBodyBytes = 64 * 1024;
        LocalServiceFixture service(options);
        QVERIFY(service.isRunning());
        Raw raw(service.port());
        if (secondOnConnection) {
            raw.write(request("GET", "/rest/v1/tasks", service) + "\r\n");
            QCOMPARE(raw.next().status, 200);
        }
        const QByteArray piece(16 * 1024, 'x');
        if (chunked) {
            raw.write(request("POST", target, service, {}, {"Transfer-Encoding: chunked"}) + "\r\n");
            // 80 KiB of a body that never ends.
            for (int i = 0; i < 5; ++i)
                raw.write(chunk(piece));
        } else {
            // A length between the body bound and the upload bound, and no body yet.
            raw.write(request("POST", target, service, {}, {"Content-Length: " + QByteArray::number(1024 * 1024)}) + "\r\n");
        }
        const RawAnswer answer = raw.next();
        QCOMPARE(answer.status, 413);
        QCOMPARE(nlohmann::json::parse(answer.body.toStdString(), nullptr, false)["message"], "Request size limit exceeded");
        QTRY_VERIFY_WITH_TIMEOUT(raw.socket.state() != QAbstractSocket::ConnectedState, 5000);
        QVERIFY(service.control().rows(QStringLiteral("tasks")).empty());
    }

    void aRefusedChunkedBodyIsJournaledAsItsSizeAndAPrefix()
    {
        LocalServiceFixture::Options options;
        options.maxBodyBytes = 64 * 1024;
        LocalServiceFixture service(options);
        QVERIFY(service.isRunning());
        Raw raw(service.port());
        raw.write(request("POST", "/rest/v1/tasks", service, {}, {"Transfer-Encoding: chunked"}) + "\r\n");
        const QByteArray first = "[{\"title\":\"" + QByteArray(40 * 1024, 'a');
        raw.write(chunk(first));
        raw.write(chunk(QByteArray(40 * 1024, 'b')));
        QCOMPARE(raw.next().status, 413);
        const auto journal = service.control().journal(QStringLiteral("/rest/v1/tasks"));
        QCOMPARE(journal.size(), 1u);
        QCOMPARE(journal[0]["method"], "POST");
        QCOMPARE(journal[0]["status"], 413);
        QCOMPARE(journal[0]["body"]["size"], 80 * 1024 + 11);
        QCOMPARE(journal[0]["body"]["prefix"], first.left(256).toStdString());
    }

    void chunkedBodiesWithinTheBoundAreRead()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        Raw raw(service.port());
        const QByteArray row = body({{"user_id", ada.userId.toStdString()}, {"title", "In pieces"}});
        raw.write(request("POST", "/rest/v1/tasks", service, ada.accessToken, {"Transfer-Encoding: chunked"}) + "\r\n");
        raw.write(chunk(row.left(10)) + chunk(row.mid(10)) + "0\r\n\r\n");
        QCOMPARE(raw.next().status, 201);
        QCOMPARE(service.control().rows(QStringLiteral("tasks"))[0]["title"], "In pieces");
    }

    void pipelinedRequestsAreAnsweredInOrder()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        nlohmann::json rows = nlohmann::json::array();
        for (const char* title : {"one", "two", "three"})
            rows.push_back({{"user_id", ada.userId.toStdString()}, {"title", title}});
        QVERIFY(!service.control().seed({{"tasks", rows}}).is_null());
        // The first answer is held back; the later ones must still come after it.
        service.control().delayNth("GET", QStringLiteral("/rest/v1/tasks"), 1, 300);
        Raw raw(service.port());
        QByteArray all;
        for (const char* title : {"one", "two", "three"})
            all += request("GET", QByteArray("/rest/v1/tasks?select=title&title=eq.") + title, service, ada.accessToken) + "\r\n";
        raw.write(all);
        for (const char* title : {"one", "two", "three"}) {
            const RawAnswer a = raw.next();
            QCOMPARE(a.status, 200);
            QCOMPARE(nlohmann::json::parse(a.body.toStdString(), nullptr, false), nlohmann::json::array({{{"title", title}}}));
        }
    }

    void thousandsOfSimultaneousConnectionsAreAllAnswered()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        constexpr int kRows = 16;
        constexpr int kConnections = 2000;
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < kRows; ++i)
            rows.push_back({{"user_id", ada.userId.toStdString()}, {"title", "row " + std::to_string(i)}});
        QVERIFY(!service.control().seed({{"tasks", rows}}).is_null());

        struct Client {
            QTcpSocket socket;
            QByteArray buffer;
            std::optional<RawAnswer> answer;
        };
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < kConnections; ++i) {
            auto c = std::make_unique<Client>();
            Client* raw = c.get();
            const QByteArray req = request("GET", "/rest/v1/tasks?select=title&title=eq.row%20" + QByteArray::number(i % kRows), service,
                                           ada.accessToken, {"Connection: close"}) + "\r\n";
            QObject::connect(&raw->socket, &QTcpSocket::connected, [raw, req] { raw->socket.write(req); });
            QObject::connect(&raw->socket, &QTcpSocket::readyRead, [raw] {
                raw->buffer += raw->socket.readAll();
                if (!raw->answer)
                    raw->answer = takeAnswer(raw->buffer);
            });
            raw->socket.connectToHost(QHostAddress::LocalHost, service.port());
            clients.push_back(std::move(c));
        }
        const auto answered = [&] {
            int n = 0;
            for (const auto& c : clients)
                n += c->answer ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(answered(), kConnections, 120000);
        for (int i = 0; i < kConnections; ++i) {
            const RawAnswer& a = *clients[size_t(i)]->answer;
            QCOMPARE(a.status, 200);
            const nlohmann::json expected = nlohmann::json::array({{{"title", "row " + std::to_string(i % kRows)}}});
            QCOMPARE(nlohmann::json::parse(a.body.toStdString(), nullptr, false), expected);
        }
    }
};

QTEST_GUILESS_MAIN(LocalServiceLimitsTest)
#include "tst_localservice_limits.moc"
