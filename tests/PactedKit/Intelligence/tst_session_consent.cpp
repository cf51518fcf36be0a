#include "PactedKit/Intelligence/CloudAIConsent.h"
#include "PactedKit/Intelligence/CloudAICopy.h"
#include "PactedKit/ServiceAPI/ModelImprovementConsent.h"
#include "PactedKit/Support/Settings.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using Verdict = CloudAITodayCardEligibility::Verdict;
using Intent = CloudAIConsentMutationIntent;

Q_DECLARE_METATYPE(pacted::CloudAITodayCardEligibility::Verdict)

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid M = QUuid::fromString(QStringLiteral("12345678-1234-4234-8234-123456789abc"));

Profile consenting()
{
    Profile p;
    p.id = A;
    p.onboarded = true;
    p.cloudAIConsentVersion = 1;
    p.cloudAIConsentedAt = QString("2025-01-01T00:00:00Z");
    p.onDeviceOnly = false;
    p.cloudAIConsentLastMutationID = M;
    return p;
}

Profile plain()
{
    Profile p;
    p.id = A;
    p.onboarded = true;
    return p;
}
} // namespace

class ConsentTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup()
    {
        Supa::resetForTesting();
        m_home.reset();
    }

    void mutationRows()
    {
        const auto grant = CloudAIConsentMutation::row(A, Intent::grant, -3, M, "2025-01-01T00:00:00Z");
        QCOMPARE(grant["consent_version"], 1);
        QCOMPARE(grant["expected_revision"], 0);
        QCOMPARE(grant["intent"], "grant");
        const auto revoke = CloudAIConsentMutation::row(A, Intent::revoke, 4, M, "2025-01-01T00:00:00Z");
        QVERIFY(!revoke.contains("consent_version"));
        const auto write = CloudAIConsentMutation::pendingWrite(A, Intent::grant, 2, M, "t");
        QCOMPARE(write.table, QString("cloud_ai_consent_mutations"));
        QCOMPARE(write.op, QString("insert"));
        QVERIFY(CloudAIConsentMutation::matches(write, A, Intent::grant, M)); // upper-case payload, lower-case ids given
        QVERIFY(CloudAIConsentMutation::matches(write, A, Intent::grant, std::nullopt));
        QVERIFY(!CloudAIConsentMutation::matches(write, A, Intent::revoke, M));
        ConsentWriteFields update = write;
        update.op = "update";
        QVERIFY(!CloudAIConsentMutation::matches(update, A, Intent::grant, M));
    }

    void legacyGuard_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("unsafe");
        QTest::newRow("upsert revision") << "profiles" << "upsert" << QByteArray(R"({"cloud_ai_consent_revision":3})") << true;
        QTest::newRow("update display name") << "profiles" << "update" << QByteArray(R"({"display_name":"x"})") << false;
        QTest::newRow("delete") << "profiles" << "delete" << QByteArray(R"({"on_device_only":true})") << false;
        QTest::newRow("insert with consent") << "profiles" << "insert" << QByteArray(R"({"id":"x","on_device_only":false})") << true;
        QTest::newRow("other table") << "tasks" << "update" << QByteArray(R"({"on_device_only":true})") << false;
    }
    void legacyGuard()
    {
        QFETCH(QString, table);
        QFETCH(QString, op);
        QFETCH(QByteArray, payload);
        QFETCH(bool, unsafe);
        QCOMPARE(CloudAIConsentMutation::isUnsafeLegacyConsentWrite({table, op, nlohmann::json::parse(payload.toStdString())}), unsafe);
        QCOMPARE(CloudAIConsentMutation::unsafeWriteLogLine(1),
                 QString("Blocked 1 unsafe legacy cloud-AI consent write(s); ordered mutation required."));
    }

    void confirmations()
    {
        Profile p = consenting();
        QVERIFY(CloudAIConsentMutation::isGrantConfirmed(p, M));
        p.onDeviceOnly.reset();
        QVERIFY(!CloudAIConsentMutation::isConsentActive(p));
        CloudAIConsentMutationReceipt receipt{M, A, Intent::revoke, true, QString("2025-01-02T00:00:00Z")};
        QVERIFY(CloudAIConsentMutation::isRevocationConfirmed(plain(), receipt, M));
        receipt.applied = false;
        QVERIFY(!CloudAIConsentMutation::isRevocationConfirmed(plain(), receipt, M));
        Profile revoked = plain();
        revoked.onDeviceOnly = true;
        revoked.cloudAIConsentRevokedAt = QString("t");
        revoked.cloudAIConsentLastMutationID = M;
        QVERIFY(CloudAIConsentMutation::isRevocationConfirmed(revoked, std::nullopt, M));
        auto decoded = CloudAIConsentMutationReceipt::fromJson(receipt.toJson());
        QCOMPARE(*decoded, receipt);
    }

    void verdicts_data()
    {
        QTest::addColumn<std::optional<QUuid>>("user");
        QTest::addColumn<std::optional<Profile>>("profile");
        QTest::addColumn<bool>("grantPending");
        QTest::addColumn<Verdict>("verdict");
        const auto now = QDateTime::currentDateTimeUtc();
        QTest::newRow("signed out") << std::optional<QUuid>() << std::optional<Profile>(plain()) << false << Verdict::signedOut;
        Profile other = plain();
        other.id = QUuid::createUuid();
        QTest::newRow("another user's profile") << std::optional<QUuid>(A) << std::optional<Profile>(other) << false << Verdict::profileNotLoaded;
        QTest::newRow("active beats pending") << std::optional<QUuid>(A) << std::optional<Profile>(consenting()) << true << Verdict::consentActive;
        auto progress = [&](const char *key, qint64 hoursAgo) {
            Profile p = plain();
            p.onboarded = false;
            JSONObject o;
            o[QString::fromLatin1(key)] = JSONValue(now.addSecs(-hoursAgo * 3600).toString(Qt::ISODate));
            p.onboardingProgress = o;
            return p;
        };
        QTest::newRow("23 hours") << std::optional<QUuid>(A) << std::optional<Profile>(progress("completed_at", 23)) << false << Verdict::firstSession;
        QTest::newRow("25 hours") << std::optional<QUuid>(A) << std::optional<Profile>(progress("completed_at", 25)) << false << Verdict::show;
        QTest::newRow("future") << std::optional<QUuid>(A) << std::optional<Profile>(progress("completed_at", -2)) << false << Verdict::show;
        Profile notDone = plain();
        notDone.onboarded = false;
        QTest::newRow("onboarding") << std::optional<QUuid>(A) << std::optional<Profile>(notDone) << false << Verdict::onboarding;
        Profile declined = plain();
        declined.onboardingProgress = JSONObject{{QString("cloud_ai_declined_at"), JSONValue(QString("2025-01-01T10:00:00.123Z"))}};
        QTest::newRow("declined") << std::optional<QUuid>(A) << std::optional<Profile>(declined) << false << Verdict::declinedInSetup;
        QTest::newRow("grant pending") << std::optional<QUuid>(A) << std::optional<Profile>(plain()) << true << Verdict::grantPending;
    }
    void verdicts()
    {
        QFETCH(std::optional<QUuid>, user);
        QFETCH(std::optional<Profile>, profile);
        QFETCH(bool, grantPending);
        QFETCH(Verdict, verdict);
        QCOMPARE(CloudAITodayCardEligibility::verdict(user, profile, true, false, false, grantPending, false, false, false,
                                                      QDateTime::currentDateTimeUtc()),
                 verdict);
    }

    void todayCardSession()
    {
        CloudAITodayCardSession s;
        s.markShown(A);
        s.consentSheetAppeared();
        QVERIFY(s.hasEnded(A));
        CloudAITodayCardSession t;
        t.markShown(A);
        t.cardSheetOpened();
        t.consentSheetAppeared();
        QVERIFY(!t.hasEnded(A));
        t.cardSheetClosed();
        t.cardSheetClosed();
        QCOMPARE(t.cardSheetsOpen(), 0);
        t.onboardingFlowAppeared();
        QVERIFY(t.hasEnded(A));
    }

    void receiptFetch()
    {
        HttpFixture fixture;
        QVERIFY(fixture.listen());
        auto secrets = std::make_shared<InMemorySecretStore>();
        configureFor(fixture, secrets);
        plantSession(*secrets, sessionJson(A, 600));
        fixture.on("GET", "/rest/v1/cloud_ai_consent_mutations",
                   ScriptedResponse::json(200, nlohmann::json::array({{{"id", M.toString(QUuid::WithoutBraces).toStdString()},
                                                                       {"user_id", A.toString(QUuid::WithoutBraces).toStdString()},
                                                                       {"intent", "revoke"},
                                                                       {"applied", true},
                                                                       {"processed_at", "2025-01-01T00:00:00Z"}}})));
        auto r = runTask(CloudAIConsentMutation::fetchReceipt(A, M));
        QVERIFY(r && *r);
        QCOMPARE((*r)->intent, Intent::revoke);
        const auto req = fixture.lastRequest();
        QCOMPARE(req.queryValue("select").value_or(""), QString("id,user_id,intent,applied,processed_at"));
        QCOMPARE(req.queryValue("limit").value_or(""), QString("1"));
        fixture.on("GET", "/rest/v1/cloud_ai_consent_mutations", ScriptedResponse::json(200, nlohmann::json::array()));
        auto none = runTask(CloudAIConsentMutation::fetchReceipt(A, M));
        QVERIFY(none && !*none);
    }

    void promptAndDecision()
    {
        int granted = 0, recorded = 0;
        QStringList order;
        CloudAIOneTapPrompt prompt([&] { ++granted; order << "grant"; }, [&] { ++recorded; order << "record"; });
        prompt.showDetails();
        QVERIFY(prompt.showsDetails());
        prompt.allow();
        prompt.allow();
        prompt.decline();
        QCOMPARE(granted, 1);
        QCOMPARE(recorded, 1);
        QCOMPARE(order, QStringList({"record", "grant"}));
        QVERIFY(!prompt.showsDetails());
        CloudAIOneTapPrompt declined([&] { ++granted; }, [] {});
        declined.decline();
        declined.showDetails();
        QVERIFY(!declined.showsDetails());
        QCOMPARE(granted, 1);
        const QUuid upper = QUuid::fromString(QStringLiteral("ABCDEF12-3456-4789-8ABC-DEF123456789"));
        QCOMPARE(CloudAIPromptDecision::key(upper), QString("privacy.cloudAIPrompt.decided.abcdef12-3456-4789-8abc-def123456789"));
        QVERIFY(!CloudAIPromptDecision::isDecided(upper, SettingsStore::standard()));
        CloudAIPromptDecision::markDecided(upper, SettingsStore::standard());
        QVERIFY(CloudAIPromptDecision::isDecided(upper, SettingsStore::standard()));
    }

    void copyAndReceipts()
    {
        using D = CloudAIReceipt::Destination;
        QCOMPARE(CloudAIReceipt::destinations(true, false, true, false), QList<D>{D::today});
        QVERIFY(CloudAIReceipt::destinations(false, true, true, true).isEmpty());
        QCOMPARE(CloudAIReceipt::destinations(true, true, true, true), (QList<D>{D::assistant, D::today, D::tasks}));
        QCOMPARE(CloudAIReceipt::title(D::tasks), QString::fromUtf8("Task suggestions \u00b7 Keep or Dismiss"));
        const auto tiles = CloudAISetupCopy::tiles(true, "desktopcomputer");
        QCOMPARE(tiles.size(), 6);
        QVERIFY(tiles[0].body.contains("Browserbase"));
        QCOMPARE(tiles[5].icon, QString("desktopcomputer"));
        QVERIFY(!CloudAISetupCopy::tiles(false, "x")[0].body.contains("Browserbase"));
        QCOMPARE(CloudAISetupCopy::privacyPolicyURL().path(), QString("/privacy"));
        QCOMPARE(CloudAIOneTapCopy::todayCardLine(), QString("Cloud AI is off. Turn it on for plans and answers."));
    }

    void modelImprovementBodies()
    {
        const ModelImprovementConsentMutationRequest grant{ModelImprovementConsentMutationRequest::Intent::grant, 7, "mac"};
        QCOMPARE(grant.toJson(), nlohmann::json({{"intent", "grant"}, {"purpose", "capture_corrections"}, {"expectedRevision", 7},
                                                 {"consentVersion", 1}, {"noticeVersion", "model-improvement/1"}, {"source", "mac"}}));
        const ModelImprovementConsentMutationRequest revoke{ModelImprovementConsentMutationRequest::Intent::revoke, 7, "mac"};
        QCOMPARE(revoke.toJson(), nlohmann::json({{"intent", "revoke"}, {"purpose", "capture_corrections"}, {"expectedRevision", 7}, {"source", "mac"}}));
        QVERIFY(ModelImprovementConsentStatus::fromJson(nlohmann::json::parse(R"({"enabled":true,"purpose":"p","revision":2})")));
        QVERIFY(!ModelImprovementConsentStatus::fromJson(nlohmann::json::parse(R"({"enabled":true,"purpose":"p"})")));
    }

    void modelImprovementCalls()
    {
        HttpFixture fixture;
        QVERIFY(fixture.listen());
        auto secrets = std::make_shared<InMemorySecretStore>();
        configureFor(fixture, secrets, fixture.url("/svc"));
        plantSession(*secrets, sessionJson(A, 600));
        const QString route = "/svc/api/privacy/model-improvement-consent";
        fixture.on("GET", route, ScriptedResponse::json(200, {{"enabled", false}, {"purpose", "capture_corrections"}, {"revision", 3}}));
        auto lease = *CaptureAPIRequestLease::current();
        auto status = runTask(ModelImprovementConsentContract::fetchStatus(lease));
        QCOMPARE(status->revision, 3);
        fixture.on("POST", route, ScriptedResponse::json(409, {{"error", "revision"}}));
        auto conflict = runTask(ModelImprovementConsentContract::grant(3, "mac", lease));
        QCOMPARE(std::get<CaptureAPIError>(conflict.error()), CaptureAPIError::badStatus(409));
        fixture.on("POST", route, ScriptedResponse::json(200, {{"enabled", true}}));
        auto undecodable = runTask(ModelImprovementConsentContract::grant(3, "mac", lease));
        QCOMPARE(std::get<CaptureAPIError>(undecodable.error()), CaptureAPIError::decoding());
        // The account switches while the answer is in flight: the lease's error, not the 200.
        fixture.setHandler("POST", route, [&](const test::RecordedRequest &) {
            const auto other = sessionJson(QUuid::createUuid(), 600, "other");
            (void)Supa::storage().storeValue(QByteArray::fromStdString(other.dump()), Supa::storageKey());
            return ScriptedResponse::json(200, {{"enabled", true}, {"purpose", "capture_corrections"}, {"revision", 4}});
        });
        auto stale = runTask(ModelImprovementConsentContract::revoke(3, "mac", lease));
        QVERIFY(!stale);
    }
};

QTEST_GUILESS_MAIN(ConsentTest)
#include "tst_session_consent.moc"
