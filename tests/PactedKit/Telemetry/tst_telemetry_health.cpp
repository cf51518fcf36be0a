#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Clock.h"
#include "PactedKit/Telemetry/BackendHealth.h"
#include "PactedKit/Telemetry/DiagnosticsSnapshot.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

#include <QCoro/QCoroTask>

using namespace pacted;
using Presence = PactedRelationPresence;

namespace {

PactedRelationProbe probe(const QString &relation, Presence presence, std::optional<int> status = {},
                          std::optional<QString> code = {})
{
    return {relation, presence, status, code};
}

const QDateTime at(QDate(2025, 1, 31), QTime(9, 5, 0, 700), Qt::UTC);

} // namespace

class BackendHealthTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        Supa::resetForTesting();
        AppConfig::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void presence_data()
    {
        QTest::addColumn<int>("status"); // 0: none
        QTest::addColumn<QString>("code");
        QTest::addColumn<Presence>("presence");
        QTest::newRow("200") << 200 << "" << Presence::present;
        QTest::newRow("404 PGRST205") << 404 << "PGRST205" << Presence::missing;
        QTest::newRow("404 bare") << 404 << "" << Presence::missing;
        QTest::newRow("400 42P01") << 400 << "42P01" << Presence::missing;
        QTest::newRow("403 42501 exists") << 403 << "42501" << Presence::present;
        QTest::newRow("401 PGRST301") << 401 << "PGRST301" << Presence::unknown;
        QTest::newRow("500") << 500 << "" << Presence::unknown;
        QTest::newRow("no answer") << 0 << "" << Presence::unknown;
        QTest::newRow("200 with an unlisted code") << 200 << "XX000" << Presence::unknown;
    }
    void presence()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(Presence, presence);
        QCOMPARE(PactedBackendHealth::presence(status ? std::optional<int>(status) : std::nullopt,
                                               code.isEmpty() ? std::nullopt : std::optional<QString>(code)),
                 presence);
    }

    void summary_data()
    {
        QTest::addColumn<QList<PactedRelationProbe>>("probes");
        QTest::addColumn<QString>("summary");
        QTest::newRow("none") << QList<PactedRelationProbe>{} << "none";
        QTest::newRow("mixed") << QList{probe("notes", Presence::present), probe("doc_ops", Presence::unknown),
                                        probe("note_beautify_receipts", Presence::missing)}
                               << QString::fromUtf8("3 checked \u00b7 1 present \u00b7 1 missing=note_beautify_receipts"
                                                    " \u00b7 1 unknown=doc_ops");
        QList<PactedRelationProbe> many;
        for (int i = 0; i < 14; ++i)
            many << probe(QStringLiteral("t%1").arg(i), Presence::missing);
        QTest::newRow("fourteen missing")
            << many
            << QString::fromUtf8("14 checked \u00b7 0 present \u00b7 14 missing=t0,t1,t2,t3,t4,t5,t6,t7,t8,t9,t10,t11,+2");
    }
    void summary()
    {
        QFETCH(QList<PactedRelationProbe>, probes);
        QFETCH(QString, summary);
        const PactedBackendHealthReport report{QStringLiteral("2025-01-31T09:05:00Z"), probes};
        QCOMPARE(report.summary(), summary);
        QCOMPARE(PactedBackendHealthReport::fromJson(report.toJson()), std::optional(report));
    }

    void checkWithAGivenTransport()
    {
        ManualClock clock;
        int asked = 0;
        PactedBackendHealth::Transport transport = [&asked](QString relation) -> QCoro::Task<PactedRelationProbe> {
            ++asked;
            co_return probe(relation, Presence::present, 200);
        };
        const auto empty = QCoro::waitFor(PactedBackendHealth::check({}, at, transport, 6, clock));
        QCOMPARE(empty.summary(), QStringLiteral("none"));
        QVERIFY(!empty.allPresent());
        QCOMPARE(empty.checkedAt, QStringLiteral("2025-01-31T09:05:00Z"));
        const auto twice = QCoro::waitFor(PactedBackendHealth::check({"notes", "notes"}, at, transport, 6, clock));
        QCOMPARE(twice.probes, (QList{probe("notes", Presence::present, 200), probe("notes", Presence::present, 200)}));
        QVERIFY(twice.allPresent());
        QCOMPARE(asked, 2);
    }

    void withoutConfigurationNothingIsSent()
    {
        ManualClock clock;
        AppConfig::resetForTesting();
        const auto report = QCoro::waitFor(PactedBackendHealth::check(PactedBackendHealth::relations(), at, {}, 6, clock));
        QCOMPARE(report.unknownRelations(), PactedBackendHealth::relations());
    }

    void aHeldRelationReadsUnknownAtTheDeadline()
    {
        test::TempHome home;
        test::LocalServiceFixture service;
        QVERIFY(service.isRunning());
        service.configureKit(true);
        const QString gate = service.control().addGate("GET", "/rest/v1/notes");
        ManualClock clock;
        auto checking = PactedBackendHealth::check(PactedBackendHealth::relations(), at, {},
                                                   PactedBackendHealth::defaultTimeout, clock);
        QVERIFY(service.control().waitUntilHeld(gate));
        // The six other relations answer; the check still waits for the held one ...
        QTRY_COMPARE(service.control().journal("/rest/v1/doc").size() + service.control().journal("/rest/v1/note_").size(),
                     6u);
        QTest::qWait(100);
        clock.advance(5999);
        QCoreApplication::processEvents();
        QVERIFY(!checking.isReady());
        // ... until its deadline of 6 seconds.
        clock.advance(1);
        const PactedBackendHealthReport report = QCoro::waitFor(std::move(checking));
        QCOMPARE(report.summary(),
                 QString::fromUtf8("7 checked \u00b7 0 present \u00b7 6 missing=doc_shares,doc_comments,doc_ops,"
                                   "doc_op_checkpoints,note_templates_global,note_beautify_receipts"
                                   " \u00b7 1 unknown=notes"));
        QCOMPARE(report.probes[1], probe("doc_shares", Presence::missing, 404, QStringLiteral("PGRST205")));
        const auto sent = service.control().journal("/rest/v1/doc_ops");
        QCOMPARE(sent[0]["query"], nlohmann::json::array({{"select", "*"}, {"limit", "0"}}));
        std::string prefer;
        for (auto it = sent[0]["headers"].begin(); it != sent[0]["headers"].end(); ++it)
            if (QString::fromStdString(it.key()).compare("prefer", Qt::CaseInsensitive) == 0)
                prefer = it.value().get<std::string>();
        QCOMPARE(prefer, std::string("count=none"));
        service.control().release(gate);

        // Without the gate, notes exists.
        const auto again = QCoro::waitFor(PactedBackendHealth::check({"notes"}, at, {}, 6, Clock::system()));
        QCOMPARE(again.probes, QList{probe("notes", Presence::present, 200)});
    }

    // --- the diagnostics snapshot ----------------------------------------------

    void sanitizedContext()
    {
        QMap<QString, QString> context;
        for (int i = 0; i < 50; ++i)
            context.insert(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("v"));
        context.insert(QString(60, QLatin1Char('a')), QStringLiteral("line\nbreak\u2028x"));
        context.insert(QString(), QStringLiteral("dropped"));
        const auto clean = PactedDiagnosticsSnapshot::sanitizedContext(context, 40, 200);
        QCOMPARE(clean.size(), 39); // the empty key took one of the 40 places
        QCOMPARE(clean.value(QString(48, QLatin1Char('a'))), QStringLiteral("line break x"));
        QVERIFY(clean.contains("k37"));
        QVERIFY(!clean.contains("k38"));
    }

    void snapshotForms()
    {
        PactedApiErrorLog log;
        const PactedBackendHealthReport healthy{QStringLiteral("2025-01-31T09:05:00Z"),
                                                {probe("notes", Presence::present, 200)}};
        auto s = PactedDiagnosticsSnapshot::capture(log, std::nullopt, std::nullopt, {{"platform", "mine"}},
                                                    AppBundleInfo{}, QDateTime::currentDateTimeUtc());
        QCOMPARE(s.build, QStringLiteral("unknown"));
        QCOMPARE(s.thermalState, QStringLiteral("unknown"));
        QVERIFY(s.processUptimeSeconds.has_value());
        QVERIFY(s.memoryFootprintMB.value_or(0) > 0);
        QVERIFY(s.availableDiskMB.has_value());
        QVERIFY(!s.deviceModel.isEmpty());
        auto flat = s.keyValues();
        QCOMPARE(flat["platform"], QStringLiteral("macos"));
        QCOMPARE(flat["api_errors"], QStringLiteral("none"));
        QCOMPARE(flat["api_error_count"], QStringLiteral("0"));
        QVERIFY(!flat.contains("online") && !flat.contains("backend_health") && !flat.contains("backend_missing"));
        QCOMPARE(s.context["platform"], QStringLiteral("mine"));
        const QByteArray json = *s.jsonData();
        QVERIFY(!json.contains("\"online\""));
        QCOMPARE(PactedDiagnosticsSnapshot::fromJSON(json), std::optional(s));

        log.recordFacts("GET", "/rest/v1/tasks?id=eq.1", 500, std::nullopt, std::nullopt, std::nullopt, 12, at);
        s = PactedDiagnosticsSnapshot::capture(log, healthy, false, {}, AppBundleInfo{"1.2", "42"}, at);
        flat = s.keyValues();
        QCOMPARE(flat["backend_health"], QString::fromUtf8("1 checked \u00b7 1 present"));
        QVERIFY(!flat.contains("backend_missing"));
        QCOMPARE(flat["online"], QStringLiteral("false"));
        QCOMPARE(flat["api_error_count"], QStringLiteral("1"));
        QCOMPARE(PactedDiagnosticsSnapshot::fromJSON(*s.jsonData()), std::optional(s));
        QVERIFY(!PactedDiagnosticsSnapshot::fromJSON("{\"schema\":\"pacted.diagsnap/1\"}"));
    }
};

QTEST_GUILESS_MAIN(BackendHealthTest)
#include "tst_telemetry_health.moc"
