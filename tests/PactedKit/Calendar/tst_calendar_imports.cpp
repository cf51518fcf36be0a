// Notion import jobs as the service reports them, the authorization callback URL, the
// classification of failed calls and every text an import shows.

#include "PactedKit/Calendar/ImportCopy.h"
#include "PactedKit/Calendar/PersonLocale.h"
#include "PactedKit/ServiceAPI/CaptureAPIImport.h"

#include "tests/support/JsonCompare.h"

#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const char *kJob = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
const QChar nbsp(0x00A0);

ImportJob job(ImportJobStatus status, std::optional<ImportJobPhase> phase, ImportJobCounts counts = {})
{
    ImportJob j;
    j.id = QUuid::fromString(QString::fromLatin1(kJob));
    j.status = status;
    j.phase = phase;
    j.counts = counts;
    return j;
}

ImportJobCounts counts(qint64 tasks, qint64 notes, qint64 images = 0)
{
    ImportJobCounts c;
    c.tasksImported = tasks;
    c.notesImported = notes;
    c.imagesImported = images;
    return c;
}

QString outcomeText(const std::optional<ImportCallback::Outcome> &outcome)
{
    if (!outcome)
        return QStringLiteral("none");
    if (const auto *connected = std::get_if<ImportCallback::Connected>(&*outcome))
        return QStringLiteral("connected ") + connected->jobID.toString(QUuid::WithoutBraces) + QLatin1Char(' ') + connected->receipt;
    return QStringLiteral("failed ") + enumToWire(std::get<ImportErrorCode>(*outcome));
}

} // namespace

class TstCalendarImports : public QObject
{
    Q_OBJECT

private slots:
    void init() { PersonLocale::setForTesting(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { PersonLocale::setForTesting(std::nullopt); }

    void decodesLeniently()
    {
        const auto unknownStatus = ImportJob::fromJson({{"id", kJob}, {"status", "paused"}});
        QVERIFY(unknownStatus);
        QCOMPARE(unknownStatus->status, ImportJobStatus::running);
        QCOMPARE(unknownStatus->source, QStringLiteral("notion"));
        QVERIFY(!unknownStatus->phase);
        QCOMPARE(unknownStatus->counts, ImportJobCounts{});
        QVERIFY(!ImportJob::fromJson({{"id", kJob}, {"status", "running"}, {"phase", 3}})->phase);
        QCOMPARE(ImportJob::fromJson({{"id", kJob}, {"status", "running"}, {"phase", "tasks"}})->phase, ImportJobPhase::tasks);
        const auto partial = ImportJob::fromJson({{"id", kJob}, {"status", "running"}, {"counts", {{"processed", 5}}}});
        QCOMPARE(partial->counts.processed, 5);
        QCOMPARE(partial->counts.discovered, 0);
        QVERIFY(!partial->counts.fractionComplete());
    }

    void refusesBrokenJobs_data()
    {
        QTest::addColumn<QByteArray>("text");
        const auto row = [](const char *name, const nlohmann::json &j) { QTest::newRow(name) << QByteArray::fromStdString(j.dump()); };
        row("no id", {{"status", "running"}});
        row("id not a UUID", {{"id", "x"}, {"status", "running"}});
        row("no status", {{"id", kJob}});
        row("status not text", {{"id", kJob}, {"status", 1}});
        row("folder not a UUID", {{"id", kJob}, {"status", "queued"}, {"folder_id", "f"}});
        row("text field of another type", {{"id", kJob}, {"status", "queued"}, {"workspace_name", 7}});
        row("fractional counter", {{"id", kJob}, {"status", "queued"}, {"counts", {{"failed", 1.5}}}});
    }
    void refusesBrokenJobs()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!ImportJob::fromJson(nlohmann::json::parse(text.toStdString())));
    }

