// The PostgREST subset: reads with column lists, embeds, filters, order and paging; writes
// with return preferences, upserts and single-object answers; ownership of rows; error
// codes; remote procedures. Every refused write is checked to leave the stored rows as
// they were.

#include "tests/support/LocalServiceFixture.h"

#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtTest/QTest>

using pacted::test::LocalServiceFixture;
using pacted::test::LocalServiceSession;

namespace {

QByteArray body(const nlohmann::json& j) { return QByteArray::fromStdString(j.dump()); }
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
QString enc(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

const QList<QPair<QByteArray, QByteArray>> kRepresentation = {{"Prefer", "return=representation"}};

nlohmann::json task(const LocalServiceSession& s, const QString& id, const std::string& title, bool done = false)
{
    return {{"id", id.toStdString()}, {"user_id", s.userId.toStdString()}, {"title", title},
            {"priority", "high"}, {"done", done}, {"source", "manual"}};
}

} // namespace

class LocalServiceRestTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalServiceFixture> service;
    LocalServiceSession ada;
    LocalServiceSession bob;

    LocalServiceFixture& svc() { return *service; }

private slots:
    void init()
    {
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY2(service->isRunning(), qPrintable(service->error()));
        ada = service->control().signIn(QStringLiteral("ada@example.com"));
        bob = service->control().signIn(QStringLiteral("bob@example.com"));
        QVERIFY(!ada.accessToken.isEmpty() && !bob.accessToken.isEmpty());
    }

    void cleanup() { service.reset(); }

