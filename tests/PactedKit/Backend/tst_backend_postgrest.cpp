// PostgREST requests as they reach the service: paths, query strings, Prefer
// and Accept headers, bodies.

#include <QtTest/QTest>

#include "PactedKit/Backend/Postgrest.h"
#include "tests/PactedKit/Backend/BackendTestSupport.h"

using namespace pacted::backend;
using namespace pacted::backend::testing;
using pacted::test::HttpFixture;
using pacted::test::RecordedRequest;
using pacted::test::ScriptedResponse;

class TestBackendPostgrest : public QObject {
    Q_OBJECT

    HttpFixture fx;
    ClientSetup s;

    RecordedRequest run(const PostgrestFilterBuilder &builder)
    {
        fx.clearRequests();
        auto result = await(builder.execute());
        if (!result)
            qWarning() << result.error().description();
        return fx.lastRequest();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fx.listen());
        fx.on("*", "/rest/v1/*", ScriptedResponse::json(200, nlohmann::json::array()));
        s.make(fx.baseUrl());
    }

    void selectWithEmbedsFiltersOrderAndRange()
    {
        const auto r = run(s.client->from("tasks")
                               .select(QStringLiteral("id, title, subtasks ( id, title ), \"odd name\""))
                               .eq("user_id", "AAAA-1")
                               .neq("status", "done")
                               .gt("updated_at", "2026-01-31T08:15:00+00:00")
                               .gte("a", "1")
                               .lt("b", "2")
                               .lte("c", "3")
                               .isNull("deleted_at")
                               .order("updated_at", false, false)
                               .order("id")
                               .range(1000, 1999));
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.path, QStringLiteral("/rest/v1/tasks"));
        QCOMPARE(r.rawQuery,
                 QByteArray("select=id%2Ctitle%2Csubtasks%28id%2Ctitle%29%2C%22odd%20name%22"
                            "&user_id=eq.AAAA-1&status=neq.done"
                            "&updated_at=gt.2026-01-31T08%3A15%3A00%2B00%3A00"
                            "&a=gte.1&b=lt.2&c=lte.3&deleted_at=is.null"
                            "&order=updated_at.desc.nullslast%2Cid.asc"
                            "&offset=1000&limit=1000"));
        QCOMPARE(r.queryValue("updated_at").value_or(QString()), QStringLiteral("gt.2026-01-31T08:15:00+00:00"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QVERIFY(!r.hasHeader("Prefer"));
        QVERIFY(r.body.isEmpty());
    }

    void plusIsAlwaysPercentEncoded_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("offset") << QStringLiteral("2026-03-01T10:00:00+01:00");
        QTest::newRow("plus only") << QStringLiteral("+");
        QTest::newRow("space and plus") << QStringLiteral("a +b");
        QTest::newRow("ampersand and equals") << QStringLiteral("a&b=c");
    }

    void plusIsAlwaysPercentEncoded()
    {
        QFETCH(QString, value);
        const auto r = run(s.client->from("events").select().gte("starts_at", value));
        QVERIFY2(!r.rawQuery.contains('+'), r.rawQuery.constData());
        QCOMPARE(r.queryValue("starts_at").value_or(QString()), QStringLiteral("gte.") + value);
    }

    void inAndOrFilters()
    {
        const auto r = run(s.client->from("notes")
                               .select("id")
                               .in("id", {QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral("d)")})
                               .orFilter(QStringLiteral("parent_note_id.is.null,parent_note_id.eq.X"))
                               .limit(1));
        QCOMPARE(r.queryValue("id").value_or(QString()), QStringLiteral("in.(a,\"b,c\",\"d)\")"));
        QCOMPARE(r.queryValue("or").value_or(QString()), QStringLiteral("(parent_note_id.is.null,parent_note_id.eq.X)"));
        QCOMPARE(r.queryValue("limit").value_or(QString()), QStringLiteral("1"));
    }

    void orderNullsFirstAndReferencedTable()
    {
        const auto r = run(s.client->from("goals")
                               .select("*,goal_entries(*)")
                               .order("due", true, true)
                               .order("created_at", false, std::nullopt, QStringLiteral("goal_entries"))
                               .limit(5, QStringLiteral("goal_entries")));
        QCOMPARE(r.queryValue("order").value_or(QString()), QStringLiteral("due.asc.nullsfirst"));
        QCOMPARE(r.queryValue("goal_entries.order").value_or(QString()), QStringLiteral("created_at.desc"));
        QCOMPARE(r.queryValue("goal_entries.limit").value_or(QString()), QStringLiteral("5"));
    }

    void singleObjectAccept()
    {
        const auto r = run(s.client->from("profiles").select().eq("id", "U").single());
        QCOMPARE(r.header("Accept"), QByteArray("application/vnd.pgrst.object+json"));
    }

    void insertWithoutReturnPreference()
    {
        const auto r = run(s.client->from("habits").insert(nlohmann::json{{"id", "h1"}, {"count", 2}, {"ratio", 2.5}}));
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/rest/v1/habits"));
        QVERIFY(!r.hasHeader("Prefer"));
        QVERIFY(r.rawQuery.isEmpty());
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(r.body, QByteArray(R"({"count":2,"id":"h1","ratio":2.5})"));
    }

    void bulkInsertNamesTheUnionOfColumns()
    {
        const nlohmann::json rows = nlohmann::json::array({{{"id", "1"}, {"title", "a"}}, {{"id", "2"}, {"notes", nullptr}}});
        const auto r = run(s.client->from("tasks").insert(rows, Returning::Minimal));
        QCOMPARE(r.queryValue("columns").value_or(QString()), QStringLiteral("\"id\",\"title\",\"notes\""));
        QCOMPARE(r.header("Prefer"), QByteArray("missing=default,return=minimal"));
        QVERIFY(r.json() == rows);

        const auto upsert = run(s.client->from("tasks").upsert(rows, QStringLiteral("id")));
        QCOMPARE(upsert.header("Prefer"), QByteArray("resolution=merge-duplicates,missing=default"));
    }

    void upsertMergesDuplicatesOnConflict()
    {
        const auto r = run(s.client->from("daily_plans")
                               .upsert(nlohmann::json{{"user_id", "U"}, {"day", "2026-01-02"}},
                                       QStringLiteral("user_id,day"), Returning::Representation));
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.queryValue("on_conflict").value_or(QString()), QStringLiteral("user_id,day"));
        QCOMPARE(r.header("Prefer"), QByteArray("resolution=merge-duplicates,return=representation"));

        const auto ignore = run(s.client->from("t").upsert(nlohmann::json::object(), QString(), std::nullopt, true));
        QCOMPARE(ignore.header("Prefer"), QByteArray("resolution=ignore-duplicates"));
        QVERIFY(!ignore.queryValue("on_conflict"));
    }

    void conditionalUpdateSelectsId()
    {
        const auto r = run(s.client->from("notes")
                               .update(nlohmann::json{{"title", "T"}}, Returning::Representation)
                               .eq("id", "N1")
                               .eq("updated_at", "2026-01-01T00:00:00.123+00:00")
                               .isNull("deleted_at")
                               .select("id"));
        QCOMPARE(r.method, QByteArray("PATCH"));
        QCOMPARE(r.header("Prefer"), QByteArray("return=representation"));
        QCOMPARE(r.rawQuery, QByteArray("id=eq.N1&updated_at=eq.2026-01-01T00%3A00%3A00.123%2B00%3A00"
                                        "&deleted_at=is.null&select=id"));
        QCOMPARE(r.body, QByteArray(R"({"title":"T"})"));
    }

    void deleteWithRepresentation()
    {
        const auto r = run(s.client->from("tasks").remove(Returning::Representation).eq("id", "T1").eq("user_id", "U"));
        QCOMPARE(r.method, QByteArray("DELETE"));
        QCOMPARE(r.rawQuery, QByteArray("id=eq.T1&user_id=eq.U"));
        QCOMPARE(r.header("Prefer"), QByteArray("return=representation"));
        QVERIFY(r.body.isEmpty());
    }

    void rpcPostsArgumentsAndKeepsOrderAndRange()
    {
        const auto r = run(s.client->rpc("record_days", {{"p_user_id", "U"}, {"p_from", "2026-01-01"}, {"p_to", "2026-01-31"}})
                               .order("day")
                               .range(0, 999));
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/rest/v1/rpc/record_days"));
        QCOMPARE(r.rawQuery, QByteArray("order=day.asc&offset=0&limit=1000"));
        QVERIFY(r.json()["p_from"] == "2026-01-01");
    }

    void numbersKeepTheirKind()
    {
        // An integer stays an integer and a fraction a fraction, as the caller built them.
        const auto r = run(s.client->from("weight_logs").insert(nlohmann::json{{"a", 2}, {"b", 2.0}, {"c", 18446744073709551615ULL}}));
        QCOMPARE(r.body, QByteArray(R"({"a":2,"b":2.0,"c":18446744073709551615})"));
    }

    void rowsAnswer()
    {
        fx.enqueue("GET", "/rest/v1/agents", ScriptedResponse::json(200, nlohmann::json::array({{{"id", "x"}}, {{"id", "y"}}})));
        auto rows = await(s.client->from("agents").select("id").executeRows());
        QVERIFY(rows);
        QCOMPARE(rows->size(), size_t(2));
        fx.enqueue("POST", "/rest/v1/tasks", ScriptedResponse::empty(201));
        auto inserted = await(s.client->from("tasks").insert(nlohmann::json{{"id", "1"}}).execute());
        QVERIFY(inserted);
        QCOMPARE(inserted->status, 201);
    }
};

QTEST_GUILESS_MAIN(TestBackendPostgrest)
#include "tst_backend_postgrest.moc"