    void encodesOnlyWhatIsPresent()
    {
        const ImportJob bare = job(ImportJobStatus::queued, std::nullopt);
        const nlohmann::json expected = {{"id", "3F2504E0-4F89-41D3-9A0C-0305E82C3301"}, {"source", "notion"}, {"status", "queued"},
                                         {"counts", {{"discovered", 0}, {"processed", 0}, {"skipped", 0}, {"failed", 0},
                                                     {"tasks_imported", 0}, {"notes_imported", 0}, {"images_imported", 0}}}};
        QCOMPARE_AS_JSON(bare.toJson(), expected);
        ImportJob full = job(ImportJobStatus::running, ImportJobPhase::notes, counts(2, 3));
        full.workspaceName = QStringLiteral("Home");
        full.folderId = QUuid::createUuid();
        full.errorCode = QStringLiteral("offline");
        full.createdAt = QStringLiteral("2026-03-04T09:00:00Z");
        QCOMPARE(ImportJob::fromJson(full.toJson()), full);
        QCOMPARE(full.toOrderedJson().begin().key(), std::string("id"));
    }

    void fractionAndFailureCodes()
    {
        ImportJobCounts c;
        c.discovered = 4;
        c.processed = 1;
        QCOMPARE(c.fractionComplete(), std::optional<double>(0.25));
        c.discovered = 10;
        c.processed = 15;
        QCOMPARE(c.fractionComplete(), std::optional<double>(1.0));
        ImportJob failed = job(ImportJobStatus::failed, std::nullopt);
        QCOMPARE(failed.failureCode(), ImportErrorCode::internal);
        failed.errorCode = QStringLiteral("teapot");
        QCOMPARE(failed.failureCode(), ImportErrorCode::internal);
        failed.errorCode = QStringLiteral("offline");
        QCOMPARE(failed.failureCode(), ImportErrorCode::offline);
        ImportJob running = failed;
        running.status = ImportJobStatus::running;
        QVERIFY(!running.failureCode());
        QVERIFY(isInFlight(ImportJobStatus::queued) && !isTerminal(ImportJobStatus::queued));
        QVERIFY(!isInFlight(ImportJobStatus::authorizing) && !isTerminal(ImportJobStatus::authorizing));
        QVERIFY(isTerminal(ImportJobStatus::canceled));
    }

