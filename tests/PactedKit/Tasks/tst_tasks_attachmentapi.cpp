#include "PactedKit/Tasks/TaskAskSendBack.h"
#include "PactedKit/Tasks/TaskAttachmentAPI.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using nlohmann::json;

namespace {

const QUuid kUser = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid kTask = QUuid::fromString(QStringLiteral("1b2c3d4e-0000-4000-8000-00000000abcd"));
const QUuid kAttachment = QUuid::fromString(QStringLiteral("5e6f7a8b-0000-4000-8000-00000000ef01"));
const QUuid kAsk = QUuid::fromString(QStringLiteral("9c8b7a6d-0000-4000-8000-0000000000aa"));

QString lowerId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

json attachmentJson()
{
    return json{{"id", lowerId(kAttachment).toStdString()}, {"task_id", lowerId(kTask).toStdString()},
                {"filename", "a.pdf"}, {"content_type", "application/pdf"}, {"byte_size", 10},
                {"created_at", "2024-05-01T09:30:00Z"}};
}

template <class E, class R>
const E *failure(const R &result)
{
    if (result)
        return nullptr;
    return std::get_if<E>(&result.error());
}

} // namespace

class TestTasksAttachmentAPI : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<HttpFixture> m_fixture;
    std::shared_ptr<InMemorySecretStore> m_secrets;
    bool m_current = true;

    CaptureAPIRequestLease lease()
    {
        return CaptureAPIRequestLease(
            kUser, []() -> QCoro::Task<std::optional<QUuid>> { co_return kUser; },
            [this]() -> QCoro::Task<bool> { co_return m_current; });
    }
    QString route(const QString &tail) const { return QStringLiteral("/base/") + tail; }
    QString attachmentsRoute() const
    {
        return route(QStringLiteral("api/tasks/%1/attachments").arg(lowerId(kTask)));
    }

