// Capture artifact presence against the local service: four owner-scoped existence
// checks at once, the first failure in order decides.

#include "PactedKit/Repositories/CaptureArtifactRepository.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportCaptureTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    QUuid user;

    nlohmann::json row(const QUuid &id, const QString &owner, nlohmann::json extra = nlohmann::json::object())
    {
        extra["id"] = wire::uuidText(id).toStdString();
        extra["user_id"] = owner.toStdString();
        return extra;
    }

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(false);
        const auto session = service->control().signIn(QStringLiteral("ada@example.com"));
        QVERIFY(QCoro::waitFor(Supa::client().auth().refreshSession(QString::fromUtf8(session.refreshToken))));
        user = *wire::parseUuid(session.userId);
    }

    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void presenceOfEachKind()
    {
        const QUuid both = QUuid::createUuid(), foreign = QUuid::createUuid(), nowhere = QUuid::createUuid();
        const QString me = wire::uuidText(user);
        const auto stranger = service->control().signIn(QStringLiteral("bea@example.com"));
        service->control().seed({{"notes", {row(both, me)}},
                                 {"capture_artifact_claims", {row(both, me)}},
                                 {"tasks", {row(foreign, stranger.userId, {{"title", "theirs"}})}}});
        const auto found = QCoro::waitFor(CaptureArtifactRepository::presence(user, both));
        QVERIFY(found);
        QCOMPARE(*found, (CaptureArtifactPresence{false, false, true, true}));
        QVERIFY(found->isPresent());
        const auto theirs = QCoro::waitFor(CaptureArtifactRepository::presence(user, foreign));
        QVERIFY(theirs && !theirs->isPresent());
        const auto none = QCoro::waitFor(CaptureArtifactRepository::presence(user, nowhere));
        QVERIFY(none && !none->isPresent());
    }

    void theFirstFailureInOrderIsTheAnswer()
    {
        PactedApiErrorLog::shared().clear();
        service->control().failNth("GET", QStringLiteral("/rest/v1/events"), 1, 500, {{"message", "events down"}});
        service->control().failNth("GET", QStringLiteral("/rest/v1/notes"), 1, 503, {{"message", "notes down"}});
        const auto answer = QCoro::waitFor(CaptureArtifactRepository::presence(user, QUuid::createUuid()));
        QVERIFY(!answer);
        const auto *pg = std::get<backend::BackendError>(answer.error()).as<backend::PostgrestError>();
        QVERIFY(pg);
        QCOMPARE(pg->message, QStringLiteral("events down"));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0); // only the task check is timed
    }
};

QTEST_GUILESS_MAIN(TransportCaptureTest)
#include "tst_transport_capture.moc"
