// Storage and edge functions against the loopback fixture.

#include <QtCore/QTemporaryFile>
#include <QtTest/QTest>

#include "PactedKit/Backend/Storage.h"
#include "tests/PactedKit/Backend/BackendTestSupport.h"

using namespace pacted::backend;
using namespace pacted::backend::testing;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;

class TestBackendStorage : public QObject {
    Q_OBJECT

    HttpFixture fx;
    ClientSetup s;

private slots:
    void initTestCase()
    {
        QVERIFY(fx.listen());
        s.make(fx.baseUrl());
        s.storeSession(QStringLiteral("acc"), QStringLiteral("ref"), 3600);
    }

    void init() { fx.reset(); }

    void uploadBytes()
    {
        fx.on("POST", "/storage/v1/object/task-uploads/*",
              ScriptedResponse::json(200, {{"Key", "task-uploads/u1/a b.jpg"}, {"Id", "obj-1"}}));
        FileOptions options;
        options.contentType = QStringLiteral("image/jpeg");
        auto result = await(s.client->storage(QStringLiteral("task-uploads"))
                                .upload(QStringLiteral("/u1//a b.jpg"), QByteArray("JPEGDATA"), options));
        QVERIFY(result);
        QCOMPARE(result->path, QStringLiteral("u1/a b.jpg"));
        QCOMPARE(result->id, QStringLiteral("obj-1"));
        QCOMPARE(result->fullPath, QStringLiteral("task-uploads/u1/a b.jpg"));
        const auto r = fx.lastRequest();
        QCOMPARE(r.path, QStringLiteral("/storage/v1/object/task-uploads/u1/a b.jpg"));
        QCOMPARE(r.rawPath, QByteArray("/storage/v1/object/task-uploads/u1/a%20b.jpg"));
        QCOMPARE(r.header("Content-Type"), QByteArray("image/jpeg"));
        QCOMPARE(r.header("Cache-Control"), QByteArray("max-age=3600"));
        QCOMPARE(r.header("x-upsert"), QByteArray("false"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer acc"));
        QCOMPARE(r.body, QByteArray("JPEGDATA"));
    }

    void uploadProgressReachesTheTotal()
    {
        fx.on("POST", "/storage/v1/object/b/*", ScriptedResponse::json(200, {{"Key", "b/big"}, {"Id", "x"}}));
        const QByteArray data(3 * 1024 * 1024, 'x');
        QList<QPair<qint64, qint64>> progress;
        TransferControl control;
        control.progress = [&](qint64 done, qint64 total) { progress.append({done, total}); };
        FileOptions options;
        options.upsert = true;
        auto result = await(s.client->storage(QStringLiteral("b")).upload(QStringLiteral("big"), data, options, control));
        QVERIFY(result);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first, qint64(data.size()));
        QCOMPARE(progress.last().second, qint64(data.size()));
        for (int i = 1; i < progress.size(); ++i)
            QVERIFY(progress.at(i).first >= progress.at(i - 1).first);
        QCOMPARE(fx.lastRequest().body.size(), data.size());
        QCOMPARE(fx.lastRequest().header("x-upsert"), QByteArray("true"));
    }

    void cancelledUpload()
    {
        fx.on("POST", "/storage/v1/object/b/*", ScriptedResponse::json(200, {{"Key", "b/x"}}).withDelay(3000));
        CancelToken token;
        TransferControl control;
        control.cancel = token;
        connect(&fx, &HttpFixture::requestReceived, this, [&] { token.cancel(); });
        auto result = await(s.client->storage(QStringLiteral("b")).upload(QStringLiteral("x"), QByteArray(1000, 'y'), {}, control));
        disconnect(&fx, &HttpFixture::requestReceived, this, nullptr);
        QVERIFY(!result);
        QVERIFY(result.error().isCancelled());
    }

    void cancelFromTheProgressCallback()
    {
        fx.on("POST", "/storage/v1/object/b/*", ScriptedResponse::json(200, {{"Key", "b/x"}}));
        CancelToken token;
        TransferControl control;
        control.cancel = token;
        control.progress = [&](qint64 done, qint64) {
            if (done > 0)
                token.cancel();
        };
        auto result = await(s.client->storage(QStringLiteral("b")).upload(QStringLiteral("x"), QByteArray(8 * 1024 * 1024, 'y'), {}, control));
        QVERIFY(!result);
        QVERIFY(result.error().isCancelled());
    }

    void uploadFileStreamsFromDisk()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(QByteArray(200000, 'z'));
        file.flush();
        fx.on("POST", "/storage/v1/object/feedback-assets/*", ScriptedResponse::json(200, {{"Key", "feedback-assets/f"}, {"Id", "1"}}));
        auto result = await(s.client->storage(QStringLiteral("feedback-assets")).uploadFile(QStringLiteral("f"), file.fileName()));
        QVERIFY(result);
        QCOMPARE(fx.lastRequest().body, QByteArray(200000, 'z'));
        QCOMPARE(fx.lastRequest().header("Content-Length"), QByteArray("200000"));
    }

