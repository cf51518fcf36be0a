#include "PactedKit/Session/PrivateStorageAsset.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using Ref = PrivateStorageAssetReference;
using AE = PrivateStorageAssetAPI::AssetError;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QString IMG = QStringLiteral("3f2a9c1e-0b7d-4e5a-9c1f-2b3d4e5f6a7b.jpg");
AE errorOf(const tl::expected<QUrl, PrivateStorageAssetAPI::Failure> &r)
{
    return std::get<PrivateStorageAssetAPI::SignFailure>(r.error()).error;
}
} // namespace

class AssetsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup()
    {
        Supa::resetForTesting();
        m_home.reset();
    }

    void canonicalForm()
    {
        const auto r = Ref::parse("  pacted-asset://AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/" + IMG.toUpper() + " ");
        QVERIFY(r);
        QCOMPARE(r->path, "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG);
        QCOMPARE(*r->assetURLString(), "pacted-asset://aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG);
        QCOMPARE(*Ref::parse(*r->assetURLString()), *r);
    }

    void refusedTexts_data()
    {
        QTest::addColumn<QString>("text");
        const QString owner = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
        QTest::newRow("port") << "pacted-asset://" + owner + ":8080/" + IMG;
        QTest::newRow("user") << "pacted-asset://u@" + owner + "/" + IMG;
        QTest::newRow("query") << "pacted-asset://" + owner + "/" + IMG + "?x=1";
        QTest::newRow("fragment") << "pacted-asset://" + owner + "/" + IMG + "#f";
        QTest::newRow("host not uuid") << "pacted-asset://host/" + IMG;
        QTest::newRow("two segments") << "pacted-asset://" + owner + "/a/" + IMG;
        QTest::newRow("not uuid file") << "pacted-asset://" + owner + "/photo.jpg";
        QTest::newRow("one segment") << owner;
        QTest::newRow("empty segment") << owner + "//x.png";
        QTest::newRow("dot") << owner + "/./x.png";
        QTest::newRow("dotdot") << owner + "/../x.png";
        QTest::newRow("leading slash") << "/" + owner + "/x.png";
        QTest::newRow("question") << owner + "/x?.png";
        QTest::newRow("space") << owner + "/x y.png";
        QTest::newRow("ftp") << "ftp://host/file.jpg";
    }
    void refusedTexts()
    {
        QFETCH(QString, text);
        QVERIFY(!Ref::parse(text));
    }

    void plainPathsAndLegacy()
    {
        const auto plain = Ref::parse("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/folder/pic.png");
        QVERIFY(plain);
        QCOMPARE(plain->path, QString("AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/folder/pic.png"));
        QVERIFY(!plain->assetURLString());
        const auto legacy = Ref::parse("HTTPS://example.com/a.jpg");
        QCOMPARE(legacy->kind, Ref::Kind::legacyRemoteURL);
        QVERIFY(!legacy->ownerID());
    }

    void trustedTransport()
    {
        const QUrl local("http://127.0.0.1:5400");
        QVERIFY(PrivateStorageAssetAPI::isTrustedTransport(QUrl("http://127.0.0.1:5400/storage/x"), local));
        QVERIFY(!PrivateStorageAssetAPI::isTrustedTransport(QUrl("http://127.0.0.1:5401/storage/x"), local));
        QVERIFY(!PrivateStorageAssetAPI::isTrustedTransport(QUrl("http://p.test/x"), QUrl("http://p.test")));
        QVERIFY(PrivateStorageAssetAPI::isTrustedTransport(QUrl("https://any.test/x"), local));
    }

    void vetting()
    {
        const QUrl base("https://proj.supabase.co");
        auto ok = PrivateStorageAssetAPI::vet(QUrl("https://proj.supabase.co/storage/v1/object/sign/note-assets/aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG + "?token=t"), base, std::nullopt);
        QVERIFY(ok);
        QCOMPARE(*ok->owner, A);
        QCOMPARE(PrivateStorageAssetAPI::vet(QUrl("https://proj.supabase.co/storage/v1/object/sign/note-assets/aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG + "?token=t&x=1"), base, std::nullopt).error().error, AE::untrustedLegacyOrigin);
        QCOMPARE(PrivateStorageAssetAPI::vet(QUrl("https://proj.supabase.co/storage/v1/object/sign/note-assets/aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG + "?token="), base, std::nullopt).error().error, AE::untrustedLegacyOrigin);
        QVERIFY(PrivateStorageAssetAPI::vet(QUrl("https://pacted.app/onboarding/seed-1.png"), base, std::nullopt));
        QVERIFY(!PrivateStorageAssetAPI::vet(QUrl("https://pacted.app:8443/onboarding/seed-1.png"), base, std::nullopt));
        QVERIFY(!PrivateStorageAssetAPI::vet(QUrl("https://pacted.app/onboarding/seed-1.png?x=1"), base, std::nullopt));
        QVERIFY(!PrivateStorageAssetAPI::vet(QUrl("https://pacted.app/onboarding/a/b.png"), base, std::nullopt));
    }

    void signing()
    {
        HttpFixture fixture;
        QVERIFY(fixture.listen());
        auto secrets = std::make_shared<InMemorySecretStore>();
        configureFor(fixture, secrets);
        const QString reference = "pacted-asset://aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG;
        QCOMPARE(errorOf(runTask(PrivateStorageAssetAPI::signedURL(reference, "other", std::nullopt))), AE::invalidReference);
        QCOMPARE(errorOf(runTask(PrivateStorageAssetAPI::signedURL(reference, "note-assets", QUuid::createUuid()))), AE::ownerMismatch);
        QCOMPARE(errorOf(runTask(PrivateStorageAssetAPI::signedURL(reference, "note-assets", std::nullopt))), AE::notSignedIn);
        plantSession(*secrets, sessionJson(A, 600));
        const QString signPath = "/storage/v1/object/sign/note-assets/aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG;
        fixture.on("POST", signPath, ScriptedResponse::json(200, {{"signedURL", ("/object/sign/note-assets/aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG + "?token=abc").toStdString()}}));
        auto url = runTask(PrivateStorageAssetAPI::signedURL(reference, "note-assets", A));
        QVERIFY(url);
        QCOMPARE(url->path(), "/storage/v1/object/sign/note-assets/aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG);
        const auto req = fixture.lastRequest();
        QCOMPARE(req.json(), nlohmann::json({{"expiresIn", 300}}));
        QCOMPARE(req.header("apikey"), QByteArray("anon-key"));
        fixture.on("POST", signPath, ScriptedResponse::json(200, {{"signedURL", "object/sign/note-assets/aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/" + IMG.toStdString() + "?token=abc"}}));
        QVERIFY(runTask(PrivateStorageAssetAPI::signedURL(reference, "note-assets", A)));
        fixture.on("POST", signPath, ScriptedResponse::json(403, {{"error", "no"}}));
        auto refused = runTask(PrivateStorageAssetAPI::signedURL(reference, "note-assets", A));
        QCOMPARE(std::get<PrivateStorageAssetAPI::SignFailure>(refused.error()), (PrivateStorageAssetAPI::SignFailure{AE::signFailed, 403}));
        fixture.on("POST", signPath, ScriptedResponse::json(200, {{"signedURL", 5}}));
        QCOMPARE(errorOf(runTask(PrivateStorageAssetAPI::signedURL(reference, "note-assets", A))), AE::malformedResponse);
        fixture.on("POST", signPath, ScriptedResponse::json(200, {{"signedURL", "https://evil.test/x.jpg?token=1"}}));
        QCOMPARE(errorOf(runTask(PrivateStorageAssetAPI::signedURL(reference, "note-assets", A))), AE::crossOriginResponse);
        const QString png = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa/folder/pic.png";
        fixture.on("POST", "/storage/v1/object/sign/note-assets/" + png,
                   ScriptedResponse::json(200, {{"signedURL", "/object/sign/note-assets/" + png.toStdString() + "?token=1"}}));
        QCOMPARE(errorOf(runTask(PrivateStorageAssetAPI::signedURL(png, "note-assets", std::nullopt))), AE::untrustedLegacyOrigin);
    }
};

QTEST_GUILESS_MAIN(AssetsTest)
#include "tst_session_assets.moc"
