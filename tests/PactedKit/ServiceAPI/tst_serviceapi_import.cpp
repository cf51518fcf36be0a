// The Notion import calls against the local service: offered, started, authorized
// through the stand-in page and its callback, confirmed, followed to the end, listed
// and cancelled; and how failures on the way reach the caller.

#include "PactedKit/Calendar/ImportCopy.h"
#include "PactedKit/ServiceAPI/CaptureAPIImport.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/JsonCompare.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The person chooses at the stand-in page; the answer is the app's callback URL.
QUrl authorize(test::LocalServiceFixture &service, const QUrl &page, const QString &extraQuery = {})
{
    QString target = page.path() + QLatin1Char('?') + page.query(QUrl::FullyEncoded);
    if (!extraQuery.isEmpty())
        target += QLatin1Char('&') + extraQuery;
    const auto answer = service.send("GET", target, {}, {}, {{"apikey", QByteArray()}});
    if (answer.status != 302)
        return {};
    return QUrl(QString::fromUtf8(answer.header("location")));
}

} // namespace

class TstServiceAPIImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>(QStringLiteral("ada@example.com"), true);
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        PactedApiErrorLog::shared().clear();
    }
    void cleanup() { kit.reset(); }

    void importRunsToTheEnd()
    {
        QVERIFY(wait(CaptureAPIImport::importAvailability(std::nullopt)));
        const auto started = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), CaptureAPIRequestLease::current().value()));
        QVERIFY2(started, qPrintable(started ? QString() : description(started.error())));
        QVERIFY(started->url && started->jobId);
        const auto journal = kit->service.control().journal(QStringLiteral("/api/import/notion/start"));
        QCOMPARE_AS_JSON(journal.at(0)["body"], nlohmann::json({{"mode", "mac"}}));

        const auto outcome = ImportCallback::outcome(authorize(kit->service, *started->url));
        QVERIFY(outcome);
        const auto *connected = std::get_if<ImportCallback::Connected>(&*outcome);
        QVERIFY(connected);
        QCOMPARE(connected->jobID, *started->jobId);

        auto job = wait(CaptureAPIImport::confirmImport(connected->jobID, connected->receipt, std::nullopt));
        QVERIFY(job);
        QCOMPARE(job->status, ImportJobStatus::queued);
        const QString route = kit->service.control().journal(QStringLiteral("/api/import/jobs/")).back()["path"].get<std::string>().c_str();
        QCOMPARE(route, QStringLiteral("/api/import/jobs/") + connected->jobID.toString(QUuid::WithoutBraces).toLower() + QStringLiteral("/confirm"));

        QList<ImportJobPhase> phases;
        for (int step = 0; step < 10 && job && !isTerminal(job->status); ++step) {
            job = wait(CaptureAPIImport::importJob(connected->jobID, std::nullopt));
            QVERIFY(job);
            if (job->phase && (phases.isEmpty() || phases.back() != *job->phase))
                phases << *job->phase;
        }
        QCOMPARE(job->status, ImportJobStatus::completed);
        QCOMPARE(phases, (QList<ImportJobPhase>{ImportJobPhase::discovering, ImportJobPhase::tasks, ImportJobPhase::notes,
                                                 ImportJobPhase::finishing}));
        QCOMPARE(job->counts.tasksImported + job->counts.notesImported, job->counts.discovered);
        QCOMPARE(ImportCopy::finishAnnouncement(*job).value_or(QString()).left(24), QStringLiteral("Your Notion is in Pacted"));

        const auto cancelled = wait(CaptureAPIImport::cancelImport(connected->jobID, std::nullopt));
        QCOMPARE(cancelled->status, ImportJobStatus::completed); // a finished job stays finished
        const auto cancelBody = kit->service.control().journal(QStringLiteral("/api/import/jobs/")).back()["body"];
        QCOMPARE_AS_JSON(cancelBody, nlohmann::json::object());
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void scriptedOutcomes()
    {
        const auto denied = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), std::nullopt));
        QCOMPARE(ImportCallback::outcome(authorize(kit->service, *denied->url, QStringLiteral("deny=1"))),
                 std::optional<ImportCallback::Outcome>(ImportErrorCode::accessDenied));

        const auto empty = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), std::nullopt));
        const auto connected = std::get<ImportCallback::Connected>(*ImportCallback::outcome(authorize(kit->service, *empty->url, QStringLiteral("share=0"))));
        QVERIFY(wait(CaptureAPIImport::confirmImport(connected.jobID, connected.receipt, std::nullopt)));
        auto job = wait(CaptureAPIImport::importJob(connected.jobID, std::nullopt));
        job = wait(CaptureAPIImport::importJob(connected.jobID, std::nullopt));
        QCOMPARE(job->status, ImportJobStatus::failed);
        QCOMPARE(job->failureCode(), ImportErrorCode::nothingShared);

        const auto stopped = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), std::nullopt));
        const auto stoppedConnection = std::get<ImportCallback::Connected>(*ImportCallback::outcome(authorize(kit->service, *stopped->url)));
        QVERIFY(wait(CaptureAPIImport::confirmImport(stoppedConnection.jobID, stoppedConnection.receipt, std::nullopt)));
        QCOMPARE(wait(CaptureAPIImport::cancelImport(stoppedConnection.jobID, std::nullopt))->status, ImportJobStatus::canceled);

        const auto jobs = wait(CaptureAPIImport::importJobs(std::nullopt));
        QVERIFY(jobs);
        QCOMPARE(jobs->size(), size_t(3));
        QCOMPARE(jobs->front().id, *stopped->jobId); // newest first, as the service sends them
    }

    void failures()
    {
        const auto started = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), std::nullopt));
        const auto connected = std::get<ImportCallback::Connected>(*ImportCallback::outcome(authorize(kit->service, *started->url)));
        const auto wrongReceipt = wait(CaptureAPIImport::confirmImport(connected.jobID, QStringLiteral("forged"), std::nullopt));
        QVERIFY(!wrongReceipt);
        QCOMPARE(classifyImportFailure(wrongReceipt.error()), ImportErrorCode::internal);

        kit->service.control().failNth("POST", QStringLiteral("/api/import/notion/start"), 1, 501, {{"error", "off"}});
        const auto off = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), std::nullopt));
        QVERIFY(!off);
        QCOMPARE(*failureAs<CaptureAPIError>(off.error()), CaptureAPIError::badStatus(501));
        QCOMPARE(classifyImportFailure(off.error()), ImportErrorCode::notConfigured);

        kit->service.control().failNth("GET", QStringLiteral("/api/import/jobs"), 1, 200,
                                       {{"jobs", {{{"status", "running"}}}}});
        const auto broken = wait(CaptureAPIImport::importJobs(std::nullopt));
        QCOMPARE(*failureAs<CaptureAPIError>(broken.error()), CaptureAPIError::decoding());

        kit->service.control().failNth("POST", QStringLiteral("/api/import/notion/start"), 1, 200, {{"jobId", "nope"}});
        QCOMPARE(*failureAs<CaptureAPIError>(wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), std::nullopt)).error()),
                 CaptureAPIError::decoding());
        kit->service.control().failNth("POST", QStringLiteral("/api/import/notion/start"), 1, 200, nlohmann::json::object());
        const auto bare = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), std::nullopt));
        QVERIFY(bare && !bare->url && !bare->jobId);

        kit->service.control().failNth("GET", QStringLiteral("/api/import/availability"), 1, 500, {{"error", "x"}});
        QVERIFY(!wait(CaptureAPIImport::importAvailability(std::nullopt)));
        kit->service.control().failNth("GET", QStringLiteral("/api/import/availability"), 1, 200, nlohmann::json::object());
        QVERIFY(!wait(CaptureAPIImport::importAvailability(std::nullopt)));
    }

    void refusedLeaseSendsNothing()
    {
        const CaptureAPIRequestLease stale(kit->user, []() -> QCoro::Task<bool> { co_return false; });
        kit->service.control().clearJournal();
        const auto started = wait(CaptureAPIImport::startNotionImport(QStringLiteral("mac"), stale));
        QVERIFY(!started);
        QCOMPARE(std::get<CaptureAPIRequestLeaseError>(started.error()), CaptureAPIRequestLeaseError::invalidated);
        QCOMPARE(classifyImportFailure(started.error()), ImportErrorCode::internal);
        QVERIFY(!wait(CaptureAPIImport::importAvailability(stale)));
        QCOMPARE(kit->service.control().journal(QStringLiteral("/api/import/notion/start")).size(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TstServiceAPIImport)
#include "tst_serviceapi_import.moc"