    void insertReturnsTheRowWithDefaultsAndKeepsNumbersApart()
    {
        const QString id = uuid().toUpper();
        nlohmann::json row = task(ada, id, "Write");
        row["est_minutes"] = 25;
        const auto answer = svc().send("POST", QStringLiteral("/rest/v1/tasks"), body(row), ada.accessToken, kRepresentation);
        QCOMPARE(answer.status, 201);
        const auto rows = answer.json();
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["id"], id.toLower().toStdString());   // uuids come back lower case, as PostgreSQL writes them
        QCOMPARE(rows[0]["est_minutes"], 25);
        QVERIFY(rows[0]["est_minutes"].is_number_integer());
        QVERIFY(rows[0]["created_at"].is_string());
        QCOMPARE(rows[0]["updated_at"], rows[0]["created_at"]);   // now() is one time for the whole statement
        QVERIFY(rows[0]["labels"].is_null());
        // Without a return preference the answer is empty.
        const auto minimal = svc().send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, uuid(), "Two")), ada.accessToken);
        QCOMPARE(minimal.status, 201);
        QVERIFY(minimal.body.isEmpty());
        // A whole double is written without a fraction; 2.0 into an integer column is refused.
        nlohmann::json goal = {{"user_id", ada.userId.toStdString()}, {"title", "G"}, {"progress", 2.0}, {"target_value", 2.5}};
        const auto g = svc().send("POST", QStringLiteral("/rest/v1/goals?select=progress,target_value"), body(goal), ada.accessToken, kRepresentation);
        QCOMPARE(g.body, QByteArray(R"([{"progress":2,"target_value":2.5}])"));
        nlohmann::json badPosition = {{"user_id", ada.userId.toStdString()}, {"title", "G"}, {"position", 2.0}};
        const auto bad = svc().send("POST", QStringLiteral("/rest/v1/goals"), body(badPosition), ada.accessToken);
        QCOMPARE(bad.status, 400);
        QCOMPARE(bad.json()["code"], "22P02");
    }

    void readsFilterOrderAndPage()
    {
        const std::string u = ada.userId.toStdString();
        nlohmann::json rows = nlohmann::json::array();
        const char* titles[] = {"c", "a", "b", "d"};
        for (int i = 0; i < 4; ++i) {
            nlohmann::json r = task(ada, uuid(), titles[i], i == 3);
            r["est_minutes"] = i == 2 ? nlohmann::json(nullptr) : nlohmann::json(i * 10);
            rows.push_back(r);
        }
        QVERIFY(!svc().control().seed({{"tasks", rows}}).is_null());
        const auto get = [&](const QString& query) {
            const auto a = svc().send("GET", QStringLiteral("/rest/v1/tasks?") + query, {}, ada.accessToken);
            nlohmann::json titles = nlohmann::json::array();
            for (const auto& r : a.json())
                titles.push_back(r["title"]);
            return titles.dump();
        };
        QCOMPARE(get(QStringLiteral("select=title&order=title.asc")), std::string(R"(["a","b","c","d"])"));
        QCOMPARE(get(QStringLiteral("select=title&order=title.desc&limit=2")), std::string(R"(["d","c"])"));
        QCOMPARE(get(QStringLiteral("select=title&order=title.asc&limit=2&offset=1")), std::string(R"(["b","c"])"));
        QCOMPARE(get(QStringLiteral("select=title&done=eq.false&order=title")), std::string(R"(["a","b","c"])"));
        QCOMPARE(get(QStringLiteral("select=title&est_minutes=gte.10&est_minutes=lt.30&order=title")), std::string(R"(["a"])"));
        QCOMPARE(get(QStringLiteral("select=title&est_minutes=gt.0&est_minutes=lte.30&order=title")), std::string(R"(["a","d"])"));
        QCOMPARE(get(QStringLiteral("select=title&est_minutes=is.null")), std::string(R"(["b"])"));
        QCOMPARE(get(QStringLiteral("select=title&title=in.(a,d)&order=title")), std::string(R"(["a","d"])"));
        QCOMPARE(get(QStringLiteral("select=title&title=neq.a&done=is.false&order=title")), std::string(R"(["b","c"])"));
        QCOMPARE(get(QStringLiteral("select=title&or=(title.eq.a,and(done.is.true,est_minutes.eq.30))&order=title")),
                 std::string(R"(["a","d"])"));
        // Quoted values inside a logic tree may hold commas; outside one the quotes are part of the value.
        QCOMPARE(get(QStringLiteral("select=title&or=(title.eq.%22a%22,title.eq.%22x,y%22)")), std::string(R"(["a"])"));
        QCOMPARE(get(QStringLiteral("select=title&or=(title.not.eq.%22a%22)&order=title")), std::string(R"(["b","c","d"])"));
        QCOMPARE(get(QStringLiteral("select=title&title=eq.%22a%22")), std::string("[]"));
        // Nulls placement: ascending puts nulls last unless told otherwise.
        QCOMPARE(get(QStringLiteral("select=title&order=est_minutes.asc")), std::string(R"(["c","a","d","b"])"));
        QCOMPARE(get(QStringLiteral("select=title&order=est_minutes.asc.nullsfirst")), std::string(R"(["b","c","a","d"])"));
        QCOMPARE(get(QStringLiteral("select=title&order=est_minutes.desc.nullslast")), std::string(R"(["d","a","c","b"])"));
        // Upper-case uuids and timestamps in another zone compare by value.
        const QString id = QString::fromStdString(rows[0]["id"].get<std::string>()).toUpper();
        QCOMPARE(get(QStringLiteral("select=title&id=eq.") + id), std::string(R"(["c"])"));
        QCOMPARE(get(QStringLiteral("select=title&created_at=gt.") + enc(QStringLiteral("2000-01-01T01:00:00+01:00")) + QStringLiteral("&order=title")),
                 std::string(R"(["a","b","c","d"])"));
    }

    void readsAreCappedAtAThousandRows()
    {
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < 1005; ++i)
            rows.push_back({{"user_id", ada.userId.toStdString()}, {"title", "g"}, {"position", i}});
        QVERIFY(!svc().control().seed({{"goals", rows}}).is_null());
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/goals?select=id"), {}, ada.accessToken).json().size(), 1000u);
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/goals?select=id&limit=5000"), {}, ada.accessToken).json().size(), 1000u);
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/goals?select=id&offset=1000&limit=1000"), {}, ada.accessToken).json().size(), 5u);
        const auto counted = svc().send("GET", QStringLiteral("/rest/v1/goals?select=id&limit=10"), {}, ada.accessToken, {{"Prefer", "count=exact"}});
        QCOMPARE(counted.header("Content-Range"), QByteArray("0-9/1005"));
    }

    void embedsTheGoalsBuiltWork()
    {
        const QString goalId = uuid();
        svc().control().seed({{"goals", {{{"id", goalId.toStdString()}, {"user_id", ada.userId.toStdString()}, {"title", "Run"}}}},
                              {"goal_builds", {{{"user_id", ada.userId.toStdString()}, {"goal_id", goalId.toStdString()},
                                                {"status", "committed"}, {"receipt", {{"tasks", 2}}}}}}});
        const auto answer = svc().send("GET", QStringLiteral("/rest/v1/goals?select=*,built_work:goal_builds!goal_builds_goal_owner_fkey(status,receipt)"),
                                       {}, ada.accessToken);
        QCOMPARE(answer.status, 200);
        const auto rows = answer.json();
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["title"], "Run");
        QCOMPARE(rows[0]["built_work"], nlohmann::json::parse(R"([{"status":"committed","receipt":{"tasks":2}}])"));
        // A relation that is not there is PGRST200.
        const auto missing = svc().send("GET", QStringLiteral("/rest/v1/goals?select=*,x:tasks!nope(id)"), {}, ada.accessToken);
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.json()["code"], "PGRST200");
    }

    void singleObjectAccept()
    {
        const QString id = uuid();
        svc().control().seed({{"tasks", {task(ada, id, "Only")}}});
        const QList<QPair<QByteArray, QByteArray>> object = {{"Accept", "application/vnd.pgrst.object+json"}};
        const auto one = svc().send("GET", QStringLiteral("/rest/v1/tasks?select=title&id=eq.") + id, {}, ada.accessToken, object);
        QCOMPARE(one.status, 200);
        QCOMPARE(one.json(), nlohmann::json::parse(R"({"title":"Only"})"));
        const auto none = svc().send("GET", QStringLiteral("/rest/v1/tasks?select=title&id=eq.") + uuid(), {}, ada.accessToken, object);
        QCOMPARE(none.status, 406);
        QCOMPARE(none.json()["code"], "PGRST116");
        // A write asking for one object that touches none rolls back and answers 406.
        const auto update = svc().send("PATCH", QStringLiteral("/rest/v1/tasks?title=eq.nothing"), body({{"done", true}}), ada.accessToken,
                                       {{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}});
        QCOMPARE(update.status, 406);
    }

    void upsertMergesOnTheConflictTarget()
    {
        const QString habit = uuid();
        svc().control().seed({{"habits", {{{"id", habit.toStdString()}, {"user_id", ada.userId.toStdString()}, {"label", "Walk"}, {"category", "health"}}}}});
        const auto path = QStringLiteral("/rest/v1/habit_logs?on_conflict=habit_id,date");
        const QList<QPair<QByteArray, QByteArray>> merge = {{"Prefer", "resolution=merge-duplicates,return=representation"}};
        const nlohmann::json first = {{"id", uuid().toStdString()}, {"user_id", ada.userId.toStdString()}, {"habit_id", habit.toStdString()},
                                      {"date", "2026-03-01"}, {"done", true}, {"marked_via", "app"}};
        QCOMPARE(svc().send("POST", path, body(first), ada.accessToken, merge).status, 201);
        nlohmann::json second = first;
        second["id"] = uuid().toStdString();
        second["done"] = false;
        second.erase("marked_via");
        const auto answer = svc().send("POST", path, body(second), ada.accessToken, merge);
        QCOMPARE(answer.status, 201);
        const auto rows = svc().control().rows(QStringLiteral("habit_logs"));
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["done"], false);
        QCOMPARE(rows[0]["marked_via"], "app");   // columns the upsert did not name stay
        QCOMPARE(rows[0]["id"], second["id"]);   // merge sets every named column, the id included
        // ignore-duplicates leaves the stored row as it is, also when someone else owns it.
        nlohmann::json bobs = second;
        bobs["user_id"] = bob.userId.toStdString();
        bobs["done"] = true;
        const auto ignored = svc().send("POST", path, body(bobs), bob.accessToken, {{"Prefer", "resolution=ignore-duplicates,return=representation"}});
        QCOMPARE(ignored.status, 201);
        QCOMPARE(ignored.body, QByteArray("[]"));
        QCOMPARE(svc().control().rows(QStringLiteral("habit_logs"))[0]["done"], false);
        // Without merge-duplicates a second insert of the same key is 23505.
        const auto dup = svc().send("POST", QStringLiteral("/rest/v1/habit_logs"), body(second), ada.accessToken);
        QCOMPARE(dup.status, 409);
        QCOMPARE(dup.json()["code"], "23505");
        // A conflict target that is no unique key is refused.
        const auto noKey = svc().send("POST", QStringLiteral("/rest/v1/habit_logs?on_conflict=date"), body(second), ada.accessToken, merge);
        QCOMPARE(noKey.status, 400);
        QCOMPARE(noKey.json()["code"], "42P10");
    }

    void updateAndDeleteWithFilters()
    {
        const QString a = uuid(), b = uuid();
        svc().control().seed({{"tasks", {task(ada, a, "A"), task(ada, b, "B")}}});
        const auto patched = svc().send("PATCH", QStringLiteral("/rest/v1/tasks?id=eq.") + a + QStringLiteral("&select=id,done"),
                                        body({{"done", true}}), ada.accessToken, kRepresentation);
        QCOMPARE(patched.status, 200);
        QCOMPARE(patched.json().size(), 1u);
        QCOMPARE(patched.json()[0]["done"], true);
        const auto rows = svc().control().rows(QStringLiteral("tasks"));
        QVERIFY(rows[0]["updated_at"] >= rows[0]["created_at"]);
        QCOMPARE(svc().send("PATCH", QStringLiteral("/rest/v1/tasks?id=eq.") + b, body({{"title", "B2"}}), ada.accessToken).status, 204);
        // Conditional update: an expected value that no longer matches changes nothing.
        const auto stale = svc().send("PATCH", QStringLiteral("/rest/v1/tasks?id=eq.") + a + QStringLiteral("&title=eq.old&select=id"),
                                      body({{"title", "new"}}), ada.accessToken, kRepresentation);
        QCOMPARE(stale.body, QByteArray("[]"));
        const auto deleted = svc().send("DELETE", QStringLiteral("/rest/v1/tasks?id=eq.") + b, {}, ada.accessToken, kRepresentation);
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.json()[0]["title"], "B2");
        QCOMPARE(svc().control().rows(QStringLiteral("tasks")).size(), 1u);
        // Writes without a filter are refused, as the hosted service's safe-update rule does.
        QCOMPARE(svc().send("DELETE", QStringLiteral("/rest/v1/tasks"), {}, ada.accessToken).json()["code"], "21000");
        QCOMPARE(svc().control().rows(QStringLiteral("tasks")).size(), 1u);
    }

    void deletingATaskTakesItsSubtasks()
    {
        const QString t = uuid();
        svc().control().seed({{"tasks", {task(ada, t, "Parent")}}});
        svc().control().seed({{"subtasks", {{{"user_id", ada.userId.toStdString()}, {"task_id", t.toStdString()}, {"title", "s"}}}}});
        QCOMPARE(svc().send("DELETE", QStringLiteral("/rest/v1/tasks?id=eq.") + t, {}, ada.accessToken).status, 204);
        QCOMPARE(svc().control().rows(QStringLiteral("subtasks")).size(), 0u);
    }

    void otherPeoplesRowsAreInvisibleAndRefused()
    {
        const QString mine = uuid();
        svc().control().seed({{"tasks", {task(ada, mine, "Ada's")}}});
        const auto before = svc().control().rows(QStringLiteral("tasks"));
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/tasks"), {}, bob.accessToken).body, QByteArray("[]"));
        // Bob's update and delete of Ada's row touch nothing.
        QCOMPARE(svc().send("PATCH", QStringLiteral("/rest/v1/tasks?id=eq.") + mine, body({{"title", "x"}}), bob.accessToken, kRepresentation).body,
                 QByteArray("[]"));
        QCOMPARE(svc().send("DELETE", QStringLiteral("/rest/v1/tasks?id=eq.") + mine, {}, bob.accessToken, kRepresentation).body, QByteArray("[]"));
        // Writing a row for someone else is 42501.
        const auto foreign = svc().send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, uuid(), "forged")), bob.accessToken);
        QCOMPARE(foreign.status, 403);
        QCOMPARE(foreign.json()["code"], "42501");
        // An upsert that would take over Ada's row is 42501 too.
        nlohmann::json takeover = task(bob, mine, "mine now");
        const auto upsert = svc().send("POST", QStringLiteral("/rest/v1/tasks"), body(takeover), bob.accessToken,
                                       {{"Prefer", "resolution=merge-duplicates"}});
        QCOMPARE(upsert.status, 403);
        QCOMPARE(upsert.json()["code"], "42501");
        // Moving one's own row to another owner is refused.
        const QString bobs = uuid();
        svc().control().seed({{"tasks", {task(bob, bobs, "Bob's")}}});
        const auto move = svc().send("PATCH", QStringLiteral("/rest/v1/tasks?id=eq.") + bobs, body({{"user_id", ada.userId.toStdString()}}), bob.accessToken);
        QCOMPARE(move.json()["code"], "42501");
        // The anon key alone reads nothing and writes nothing.
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/tasks"), {}).body, QByteArray("[]"));
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/tasks"), body(task(ada, uuid(), "anon"))).status, 401);
        const auto after = svc().control().rows(QStringLiteral("tasks"));
        QCOMPARE(after.size(), before.size() + 1);
        QCOMPARE(after[0], before[0]);
    }

    void badInputAnswersLikePostgrestAndChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray good = R"({"id":"%ID%","user_id":"%U%","title":"t","priority":"high","done":false,"source":"manual"})";
        QTest::newRow("malformed json") << QByteArray("POST") << QStringLiteral("/rest/v1/tasks") << QByteArray("{\"title\": ") << 400 << QStringLiteral("PGRST102");
        QTest::newRow("json scalar") << QByteArray("POST") << QStringLiteral("/rest/v1/tasks") << QByteArray("42") << 400 << QStringLiteral("PGRST102");
        QTest::newRow("keys differ") << QByteArray("POST") << QStringLiteral("/rest/v1/tasks")
                                     << QByteArray(R"([{"title":"a","user_id":"%U%"},{"title":"b"}])") << 400 << QStringLiteral("PGRST102");
        QTest::newRow("unknown payload column") << QByteArray("POST") << QStringLiteral("/rest/v1/tasks")
                                                << QByteArray(R"({"id":"%ID%","user_id":"%U%","title":"t","colour":"red"})") << 400 << QStringLiteral("PGRST204");
        QTest::newRow("unknown filter column") << QByteArray("PATCH") << QStringLiteral("/rest/v1/tasks?colour=eq.red")
                                               << QByteArray(R"({"title":"x"})") << 400 << QStringLiteral("42703");
        QTest::newRow("unknown select column") << QByteArray("GET") << QStringLiteral("/rest/v1/tasks?select=id,colour") << QByteArray() << 400 << QStringLiteral("42703");
        QTest::newRow("unknown order column") << QByteArray("GET") << QStringLiteral("/rest/v1/tasks?order=colour.asc") << QByteArray() << 400 << QStringLiteral("42703");
        QTest::newRow("unknown table") << QByteArray("GET") << QStringLiteral("/rest/v1/colours") << QByteArray() << 404 << QStringLiteral("PGRST205");
        QTest::newRow("bad operator") << QByteArray("GET") << QStringLiteral("/rest/v1/tasks?title=like2.x") << QByteArray() << 400 << QStringLiteral("PGRST100");
        QTest::newRow("bad uuid") << QByteArray("GET") << QStringLiteral("/rest/v1/tasks?id=eq.42") << QByteArray() << 400 << QStringLiteral("22P02");
        QTest::newRow("missing parent") << QByteArray("POST") << QStringLiteral("/rest/v1/subtasks")
                                        << QByteArray(R"({"user_id":"%U%","task_id":"%ID%","title":"s"})") << 409 << QStringLiteral("23503");
        QTest::newRow("not null") << QByteArray("POST") << QStringLiteral("/rest/v1/tasks") << QByteArray(R"({"user_id":"%U%","title":null})")
                                  << 400 << QStringLiteral("23502");
        QTest::newRow("check") << QByteArray("POST") << QStringLiteral("/rest/v1/cloud_ai_consent_mutations")
                               << QByteArray(R"({"user_id":"%U%","intent":"maybe","expected_revision":0,"requested_at":"2026-01-01T00:00:00Z"})")
                               << 400 << QStringLiteral("23514");
        QTest::newRow("duplicate in batch") << QByteArray("POST") << QStringLiteral("/rest/v1/tasks") << ("[" + good + "," + good + "]")
                                            << 409 << QStringLiteral("23505");
        QTest::newRow("bad timestamp") << QByteArray("POST") << QStringLiteral("/rest/v1/tasks")
                                       << QByteArray(R"({"user_id":"%U%","title":"t","due_at":"tomorrow"})") << 400 << QStringLiteral("22007");
    }

    void badInputAnswersLikePostgrestAndChangesNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, payload);
        QFETCH(int, status);
        QFETCH(QString, code);
        svc().control().seed({{"tasks", {task(ada, uuid(), "kept")}}});
        const auto before = svc().control().rows(QStringLiteral("tasks"));
        payload.replace("%U%", ada.userId.toUtf8()).replace("%ID%", uuid().toUtf8());
        const auto answer = svc().send(method, target, payload, ada.accessToken);
        QCOMPARE(answer.status, status);
        const auto error = answer.json();
        QCOMPARE(QString::fromStdString(error["code"].get<std::string>()), code);
        QVERIFY(error.contains("message") && error.contains("details") && error.contains("hint"));
        QCOMPARE(svc().control().rows(QStringLiteral("tasks")), before);
        QCOMPARE(svc().control().rows(QStringLiteral("subtasks")).size(), 0u);
    }

    void schemaSwitchMakesTablesAndColumnsLookMissing()
    {
        svc().control().setMissing(QStringLiteral("notes"));
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/notes"), {}, ada.accessToken).json()["code"], "PGRST205");
        svc().control().setMissing(QStringLiteral("notes"), {}, false);
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/notes"), {}, ada.accessToken).status, 200);
        svc().control().setMissing(QStringLiteral("notes"), QStringLiteral("starred_at"));
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/notes?select=starred_at&limit=1"), {}, ada.accessToken).json()["code"], "42703");
        const nlohmann::json note = {{"user_id", ada.userId.toStdString()}, {"starred_at", "2026-01-01T00:00:00Z"}};
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/notes"), body(note), ada.accessToken).json()["code"], "PGRST204");
        // "*" leaves the hidden column out.
        svc().control().seed({{"notes", {{{"user_id", ada.userId.toStdString()}, {"title", "n"}}}}});
        const auto all = svc().send("GET", QStringLiteral("/rest/v1/notes?select=*"), {}, ada.accessToken).json();
        QVERIFY(!all[0].contains("starred_at"));
        svc().control().resetSchema();
        QVERIFY(svc().send("GET", QStringLiteral("/rest/v1/notes?select=*"), {}, ada.accessToken).json()[0].contains("starred_at"));
    }

    void dailyNoteDraftProcedureUpsertsTheDaysNote()
    {
        const QString candidate = uuid();
        const nlohmann::json args = {{"p_candidate_id", candidate.toUpper().toStdString()}, {"p_daily_key", "2026-03-01"},
                                     {"p_body", "<p>hi</p>"}, {"p_content", {{"schema", "pacted.doc/1"}}}};
        const auto first = svc().send("POST", QStringLiteral("/rest/v1/rpc/upsert_daily_note_draft"), body(args), ada.accessToken);
        QCOMPARE(first.status, 200);
        nlohmann::json again = args;
        again["p_candidate_id"] = uuid().toStdString();
        again["p_body"] = "<p>more</p>";
        again["p_content"] = nullptr;
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/rpc/upsert_daily_note_draft"), body(again), ada.accessToken).status, 200);
        const auto notes = svc().control().rows(QStringLiteral("notes"));
        QCOMPARE(notes.size(), 1u);
        QCOMPARE(notes[0]["id"], candidate.toLower().toStdString());
        QCOMPARE(notes[0]["body"], "<p>more</p>");
        QCOMPARE(notes[0]["content"], args["p_content"]);
        // Missing arguments or an unknown procedure answer PGRST202; anon is refused.
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/rpc/upsert_daily_note_draft"), body({{"p_daily_key", "x"}}), ada.accessToken).json()["code"], "PGRST202");
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/rpc/no_such_thing"), "{}", ada.accessToken).status, 404);
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/rpc/upsert_daily_note_draft"), body(args)).json()["code"], "42501");
    }

    void personIntentProceduresSetTheTaskField()
    {
        const QString mine = uuid(), done = uuid(), bobsTask = uuid(), bobsGoal = uuid(), myGoal = uuid();
        svc().control().seed({{"goals", {{{"id", myGoal.toStdString()}, {"user_id", ada.userId.toStdString()}, {"title", "Mine"}},
                                         {{"id", bobsGoal.toStdString()}, {"user_id", bob.userId.toStdString()}, {"title", "Bob's"}}}},
                              {"tasks", {task(ada, mine, "open"), task(ada, done, "done", true), task(bob, bobsTask, "bob")}}});
        const auto estimate = [&](const QString& id, const nlohmann::json& minutes) {
            return svc().send("POST", QStringLiteral("/rest/v1/rpc/set_task_estimate_by_person_v1"),
                              body({{"p_task_id", id.toUpper().toStdString()}, {"p_est_minutes", minutes}, {"p_require_current", true}}), ada.accessToken);
        };
        QCOMPARE(estimate(mine, 0).body, QByteArray("true"));
        QCOMPARE(estimate(done, 30).body, QByteArray("false"));
        QCOMPARE(estimate(bobsTask, 30).body, QByteArray("false"));
        const auto link = [&](const nlohmann::json& goal) {
            return svc().send("POST", QStringLiteral("/rest/v1/rpc/set_task_goal_link_by_person_v1"),
                              body({{"p_task_id", mine.toStdString()}, {"p_goal_id", goal}, {"p_require_current", true}}), ada.accessToken).body;
        };
        QCOMPARE(link(bobsGoal.toStdString()), QByteArray("false"));
        QCOMPARE(link(myGoal.toStdString()), QByteArray("true"));
        const auto rows = svc().send("GET", QStringLiteral("/rest/v1/tasks?select=est_minutes,goal_id&id=eq.") + mine, {}, ada.accessToken).json();
        QCOMPARE(rows[0]["est_minutes"], 0);
        QCOMPARE(rows[0]["goal_id"], myGoal.toStdString());
        QCOMPARE(link(nullptr), QByteArray("true"));
        QCOMPARE(svc().control().rows(QStringLiteral("tasks"))[0]["goal_id"], nullptr);
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/tasks?select=est_minutes&id=eq.") + bobsTask, {}, bob.accessToken).json()[0]["est_minutes"], nullptr);
    }

    void recordDaysCountsTheDaysRecordInPages()
    {
        const QString habit = uuid();
        svc().control().seed({{"habits", {{{"id", habit.toStdString()}, {"user_id", ada.userId.toStdString()}, {"label", "Walk"}, {"category", "c"}}}},
                              {"habit_logs", {{{"user_id", ada.userId.toStdString()}, {"habit_id", habit.toStdString()}, {"date", "2026-03-02"}, {"done", true}}}},
                              {"focus_sessions", {{{"user_id", ada.userId.toStdString()}, {"day", "2026-03-01"}, {"minutes", 25}, {"completed", true}},
                                                  {{"user_id", ada.userId.toStdString()}, {"day", "2026-03-01"}, {"minutes", 20}, {"completed", true}}}}});
        const nlohmann::json args = {{"p_user_id", ada.userId.toUpper().toStdString()}, {"p_from", "2026-03-01"}, {"p_to", "2026-03-05"}};
        const auto all = svc().send("POST", QStringLiteral("/rest/v1/rpc/record_days?order=day.asc&offset=0&limit=1000"), body(args), ada.accessToken).json();
        QCOMPARE(all.size(), 2u);
        QCOMPARE(all[0]["day"], "2026-03-01");
        QCOMPARE(all[0]["focus"], 45);
        QCOMPARE(all[1]["habits"], 1);
        const auto page = svc().send("POST", QStringLiteral("/rest/v1/rpc/record_days?order=day.desc&offset=0&limit=1"), body(args), ada.accessToken).json();
        QCOMPARE(page.size(), 1u);
        QCOMPARE(page[0]["day"], "2026-03-02");
        nlohmann::json others = args;
        others["p_user_id"] = bob.userId.toStdString();
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/rpc/record_days"), body(others), ada.accessToken).json()["code"], "42501");
    }

    void consentMutationsAreAppliedInOrderAgainstTheProfileRevision()
    {
        const auto insert = [&](const std::string& intent, int expected) {
            nlohmann::json row = {{"id", uuid().toUpper().toStdString()}, {"user_id", ada.userId.toUpper().toStdString()}, {"intent", intent},
                                  {"expected_revision", expected}, {"requested_at", "2026-03-01T10:00:00Z"}};
            if (intent == "grant")
                row["consent_version"] = 1;
            const auto answer = svc().send("POST", QStringLiteral("/rest/v1/cloud_ai_consent_mutations"), body(row), ada.accessToken);
            return std::make_pair(answer.status, QString::fromStdString(row["id"].get<std::string>()));
        };
        const auto receipt = [&](const QString& id) {
            return svc().send("GET", QStringLiteral("/rest/v1/cloud_ai_consent_mutations?select=id,user_id,intent,applied,processed_at&id=eq.") + id
                                  + QStringLiteral("&user_id=eq.") + ada.userId.toUpper() + QStringLiteral("&limit=1"),
                              {}, ada.accessToken).json()[0];
        };
        const auto profile = [&] {
            return svc().send("GET", QStringLiteral("/rest/v1/profiles?select=*&id=eq.") + ada.userId, {}, ada.accessToken).json()[0];
        };
        const auto [s1, grant] = insert("grant", 0);
        QCOMPARE(s1, 201);
        QCOMPARE(receipt(grant)["applied"], true);
        QVERIFY(receipt(grant)["processed_at"].is_string());
        QCOMPARE(profile()["cloud_ai_consent_version"], 1);
        QCOMPARE(profile()["cloud_ai_consent_revision"], 1);
        QCOMPARE(profile()["on_device_only"], false);
        QCOMPARE(profile()["cloud_ai_consent_last_mutation_id"], grant.toLower().toStdString());
        // A stale revision is processed but not applied.
        const auto [s2, stale] = insert("revoke", 0);
        QCOMPARE(s2, 201);
        QCOMPARE(receipt(stale)["applied"], false);
        QVERIFY(profile()["cloud_ai_consent_revoked_at"].is_null());
        const auto [s3, revoke] = insert("revoke", 1);
        QCOMPARE(receipt(revoke)["applied"], true);
        QCOMPARE(profile()["cloud_ai_consent_revision"], 2);
        QVERIFY(profile()["cloud_ai_consent_revoked_at"].is_string());
        // A second insert of the same mutation is 23505 and changes nothing.
        const auto dup = svc().send("POST", QStringLiteral("/rest/v1/cloud_ai_consent_mutations"),
                                    body({{"id", revoke.toStdString()}, {"user_id", ada.userId.toStdString()}, {"intent", "revoke"},
                                          {"expected_revision", 2}, {"requested_at", "2026-03-01T10:00:00Z"}}), ada.accessToken);
        QCOMPARE(dup.json()["code"], "23505");
        QCOMPARE(profile()["cloud_ai_consent_revision"], 2);
    }

    void sharedTablesAreReadByEveryoneAndWrittenByNoone()
    {
        svc().control().seed({{"campaigns", {{{"name", "Spring"}, {"active", true}}, {{"name", "Old"}, {"active", false}}}}});
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/campaigns?select=name&active=eq.true"), {}, ada.accessToken).body,
                 QByteArray(R"([{"name":"Spring"}])"));
        QCOMPARE(svc().send("GET", QStringLiteral("/rest/v1/campaigns?select=name&active=eq.true"), {}, bob.accessToken).json().size(), 1u);
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/campaigns"), body({{"name", "Mine"}}), ada.accessToken).json()["code"], "42501");
        QCOMPARE(svc().send("PATCH", QStringLiteral("/rest/v1/campaigns?name=eq.Spring"), body({{"active", false}}), ada.accessToken,
                            kRepresentation).body, QByteArray("[]"));
        QCOMPARE(svc().send("DELETE", QStringLiteral("/rest/v1/campaigns?name=eq.Spring"), {}, ada.accessToken, kRepresentation).body,
                 QByteArray("[]"));
        QCOMPARE(svc().control().rows(QStringLiteral("campaigns")).size(), 2u);
    }

    void batchedInsertWithColumnsParameter()
    {
        nlohmann::json rows = {task(ada, uuid(), "one"), task(ada, uuid(), "two")};
        rows[1].erase("priority");
        // With "columns", a key missing from a row is null unless Prefer missing=default.
        const auto nulls = svc().send("POST", QStringLiteral("/rest/v1/tasks?columns=id,user_id,title,priority,done,source"), body(rows), ada.accessToken);
        QCOMPARE(nulls.json()["code"], "23502");
        QCOMPARE(svc().control().rows(QStringLiteral("tasks")).size(), 0u);
        const auto defaults = svc().send("POST", QStringLiteral("/rest/v1/tasks?columns=id,user_id,title,priority,done,source,why"), body(rows),
                                         ada.accessToken, {{"Prefer", "missing=default"}});
        QCOMPARE(defaults.status, 201);
        const auto stored = svc().control().rows(QStringLiteral("tasks"));
        QCOMPARE(stored.size(), 2u);
        QCOMPARE(stored[1]["priority"], "medium");
        // An explicit null stays null even with missing=default.
        nlohmann::json explicitNull = task(ada, uuid(), "three");
        explicitNull["priority"] = nullptr;
        QCOMPARE(svc().send("POST", QStringLiteral("/rest/v1/tasks?columns=id,user_id,title,priority,done,source"),
                            body(nlohmann::json::array({explicitNull})), ada.accessToken, {{"Prefer", "missing=default"}}).json()["code"], "23502");
    }

    void countedPagesArePartialOrOutOfRange_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("range");    // the Range header, or none
        QTest::addColumn<bool>("counted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::newRow("first page") << QStringLiteral("limit=2") << QByteArray() << true << 206 << QByteArray("0-1/4");
        QTest::newRow("middle page") << QStringLiteral("limit=2&offset=1") << QByteArray() << true << 206 << QByteArray("1-2/4");
        QTest::newRow("every row") << QStringLiteral("limit=10") << QByteArray() << true << 200 << QByteArray("0-3/4");
        QTest::newRow("range header") << QString() << QByteArray("items=2-3") << true << 206 << QByteArray("2-3/4");
        QTest::newRow("past the end") << QStringLiteral("offset=5") << QByteArray() << true << 416 << QByteArray("*/4");
        QTest::newRow("range past the end") << QString() << QByteArray("items=7-9") << true << 416 << QByteArray("*/4");
        QTest::newRow("uncounted page") << QStringLiteral("limit=2") << QByteArray() << false << 200 << QByteArray("0-1/*");
        QTest::newRow("uncounted, past the end") << QStringLiteral("offset=9") << QByteArray() << false << 200 << QByteArray("*/*");
        QTest::newRow("nothing matches") << QStringLiteral("title=eq.none") << QByteArray() << true << 200 << QByteArray("*/0");
    }

    void countedPagesArePartialOrOutOfRange()
    {
        QFETCH(QString, query);
        QFETCH(QByteArray, range);
        QFETCH(bool, counted);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        nlohmann::json rows = nlohmann::json::array();
        for (const char* title : {"a", "b", "c", "d"})
            rows.push_back(task(ada, uuid(), title));
        QVERIFY(!svc().control().seed({{"tasks", rows}}).is_null());
        // Bob's rows are not counted in Ada's total.
        QVERIFY(!svc().control().seed({{"tasks", {task(bob, uuid(), "e")}}}).is_null());
        QList<QPair<QByteArray, QByteArray>> headers;
        if (counted)
            headers.append(qMakePair(QByteArray("Prefer"), QByteArray("count=exact")));
        if (!range.isEmpty())
            headers.append(qMakePair(QByteArray("Range"), range));
        const auto answer = svc().send("GET", QStringLiteral("/rest/v1/tasks?select=title&order=title&") + query, {}, ada.accessToken, headers);
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.header("Content-Range"), contentRange);
        if (status == 416) {
            QCOMPARE(answer.json()["code"], "PGRST103");
            QCOMPARE(answer.json()["message"], "Requested range not satisfiable");
        } else {
            QVERIFY(answer.json().is_array());
        }
    }

    void columnsLeaveUnnamedColumnsToTheirDefaults_data()
    {
        QTest::addColumn<QByteArray>("prefer");
        QTest::newRow("without missing=default") << QByteArray("return=representation");
        QTest::newRow("with missing=default") << QByteArray("return=representation,missing=default");
    }

    // Only the named columns are inserted: the others take their defaults, as in PostgREST,
    // and keys outside the list are ignored.
    void columnsLeaveUnnamedColumnsToTheirDefaults()
    {
        QFETCH(QByteArray, prefer);
        nlohmann::json rows = {task(ada, uuid(), "one"), task(ada, uuid(), "two")};
        rows[0]["done"] = true;
        const auto answer = svc().send("POST", QStringLiteral("/rest/v1/tasks?columns=id,user_id,title"), body(rows), ada.accessToken,
                                       {{"Prefer", prefer}});
        QCOMPARE(answer.status, 201);
        const auto stored = svc().control().rows(QStringLiteral("tasks"));
        QCOMPARE(stored.size(), 2u);
        for (const auto& row : stored) {
            QCOMPARE(row["priority"], "medium");
            QCOMPARE(row["done"], false);
            QCOMPARE(row["source"], "manual");
            QVERIFY(row["created_at"].is_string());
        }
    }
};

QTEST_GUILESS_MAIN(LocalServiceRestTest)
#include "tst_localservice_rest.moc"
