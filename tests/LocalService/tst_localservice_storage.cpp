// Storage: upload (plain or as a multipart form), download, listing, signed links (one or
// many) whose expiry is checked on use, removal, and the owner's folder rule.

#include "tests/support/LocalServiceFixture.h"

#include <QtTest/QTest>

using pacted::test::LocalServiceFixture;

namespace {
QByteArray body(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }
} // namespace

Q_DECLARE_METATYPE(nlohmann::json)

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

    void anotherPersonsObjectIsNotFoundAndTheirFolderNotWritable_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");      // before the bucket
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::newRow("download") << QByteArray("GET") << QStringLiteral("/object/") << QStringLiteral("bob") << 404;
        QTest::newRow("download with the anon key alone") << QByteArray("GET") << QStringLiteral("/object/") << QString() << 404;
        QTest::newRow("authenticated download") << QByteArray("GET") << QStringLiteral("/object/authenticated/") << QStringLiteral("bob")
                                                << 404;
        QTest::newRow("head") << QByteArray("HEAD") << QStringLiteral("/object/") << QStringLiteral("bob") << 404;
        QTest::newRow("signing") << QByteArray("POST") << QStringLiteral("/object/sign/") << QStringLiteral("bob") << 404;
        QTest::newRow("upload") << QByteArray("POST") << QStringLiteral("/object/") << QStringLiteral("bob") << 403;
        QTest::newRow("replacing upload") << QByteArray("PUT") << QStringLiteral("/object/") << QStringLiteral("bob") << 403;
    }

    // Row security hides another person's objects: a read answers as for a missing object,
    // so that it does not tell that one exists; writing into their folder is refused.
    void anotherPersonsObjectIsNotFoundAndTheirFolderNotWritable()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QString, who);
        QFETCH(int, status);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        const QString name = QStringLiteral("note-assets/") + ada.userId + QStringLiteral("/a.jpg");
        QCOMPARE(service.send("POST", QStringLiteral("/storage/v1/object/") + name, "ada", ada.accessToken).status, 200);
        const QByteArray bearer = who.isEmpty() ? QByteArray() : bob.accessToken;
        const QByteArray sent = route == QLatin1String("/object/sign/") ? body({{"expiresIn", 60}}) : QByteArray("bob");
        const auto answer = service.send(method, QStringLiteral("/storage/v1") + route + name, sent, bearer);
        QCOMPARE(answer.status, status);
        if (status == 404 && method != "HEAD") {
            // The same answer as for an object that was never there.
            const QString missing = QStringLiteral("note-assets/") + bob.userId + QStringLiteral("/never.jpg");
            const auto never = service.send(method, QStringLiteral("/storage/v1") + route + missing, sent, bob.accessToken);
            QCOMPARE(answer.json(), never.json());
            QCOMPARE(answer.json()["message"], "Object not found");
        }
        QCOMPARE(service.send("GET", QStringLiteral("/storage/v1/object/") + name, {}, ada.accessToken).body, QByteArray("ada"));
    }

    void multipartUploadsStoreTheFilePart_data()
    {
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<QByteArray>("partType");
        QTest::addColumn<QByteArray>("storedType");
        QTest::newRow("a Blob (empty field name)") << QByteArray("form-data; name=\"\"; filename=\"blob\"") << QByteArray("image/png")
                                                   << QByteArray("image/png");
        QTest::newRow("a named file field") << QByteArray("form-data; name=\"file\"; filename=\"a.png\"") << QByteArray("text/plain")
                                            << QByteArray("text/plain");
        QTest::newRow("a part without a type") << QByteArray("form-data; name=\"\"; filename=\"blob\"") << QByteArray()
                                               << QByteArray("application/octet-stream");
    }

    void multipartUploadsStoreTheFilePart()
    {
        QFETCH(QByteArray, disposition);
        QFETCH(QByteArray, partType);
        QFETCH(QByteArray, storedType);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const QByteArray file("\x89PNG\r\n\x1a\n--not a boundary\r\n");
        const QByteArray boundary = "----formdata-7d1f";
        QByteArray form = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n";
        form += "--" + boundary + "\r\nContent-Disposition: " + disposition + "\r\n";
        if (!partType.isEmpty())
            form += "Content-Type: " + partType + "\r\n";
        form += "\r\n" + file + "\r\n--" + boundary + "--\r\n";
        const QString object = QStringLiteral("/storage/v1/object/note-assets/") + ada.userId + QStringLiteral("/pic.png");
        const auto up = service.send("POST", object, form, ada.accessToken,
                                     {{"Content-Type", "multipart/form-data; boundary=" + boundary}, {"x-upsert", "false"}});
        QCOMPARE(up.status, 200);
        const auto down = service.send("GET", object, {}, ada.accessToken);
        QCOMPARE(down.body, file);
        QCOMPARE(down.header("Content-Type"), storedType);
        // A form without a file stores nothing.
        const QByteArray empty = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n--" + boundary + "--\r\n";
        const auto refused = service.send("POST", object + QStringLiteral(".2"), empty, ada.accessToken,
                                          {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
        QCOMPARE(refused.status, 400);
        QCOMPARE(service.send("GET", object + QStringLiteral(".2"), {}, ada.accessToken).status, 404);
    }

    void listAnswersTheFoldersEntries_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<nlohmann::json>("options");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("own folder") << QStringLiteral("ADA") << nlohmann::json::object()
                                    << QStringList{"a.png", "b.txt", "docs"} << QStringList{"docs"};
        QTest::newRow("trailing slash") << QStringLiteral("ADA/") << nlohmann::json::object()
                                        << QStringList{"a.png", "b.txt", "docs"} << QStringList{"docs"};
        QTest::newRow("sub-folder") << QStringLiteral("ADA/docs") << nlohmann::json::object() << QStringList{"c.pdf"} << QStringList{};
        QTest::newRow("bucket root shows only one's own folder") << QString() << nlohmann::json::object() << QStringList{"ADA"}
                                                                 << QStringList{"ADA"};
        QTest::newRow("another's folder is empty") << QStringLiteral("BOB") << nlohmann::json::object() << QStringList{} << QStringList{};
        QTest::newRow("search") << QStringLiteral("ADA") << nlohmann::json({{"search", "B"}}) << QStringList{"b.txt"} << QStringList{};
        QTest::newRow("descending, paged") << QStringLiteral("ADA")
                                           << nlohmann::json({{"limit", 2}, {"offset", 1}, {"sortBy", {{"column", "name"}, {"order", "desc"}}}})
                                           << QStringList{"b.txt", "a.png"} << QStringList{};
    }

    void listAnswersTheFoldersEntries()
    {
        QFETCH(QString, prefix);
        QFETCH(nlohmann::json, options);
        QFETCH(QStringList, names);
        QFETCH(QStringList, folders);
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        const QString base = QStringLiteral("/storage/v1/object/note-assets/");
        QCOMPARE(service.send("POST", base + ada.userId + QStringLiteral("/b.txt"), "bee", ada.accessToken, {{"Content-Type", "text/plain"}}).status,
                 200);
        QCOMPARE(service.send("POST", base + ada.userId + QStringLiteral("/a.png"), "a", ada.accessToken, {{"Content-Type", "image/png"}}).status,
                 200);
        QCOMPARE(service.send("POST", base + ada.userId + QStringLiteral("/docs/c.pdf"), "c", ada.accessToken).status, 200);
        QCOMPARE(service.send("POST", base + bob.userId + QStringLiteral("/secret.txt"), "s", bob.accessToken).status, 200);
        prefix.replace(QStringLiteral("ADA"), ada.userId).replace(QStringLiteral("BOB"), bob.userId);
        names.replaceInStrings(QStringLiteral("ADA"), ada.userId);
        folders.replaceInStrings(QStringLiteral("ADA"), ada.userId);
        nlohmann::json request = {{"prefix", prefix.toStdString()}, {"limit", 100}, {"offset", 0},
                                  {"sortBy", {{"column", "name"}, {"order", "asc"}}}};
        request.update(options);
        const auto answer = service.send("POST", QStringLiteral("/storage/v1/object/list/note-assets"), body(request), ada.accessToken);
        QCOMPARE(answer.status, 200);
        QStringList listed;
        for (const auto& entry : answer.json()) {
            const QString name = QString::fromStdString(entry["name"].get<std::string>());
            listed << name;
            if (folders.contains(name)) {
                QVERIFY(entry["id"].is_null());
                QVERIFY(entry["metadata"].is_null());
            } else {
                QVERIFY(entry["id"].is_string());
                QVERIFY(entry["metadata"]["size"].is_number_integer());
                QVERIFY(entry["metadata"]["mimetype"].is_string());
            }
        }
        QCOMPARE(listed, names);
    }

    void listedFilesCarryTheirSizeTypeAndUploadId()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto up = service.send("POST", QStringLiteral("/storage/v1/object/note-assets/") + ada.userId + QStringLiteral("/b.txt"), "bees",
                                     ada.accessToken, {{"Content-Type", "text/plain"}});
        QCOMPARE(up.status, 200);
        const auto listed = service.send("POST", QStringLiteral("/storage/v1/object/list/note-assets"),
                                         body({{"prefix", ada.userId.toStdString()}}), ada.accessToken).json();
        QCOMPARE(listed.size(), 1u);
        QCOMPARE(listed[0]["id"], up.json()["Id"]);
        QCOMPARE(listed[0]["metadata"]["size"], 4);
        QCOMPARE(listed[0]["metadata"]["mimetype"], "text/plain");
        QVERIFY(listed[0]["created_at"].is_string());
        QCOMPARE(service.send("POST", QStringLiteral("/storage/v1/object/list/note-assets"), body({{"limit", 5}}), ada.accessToken).status, 400);
    }

    void manyLinksAreSignedAtOnce()
    {
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        const auto ada = service.control().signIn(QStringLiteral("ada@example.com"));
        const auto bob = service.control().signIn(QStringLiteral("bob@example.com"));
        const QString own = ada.userId + QStringLiteral("/a.txt");
        const QString bobs = bob.userId + QStringLiteral("/b.txt");
        const QString missing = ada.userId + QStringLiteral("/none.txt");
        QCOMPARE(service.send("POST", QStringLiteral("/storage/v1/object/note-assets/") + own, "mine", ada.accessToken).status, 200);
        QCOMPARE(service.send("POST", QStringLiteral("/storage/v1/object/note-assets/") + bobs, "his", bob.accessToken).status, 200);
        const nlohmann::json request = {{"expiresIn", 60}, {"paths", {own.toStdString(), bobs.toStdString(), missing.toStdString()}}};
        const auto answer = service.send("POST", QStringLiteral("/storage/v1/object/sign/note-assets"), body(request), ada.accessToken);
        QCOMPARE(answer.status, 200);
        const auto entries = answer.json();
        QCOMPARE(entries.size(), 3u);
        QCOMPARE(entries[0]["path"], own.toStdString());
        QVERIFY(entries[0]["error"].is_null());
        const QString link = QString::fromStdString(entries[0]["signedURL"].get<std::string>());
        QCOMPARE(service.send("GET", QStringLiteral("/storage/v1") + link, {}, {}, {{"apikey", ""}}).body, QByteArray("mine"));
        for (size_t i : {size_t(1), size_t(2)}) {
            QCOMPARE(entries[i]["path"], request["paths"][i]);
            QVERIFY(entries[i]["signedURL"].is_null());
            QCOMPARE(entries[i]["error"], "Either the object does not exist or you do not have access to it");
        }
        QCOMPARE(service.send("POST", QStringLiteral("/storage/v1/object/sign/note-assets"), body({{"paths", {own.toStdString()}}}),
                              ada.accessToken).status, 400);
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