    void callbacks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("outcome");
        const QString base = QStringLiteral("pacted://import-connected");
        const QString connected = QStringLiteral("connected %1 r1").arg(QString::fromLatin1(kJob));
        QTest::newRow("https") << "https://import-connected?job=x" << "none";
        QTest::newRow("other host") << "pacted://event/abc?job=x" << "none";
        QTest::newRow("no query") << base << "none";
        QTest::newRow("empty query") << base + "?" << "failed internal";
        QTest::newRow("connected") << base + "?job=" + kJob + "&receipt=r1" << connected;
        QTest::newRow("error wins") << base + "?job=" + kJob + "&receipt=r1&error=nothing_shared" << "failed nothing_shared";
        QTest::newRow("empty error") << base + "?error=&job=" + kJob + "&receipt=r1" << "failed internal";
        QTest::newRow("bare error is passed over") << base + "?error&job=" + kJob + "&receipt=r1" << connected;
        QTest::newRow("unknown error") << base + "?error=teapot" << "failed internal";
        QTest::newRow("job not a UUID") << base + "?job=42&receipt=r1" << "failed internal";
        QTest::newRow("empty receipt") << base + "?job=" + kJob + "&receipt=" << "failed internal";
        QTest::newRow("no receipt") << base + "?job=" + kJob << "failed internal";
        QTest::newRow("first job counts") << base + "?job=" + kJob + "&job=zz&receipt=r1" << connected;
        QTest::newRow("second job ignored when first broken") << base + "?job=zz&job=" + kJob + "&receipt=r1" << "failed internal";
        QTest::newRow("percent-decoded receipt") << base + "?job=" + kJob + "&receipt=r%2B1"
                                                 << QStringLiteral("connected %1 r+1").arg(QString::fromLatin1(kJob));
    }
    void callbacks()
    {
        QFETCH(QString, url);
        QFETCH(QString, outcome);
        QCOMPARE(outcomeText(ImportCallback::outcome(QUrl(url))), outcome);
    }

    void classification_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("code");
        QTest::newRow("501") << 0 << int(ImportErrorCode::notConfigured);
        QTest::newRow("500") << 1 << int(ImportErrorCode::internal);
        QTest::newRow("unauthorized") << 2 << int(ImportErrorCode::internal);
        QTest::newRow("decoding") << 3 << int(ImportErrorCode::internal);
        QTest::newRow("timed out") << 4 << int(ImportErrorCode::offline);
        QTest::newRow("offline") << 5 << int(ImportErrorCode::offline);
        QTest::newRow("refused lease") << 6 << int(ImportErrorCode::internal);
        QTest::newRow("bad server response") << 7 << int(ImportErrorCode::internal);
    }
    void classification()
    {
        QFETCH(int, which);
        QFETCH(int, code);
        const std::vector<ServiceFailure> failures{
            CaptureAPIError::badStatus(501), CaptureAPIError::badStatus(500), CaptureAPIError::unauthorized(),
            CaptureAPIError::decoding(), PlatformError::url(URLErrorCode::timedOut),
            PlatformError::url(URLErrorCode::notConnectedToInternet), CaptureAPIRequestLeaseError::invalidated,
            PlatformError::url(URLErrorCode::badServerResponse)};
        QCOMPARE(int(classifyImportFailure(failures.at(which))), code);
    }

    void summaries()
    {
        QVERIFY(!ImportCopy::importedSummary(counts(0, 0, 9)));
        QCOMPARE(ImportCopy::importedSummary(counts(1, 0)), std::optional(QStringLiteral("1") + nbsp + QStringLiteral("task")));
        QCOMPARE(ImportCopy::importedSummary(counts(2, 5)),
                 std::optional(QStringLiteral("2") + nbsp + QStringLiteral("tasks and 5") + nbsp + QStringLiteral("notes")));
        QCOMPARE(ImportCopy::importedSummary(counts(1234, 0)), std::optional(QStringLiteral("1,234") + nbsp + QStringLiteral("tasks")));
    }

    void progress()
    {
        QCOMPARE(ImportCopy::phaseLabel(job(ImportJobStatus::queued, ImportJobPhase::notes)), QStringLiteral("Starting"));
        QCOMPARE(ImportCopy::phaseLabel(job(ImportJobStatus::running, std::nullopt)), QStringLiteral("Finding your pages"));
        QCOMPARE(ImportCopy::phaseLabel(job(ImportJobStatus::completed, ImportJobPhase::finishing)), QStringLiteral("Finishing up"));
        const ImportJob empty = job(ImportJobStatus::running, ImportJobPhase::tasks);
        QVERIFY(!ImportCopy::showsItemProgress(empty));
        QCOMPARE(ImportCopy::progressDetail(empty), QStringLiteral("0 found so far"));
        QCOMPARE(ImportCopy::progressLine(empty), QStringLiteral("Bringing your tasks, 0 found so far"));
        ImportJobCounts big = counts(3, 0);
        big.discovered = 1234;
        big.processed = 12;
        const ImportJob running = job(ImportJobStatus::running, ImportJobPhase::tasks, big);
        QVERIFY(ImportCopy::showsItemProgress(running));
        QCOMPARE(ImportCopy::progressDetail(running), QStringLiteral("12 of 1,234 \u00B7 3") + nbsp + QStringLiteral("tasks, 0") + nbsp + QStringLiteral("notes"));
        QCOMPARE(ImportCopy::progressLine(running), QStringLiteral("Bringing your tasks, 12 of 1234"));
        QVERIFY(!ImportCopy::showsItemProgress(job(ImportJobStatus::running, ImportJobPhase::discovering, big)));
        QVERIFY(!ImportCopy::showsItemProgress(job(ImportJobStatus::completed, ImportJobPhase::notes, big)));
    }

    void receiptsAndPageLines()
    {
        QCOMPARE(ImportCopy::receiptLine(job(ImportJobStatus::completed, std::nullopt, counts(1, 0)), std::nullopt),
                 QStringLiteral("1") + nbsp + QStringLiteral("task, 0") + nbsp + QStringLiteral("notes"));
        const QString dated = ImportCopy::receiptLine(job(ImportJobStatus::completed, std::nullopt, counts(2, 5, 3)), QDate(2026, 3, 5));
        QVERIFY2(dated.startsWith(ImportCopy::receiptDate(QDate(2026, 3, 5)) + QStringLiteral(" \u00B7 2")), qPrintable(dated));
        QVERIFY(dated.endsWith(QStringLiteral("3") + nbsp + QStringLiteral("images")));
        ImportJobCounts pages;
        QVERIFY(!ImportCopy::skippedLine(pages));
        QVERIFY(!ImportCopy::failedPagesLine(pages));
        pages.skipped = 3;
        pages.failed = 1;
        QCOMPARE(ImportCopy::skippedLine(pages), std::optional(QStringLiteral("3") + nbsp
                 + QStringLiteral("pages were left as they are \u00B7 unchanged in Notion or edited in Pacted.")));
        QCOMPARE(ImportCopy::failedPagesLine(pages), std::optional(QStringLiteral("1") + nbsp
                 + QStringLiteral("page didn't come across. Import again to retry them. Nothing is duplicated.")));
    }

    void endings()
    {
        QCOMPARE(ImportCopy::stoppedMessage(counts(0, 0)), QStringLiteral("You stopped the import. Nothing changed in Pacted."));
        QCOMPARE(ImportCopy::stoppedMessage(counts(2, 5)), QStringLiteral("You stopped the import. 2") + nbsp
                 + QStringLiteral("tasks and 5") + nbsp + QStringLiteral("notes arrived and stay in Pacted."));
        for (auto status : {ImportJobStatus::canceled, ImportJobStatus::queued, ImportJobStatus::running, ImportJobStatus::authorizing})
            QVERIFY(!ImportCopy::finishAnnouncement(job(status, std::nullopt)));
        ImportJob failed = job(ImportJobStatus::failed, std::nullopt, counts(2, 0));
        failed.errorCode = QStringLiteral("offline");
        QCOMPARE(ImportCopy::finishAnnouncement(failed), std::optional(QStringLiteral("Notion import stopped.")));
        QCOMPARE(ImportCopy::finishAnnouncement(job(ImportJobStatus::completed, std::nullopt)),
                 std::optional(QStringLiteral("Your Notion is in Pacted.")));
        QCOMPARE(ImportCopy::finishAnnouncement(job(ImportJobStatus::completed, std::nullopt, counts(2, 5))),
                 std::optional(QStringLiteral("Your Notion is in Pacted. 2") + nbsp + QStringLiteral("tasks and 5") + nbsp + QStringLiteral("notes.")));
    }

    void failureTexts()
    {
        QCOMPARE(ImportCopy::failureMessage(ImportErrorCode::offline, counts(0, 0)), ImportCopy::failureMessage(ImportErrorCode::offline, counts(4, 4)));
        QCOMPARE(ImportCopy::failureMessage(ImportErrorCode::internal, counts(1, 0)),
                 std::optional(QStringLiteral("Pacted hit a problem on its side. 1") + nbsp
                               + QStringLiteral("task stay in Pacted \u00B7 try again to bring the rest.")));
        QCOMPARE(ImportCopy::failureMessage(ImportErrorCode::notionUnavailable, counts(0, 0)),
                 std::optional(QStringLiteral("Notion stopped responding. Nothing changed in Pacted \u00B7 try again in a few minutes.")));
        QVERIFY(!ImportCopy::failureMessage(ImportErrorCode::accessDenied, counts(3, 0)));
        for (auto code : {ImportErrorCode::accessDenied, ImportErrorCode::tokenExchangeFailed, ImportErrorCode::notionUnavailable,
                          ImportErrorCode::offline, ImportErrorCode::internal})
            QCOMPARE(ImportCopy::failureAction(code), std::optional(QStringLiteral("Try again")));
        QCOMPARE(ImportCopy::failureAction(ImportErrorCode::nothingShared), std::optional(QStringLiteral("Choose pages")));
        QVERIFY(!ImportCopy::failureAction(ImportErrorCode::notConfigured));
    }
};

QTEST_GUILESS_MAIN(TstCalendarImports)
#include "tst_calendar_imports.moc"
