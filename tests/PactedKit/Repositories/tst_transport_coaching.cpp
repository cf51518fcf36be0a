// Coaching reads (campaigns, enrolments, briefings, the context digest, metric definitions
// and series, folders) and the insight reads and status moves against the local service.

#include "PactedKit/Repositories/CoachingRepositories.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/SignedInKit.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using nlohmann::json;
using pacted::test::LocalServiceFixture;

namespace {

std::string idText(const QUuid &id) { return wire::uuidText(id).toStdString(); }

// The value of the first query parameter `key` of a journal entry; "<absent>" when none.
std::string param(const json &entry, const std::string &key)
{
    for (const auto &pair : entry["query"]) {
        if (pair[0] == key)
            return pair[1].get<std::string>();
    }
    return "<absent>";
}

// The JSON body a journal entry carries (kept as text or as a value).
json bodyOf(const json &entry)
{
    const json &body = entry["body"];
    return body.is_string() ? json::parse(body.get<std::string>()) : body;
}

} // namespace

class TransportCoachingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;

    std::string uid() const { return kit->uid(); }

    json lastRequest(const QString &table) { return service->control().journal(QStringLiteral("/rest/v1/") + table).back(); }

    // Stored insight rows by id: status and the three stamps.
    std::map<std::string, json> storedInsights()
    {
        std::map<std::string, json> out;
        for (const auto &row : service->control().rows(QStringLiteral("insights")))
            out[QString::fromStdString(row["id"].get<std::string>()).toUpper().toStdString()] = row;
        return out;
    }

    json insight(const QUuid &id, const std::string &owner, const char *status, const char *date, const char *created)
    {
        return {{"id", idText(id)}, {"user_id", owner},  {"kind", "pattern"},     {"finding", "Sleep slips on Sundays"},
                {"status", status}, {"logical_date", date}, {"created_at", created}, {"confidence", 0.7}};
    }

    json briefing(const QDate &date, json brief)
    {
        return {{"user_id", uid()}, {"brief_date", date.toString(Qt::ISODate).toStdString()}, {"brief", std::move(brief)}};
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        service = &kit->service;
        user = kit->user;
    }

    void cleanup() { kit.reset(); }

    void openInsightsAreListedNewestFirst()
    {
        const QUuid open = QUuid::createUuid(), shown = QUuid::createUuid(), acted = QUuid::createUuid(),
                    dismissed = QUuid::createUuid(), theirs = QUuid::createUuid();
        service->control().seed({{"insights",
                                  {insight(open, uid(), "open", "2026-03-01", "2026-03-01T08:00:00Z"),
                                   insight(shown, uid(), "shown", "2026-03-02", "2026-03-02T08:00:00Z"),
                                   insight(acted, uid(), "acted", "2026-03-03", "2026-03-03T08:00:00Z"),
                                   insight(dismissed, uid(), "dismissed", "2026-03-04", "2026-03-04T08:00:00Z"),
                                   insight(theirs, idText(QUuid::createUuid()), "open", "2026-03-05",
                                           "2026-03-05T08:00:00Z")}}});
        const auto listed = QCoro::waitFor(EngineInsightRepository::fetchOpen(user));
        QVERIFY(listed);
        QCOMPARE(listed->size(), 2u);
        QCOMPARE((*listed)[0].id, shown);
        QCOMPARE((*listed)[0].status, QStringLiteral("shown"));
        QCOMPARE((*listed)[1].id, open);
        QCOMPARE((*listed)[1].confidence, std::optional<double>(0.7));
        QCOMPARE((*listed)[1].logicalDate, std::optional<QString>(QStringLiteral("2026-03-01")));

        const json request = lastRequest(QStringLiteral("insights"));
        QCOMPARE(param(request, "select"),
                 std::string("id,kind,signal,area,finding,action,action_kind,action_ref,confidence,state,status,logical_date,created_at"));
        QCOMPARE(param(request, "user_id"), "eq." + idText(user));
        QCOMPARE(param(request, "status"), std::string("in.(open,shown)"));
        QVERIFY2(param(request, "order").rfind("created_at.desc.nullslast", 0) == 0, param(request, "order").c_str());
    }

    void anUndecodableInsightFailsTheListUnrecorded()
    {
        PactedApiErrorLog::shared().clear();
        json broken = insight(QUuid::createUuid(), uid(), "open", "2026-03-01", "2026-03-01T08:00:00Z");
        broken.erase("finding");
        service->control().seed({{"insights", {insight(QUuid::createUuid(), uid(), "open", "2026-03-01", "2026-03-01T09:00:00Z"), broken}}});
        QVERIFY(!QCoro::waitFor(EngineInsightRepository::fetchOpen(user)));

        service->control().failNth("GET", QStringLiteral("/rest/v1/insights"), 1, 500, {{"message", "insights down"}});
        const auto failed = QCoro::waitFor(EngineInsightRepository::fetchOpen(user));
        QVERIFY(!failed);
        const auto *pg = std::get<backend::BackendError>(failed.error()).as<backend::PostgrestError>();
        QVERIFY(pg);
        QCOMPARE(pg->message, QStringLiteral("insights down"));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
    }

    void markShownStampsOnlyOpenInsightsOfTheDate()
    {
        const QUuid open = QUuid::createUuid(), already = QUuid::createUuid(), otherDay = QUuid::createUuid();
        json shownBefore = insight(already, uid(), "shown", "2026-03-01", "2026-03-01T07:00:00Z");
        shownBefore["shown_at"] = "2026-03-01T07:30:00Z";
        service->control().seed({{"insights",
                                  {insight(open, uid(), "open", "2026-03-01", "2026-03-01T08:00:00Z"), shownBefore,
                                   insight(otherDay, uid(), "open", "2026-03-02", "2026-03-02T08:00:00Z")}}});
        const auto before = storedInsights();
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markShown(user, QStringLiteral("2026-03-01"))));
        auto after = storedInsights();
        QCOMPARE(after[idText(open)]["status"], "shown");
        QVERIFY(!after[idText(open)]["shown_at"].is_null());
        QCOMPARE(after[idText(already)], before.at(idText(already))); // keeps the first shown time
        QCOMPARE(after[idText(otherDay)]["status"], "open");

        const json request = lastRequest(QStringLiteral("insights"));
        QCOMPARE(request["method"], "PATCH");
        QCOMPARE(param(request, "user_id"), "eq." + idText(user));
        QCOMPARE(param(request, "logical_date"), std::string("eq.2026-03-01"));
        QCOMPARE(param(request, "status"), std::string("eq.open"));
        const json body = bodyOf(request);
        QCOMPARE(body.size(), 2u);
        QCOMPARE(body["status"], "shown");
        const QString stamp = QString::fromStdString(body["shown_at"].get<std::string>());
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$")).match(stamp).hasMatch(),
                 qPrintable(stamp));

        // Every insight of the date already shown: nothing changes, and that is no error.
        const auto settled = storedInsights();
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markShown(user, QStringLiteral("2026-03-01"))));
        QCOMPARE(storedInsights()[idText(open)], settled.at(idText(open)));
    }

    void actingAndDismissingMatchIdAndPerson()
    {
        const QUuid mine = QUuid::createUuid(), theirs = QUuid::createUuid();
        const std::string stranger = idText(QUuid::createUuid());
        service->control().seed({{"insights",
                                  {insight(mine, uid(), "open", "2026-03-01", "2026-03-01T08:00:00Z"),
                                   insight(theirs, stranger, "open", "2026-03-01", "2026-03-01T08:00:00Z")}}});
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markDismissed(theirs, user)));
        QCOMPARE(storedInsights()[idText(theirs)]["status"], "open");

        QVERIFY(QCoro::waitFor(EngineInsightRepository::markDismissed(mine, user)));
        QCOMPARE(storedInsights()[idText(mine)]["status"], "dismissed");
        // A dismissed insight can still be marked acted.
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markActed(mine, user)));
        const auto stored = storedInsights()[idText(mine)];
        QCOMPARE(stored["status"], "acted");
        QVERIFY(!stored["acted_at"].is_null());
        const json request = lastRequest(QStringLiteral("insights"));
        QCOMPARE(param(request, "id"), "eq." + idText(mine));
        QCOMPARE(param(request, "user_id"), "eq." + idText(user));
        QCOMPARE(bodyOf(request).size(), 2u);

        const auto listed = QCoro::waitFor(EngineInsightRepository::fetchOpen(user));
        QVERIFY(listed && listed->empty());
    }

    void campaignsAreReadForEveryoneWhenActive()
    {
        service->control().seed({{"campaigns",
                                  {{{"key", "welcome"}, {"type", "drip"}, {"title", "Welcome"}, {"active", true}},
                                   {{"key", "spring"}, {"type", "seasonal"}, {"active", true}},
                                   {{"key", "old"}, {"type", "drip"}, {"active", false}}}}});
        const auto campaigns = QCoro::waitFor(CampaignRepository::fetchActive());
        QVERIFY(campaigns);
        QStringList keys;
        for (const auto &c : *campaigns) {
            QVERIFY(c.active);
            keys << c.key;
        }
        keys.sort();
        QCOMPARE(keys, (QStringList{"spring", "welcome"}));

        const json request = lastRequest(QStringLiteral("campaigns"));
        QCOMPARE(param(request, "select"), std::string("id,key,type,title,active"));
        QCOMPARE(param(request, "active"), std::string("eq.true"));
        QCOMPARE(param(request, "user_id"), std::string("<absent>"));
    }

    void enrollmentsAreTheirOwnersNewestStartedFirst()
    {
        const QUuid campaign = QUuid::createUuid();
        service->control().seed({{"campaign_enrollments",
                                  {{{"user_id", uid()}, {"campaign_id", idText(campaign)}, {"state", "active"},
                                    {"started_at", "2026-03-01T08:00:00Z"}, {"dedupe_key", "a"}},
                                   {{"user_id", uid()}, {"campaign_id", idText(campaign)}, {"state", "snoozed"},
                                    {"started_at", "2026-03-05T08:00:00Z"}, {"dedupe_key", "b"}, {"last_step_index", 2},
                                    {"context", {{"from", "onboarding"}}}},
                                   {{"user_id", idText(QUuid::createUuid())}, {"campaign_id", idText(campaign)},
                                    {"state", "active"}}}}});
        const auto enrollments = QCoro::waitFor(CampaignEnrollmentRepository::fetchAll(user));
        QVERIFY(enrollments);
        QCOMPARE(enrollments->size(), 2u);
        QCOMPARE((*enrollments)[0].state, CampaignEnrollmentState::snoozed);
        QCOMPARE((*enrollments)[0].lastStepIndex, std::optional<qint64>(2));
        QCOMPARE((*enrollments)[0].context->at(QStringLiteral("from")).string(), QStringLiteral("onboarding"));
        QCOMPARE((*enrollments)[1].dedupeKey, std::optional<QString>(QStringLiteral("a")));
        QVERIFY2(param(lastRequest(QStringLiteral("campaign_enrollments")), "order").rfind("started_at.desc", 0) == 0,
                 param(lastRequest(QStringLiteral("campaign_enrollments")), "order").c_str());
    }

    void latestBriefingSkipsRowsWithoutABrief()
    {
        const QDate newest(2026, 3, 20);
        json rows = json::array();
        for (int back = 0; back < 16; ++back)
            rows.push_back(briefing(newest.addDays(-back), {{"greeting", "Day " + std::to_string(back)}}));
        rows[0]["brief"] = nullptr;      // newest: no brief
        rows[1]["brief"] = json::object(); // then an empty one
        service->control().seed({{"daily_briefings", rows}});

        auto latest = QCoro::waitFor(DailyBriefingRepository::fetchLatest(user));
        QVERIFY(latest && *latest);
        QCOMPARE((*latest)->briefDate, QStringLiteral("2026-03-18"));
        QCOMPARE((*latest)->brief.greeting, std::optional<QString>(QStringLiteral("Day 2")));
        const json request = lastRequest(QStringLiteral("daily_briefings"));
        QCOMPARE(param(request, "limit"), std::string("14"));
        QVERIFY2(param(request, "order").rfind("brief_date.desc", 0) == 0, param(request, "order").c_str());

        // None of the latest 14 has a brief: none, although the two older rows have one.
        for (int back = 2; back < 14; ++back)
            rows[back]["brief"] = back % 2 ? json(nullptr) : json::object();
        service->control().seed({{"daily_briefings", rows}});
        latest = QCoro::waitFor(DailyBriefingRepository::fetchLatest(user));
        QVERIFY(latest);
        QVERIFY(!*latest);
    }

    void briefingOfADate()
    {
        service->control().seed({{"daily_briefings",
                                  {briefing(QDate(2026, 3, 1), {{"v", 2}, {"tasks_total", 4}}),
                                   briefing(QDate(2026, 3, 2), json::object())}}});
        const auto found = QCoro::waitFor(DailyBriefingRepository::fetch(user, QStringLiteral("2026-03-01")));
        QVERIFY(found && *found);
        QCOMPARE((*found)->brief.tasksTotal, 4);
        QCOMPARE((*found)->userId, user);
        QVERIFY(!(*found)->pushSent);
        const json request = lastRequest(QStringLiteral("daily_briefings"));
        QCOMPARE(param(request, "brief_date"), std::string("eq.2026-03-01"));
        QCOMPARE(param(request, "limit"), std::string("1"));

        const auto empty = QCoro::waitFor(DailyBriefingRepository::fetch(user, QStringLiteral("2026-03-02")));
        QVERIFY(empty && !*empty);
        const auto missing = QCoro::waitFor(DailyBriefingRepository::fetch(user, QStringLiteral("2026-03-03")));
        QVERIFY(missing && !*missing);

        // A brief that is not an object fails the read rather than being skipped.
        service->control().seed({{"daily_briefings", {briefing(QDate(2026, 3, 4), "{\"v\":1}")}}});
        QVERIFY(!QCoro::waitFor(DailyBriefingRepository::fetch(user, QStringLiteral("2026-03-04"))));
        QVERIFY(!QCoro::waitFor(DailyBriefingRepository::fetchLatest(user)));
    }

    void contextDigestIsTheOwnersOneRow()
    {
        auto none = QCoro::waitFor(ContextDigestRepository::fetch(user));
        QVERIFY(none && !*none);
        service->control().seed(
            {{"user_context_digest",
              {{{"user_id", uid()},
                {"digest", {{"v", 3}, {"identity", "Runner"}, {"goals", {{{"title", "Marathon"}}}}}},
                {"identity_line", "Runner and reader"},
                {"open_loops", {{{"ref", "task:1"}, {"title", "Call the bank"}, {"stale_days", 5}}}},
                {"balance", {{{"area", "health"}, {"state", "steady"}}}},
                {"source_watermark", "w1"}},
               {{"user_id", idText(QUuid::createUuid())}, {"digest", {{"v", 2}}}}}}});
        const auto row = QCoro::waitFor(ContextDigestRepository::fetch(user));
        QVERIFY(row && *row);
        QCOMPARE((*row)->userId, user);
        QCOMPARE((*row)->digest.v, 3);
        QCOMPARE((*row)->digest.goals.size(), 1u);
        QCOMPARE((*row)->openLoops[0].staleDays, std::optional<qint64>(5));
        QCOMPARE((*row)->balance[0].state, QStringLiteral("steady"));
        QVERIFY((*row)->patterns.empty());
        QCOMPARE((*row)->sourceWatermark, std::optional<QString>(QStringLiteral("w1")));
        const json request = lastRequest(QStringLiteral("user_context_digest"));
        QCOMPARE(param(request, "select"),
                 std::string("user_id,digest,identity_line,open_loops,patterns,balance,source_watermark,refreshed_at"));
        QCOMPARE(param(request, "user_id"), "eq." + idText(user));
        QCOMPARE(param(request, "limit"), std::string("1"));
    }

    void metricDefinitionsLeaveOutTheRetiredTrend()
    {
        const json retired = {{"user_id", uid()}, {"key", "weight_trend"}, {"title", "Body-fat trend"}, {"tier", "tailored"},
                              {"source", "weight_logs"}, {"filter", json::object()}, {"aggregate", "avg"}, {"field", "kg"},
                              {"window", "rolling_7"}, {"direction", "lower_better"}, {"display", "number"},
                              {"origin", "onboarding"}, {"active", true}};
        service->control().seed({{"metric_defs", {retired}}});
        auto active = QCoro::waitFor(MetricDefRepository::fetchActive(user));
        QVERIFY(active && active->empty()); // the only definition is the retired one

        json steps = retired;
        steps["key"] = "steps";
        steps["title"] = "Steps";
        json weight = retired;
        weight["title"] = "Weight";
        weight["active"] = false;
        json asleep = retired;
        asleep["title"] = "Asleep";
        asleep["user_id"] = idText(QUuid::createUuid());
        service->control().seed({{"metric_defs", {steps, weight, asleep}}});

        active = QCoro::waitFor(MetricDefRepository::fetchActive(user));
        QVERIFY(active);
        QCOMPARE(active->size(), 1u);
        QCOMPARE(active->front().title, QStringLiteral("Steps"));
        json request = lastRequest(QStringLiteral("metric_defs"));
        QCOMPARE(param(request, "active"), std::string("eq.true"));
        QVERIFY2(param(request, "order").rfind("title.asc", 0) == 0, param(request, "order").c_str());

        const auto all = QCoro::waitFor(MetricDefRepository::fetchAll(user));
        QVERIFY(all);
        QCOMPARE(all->size(), 2u);
        QCOMPARE((*all)[0].title, QStringLiteral("Steps"));
        QCOMPARE((*all)[1].title, QStringLiteral("Weight"));
        QCOMPARE(param(lastRequest(QStringLiteral("metric_defs")), "active"), std::string("<absent>"));
    }

    void metricSeriesOldestPeriodFirst()
    {
        const QUuid metric = QUuid::createUuid();
        service->control().seed({{"metric_series",
                                  {{{"user_id", uid()}, {"metric_id", idText(metric)}, {"period_start", "2026-03-08"}, {"value", 71.5}},
                                   {{"user_id", uid()}, {"metric_id", idText(metric)}, {"period_start", "2026-03-01"},
                                    {"value", 72}, {"target", 70}},
                                   {{"user_id", idText(QUuid::createUuid())}, {"metric_id", idText(metric)},
                                    {"period_start", "2026-02-01"}}}}});
        const auto series = QCoro::waitFor(MetricSeriesRepository::fetchAll(user));
        QVERIFY(series);
        QCOMPARE(series->size(), 2u);
        QCOMPARE((*series)[0], (MetricSeriesRow{metric, QStringLiteral("2026-03-01"), 72.0, 70.0}));
        QCOMPARE((*series)[1], (MetricSeriesRow{metric, QStringLiteral("2026-03-08"), 71.5, std::nullopt}));
        const json request = lastRequest(QStringLiteral("metric_series"));
        QCOMPARE(param(request, "select"), std::string("metric_id,period_start,value,target"));
        QVERIFY2(param(request, "order").rfind("period_start.asc", 0) == 0, param(request, "order").c_str());
    }

    void foldersByPositionAndChangedStrictlyAfter()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
        service->control().seed({{"folders",
                                  {{{"id", idText(a)}, {"user_id", uid()}, {"name", "Work"}, {"position", 2},
                                    {"updated_at", "2026-03-01T08:00:00Z"}},
                                   {{"id", idText(b)}, {"user_id", uid()}, {"name", "Daily"}, {"key", "daily"}, {"position", 0},
                                    {"is_system", true}, {"origin", "seed"}, {"updated_at", "2026-03-02T08:00:00Z"}},
                                   {{"id", idText(c)}, {"user_id", uid()}, {"name", "Trips"}, {"parent_id", idText(a)},
                                    {"position", 1}, {"updated_at", "2026-03-03T08:00:00Z"}},
                                   {{"user_id", idText(QUuid::createUuid())}, {"name", "Theirs"}}}}});
        const auto folders = QCoro::waitFor(FolderRepository::fetchAll(user));
        QVERIFY(folders);
        QCOMPARE(folders->size(), 3u);
        QCOMPARE((*folders)[0].id, b);
        QVERIFY((*folders)[0].isSystem);
        QCOMPARE((*folders)[0].key, std::optional<QString>(QStringLiteral("daily")));
        QCOMPARE((*folders)[1].parentId, std::optional<QUuid>(a));
        QCOMPARE((*folders)[2].kind, QStringLiteral("custom"));
        QVERIFY2(param(lastRequest(QStringLiteral("folders")), "order").rfind("position.asc", 0) == 0,
                 param(lastRequest(QStringLiteral("folders")), "order").c_str());

        // A folder changed exactly at the given moment is not part of the answer.
        const auto changed = QCoro::waitFor(FolderRepository::fetchUpdated(user, QStringLiteral("2026-03-02T08:00:00Z")));
        QVERIFY(changed);
        QCOMPARE(changed->size(), 1u);
        QCOMPARE(changed->front().id, c);
        QCOMPARE(param(lastRequest(QStringLiteral("folders")), "updated_at"), std::string("gt.2026-03-02T08:00:00Z"));
    }
};

QTEST_GUILESS_MAIN(TransportCoachingTest)
#include "tst_transport_coaching.moc"
