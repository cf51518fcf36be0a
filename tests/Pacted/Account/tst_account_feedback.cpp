// Problem reports: the app-state pack and its "meta" map, the breadcrumb ring,
// and the composer's send against the local service (image first, then the
// report; the short reference in the toast; failures worded; another account
// closes the composer).

#include "Pacted/Account/FeedbackBreadcrumbs.h"
#include "Pacted/Account/FeedbackAppStateSource.h"
#include "Pacted/Account/FeedbackComposerModel.h"
#include "Pacted/Account/MacAccountServices.h"
#include "Pacted/AppState/MacAppState.h"
#include "Pacted/Account/FeedbackPack.h"
#include "Pacted/Account/MacFeedbackComposer.h"
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Account/AuthManager.h"
#include "PactedKit/Config/AnalyticsEvent.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Settings.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtCore/QBuffer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>

using namespace pacted;
using pacted::test::findById;
using pacted::test::LocalServiceFixture;
using Pack = MacFeedbackDebugSnapshot;

namespace {

QByteArray pngBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct TrackedEvent {
    AnalyticsEvent event;
    QMap<QString, QString> props;
};

} // namespace

class TestFeedback : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::UiEnvironment> ui;
    std::unique_ptr<LocalServiceFixture> service;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<MacStore> store;
    std::unique_ptr<MacFeedbackComposerModel> composer;
    QList<TrackedEvent> tracked;
    int dismissed = 0;
    test::LocalServiceSession session;

    void signIn()
    {
        ui = std::make_unique<test::UiEnvironment>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        session = service->control().signIn(QStringLiteral("ada@example.com"));
        nlohmann::json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        auth = std::make_unique<AuthManager>();
        store = std::make_unique<MacStore>();
        auto activating = store->activateAccount(QUuid::fromString(session.userId));
        QTRY_VERIFY_WITH_TIMEOUT(store->loaded(), 10000);
        MacFeedbackComposerModel::Services services = MacFeedbackComposerModel::Services::standard();
        services.isOnline = [] { return false; }; // no backend check: the report says "unchecked"
        services.crashRecords = [](const std::optional<QString> &) { return QList<MacCrashRecord>{}; };
        composer = std::make_unique<MacFeedbackComposerModel>(
            *store, MacFeedbackComposerModel::Inputs{BugReportTrigger::settings, QStringLiteral("settings"),
                                                     QStringLiteral("report_problem")},
            services);
        connect(composer.get(), &MacFeedbackComposerModel::dismissRequested, this, [this] { ++dismissed; });
        composer->begin();
        QVERIFY(composer->accountScope());
    }

    nlohmann::json reports() { return service->control().rows(QStringLiteral("bug_reports")); }

