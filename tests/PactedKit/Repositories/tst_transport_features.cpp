// Feature table reads, the note body row, the agent directory and the refused-binding
// notice against the local service.

#include "PactedKit/Repositories/FeatureRepositories.h"
#include "PactedKit/Repositories/FeatureTableReads.h"
#include "PactedKit/Records/FetchPolicy.h"
#include "PactedKit/Storage/NoteBodySync.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"
#include "tests/support/SignedInKit.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

#include <set>

using namespace pacted;
using pacted::test::LocalServiceFixture;

namespace {

const QString kSince = QStringLiteral("2026-03-01T08:00:00Z");

template <class T> std::optional<std::vector<QUuid>> idsOf(const ReadResult<std::vector<T>> &rows)
{
    if (!rows)
        return std::nullopt;
    std::vector<QUuid> ids;
    for (const auto &row : *rows)
        ids.push_back(row.id);
    return ids;
}

template <class T> std::optional<std::vector<QUuid>> succeeded(const ReadResult<T> &result)
{
    if (!result)
        return std::nullopt;
    return std::vector<QUuid>();
}

std::string at(const QDateTime &instant) { return FetchPolicy::timestamp(instant).toStdString(); }

// Meals and workouts need a name; focus sessions have none.
nlohmann::json withName(const QString &table, nlohmann::json row)
{
    if (table != QLatin1String("focus_sessions"))
        row["name"] = "n";
    return row;
}

} // namespace

class TransportFeaturesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;

    std::string uid() const { return kit->uid(); }

    // Runs one read by name; answers the ids of its rows (none for rows without an id),
    // or nothing when it failed.
    std::optional<std::vector<QUuid>> read(const QString &name)
    {
        if (name == QLatin1String("focus range"))
            return idsOf(QCoro::waitFor(FocusRepository::fetchRange(user)));
        if (name == QLatin1String("focus updated"))
            return idsOf(QCoro::waitFor(FocusRepository::fetchUpdated(user, kSince)));
        if (name == QLatin1String("meals recent"))
            return idsOf(QCoro::waitFor(MealRepository::fetchRecent(user)));
        if (name == QLatin1String("meals page"))
            return idsOf(QCoro::waitFor(MealRepository::fetchPage(user, kSince, 25)));
        if (name == QLatin1String("meals updated"))
            return idsOf(QCoro::waitFor(MealRepository::fetchUpdated(user, kSince)));
        if (name == QLatin1String("meal ids"))
            return idsOf(QCoro::waitFor(MealRepository::fetchRecentIDs(user)));
        if (name == QLatin1String("workouts all"))
            return idsOf(QCoro::waitFor(WorkoutRepository::fetchAll(user)));
        if (name == QLatin1String("workouts updated"))
            return idsOf(QCoro::waitFor(WorkoutRepository::fetchUpdated(user, kSince)));
        if (name == QLatin1String("mood recent"))
            return succeeded(QCoro::waitFor(MoodLogRepository::fetchRecent(user)));
        if (name == QLatin1String("user facts"))
            return idsOf(QCoro::waitFor(UserFactRepository::fetchActive(user)));
        if (name == QLatin1String("daily plan"))
            return succeeded(QCoro::waitFor(DailyPlanRepository::fetch(user, QStringLiteral("2026-03-01"))));
        if (name == QLatin1String("now brief"))
            return succeeded(QCoro::waitFor(NowBriefRepository::fetchLatest(user)));
        if (name == QLatin1String("meal prints"))
            return idsOf(QCoro::waitFor(MealRepository::fetchPrints(user, {QUuid::createUuid()})));
        qFatal("unknown read");
    }

    // The query of the last request on `path`, as "key=value" texts in the order sent.
    QStringList lastQuery(const QString &path)
    {
        const auto entries = service->control().journal(path);
        QStringList out;
        if (entries.empty())
            return out;
        for (const auto &pair : entries.back()["query"])
            out << QString::fromStdString(pair[0].get<std::string>() + "=" + pair[1].get<std::string>());
        return out;
    }

    // The value that the last request on `path` sent for `key`.
    QString sent(const QString &path, const QString &key)
    {
        for (const QString &item : lastQuery(path))
            if (item.startsWith(key + QLatin1Char('=')))
                return item.mid(key.size() + 1);
        return {};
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

    void agentsAreReadForTheirOwner()
    {
        const nlohmann::json scout = {{"owner_user_id", uid()}, {"name", "Scout"}, {"lifecycle_status", "active"},
                                      {"updated_at", "2026-03-01T08:00:00Z"}};
        nlohmann::json other = scout;
        other["owner_user_id"] = wire::uuidText(QUuid::createUuid()).toStdString();
        nlohmann::json later = scout;
        later["name"] = "Quill";
        later["avatar_ref"] = "quill.png";
        later["updated_at"] = "2026-03-02T08:00:00Z";
        service->control().seed({{"agents", {later, scout, other}}});
        const auto agents = QCoro::waitFor(AgentDirectoryRepository::fetchAll(user));
        QVERIFY(agents);
        QCOMPARE(agents->size(), 2u);
        QCOMPARE((*agents)[0].name, QStringLiteral("Scout")); // oldest change first
        QVERIFY(!(*agents)[0].avatarRef);
        QCOMPARE((*agents)[1].avatarRef, QStringLiteral("quill.png"));
        const auto query = service->control().journal(QStringLiteral("/rest/v1/agents")).back()["query"].dump();
        QVERIFY2(query.find("id,name,avatar_ref,lifecycle_status,updated_at") != std::string::npos, query.c_str());
        QVERIFY2(query.find(uid()) != std::string::npos, query.c_str()); // upper-case owner id

        const auto changed = QCoro::waitFor(AgentDirectoryRepository::fetchUpdated(user, QStringLiteral("2026-03-01T08:00:00Z")));
        QVERIFY(changed);
        QCOMPARE(changed->size(), 1u); // a row changed exactly at the since time is not after it
        QCOMPARE(changed->front().name, QStringLiteral("Quill"));
    }

    void anAgentRowMissingARequiredColumnFailsTheRecordedRead()
    {
        PactedApiErrorLog::shared().clear();
        service->control().seed({{"agents", {{{"owner_user_id", uid()}, {"name", "Scout"}}}}}); // no lifecycle status
        const auto agents = QCoro::waitFor(AgentDirectoryRepository::fetchAll(user));
        QVERIFY(!agents);
        const auto entries = PactedApiErrorLog::shared().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].method, QStringLiteral("GET"));
        QCOMPARE(entries[0].path, QStringLiteral("/rest/v1/agents"));
    }

    void anAgentWithoutAvatarDiffersFromOneWithAnEmptyAvatar()
    {
        const nlohmann::json row = {{"id", wire::uuidText(QUuid::createUuid()).toStdString()}, {"name", "Scout"},
                                    {"lifecycle_status", "active"}, {"updated_at", "2026-03-01T08:00:00Z"}};
        nlohmann::json empty = row;
        empty["avatar_ref"] = "";
        const auto a = AgentDirectoryEntry::fromJson(row), b = AgentDirectoryEntry::fromJson(empty);
        QVERIFY(a && b);
        QVERIFY(!(*a == *b));
        QVERIFY(qHash(*a) != qHash(*b));
        QCOMPARE(a->toJson(), row);
        nlohmann::json badId = row;
        badId["id"] = "not-a-uuid";
        QVERIFY(!AgentDirectoryEntry::fromJson(badId));
    }

    // Each read's request: its columns, filters with their operators, order and limit, in
    // the order sent. Reads without a row limit go out as the first page of a paged read.
    void readsSendTheirQueries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("query");
        // "U" stands for the person's id, "<bound>" for a computed window bound.
        const QString meals = QStringLiteral("select=") + MealRepository::columns;
        const QString firstPage = QStringLiteral("offset=0,limit=1000");
        const auto q = [](const QString &text) { return text.split(QLatin1Char(',')); };
        QTest::newRow("focus range") << "focus range" << "/rest/v1/focus_sessions"
                                     << q("select=*,user_id=eq.U,started_at=gte.<bound>") + QStringList{"order=started_at.desc.nullslast,id.desc"} + q(firstPage);
        QTest::newRow("focus updated") << "focus updated" << "/rest/v1/focus_sessions"
                                       << q("select=*,user_id=eq.U,updated_at=gt." + kSince + ",order=id.asc.nullslast," + firstPage);
        QTest::newRow("meals recent") << "meals recent" << "/rest/v1/meals"
                                      << QStringList{meals} + q("user_id=eq.U,logged_at=gte.<bound>,order=logged_at.desc.nullslast,limit=500");
        QTest::newRow("meals page") << "meals page" << "/rest/v1/meals"
                                    << QStringList{meals} + q("user_id=eq.U,logged_at=lt." + kSince + ",order=logged_at.desc.nullslast,limit=25");
        QTest::newRow("meals updated") << "meals updated" << "/rest/v1/meals"
                                       << QStringList{meals} + q("user_id=eq.U,updated_at=gt." + kSince + ",order=id.asc.nullslast," + firstPage);
        QTest::newRow("meal ids") << "meal ids" << "/rest/v1/meals"
                                  << q("select=id,user_id=eq.U,logged_at=gte.<bound>,order=logged_at.desc.nullslast,limit=500");
        QTest::newRow("workouts all") << "workouts all" << "/rest/v1/workouts"
                                      << q("select=*,user_id=eq.U") + QStringList{"order=logged_at.desc.nullsfirst,id.desc"} + q(firstPage);
        QTest::newRow("workouts updated") << "workouts updated" << "/rest/v1/workouts"
                                          << q("select=*,user_id=eq.U,updated_at=gt." + kSince + ",order=id.asc.nullslast," + firstPage);
        QTest::newRow("mood recent") << "mood recent" << "/rest/v1/mood_logs"
                                     << q("select=*,user_id=eq.U,order=date.desc.nullslast,limit=90");
        QTest::newRow("user facts")
            << "user facts" << "/rest/v1/user_facts"
            << QStringList{"select=id,kind,text,weight,longevity,origin,source,subject,expires_at,created_at,importance,"
                           "strength,last_accessed_at",
                           "user_id=eq.U", "archived_at=is.NULL",
                           "order=weight.desc.nullslast,created_at.desc.nullslast,id.desc"}
                   + q(firstPage);
        QTest::newRow("daily plan") << "daily plan" << "/rest/v1/daily_plans"
                                    << q("select=*,user_id=eq.U,plan_date=eq.2026-03-01,limit=1");
        QTest::newRow("now brief") << "now brief" << "/rest/v1/now_briefs" << q("select=*,user_id=eq.U,limit=1");
    }

    void readsSendTheirQueries()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QStringList, query);
        QVERIFY(read(name));
        QStringList actual = lastQuery(path);
        static const QRegularExpression bound(QStringLiteral("=gte\\.\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
        for (QString &item : actual) {
            item.replace(QStringLiteral("=eq.") + wire::uuidText(user), QStringLiteral("=eq.U"));
            item.replace(bound, QStringLiteral("=gte.<bound>"));
        }
        QCOMPARE(actual, query);
        if (path.endsWith(QLatin1String("meals"))) {
            const QString select = sent(path, QStringLiteral("select"));
            QVERIFY(!select.contains(QLatin1String("feature_print")));
            QVERIFY(!select.contains(QLatin1String("classification")));
        }
    }

    // A row exactly at the window's lower bound is inside; one second earlier is not.
    void windowsIncludeTheirBound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("focus sessions") << "focus range" << "focus_sessions" << "started_at" << qint64(10'368'000);
        QTest::newRow("meals") << "meals recent" << "meals" << "logged_at" << qint64(7'776'000);
        QTest::newRow("meal ids") << "meal ids" << "meals" << "logged_at" << qint64(7'776'000);
    }

    void windowsIncludeTheirBound()
    {
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(qint64, seconds);
        // The read takes its own clock reading; when the second turns between ours and
        // its, the pair is seeded again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QDateTime bound = QDateTime::fromString(FetchPolicy::timestamp(QDateTime::currentDateTimeUtc().addSecs(-seconds)),
                                                          Qt::ISODate);
            const QUuid atBound = QUuid::createUuid();
            const QUuid before = QUuid::createUuid();
            const auto row = [&](const QUuid &id, const QDateTime &instant) {
                return withName(table, {{"id", wire::uuidText(id).toStdString()}, {"user_id", uid()},
                                        {column.toStdString(), at(instant)}});
            };
            service->control().seed({{table.toStdString(), {row(atBound, bound), row(before, bound.addSecs(-1))}}});
            const auto ids = read(name);
            QVERIFY(ids);
            if (sent(QStringLiteral("/rest/v1/") + table, column) != QStringLiteral("gte.") + FetchPolicy::timestamp(bound))
                continue;
            QVERIFY(std::find(ids->begin(), ids->end(), atBound) != ids->end());
            QVERIFY(std::find(ids->begin(), ids->end(), before) == ids->end());
            return;
        }
        QFAIL("the clock never held still for a read");
    }

    // Changed-since reads leave out a row updated exactly at the since text.
    void changedSinceIsStrict_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::newRow("focus sessions") << "focus updated" << "focus_sessions";
        QTest::newRow("meals") << "meals updated" << "meals";
        QTest::newRow("workouts") << "workouts updated" << "workouts";
    }

    void changedSinceIsStrict()
    {
        QFETCH(QString, name);
        QFETCH(QString, table);
        const QUuid equal = QUuid::createUuid();
        const QUuid later = QUuid::createUuid();
        const auto row = [&](const QUuid &id, const char *updatedAt) {
            return withName(table, {{"id", wire::uuidText(id).toStdString()}, {"user_id", uid()}, {"updated_at", updatedAt}});
        };
        service->control().seed({{table.toStdString(), {row(equal, "2026-03-01T08:00:00Z"), row(later, "2026-03-01T08:00:01Z")}}});
        const auto ids = read(name);
        QVERIFY(ids);
        QCOMPARE(*ids, std::vector<QUuid>{later});
    }

    void mealPageStopsBeforeItsTimestamp()
    {
        nlohmann::json meals = nlohmann::json::array();
        for (const char *loggedAt : {"2026-03-01T07:59:58Z", "2026-03-01T07:59:59Z", "2026-03-01T08:00:00Z", "2026-03-01T08:00:01Z"})
            meals.push_back({{"user_id", uid()}, {"name", loggedAt}, {"logged_at", loggedAt}});
        service->control().seed({{"meals", meals}});
        const auto names = [](const ReadResult<std::vector<Meal>> &page) {
            QStringList out;
            for (const auto &meal : *page)
                out << meal.name;
            return out;
        };
        const auto page = QCoro::waitFor(MealRepository::fetchPage(user, kSince, 10));
        QVERIFY(page);
        QCOMPARE(names(page), (QStringList{"2026-03-01T07:59:59Z", "2026-03-01T07:59:58Z"}));
        const auto one = QCoro::waitFor(MealRepository::fetchPage(user, kSince, 1));
        QVERIFY(one);
        QCOMPARE(names(one), QStringList{"2026-03-01T07:59:59Z"});
    }

    void mealPrintsWithoutIDsSendNoRequest()
    {
        const auto prints = QCoro::waitFor(MealRepository::fetchPrints(user, {}));
        QVERIFY(prints);
        QVERIFY(prints->empty());
        QVERIFY(service->control().journal(QStringLiteral("/rest/v1/meals")).empty());
    }

    // Long id lists go out in chunks of at most 200 and come back merged; ids without a
    // row of this person are missing, and a repeated id is answered once.
    void mealPrintsAreReadInChunks()
    {
        nlohmann::json meals = nlohmann::json::array();
        std::vector<QUuid> asked;
        for (int i = 0; i < 450; ++i) {
            const QUuid id = QUuid::createUuid();
            asked.push_back(id);
            meals.push_back({{"id", wire::uuidText(id).toStdString()}, {"user_id", uid()}, {"name", "m"},
                             {"feature_print", "fp" + std::to_string(i)}, {"classification", {{"dish", "soup"}}}});
        }
        const QUuid someoneElses = QUuid::createUuid();
        meals.push_back({{"id", wire::uuidText(someoneElses).toStdString()},
                         {"user_id", wire::uuidText(QUuid::createUuid()).toStdString()}, {"name", "m"}, {"feature_print", "x"}});
        service->control().seed({{"meals", meals}});
        std::vector<QUuid> ids = asked;
        ids.push_back(asked.front());
        ids.push_back(QUuid::createUuid());
        ids.push_back(someoneElses);

        const auto prints = QCoro::waitFor(MealRepository::fetchPrints(user, ids));
        QVERIFY(prints);
        QCOMPARE(prints->size(), 450u);
        std::set<QUuid> seen;
        for (const auto &print : *prints) {
            QVERIFY(seen.insert(print.id).second);
            const auto index = std::find(asked.begin(), asked.end(), print.id) - asked.begin();
            QVERIFY(index < 450);
            QCOMPARE(print.featurePrint, std::optional<QString>(QStringLiteral("fp%1").arg(index)));
        }
        const auto requests = service->control().journal(QStringLiteral("/rest/v1/meals"));
        QCOMPARE(requests.size(), 3u); // 452 distinct ids: 200, 200, 52
        for (const auto &request : requests) {
            QCOMPARE(request["query"][0][1], "id,feature_print");
            QCOMPARE(request["query"][1][1], "eq." + uid());
            const QString in = QString::fromStdString(request["query"][2][1].get<std::string>());
            QVERIFY(in.startsWith(QLatin1String("in.(")));
            QVERIFY(in.count(QLatin1Char(',')) < 200);
        }
    }

    // No partial answer: a chunk that fails fails the read.
    void mealPrintsFailWithAnyChunk()
    {
        std::vector<QUuid> ids;
        for (int i = 0; i < 250; ++i)
            ids.push_back(QUuid::createUuid());
        service->control().failNth("GET", QStringLiteral("/rest/v1/meals"), 2, 503, {{"message", "busy"}});
        const auto prints = QCoro::waitFor(MealRepository::fetchPrints(user, ids));
        QVERIFY(!prints);
        QCOMPARE(service->control().journal(QStringLiteral("/rest/v1/meals")).size(), 2u);
    }

    // A service failure is handed back unchanged; these reads leave the API error log
    // alone.
    void failuresAreHandedBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("recorded");
        QTest::newRow("focus range") << "focus range" << "/rest/v1/focus_sessions" << 0;
        QTest::newRow("meals recent") << "meals recent" << "/rest/v1/meals" << 0;
        QTest::newRow("workouts all") << "workouts all" << "/rest/v1/workouts" << 0;
        QTest::newRow("user facts") << "user facts" << "/rest/v1/user_facts" << 0;
        QTest::newRow("daily plan") << "daily plan" << "/rest/v1/daily_plans" << 0;
        QTest::newRow("now brief") << "now brief" << "/rest/v1/now_briefs" << 0;
        QTest::newRow("meal prints") << "meal prints" << "/rest/v1/meals" << 0;
    }

    void failuresAreHandedBack()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(int, recorded);
        PactedApiErrorLog::shared().clear();
        service->control().failNth("GET", path, 1, 503, {{"code", "XX000"}, {"message", "busy"}});
        QVERIFY(!read(name));
        QCOMPARE(PactedApiErrorLog::shared().count(), recorded);
        QCOMPARE(service->control().journal(path).size(), 1u); // no retry
    }

    void aRowThatDoesNotDecodeFailsTheRead()
    {
        service->control().seed({{"meals",
                                  {{{"user_id", uid()}, {"name", "good"}},
                                   {{"user_id", uid()}, {"name", "bad"}, {"score_breakdown", {{"protein", "lots"}}}}}}});
        const auto meals = QCoro::waitFor(MealRepository::fetchRecent(user));
        QVERIFY(!meals);
        QVERIFY(std::holds_alternative<backend::BackendError>(meals.error()));
    }

    void mealsDecodeTheirColumns()
    {
        service->control().seed(
            {{"meals",
              {{{"user_id", uid()}, {"name", "Soup"}, {"kcal", 320}, {"fiber_g", 4.5}, {"score_breakdown", {{"protein", 0.5}}},
                {"items", {{{"name", "lentils"}, {"grams", 120.0}, {"source", "usda"}}}}, {"nutriscore", "a"},
                {"feature_print", "fp"}, {"classification", {{"dish", "soup"}}}}}}});
        const auto meals = QCoro::waitFor(MealRepository::fetchRecent(user));
        QVERIFY(meals);
        QCOMPARE(meals->size(), 1u);
        const Meal &meal = meals->front();
        QCOMPARE(meal.name, QStringLiteral("Soup"));
        QCOMPARE(meal.kcal, std::optional<qint64>(320));
        QCOMPARE(meal.fiberG, std::optional<double>(4.5));
        QCOMPARE(meal.items->front().name, QStringLiteral("lentils"));
        QCOMPARE(meal.nutriscore, std::optional<QString>(QStringLiteral("a")));
        QVERIFY(!meal.featurePrint);
        QVERIFY(!meal.classification);
        const auto ids = QCoro::waitFor(MealRepository::fetchRecentIDs(user));
        QVERIFY(ids);
        QCOMPARE(*ids, std::vector<IDRow>{IDRow{meal.id}});
    }

    void workoutsListUndatedFirst()
    {
        service->control().seed({{"workouts",
                                  {{{"user_id", uid()}, {"name", "older"}, {"logged_at", "2026-03-01T08:00:00Z"}},
                                   {{"user_id", uid()}, {"name", "undated"}},
                                   {{"user_id", uid()}, {"name", "newer"}, {"logged_at", "2026-03-02T08:00:00Z"}}}}});
        const auto workouts = QCoro::waitFor(WorkoutRepository::fetchAll(user));
        QVERIFY(workouts);
        QStringList names;
        for (const auto &workout : *workouts)
            names << workout.name;
        QCOMPARE(names, (QStringList{"undated", "newer", "older"}));
    }

    void userFactsAreActiveHeaviestThenNewest()
    {
        const auto fact = [&](const char *text, nlohmann::json weight, const char *createdAt) {
            return nlohmann::json{{"user_id", uid()}, {"kind", "trait"}, {"text", text}, {"weight", weight}, {"created_at", createdAt}};
        };
        auto archived = fact("archived", 1.0, "2026-03-01T00:00:00Z");
        archived["archived_at"] = "2026-03-02T00:00:00Z";
        service->control().seed({{"user_facts",
                                  {fact("light", 0.5, "2026-01-01T00:00:00Z"), archived, fact("unweighted", nullptr, "2026-03-01T00:00:00Z"),
                                   fact("heavy", 0.9, "2026-01-01T00:00:00Z"), fact("light newer", 0.5, "2026-02-01T00:00:00Z")}}});
        const auto facts = QCoro::waitFor(UserFactRepository::fetchActive(user));
        QVERIFY(facts);
        QStringList texts;
        for (const auto &f : *facts)
            texts << f.text;
        QCOMPARE(texts, (QStringList{"heavy", "light newer", "light", "unweighted"}));
        QCOMPARE(facts->front().weight, std::optional<double>(0.9));
    }

    // More active facts than one page holds: every fact once, the order kept across pages.
    void userFactsArePagedInTheirOrder()
    {
        nlohmann::json facts = nlohmann::json::array();
        for (int i = 0; i < 1050; ++i)
            facts.push_back({{"user_id", uid()}, {"kind", "k"}, {"text", std::to_string(i)}, {"weight", 0.1 * (i % 3)},
                             {"created_at", i % 2 ? "2026-01-01T00:00:00Z" : "2026-02-01T00:00:00Z"}});
        service->control().seed({{"user_facts", facts}});
        const auto read = QCoro::waitFor(UserFactRepository::fetchActive(user));
        QVERIFY(read);
        QCOMPARE(read->size(), 1050u);
        std::set<QUuid> ids;
        for (size_t i = 0; i < read->size(); ++i) {
            QVERIFY(ids.insert((*read)[i].id).second);
            if (i == 0)
                continue;
            const auto &previous = (*read)[i - 1];
            const auto &current = (*read)[i];
            QVERIFY(*previous.weight >= *current.weight);
            if (*previous.weight == *current.weight)
                QVERIFY(*previous.createdAt >= *current.createdAt);
        }
    }

    void moodLogsAreTheLatestNinety()
    {
        nlohmann::json moods = nlohmann::json::array();
        for (int i = 0; i < 100; ++i)
            moods.push_back({{"user_id", uid()}, {"date", QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate).toStdString()}, {"mood", 3}});
        service->control().seed({{"mood_logs", moods}});
        const auto recent = QCoro::waitFor(MoodLogRepository::fetchRecent(user));
        QVERIFY(recent);
        QCOMPARE(recent->size(), 90u);
        QCOMPARE(recent->front().date, QStringLiteral("2026-04-10")); // newest first
        QCOMPARE(recent->back().date, QStringLiteral("2026-01-11"));
    }

    void dailyPlanOfADateOrNone()
    {
        service->control().seed({{"daily_plans", {{{"user_id", uid()}, {"plan_date", "2026-03-01"}, {"identity_line", "Builder"}}}}});
        const auto plan = QCoro::waitFor(DailyPlanRepository::fetch(user, QStringLiteral("2026-03-01")));
        QVERIFY(plan && *plan);
        QCOMPARE((*plan)->planDate, QStringLiteral("2026-03-01"));
        QCOMPARE((*plan)->identityLine, std::optional<QString>(QStringLiteral("Builder")));
        const auto missing = QCoro::waitFor(DailyPlanRepository::fetch(user, QStringLiteral("2026-03-02")));
        QVERIFY(missing);
        QVERIFY(!*missing);
    }

    void nowBriefOrNone()
    {
        const auto none = QCoro::waitFor(NowBriefRepository::fetchLatest(user));
        QVERIFY(none);
        QVERIFY(!*none);
        const nlohmann::json brief = {{"kind", "focus"}, {"kicker", "Now"}, {"title", "Write"}, {"why", "Deadline"},
                                      {"steps", {{{"text", "Open the draft"}}}}, {"valid_minutes", 30}};
        service->control().seed({{"now_briefs", {{{"user_id", uid()}, {"brief", brief}, {"model", "m1"}}}}});
        const auto latest = QCoro::waitFor(NowBriefRepository::fetchLatest(user));
        QVERIFY(latest && *latest);
        QCOMPARE((*latest)->brief.title, QStringLiteral("Write"));
        QCOMPARE((*latest)->model, std::optional<QString>(QStringLiteral("m1")));
    }

    void noteBodyText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("body") << R"({"id":"00000000-0000-4000-8000-000000000001","body":"<p>b</p>","excerpt":"e"})" << "<p>b</p>";
        QTest::newRow("empty body wins") << R"({"id":"00000000-0000-4000-8000-000000000001","body":"","excerpt":"e"})" << "";
        QTest::newRow("null body, excerpt") << R"({"id":"00000000-0000-4000-8000-000000000001","body":null,"excerpt":"e"})" << "e";
        QTest::newRow("neither") << R"({"id":"00000000-0000-4000-8000-000000000001"})" << "";
    }

    void noteBodyText()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        const auto row = NoteBodyRow::fromJson(nlohmann::json::parse(json.toStdString()));
        QVERIFY(row);
        QCOMPARE(row->bodyText(), text);
        const auto again = NoteBodyRow::fromJson(row->toJson());
        QVERIFY(again && *again == *row);
    }

    void noteBodyRowCoding()
    {
        QVERIFY(!NoteBodyRow::fromJson({{"title", "no id"}}));
        QVERIFY(!NoteBodyRow::fromJson({{"id", "00000000-0000-4000-8000-000000000001"}, {"title", 3}}));
        const NoteBodyRow row{QUuid(QStringLiteral("00000000-0000-4000-8000-000000000001")), QStringLiteral("T"), std::nullopt,
                              std::nullopt, QStringLiteral("2026-03-01T08:00:00.123456+00:00")};
        const auto json = row.toJson();
        QCOMPARE(json.size(), 3u); // absent fields are left out, never null
        QCOMPARE(json["updated_at"], "2026-03-01T08:00:00.123456+00:00");
    }

    void bindingRejection()
    {
        using RealtimeBindingGuard::isBindingRejection;
        QVERIFY(isBindingRejection({{"status", "error"}, {"extension", "postgres_changes"}}));
        QVERIFY(!isBindingRejection({{"status", "ok"}, {"extension", "postgres_changes"}}));
        QVERIFY(!isBindingRejection({{"status", "error"}, {"extension", "presence"}}));
        QVERIFY(!isBindingRejection({{"status", "ERROR"}, {"extension", "postgres_changes"}}));
        QVERIFY(!isBindingRejection({{"status", "error"}}));
    }
};

QTEST_GUILESS_MAIN(TransportFeaturesTest)
#include "tst_transport_features.moc"
