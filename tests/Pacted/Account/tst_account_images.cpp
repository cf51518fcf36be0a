// Avatar and problem-report images made from real files: orientation applied,
// bounded sizes, no metadata carried over, and bytes that are no image refused
// with a clear reason. Uploads go to the local service's storage.

#include "Pacted/Account/ImagePreparation.h"
#include "Pacted/Account/StorageUpload.h"
#include "PactedKit/Session/Supa.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;
namespace IP = pacted::ImagePreparation;

namespace {

// A picture whose top half is red and bottom half blue, written with the
// given orientation tag, text and format.
QByteArray picture(QSize size, const char *format = "jpeg",
                   QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone,
                   const QString &comment = {}, bool transparentHalf = false)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), size.height() / 2), transparentHalf ? QColor(Qt::transparent) : QColor(Qt::red));
    p.fillRect(QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2), Qt::blue);
    p.end();
    if (!comment.isEmpty())
        image.setText(QStringLiteral("Description"), comment);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(orientation);
    if (!comment.isEmpty())
        writer.setText(QStringLiteral("Description"), comment);
    writer.write(image);
    return bytes;
}

bool isReddish(QRgb c) { return qRed(c) > 180 && qBlue(c) < 90; }
bool isBluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }

} // namespace

class TestImages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }

    void sizesAreBoundedAndNeverEnlarged_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("avatar");
        QTest::addColumn<QSize>("feedback");
        QTest::newRow("huge photo") << QSize(4032, 3024) << QSize(1024, 768) << QSize(1600, 1200);
        QTest::newRow("within both") << QSize(600, 400) << QSize(600, 400) << QSize(600, 400);
        QTest::newRow("between the bounds") << QSize(1200, 800) << QSize(1024, 683) << QSize(1200, 800);
        QTest::newRow("tiny") << QSize(1, 1) << QSize(1, 1) << QSize(1, 1);
    }

    void sizesAreBoundedAndNeverEnlarged()
    {
        QFETCH(QSize, stored);
        QFETCH(QSize, avatar);
        QFETCH(QSize, feedback);
        const QByteArray bytes = picture(stored);
        const auto a = IP::prepareAvatar(bytes);
        QVERIFY(a);
        QCOMPARE(a->image.size(), avatar);
        QCOMPARE(IP::decode(a->jpeg)->size(), avatar);
        const auto f = IP::sanitizeFeedbackImage(bytes);
        QVERIFY(f);
        QCOMPARE(IP::decode(f->jpeg)->size(), feedback);
    }

    void aRotatedPhotoComesOutUpright()
    {
        // Stored 400 x 200, red on top; the tag says "turn 90 degrees clockwise".
        const QByteArray bytes = picture(QSize(400, 200), "jpeg", QImageIOHandler::TransformationRotate90);
        QCOMPARE(IP::uprightSize(bytes), std::optional(QSize(200, 400)));
        const auto prepared = IP::prepareAvatar(bytes);
        QVERIFY(prepared);
        const QImage upright = *IP::decode(prepared->jpeg);
        QCOMPARE(upright.size(), QSize(200, 400));
        // After the turn the red half is on the right and the blue on the left.
        QVERIFY(isReddish(upright.pixel(180, 200)));
        QVERIFY(isBluish(upright.pixel(20, 200)));
        // The output records no orientation: read with the tag honoured, it stays as it is.
        QBuffer buffer;
        buffer.setData(prepared->jpeg);
        QImageReader reader(&buffer);
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
    }

    void nothingOfTheFilesMetadataIsCarried()
    {
        const QByteArray bytes = picture(QSize(300, 200), "jpeg", QImageIOHandler::TransformationRotate180,
                                         QStringLiteral("taken at 51.5007N 0.1246W"));
        QVERIFY(bytes.contains("51.5007N"));
        for (const auto &prepared : {IP::prepareAvatar(bytes), IP::sanitizeFeedbackImage(bytes)}) {
            QVERIFY(prepared);
            QVERIFY(!prepared->jpeg.contains("51.5007N"));
            QVERIFY(!prepared->jpeg.contains("Exif"));
        }
    }

    void transparencyBecomesWhite()
    {
        const auto prepared = IP::sanitizeFeedbackImage(picture(QSize(100, 100), "png", {}, {}, true));
        QVERIFY(prepared);
        const QImage decoded = *IP::decode(prepared->jpeg);
        const QRgb top = decoded.pixel(50, 10);
        QVERIFY2(qRed(top) > 240 && qGreen(top) > 240 && qBlue(top) > 240, "the transparent half is white");
        QVERIFY(isBluish(decoded.pixel(50, 90)));
    }

    void bytesThatAreNoImageAreRefusedWithAReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("just some words, not a picture");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a truncated JPEG") << picture(QSize(200, 200)).left(40);
    }

    void bytesThatAreNoImageAreRefusedWithAReason()
    {
        QFETCH(QByteArray, bytes);
        const auto avatar = IP::prepareAvatar(bytes);
        QVERIFY(!avatar);
        QVERIFY(!IP::description(avatar.error()).isEmpty());
        QVERIFY(!IP::sanitizeFeedbackImage(bytes));
        QCOMPARE(IP::decode(bytes), std::nullopt);
    }

    void feedbackQualitiesStepDown()
    {
        QCOMPARE(IP::feedbackQualities(), (QList<double>{0.82, 0.67, 0.52, 0.37}));
    }

    void uploadsGoIntoTheOwnersFolderAsNewObjects()
    {
        test::TempHome home;
        LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        const QByteArray jpeg = IP::prepareAvatar(picture(QSize(64, 64)))->jpeg;
        const QUuid stranger = QUuid::createUuid();

        // Nobody signed in: nothing is sent.
        auto refused = QCoro::waitFor(StorageUpload::uploadAvatar(jpeg, stranger));
        QVERIFY(!refused);
        QCOMPARE(std::get<StorageUploadError>(refused.error()).kind, StorageUploadError::Kind::notSignedIn);
        QCOMPARE(service.control().journal(QStringLiteral("/storage")).size(), 0u);

        // Ada signs in (the client reads the stored session when it starts).
        Supa::resetForTesting();
        const auto session = service.control().signIn(QStringLiteral("ada@example.com"));
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        Supa::setSecretStoreForTesting(secrets);
        const QUuid user = QUuid::fromString(session.userId);

        auto other = QCoro::waitFor(StorageUpload::uploadAvatar(jpeg, stranger));
        QVERIFY(!other); // the session is somebody else's
        const auto first = QCoro::waitFor(StorageUpload::uploadAvatar(jpeg, user));
        const auto second = QCoro::waitFor(StorageUpload::uploadAvatar(jpeg, user));
        QVERIFY(first && second);
        QCOMPARE(first->size(), 77);
        QVERIFY(first->startsWith(session.userId.toLower() + QLatin1Char('/')));
        QVERIFY(first->endsWith(QStringLiteral(".jpg")));
        QCOMPARE(*first, first->toLower());
        QVERIFY(*first != *second);
        const auto stored1 = service.send("GET", QStringLiteral("/storage/v1/object/note-assets/") + *first, {},
                                          session.accessToken);
        QCOMPARE(stored1.status, 200);
        QCOMPARE(stored1.body, jpeg);
        const auto journal = service.control().journal(QStringLiteral("/storage/v1/object/note-assets/"));
        QCOMPARE(journal[0]["headers"].value("x-upsert", ""), std::string("false"));
        QCOMPARE(journal[0]["headers"].value("content-type", ""), std::string("image/jpeg"));

        const auto feedback = QCoro::waitFor(StorageUpload::uploadFeedbackImage(jpeg, MacAccountScope{user, 1}));
        QVERIFY(feedback);
        QCOMPARE(feedback->mime, QStringLiteral("image/jpeg"));
        QCOMPARE(feedback->bytes, qint64(jpeg.size()));
        QCOMPARE(service.send("GET", QStringLiteral("/storage/v1/object/feedback-assets/") + feedback->storagePath, {},
                              session.accessToken)
                     .status,
                 200);

        // A refusal of the service carries its status.
        service.control().addFault({{"method", "POST"}, {"prefix", true},
                                    {"path", "/storage/v1/object/note-assets/"}, {"nth", 1}, {"times", 0},
                                    {"action", "status"}, {"status", 409}, {"body", {{"error", "Duplicate"}}}});
        const auto conflict = QCoro::waitFor(StorageUpload::uploadAvatar(jpeg, user));
        QVERIFY(!conflict);
        QCOMPARE(std::get<StorageUploadError>(conflict.error()).status, 409);
        Supa::resetForTesting();
    }
};

QTEST_GUILESS_MAIN(TestImages)
#include "tst_account_images.moc"
