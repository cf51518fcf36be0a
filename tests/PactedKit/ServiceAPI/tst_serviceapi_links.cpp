#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;

namespace {
const QString kPreview = QStringLiteral("/svc/api/links/preview");
const QString kReports = QStringLiteral("/svc/api/bug-reports");
} // namespace

class ServiceAPILinksTest : public QObject, ServiceAPITestState {
    Q_OBJECT
private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void previewOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // "preview:<title>", "none", "disabled", "decoder"
        QTest::newRow("ok bare") << 200 << QByteArray(R"({"ok":true})") << "preview:";
        QTest::newRow("ok with code") << 200 << QByteArray(R"({"ok":true,"code":"disabled","title":"T","finalUrl":"x"})")
                                      << "preview:T";
        QTest::newRow("not ok") << 200 << QByteArray(R"({"ok":false})") << "none";
        QTest::newRow("disabled") << 200 << QByteArray(R"({"ok":false,"code":"disabled"})") << "disabled";
        QTest::newRow("Disabled") << 200 << QByteArray(R"({"ok":false,"code":"Disabled"})") << "none";
        QTest::newRow("404") << 404 << QByteArray(R"({"error":"x"})") << "disabled";
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"x"})") << "none";
        QTest::newRow("empty body") << 200 << QByteArray() << "decoder";
    }
    void previewOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        m_fixture->on("POST", kPreview, ScriptedResponse::text(status, body, "application/json"));
        auto r = runTask(CaptureAPI::linkPreview("https://example.com/a?b=1"));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"url", "https://example.com/a?b=1"}}));
        QString got;
        if (r)
            got = *r ? "preview:" + (*r)->title.value_or(QString()) : QString("none");
        else if (std::holds_alternative<LinkPreviewClientError>(r.error()))
            got = "disabled";
        else if (std::holds_alternative<JSONDecodingError>(std::get<ServiceFailure>(r.error())))
            got = "decoder";
        QCOMPARE(got, outcome);
        QCOMPARE(PactedApiErrorLog::shared().count(), status == 200 ? 0 : 1);
    }

    void previewWithoutSessionIsNone()
    {
        (void)Supa::storage().removeValue(Supa::storageKey());
        auto r = runTask(CaptureAPI::linkPreview("https://example.com"));
        QVERIFY(r && !*r);
        QCOMPARE(m_fixture->requestCount(), 0);
    }

    void bugReports()
    {
        const json report = json::parse(R"({"clientReportId":"r1","body":"It broke","attachments":[]})");
        m_fixture->on("POST", kReports, ScriptedResponse::json(201, {{"ok", true}, {"id", "br_1"}}));
        auto lease = CaptureAPIRequestLease::current().value();
        auto r = runTask(CaptureAPI::submitBugReport(report, lease));
        QCOMPARE(r.value(), (BugReportSubmitResponse{true, "br_1"}));
        QCOMPARE(m_fixture->lastRequest().json(), report);
        m_fixture->on("POST", kReports, ScriptedResponse::json(200, {{"ok", false}, {"id", "br_2"}}));
        QCOMPARE(runTask(CaptureAPI::submitBugReport(report, lease))->ok, false);
        m_fixture->on("POST", kReports, ScriptedResponse::json(413, {{"error", "too big"}}));
        QCOMPARE(description(runTask(CaptureAPI::submitBugReport(report, lease)).error()), QString("The server returned 413."));
        m_fixture->on("POST", kReports, ScriptedResponse::json(200, {{"ok", true}}));
        QCOMPARE(description(runTask(CaptureAPI::submitBugReport(report, lease)).error()),
                 QString("The server response could not be read."));
    }

    void appOpenStates()
    {
        QCOMPARE(AppOpenStates::allCases(), (QList<AppOpenState>{AppOpenState::active, AppOpenState::inactive, AppOpenState::background}));
        for (auto state : AppOpenStates::allCases())
            QCOMPARE(AppOpenStates::lookup(AppOpenStates::rawValue(state)), std::optional(state));
        for (const char *text : {"Active", " active", "backgroun", "", "foreground"})
            QVERIFY(!AppOpenStates::lookup(QString::fromLatin1(text)));
    }
};

QTEST_GUILESS_MAIN(ServiceAPILinksTest)
#include "tst_serviceapi_links.moc"