private slots:
    void init()
    {
        m_current = true;
        m_home = std::make_unique<test::TempHome>();
        m_fixture = std::make_unique<HttpFixture>();
        QVERIFY(m_fixture->listen());
        m_secrets = std::make_shared<InMemorySecretStore>();
        configureFor(*m_fixture, m_secrets, m_fixture->url(QStringLiteral("/base")));
        plantSession(*m_secrets, sessionJson(kUser, 3600));
    }
    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fixture.reset();
        m_home.reset();
    }

    void listKeepsTheBasePath()
    {
        m_fixture->on("GET", attachmentsRoute(), ScriptedResponse::json(200, {{"attachments", json::array({attachmentJson()})}}));
        auto listed = runTask(TaskAttachmentAPI::list(kTask, lease()));
        QVERIFY(listed);
        QCOMPARE(listed->size(), size_t(1));
        QCOMPARE(listed->front().id, kAttachment);
        QCOMPARE(m_fixture->requests("GET", attachmentsRoute()).size(), 1);
        m_fixture->on("GET", attachmentsRoute(), ScriptedResponse::json(200, {{"attachments", json::array()}}));
        QVERIFY(runTask(TaskAttachmentAPI::list(kTask, lease()))->empty());
        m_fixture->on("GET", attachmentsRoute(), ScriptedResponse::json(200, json::object()));
        QVERIFY(failure<JSONDecodingError>(runTask(TaskAttachmentAPI::list(kTask, lease()))));
    }
    void issueBodyAndTicket()
    {
        m_fixture->on("POST", attachmentsRoute(),
                      ScriptedResponse::json(201, {{"attachment_id", lowerId(kAttachment).toStdString()},
                                                   {"upload_url", "https://storage.test/u?sig=x"},
                                                   {"expires_at", "soon"}, {"max_bytes", 1024}}));
        auto ticket = runTask(TaskAttachmentAPI::issue(kTask, QStringLiteral("a.pdf"), QStringLiteral("application/pdf"),
                                                       10, std::nullopt, lease()));
        QVERIFY(ticket);
        QCOMPARE(ticket->attachmentID, kAttachment);
        const json sent = m_fixture->lastRequest().json();
        QCOMPARE(sent.size(), size_t(3));
        QCOMPARE(sent["byte_size"].get<int>(), 10);
        const QUuid request = QUuid::createUuid();
        runTask(TaskAttachmentAPI::issue(kTask, QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 10,
                                         request, lease()));
        QCOMPARE(QString::fromStdString(m_fixture->lastRequest().json()["request_id"].get<std::string>()),
                 request.toString(QUuid::WithoutBraces).toUpper());
    }
    void issueRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected"); // 0 alreadyFinalized, 1 requestConflict, 2 bad status 409
        QTest::newRow("already finalized") << QByteArray(R"({"error":"already_finalized","attachment_id":"5e6f7a8b-0000-4000-8000-00000000ef01"})") << 0;
        QTest::newRow("finalized without id") << QByteArray(R"({"error":"already_finalized"})") << 2;
        QTest::newRow("conflict") << QByteArray(R"({"error":"request_conflict","attachment_id":"5e6f7a8b-0000-4000-8000-00000000ef01"})") << 1;
        QTest::newRow("other code") << QByteArray(R"({"error":"too_big"})") << 2;
        QTest::newRow("not json") << QByteArray("oops") << 2;
    }
    void issueRefusals()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        m_fixture->on("POST", attachmentsRoute(), ScriptedResponse::text(409, body));
        auto result = runTask(TaskAttachmentAPI::issue(kTask, QStringLiteral("a"), QStringLiteral("t"), 1,
                                                       std::nullopt, lease()));
        QVERIFY(!result);
        if (expected == 2) {
            const auto *service = std::get_if<ServiceFailure>(&result.error());
            QVERIFY(service);
            QCOMPARE(*failureAs<CaptureAPIError>(*service), CaptureAPIError::badStatus(409));
            return;
        }
        const auto *refusal = std::get_if<TaskAttachmentIssueError>(&result.error());
        QVERIFY(refusal);
        QCOMPARE(int(refusal->kind), expected);
        if (expected == 0)
            QCOMPARE(refusal->attachmentID, kAttachment);
    }
    void finalizeDownloadDelete()
    {
        const QString one = attachmentsRoute() + QLatin1Char('/') + lowerId(kAttachment);
        m_fixture->on("POST", one + QStringLiteral("/finalize"), ScriptedResponse::json(200, {{"attachment", attachmentJson()}}));
        m_fixture->on("POST", one + QStringLiteral("/download"),
                      ScriptedResponse::json(200, {{"url", "https://storage.test/d"}, {"expires_at", "later"}}));
        m_fixture->on("DELETE", one, ScriptedResponse::empty(204));
        // Upper-case ids are written in lower case in the path.
        const QUuid upper = QUuid::fromString(kAttachment.toString().toUpper());
        auto finalized = runTask(TaskAttachmentAPI::finalize(kTask, upper, lease()));
        QVERIFY(finalized);
        QCOMPARE(finalized->filename, QStringLiteral("a.pdf"));
        QCOMPARE(m_fixture->lastRequest().body, QByteArray("{}"));
        auto link = runTask(TaskAttachmentAPI::download(kTask, kAttachment, lease()));
        QVERIFY(link);
        QCOMPARE(link->url, QUrl(QStringLiteral("https://storage.test/d")));
        QVERIFY(runTask(TaskAttachmentAPI::remove(kTask, kAttachment, lease())));
        QCOMPARE(m_fixture->lastRequest().method, QByteArray("DELETE"));
    }
    void leaseLostInFlightDropsTheAnswer()
    {
        const QString one = attachmentsRoute() + QLatin1Char('/') + lowerId(kAttachment) + QStringLiteral("/finalize");
        m_fixture->setHandler("POST", one, [this](const test::RecordedRequest &) {
            m_current = false; // the account changes while the request is out
            return ScriptedResponse::json(200, {{"attachment", attachmentJson()}});
        });
        auto result = runTask(TaskAttachmentAPI::finalize(kTask, kAttachment, lease()));
        QVERIFY(failure<CaptureAPIRequestLeaseError>(result));
    }
    void badStatusIsPassedOn()
    {
        m_fixture->on("GET", attachmentsRoute(), ScriptedResponse::json(500, {{"error", "down"}}));
        auto result = runTask(TaskAttachmentAPI::list(kTask, lease()));
        QVERIFY(failure<CaptureAPIError>(result));
        QCOMPARE(*failure<CaptureAPIError>(result), CaptureAPIError::badStatus(500));
    }

    void sendBackConfirmed()
    {
        const QString path = route(QStringLiteral("api/tasks/asks/%1/send-back").arg(kAsk.toString(QUuid::WithoutBraces).toUpper()));
        m_fixture->on("POST", path, ScriptedResponse::json(200, {{"ok", true}, {"ask_id", lowerId(kAsk).toStdString()},
                                                                 {"state", "sent_back"}, {"sent_back_reason", "not_clear"}}));
        auto receipt = runTask(TaskAskSendBack::sendBack(kAsk, SendBackReason::notClear, std::optional(lease())));
        QVERIFY(receipt);
        QCOMPARE(m_fixture->lastRequest().body, QByteArray(R"({"reason":"not_clear"})"));
    }
    void sendBackReceipts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("decoderError");
        const QByteArray id = kAsk.toString(QUuid::WithoutBraces).toLatin1();
        QTest::newRow("confirmed, extras") << QByteArray(R"({"ok":true,"ask_id":")" + id + R"(","state":"sent_back","sent_back_reason":"not_now","task_id":"x-is-not-checked"})") << false << true;
        QTest::newRow("confirmed") << QByteArray(R"({"ok":true,"ask_id":")" + id + R"(","state":"sent_back","sent_back_reason":"not_now","code":"c"})") << true << false;
        QTest::newRow("not ok") << QByteArray(R"({"ok":false,"ask_id":")" + id + R"(","state":"sent_back","sent_back_reason":"not_now"})") << false << false;
        QTest::newRow("no ask id") << QByteArray(R"({"ok":true,"state":"sent_back","sent_back_reason":"not_now"})") << false << false;
        QTest::newRow("other ask") << QByteArray(R"({"ok":true,"ask_id":"00000000-0000-4000-8000-000000000001","state":"sent_back","sent_back_reason":"not_now"})") << false << false;
        QTest::newRow("open") << QByteArray(R"({"ok":true,"ask_id":")" + id + R"(","state":"open","sent_back_reason":"not_now"})") << false << false;
        QTest::newRow("no state") << QByteArray(R"({"ok":true,"ask_id":")" + id + R"(","sent_back_reason":"not_now"})") << false << false;
        QTest::newRow("other reason") << QByteArray(R"({"ok":true,"ask_id":")" + id + R"(","state":"sent_back","sent_back_reason":"not_clear"})") << false << false;
        QTest::newRow("no ok") << QByteArray(R"({"ask_id":")" + id + R"("})") << false << true;
    }
    void sendBackReceipts()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(bool, decoderError);
        QString sentPath;
        auto transport = [&](QString path, SendBackReason) -> QCoro::Task<APIResult<QByteArray>> {
            sentPath = path;
            co_return QByteArray(body);
        };
        auto result = runTask(TaskAskSendBack::sendBack(kAsk, SendBackReason::notNow, TaskAskSendBack::Transport(transport)));
        QCOMPARE(sentPath, QStringLiteral("/api/tasks/asks/") + kAsk.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("/send-back"));
        QCOMPARE(bool(result), accepted);
        if (accepted)
            return;
        if (decoderError)
            QVERIFY(failure<JSONDecodingError>(result));
        else
            QCOMPARE(*failure<CaptureAPIError>(result), CaptureAPIError::decoding());
    }
};

QTEST_GUILESS_MAIN(TestTasksAttachmentAPI)
#include "tst_tasks_attachmentapi.moc"