private slots:
    void initTestCase()
    {
        qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1");
        Analytics::setSink([this](AnalyticsEvent event, const QMap<QString, QString> &props, const QDateTime &,
                                  const std::optional<QUuid> &) { tracked.append({event, props}); });
    }

    void init()
    {
        tracked.clear();
        dismissed = 0;
    }

    void cleanup()
    {
        // Requests still in flight would be abandoned with the store: let its refresh end first.
        if (store)
            QTRY_VERIFY_WITH_TIMEOUT(!store->syncing(), 10000);
        composer.reset();
        store.reset();
        auth.reset();
        if (service) {
            Supa::resetForTesting();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        service.reset();
        ui.reset();
    }

    // ---- the pack

    void fnvIsTheStandard64BitHash()
    {
        QCOMPARE(Pack::fnv1aHex(QString()), QStringLiteral("cbf29ce484222325"));
        QCOMPARE(Pack::fnv1aHex(QStringLiteral("a")), QStringLiteral("af63dc4c8601ec8c"));
    }

    void theFailOpenConfigurationIsTheSameEverywhere()
    {
        const auto summary = Pack::configSummary(std::nullopt, {});
        QCOMPARE(summary.source, QStringLiteral("legacy_fail_open"));
        QCOMPARE(summary.hash, QStringLiteral("18d0b335345d7b3f"));
        QCOMPARE(summary.tabs.join(QLatin1Char(',')), QStringLiteral("today,calendar,notes,goals,tasks,habits,settings"));
        QCOMPARE(summary.modules.size(), size_t(6));
        AppConfiguration configured;
        configured.modules = {{QStringLiteral("habits"), false}};
        const auto mine = Pack::configSummary(configured, {QStringLiteral("today")});
        QVERIFY(mine.modules.at(QStringLiteral("windDown"))); // a missing entry is on
        QVERIFY(!mine.modules.at(QStringLiteral("habits")));
        QCOMPARE(mine.hash, configured.fingerprint());
    }

    void planHourScale_data()
    {
        QTest::addColumn<double>("density");
        QTest::addColumn<double>("scale");
        for (const auto &[d, k] : std::vector<std::pair<double, double>>{
                 {10, 0.6}, {22, 0.6}, {37, 0.8}, {52, 1.0}, {86, 1.7}, {120, 2.4}, {200, 2.4}, {std::nan(""), 0.6}})
            QTest::addRow("%g", d) << d << k;
    }

    void planHourScale()
    {
        QFETCH(double, density);
        QFETCH(double, scale);
        QVERIFY(qAbs(Pack::planHourScaleFor(density) - scale) < 1e-9);
    }

    void contextValuesCarryTheOpenNoteOnlyOnTheNotesSurface()
    {
        const QMap<QString, QString> context{{QStringLiteral("open_note_id"), QStringLiteral("stale")}};
        const QUuid note = QUuid::createUuid();
        auto notes = Pack::contextValues(context, QStringLiteral("notes"), note);
        QCOMPARE(notes.value(QStringLiteral("open_note_id")), note.toString(QUuid::WithoutBraces).toLower());
        QCOMPARE(notes.value(QStringLiteral("surface")), QStringLiteral("notes"));
        QVERIFY(!Pack::contextValues(context, QStringLiteral("notes"), std::nullopt).contains(QStringLiteral("open_note_id")));
        QVERIFY(!Pack::contextValues(context, QStringLiteral("today"), note).contains(QStringLiteral("open_note_id")));
    }

    void metaIsCompleteWithoutDiagnostics()
    {
        Pack pack;
        pack.modules = {{QStringLiteral("notes"), true}, {QStringLiteral("habits"), false}};
        pack.planHourScale = 0.6;
        pack.breadcrumbs = {{QStringLiteral("app_open"), QStringLiteral("2026-12-16T15:24:01.500Z")}};
        PactedDiagnosticsSnapshot diag;
        diag.thermalState = QStringLiteral("fair"); // the pack's own value wins
        pack.diagnostics = diag;
        const auto meta = pack.meta();
        QCOMPARE(meta.value(QStringLiteral("schema")), QStringLiteral("pacted.bugmeta/1"));
        QCOMPARE(meta.value(QStringLiteral("modules")), QStringLiteral("habits:0,notes:1"));
        QCOMPARE(meta.value(QStringLiteral("flags_on")), QStringLiteral("none"));
        QCOMPARE(meta.value(QStringLiteral("flags_off")), QStringLiteral("none"));
        QCOMPARE(meta.value(QStringLiteral("plan_hour_scale")), QStringLiteral("0.60"));
        QCOMPARE(meta.value(QStringLiteral("thermal_state")), QStringLiteral("unknown"));
        QCOMPARE(meta.value(QStringLiteral("backend_health")), QStringLiteral("unchecked"));
        QCOMPARE(meta.value(QStringLiteral("backend_missing")), QStringLiteral("unchecked"));
        QCOMPARE(meta.value(QStringLiteral("crumbs")), QStringLiteral("1"));
        QCOMPARE(meta.value(QStringLiteral("crash_pending")), QStringLiteral("false"));
        QCOMPARE(meta.value(QStringLiteral("crash_count")), QStringLiteral("0"));
        QVERIFY(!meta.contains(QStringLiteral("crash_last")));
        QVERIFY(!meta.contains(QStringLiteral("onboarded")));
        QVERIFY(meta.contains(QStringLiteral("diag_snapshot")));
        QVERIFY(!meta.value(QStringLiteral("diag_snapshot")).contains(QStringLiteral("app_open")));
    }

    void fitToBudgetDropsTheBigTextsFirstAndNeverAProtectedKey()
    {
        QMap<QString, QString> map{{QStringLiteral("schema"), QStringLiteral("pacted.bugmeta/1")},
                                   {QStringLiteral("diag_snapshot"), QString(300, QLatin1Char('d'))},
                                   {QStringLiteral("crash_record"), QString(200, QLatin1Char('c'))},
                                   {QStringLiteral("bb"), QString(50, QLatin1Char('b'))},
                                   {QStringLiteral("aa"), QString(50, QLatin1Char('a'))},
                                   {QStringLiteral("zz"), QString(10, QLatin1Char('z'))},
                                   {QStringLiteral("crash_last"), QString(400, QLatin1Char('l'))}};
        QCOMPARE(Pack::fitToBudget(map, 100000), map);
        auto fitted = Pack::fitToBudget(map, int(Pack::jsonSize(map)) - 250);
        QVERIFY(!fitted.contains(QStringLiteral("diag_snapshot")));
        QVERIFY(fitted.contains(QStringLiteral("crash_record")));
        // Beyond the two texts: the longest unprotected values, equal lengths in key order.
        QMap<QString, QString> rest = map;
        rest.remove(QStringLiteral("diag_snapshot"));
        rest.remove(QStringLiteral("crash_record"));
        fitted = Pack::fitToBudget(map, int(Pack::jsonSize(rest)) - 40);
        QVERIFY(!fitted.contains(QStringLiteral("aa")));
        QVERIFY(fitted.contains(QStringLiteral("bb")));
        // Protected keys stay even over the budget.
        fitted = Pack::fitToBudget(map, 10);
        QCOMPARE(fitted.keys(), (QStringList{QStringLiteral("crash_last"), QStringLiteral("schema")}));
    }

    // ---- breadcrumbs

    void breadcrumbNamesAreCleanedAndBounded()
    {
        QCOMPARE(MacFeedbackBreadcrumbs::cleanedName(QStringLiteral("Bug Report Prompted")), QStringLiteral("ugeportrompted"));
        QCOMPARE(MacFeedbackBreadcrumbs::cleanedName(QStringLiteral("sync-2.0")), QStringLiteral("sync20"));
        const QDateTime at(QDate(2026, 12, 16), QTime(15, 24, 1, 500), QTimeZone::utc());
        QCOMPARE(MacFeedbackBreadcrumbs::timeText(at), QStringLiteral("2026-12-16T15:24:01.500Z"));
        MacFeedbackBreadcrumbs ring;
        const QUuid ada = QUuid::createUuid();
        const QUuid bo = QUuid::createUuid();
        ring.record(QStringLiteral("ABC"), at, ada);              // nothing left
        ring.record(QStringLiteral("app_open"), at, std::nullopt); // nobody signed in
        ring.record(QString(81, QLatin1Char('a')), at, ada);
        QCOMPARE(ring.size(), 0);
        ring.record(QString(80, QLatin1Char('a')), at, ada);
        QCOMPARE(ring.size(), 1);
        for (int i = 0; i < 51; ++i)
            ring.record(QStringLiteral("e%1").arg(i), at, i % 2 ? bo : ada);
        QCOMPARE(ring.size(), 50);
        const auto adas = ring.breadcrumbsOfOwner(ada);
        QCOMPARE(adas.first().name, QStringLiteral("e2")); // the 80-a name and e0 went first
        for (const auto &crumb : ring.breadcrumbsOfOwner(bo))
            QVERIFY(crumb.name.mid(1).toInt() % 2 == 1);
        QVERIFY(ring.breadcrumbsOfOwner(QUuid::createUuid()).isEmpty());
    }

    // ---- the composer against the service

    void aReportIsPostedAndItsReferenceShown()
    {
        signIn();
        QVERIFY(!composer->canSend());
        composer->setBodyText(QStringLiteral("  \n "));
        QVERIFY(!composer->canSend());
        composer->submit();
        QCOMPARE(reports().size(), 0u);
        composer->setBodyText(QStringLiteral("  The Today list froze after I ticked a task.\n"));
        composer->setExpectedText(QStringLiteral(" \n"));
        composer->setCategory(BugReportCategory::frozen);
        composer->submit();
        QVERIFY(composer->isSubmitting());
        QTRY_COMPARE_WITH_TIMEOUT(dismissed, 1, 10000);
        QCOMPARE(reports().size(), 1u);
        const nlohmann::json report = reports()[0]["report"];
        QCOMPARE(QString::fromStdString(report["clientReportId"]), composer->clientReportID().toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(report["source"], "mac");
        QCOMPARE(report["trigger"], "settings");
        QCOMPARE(report["category"], "frozen");
        QCOMPARE(report["body"], "The Today list froze after I ticked a task.");
        QVERIFY(!report.contains("expected"));
        QCOMPARE(report["contextAction"], "report_problem");
        QCOMPARE(report["includeDiagnostics"], false);
        QVERIFY(!report.contains("diagnostics"));
        QVERIFY(!report.contains("attachments"));
        QCOMPARE(report["network"], "offline");
        QCOMPARE(report["meta"]["schema"], "pacted.bugmeta/1");
        QCOMPARE(report["meta"]["backend_health"], "unchecked");
        const QString id = QString::fromStdString(reports()[0]["id"]);
        QCOMPARE(store->toast(), std::optional(QStringLiteral("Sent · thanks · #") + id.left(8)));
        QVERIFY(!composer->isSubmitting());
        QVERIFY(std::any_of(tracked.begin(), tracked.end(), [](const TrackedEvent &e) {
            return e.event == AnalyticsEvent::bugReportSubmitted && e.props.value(QStringLiteral("category")) == "frozen"
                   && e.props.value(QStringLiteral("has_screenshot")) == "false";
        }));
    }

    void aFailedSendKeepsEverythingAndARetryRepeatsTheReport()
    {
        signIn();
        composer->setBodyText(QStringLiteral("Sync stopped"));
        composer->setIncludeDiagnostics(true);
        service->control().failNth("POST", QStringLiteral("/api/bug-reports"), 1, 429, {{"error", "slow down"}});
        composer->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!composer->isSubmitting(), 10000);
        QCOMPARE(composer->errorMessage(), std::optional(QStringLiteral("Couldn't send · check your connection and try again.")));
        QCOMPARE(dismissed, 0);
        QCOMPARE(composer->bodyText(), QStringLiteral("Sync stopped"));
        QVERIFY(std::any_of(tracked.begin(), tracked.end(), [](const TrackedEvent &e) {
            return e.event == AnalyticsEvent::bugReportFailed && e.props.value(QStringLiteral("reason")) == "rate_limited";
        }));
        const QUuid id = composer->clientReportID();
        composer->submit();
        QTRY_COMPARE_WITH_TIMEOUT(dismissed, 1, 10000);
        const auto sent = service->control().journal(QStringLiteral("/api/bug-reports"));
        QCOMPARE(sent.size(), 2u);
        for (const auto &call : sent) {
            const nlohmann::json body = call["body"].is_string() ? nlohmann::json::parse(call["body"].get<std::string>())
                                                                 : call["body"];
            QCOMPARE(QString::fromStdString(body["clientReportId"]), id.toString(QUuid::WithoutBraces).toUpper());
        }
        const nlohmann::json report = reports()[0]["report"];
        QCOMPARE(report["diagnostics"]["schema"], "pacted.bugdiag/1");
    }

    void failureReasons_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("429") << 429 << "rate_limited";
        QTest::newRow("422") << 422 << "validation";
        QTest::newRow("503") << 503 << "server_error";
        QTest::newRow("302") << 302 << "unknown";
    }

    void failureReasons()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QCOMPARE(MacFeedbackComposerModel::failureReason(ServiceFailure(CaptureAPIError::badStatus(status))), reason);
        QCOMPARE(MacFeedbackComposerModel::failureReason(ServiceFailure(PlatformError::url(-1009))),
                 QStringLiteral("network"));
    }

    void theImageGoesFirstAndAFailedUploadPostsNothing()
    {
        signIn();
        composer->setBodyText(QStringLiteral("The layout overlaps"));
        QCoro::waitFor(composer->acceptImageData(QByteArray("not an image")));
        QCOMPARE(store->toast(), std::optional(QStringLiteral("Couldn't use that image · try a different file.")));
        QVERIFY(!composer->attachment());
        QCoro::waitFor(composer->acceptImageData(pngBytes()));
        QVERIFY(composer->attachment());
        QVERIFY(composer->attachmentSizeText());

        service->control().addFault({{"method", "POST"}, {"prefix", true}, {"path", "/storage/v1/object/feedback-assets/"},
                                     {"nth", 1}, {"times", 1}, {"action", "status"}, {"status", 500}});
        composer->submit();
        QTRY_VERIFY_WITH_TIMEOUT(!composer->isSubmitting(), 10000);
        QCOMPARE(composer->errorMessage(),
                 std::optional(QStringLiteral("Couldn't attach that image · check your connection and try again.")));
        QVERIFY(composer->attachment());
        QCOMPARE(service->control().journal(QStringLiteral("/api/bug-reports")).size(), 0u);

        composer->submit();
        QTRY_COMPARE_WITH_TIMEOUT(dismissed, 1, 10000);
        const nlohmann::json attachments = reports()[0]["report"]["attachments"];
        QCOMPARE(attachments.size(), 1u);
        QCOMPARE(attachments[0]["kind"], "image");
        QCOMPARE(attachments[0]["mime"], "image/jpeg");
        QVERIFY(QString::fromStdString(attachments[0]["storagePath"]).startsWith(session.userId.toLower() + "/"));
    }

    void anotherAccountClosesTheComposerAndForgetsTheText()
    {
        signIn();
        composer->setBodyText(QStringLiteral("Half a thought"));
        store->signOut();
        QCOMPARE(dismissed, 1);
        QCOMPARE(composer->bodyText(), QString());
        QCOMPARE(composer->category(), BugReportCategory::other);
        QCOMPARE(composer->accountScope(), std::nullopt);
    }

    void theServiceRefusesMalformedReports()
    {
        signIn();
        const nlohmann::json bad = {{"clientReportId", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                    {"source", "mac"}, {"trigger", "settings"}, {"category", "nonsense"},
                                    {"body", "x"}, {"includeDiagnostics", false}, {"meta", nlohmann::json::object()}};
        const auto refused = service->send("POST", QStringLiteral("/api/bug-reports"), QByteArray::fromStdString(bad.dump()),
                                           session.accessToken, {{"Content-Type", "application/json"}});
        QCOMPARE(refused.status, 400);
        nlohmann::json foreign = bad;
        foreign["category"] = "other";
        foreign["attachments"] = {{{"kind", "image"}, {"storagePath", "someone-else/x.jpg"}, {"mime", "image/jpeg"}, {"bytes", 3}}};
        QCOMPARE(service->send("POST", QStringLiteral("/api/bug-reports"), QByteArray::fromStdString(foreign.dump()),
                               session.accessToken, {{"Content-Type", "application/json"}})
                     .status,
                 400);
        QCOMPARE(reports().size(), 0u);
    }

    void theComposerSheetShowsItsParts()
    {
        signIn();
        MacFeedbackComposer sheet(*store, {BugReportTrigger::sidebar, QStringLiteral("today"), std::nullopt});
        sheet.present();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *send = findById<QAbstractButton>(&sheet, QStringLiteral("feedback.submit"));
        QVERIFY(send && !send->isEnabled());
        QTest::keyClicks(findById<QPlainTextEdit>(&sheet, QStringLiteral("feedback.body")), QStringLiteral("It froze"));
        QVERIFY(send->isEnabled());
        QCOMPARE(sheet.model().bodyText(), QStringLiteral("It froze"));
        QVERIFY(findById(&sheet, QStringLiteral("feedback.attachFile"))->isVisible());
        QVERIFY(!findById(&sheet, QStringLiteral("feedback.error"))->isVisible());
        QTest::mouseClick(findById(&sheet, QStringLiteral("feedback.close")), Qt::LeftButton);
        QTRY_VERIFY(!sheet.isVisible());
        QVERIFY(std::any_of(tracked.begin(), tracked.end(), [](const TrackedEvent &e) {
            return e.event == AnalyticsEvent::bugReportDismissed && e.props.value(QStringLiteral("stage")) == "composer"
                   && e.props.value(QStringLiteral("source_trigger")) == "sidebar";
        }));
    }

    void theSidebarRequestOpensTheSheetAndClosingSettlesIt()
    {
        signIn();
        SettingsStore &defaults = SettingsStore::standard();
        MacAppState state(MacSidebarVisibilityPreference{&defaults, {}}, &defaults);
        state.setSurface(MacSurface::plan);
        MacAccountServices account(*auth, *store);
        QWidget window;
        window.resize(900, 800);
        window.show();
        account.followBugReports(state, window);
        state.requestSidebarBugReport();
        auto *sheet = window.findChild<MacFeedbackComposer *>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(sheet->model().accountScope());
        const FeedbackAppState read = feedbackAppState(state, *store);
        QCOMPARE(read.surfaceTab, QStringLiteral("calendar"));
        QCOMPARE(read.planHourDensity, state.planHourDensity());
        QTest::mouseClick(findById(sheet, QStringLiteral("feedback.cancel")), Qt::LeftButton);
        QTRY_COMPARE(state.pendingBugReport(), std::nullopt);
    }
};

QTEST_MAIN(TestFeedback)
#include "tst_account_feedback.moc"