    void uploadOfAMissingFileFailsBeforeAnyRequest()
    {
        auto result = await(s.client->storage(QStringLiteral("b")).uploadFile(QStringLiteral("f"), QStringLiteral("/nonexistent/file")));
        QVERIFY(!result);
        QVERIFY(result.error().transportCode().has_value());
        QCOMPARE(fx.requestCount(), 0);
    }

    void uploadRefusedByTheService()
    {
        fx.on("POST", "/storage/v1/object/b/*",
              ScriptedResponse::json(409, {{"statusCode", "409"}, {"error", "Duplicate"}, {"message", "The resource already exists"}}));
        auto result = await(s.client->storage(QStringLiteral("b")).upload(QStringLiteral("x"), "d"));
        QVERIFY(!result);
        QCOMPARE(result.error().httpStatus(), 409);
        QCOMPARE(result.error().description(), QStringLiteral("The resource already exists"));
    }

    void downloadWithProgress()
    {
        fx.on("GET", "/storage/v1/object/note-assets/u/1.jpg", ScriptedResponse::text(200, QByteArray(50000, 'p'), "image/jpeg"));
        qint64 last = 0;
        TransferControl control;
        control.progress = [&](qint64 done, qint64) { last = done; };
        auto result = await(s.client->storage(QStringLiteral("note-assets")).download(QStringLiteral("u/1.jpg"), control));
        QVERIFY(result);
        QCOMPARE(result->size(), 50000);
        QCOMPARE(last, qint64(50000));
        fx.on("GET", "/storage/v1/object/note-assets/u/2.jpg", ScriptedResponse::json(404, {{"message", "Object not found"}}));
        auto missing = await(s.client->storage(QStringLiteral("note-assets")).download(QStringLiteral("u/2.jpg")));
        QVERIFY(!missing);
        QCOMPARE(missing.error().httpStatus(), 404);
    }

    void signedUrl()
    {
        fx.on("POST", "/storage/v1/object/sign/note-assets/u/1.jpg",
              ScriptedResponse::json(200, {{"signedURL", "/object/sign/note-assets/u/1.jpg?token=abc.def"}}));
        auto url = await(s.client->storage(QStringLiteral("note-assets")).createSignedUrl(QStringLiteral("u/1.jpg"), 300));
        QVERIFY(url);
        QCOMPARE(url->toString(), fx.baseUrl().toString() + QStringLiteral("/storage/v1/object/sign/note-assets/u/1.jpg?token=abc.def"));
        QVERIFY(fx.lastRequest().json() == (nlohmann::json{{"expiresIn", 300}}));

        fx.on("POST", "/storage/v1/object/sign/note-assets/u/2.jpg", ScriptedResponse::json(200, {{"other", 1}}));
        auto bad = await(s.client->storage(QStringLiteral("note-assets")).createSignedUrl(QStringLiteral("u/2.jpg"), 300));
        QVERIFY(!bad && bad.error().is<DecodingError>());
    }

    void removeObjects()
    {
        fx.on("DELETE", "/storage/v1/object/task-uploads", ScriptedResponse::json(200, nlohmann::json::array({{{"name", "a"}}})));
        auto removed = await(s.client->storage(QStringLiteral("task-uploads")).remove({QStringLiteral("u/a.pdf"), QStringLiteral("/u/b.pdf")}));
        QVERIFY(removed);
        QCOMPARE(removed->size(), size_t(1));
        QVERIFY(fx.lastRequest().json() == (nlohmann::json{{"prefixes", {"u/a.pdf", "u/b.pdf"}}}));
    }

    void invokeFunction()
    {
        fx.on("POST", "/functions/v1/analyze-meal", ScriptedResponse::json(200, {{"kcal", 512}}));
        auto response = await(s.client->functions().invoke(QStringLiteral("analyze-meal"), {{"text", "soup"}}));
        QVERIFY(response);
        QCOMPARE(response->status, 200);
        QVERIFY(nlohmann::json::parse(response->body.toStdString())["kcal"] == 512);
        const auto r = fx.lastRequest();
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer acc"));
        QCOMPARE(r.header("apikey"), kAnonKey.toUtf8());
        QVERIFY(r.json() == (nlohmann::json{{"text", "soup"}}));

        fx.on("POST", "/functions/v1/broken", ScriptedResponse::json(500, {{"error", "boom"}}));
        auto failed = await(s.client->functions().invoke(QStringLiteral("broken")));
        QVERIFY(!failed);
        QCOMPARE(failed.error().httpStatus(), 500);
        QVERIFY(fx.lastRequest().body.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackendStorage)
#include "tst_backend_storage.moc"
