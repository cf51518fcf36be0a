// Storage: upload, download, signed links whose expiry is checked on use, removal, and
// the owner's folder rule.

#include "tests/support/LocalServiceFixture.h"

#include <QtTest/QTest>

using pacted::test::LocalServiceFixture;

class LocalServiceStorageTest : public QObject {
    Q_OBJECT

private slots:
    void uploadDownloadSignAndRemove()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const QString object = QStringLiteral("/storage/v1/object/note-assets/") + ada.userId + QStringLiteral("/pic.jpg");
        const QByteArray bytes("\xff\xd8\xff\xe0 jpeg bytes", 16);
        const auto up = service.send("POST", object, bytes, ada.accessToken, {{"Content-Type", "image/jpeg"}});
        QCOMPARE(up.status, 200);
        QCOMPARE(up.json()["Key"], ("note-assets/" + ada.userId + "/pic.jpg").toStdString());
        // A second upload without upsert is a duplicate; with x-upsert it replaces.
        QCOMPARE(service.send("POST", object, "other", ada.accessToken).status, 409);
        QCOMPARE(service.send("GET", object, {}, ada.accessToken).body, bytes);
        const auto down = service.send("GET", object, {}, ada.accessToken);
        QCOMPARE(down.header("Content-Type"), QByteArray("image/jpeg"));

        const auto signedAnswer = service.send("POST", QStringLiteral("/storage/v1/object/sign/note-assets/") + ada.userId + QStringLiteral("/pic.jpg"),
                                               R"({"expiresIn":300})", ada.accessToken);
        QCOMPARE(signedAnswer.status, 200);
        const QString link = QString::fromStdString(signedAnswer.json()["signedURL"].get<std::string>());
        QVERIFY(link.startsWith(QStringLiteral("/object/sign/note-assets/")));
        // The signed link works without a key or a bearer.
        const auto viaLink = service.send("GET", QStringLiteral("/storage/v1") + link, {}, {}, {{"apikey", ""}});
        QCOMPARE(viaLink.status, 200);
        QCOMPARE(viaLink.body, bytes);
        // A token for another object or a tampered token is refused.
        QString other = link;
        other.replace(QStringLiteral("pic.jpg"), QStringLiteral("other.jpg"));
        QCOMPARE(service.send("GET", QStringLiteral("/storage/v1") + other, {}, {}, {{"apikey", ""}}).status, 400);
        QCOMPARE(service.send("GET", QStringLiteral("/storage/v1") + link + QStringLiteral("x"), {}, {}, {{"apikey", ""}}).status, 400);
        // After its lifetime the link is refused.
        service.control().advanceClock(301 * 1000);
        const auto expired = service.send("GET", QStringLiteral("/storage/v1") + link, {}, {}, {{"apikey", ""}});
        QCOMPARE(expired.status, 400);
        QCOMPARE(expired.json()["message"], "jwt expired");

        QCOMPARE(service.send("PUT", object, "replaced", ada.accessToken).status, 200);
        QCOMPARE(service.send("GET", object, {}, ada.accessToken).body, QByteArray("replaced"));
        const auto removed = service.send("DELETE", QStringLiteral("/storage/v1/object/note-assets"),
                                          QByteArray::fromStdString(nlohmann::json({{"prefixes", {(ada.userId + "/pic.jpg").toStdString()}}}).dump()),
                                          ada.accessToken);
        QCOMPARE(removed.status, 200);
        QCOMPARE(removed.json().size(), 1u);
        QCOMPARE(service.send("GET", object, {}, ada.accessToken).status, 404);
    }

    void anotherPersonsFolderIsRefused()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        const QString adas = QStringLiteral("/storage/v1/object/note-assets/") + ada.userId + QStringLiteral("/a.jpg");
        QCOMPARE(service.send("POST", adas, "ada", ada.accessToken).status, 200);
        QCOMPARE(service.send("GET", adas, {}, bob.accessToken).status, 403);
        QCOMPARE(service.send("POST", adas, "bob", bob.accessToken, {{"x-upsert", "true"}}).status, 403);
        QCOMPARE(service.send("POST", QStringLiteral("/storage/v1/object/sign/note-assets/") + ada.userId + QStringLiteral("/a.jpg"),
                              R"({"expiresIn":60})", bob.accessToken).status, 403);
        QCOMPARE(service.send("GET", adas, {}, {}).status, 403);   // the anon key alone
        QCOMPARE(service.send("GET", adas, {}, ada.accessToken).body, QByteArray("ada"));
    }

    void badNamesAndBucketsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown bucket") << QStringLiteral("/storage/v1/object/nope/%U/a.jpg") << 404;
        QTest::newRow("backslash") << QStringLiteral("/storage/v1/object/note-assets/%U/a%5Cb") << 400;
        QTest::newRow("empty segment") << QStringLiteral("/storage/v1/object/note-assets/%U//x") << 400;
    }

    void badNamesAndBucketsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        path.replace(QStringLiteral("%U"), ada.userId);
        QCOMPARE(service.send("POST", path, "x", ada.accessToken).status, status);
    }

    void signingNeedsAPositiveLifetime()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const QString name = ada.userId + QStringLiteral("/a.jpg");
        service.send("POST", QStringLiteral("/storage/v1/object/note-assets/") + name, "x", ada.accessToken);
        const QString sign = QStringLiteral("/storage/v1/object/sign/note-assets/") + name;
        QCOMPARE(service.send("POST", sign, R"({"expiresIn":0})", ada.accessToken).status, 400);
        QCOMPARE(service.send("POST", sign, R"({"oops":1})", ada.accessToken).status, 400);
        QCOMPARE(service.send("POST", sign, "not json", ada.accessToken).status, 400);
    }
};

QTEST_GUILESS_MAIN(LocalServiceStorageTest)
#include "tst_localservice_storage.moc"
