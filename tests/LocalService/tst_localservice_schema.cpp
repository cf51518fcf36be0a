// The schema file: the built-in one holds the tables the client uses, and a schema with
// a bad identifier, type or reference is refused before any SQL is made from it.

#include "LocalService/Schema.h"

#include <QtTest/QTest>

using pacted::localservice::ColumnType;
using pacted::localservice::Schema;

class LocalServiceSchemaTest : public QObject {
    Q_OBJECT

private slots:
    void builtInSchemaHoldsTheClientsTables()
    {
        const auto schema = Schema::builtIn();
        QVERIFY2(schema.has_value(), schema ? "" : qPrintable(schema.error()));
        for (const char* name : {"profiles", "tasks", "subtasks", "task_comments", "task_note_links", "goals", "goal_builds", "habits",
                                 "habit_logs", "events", "notes", "focus_sessions", "daily_plans", "cloud_ai_consent_mutations"})
            QVERIFY2(schema->table(name), name);
        QCOMPARE(QString::fromStdString(schema->table("profiles")->owner), QStringLiteral("id"));
        QCOMPARE(QString::fromStdString(schema->table("agents")->owner), QStringLiteral("owner_user_id"));
        QVERIFY(schema->table("tasks")->column("est_minutes")->type == ColumnType::bigint);
        QVERIFY(schema->table("notes")->column("updated_at")->touchOnUpdate);
        QVERIFY(!schema->buckets().empty());
    }

    void refusesBadSchemas_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("no tables") << QByteArray(R"({"buckets":[]})");
        QTest::newRow("statement in table name") << QByteArray(R"({"tables":{"t; drop":{"columns":["id uuid","user_id uuid"]}}})");
        QTest::newRow("dash in column name") << QByteArray(R"({"tables":{"t":{"columns":["id uuid","user_id uuid","a-b text"]}}})");
        QTest::newRow("unknown type") << QByteArray(R"({"tables":{"t":{"columns":["id uuid","user_id uuid","a money"]}}})");
        QTest::newRow("unknown word") << QByteArray(R"({"tables":{"t":{"columns":["id uuid","user_id uuid","a text unique"]}}})");
        QTest::newRow("missing owner") << QByteArray(R"({"tables":{"t":{"columns":["id uuid"]}}})");
        QTest::newRow("missing key column") << QByteArray(R"({"tables":{"t":{"primary_key":["k"],"columns":["id uuid","user_id uuid"]}}})");
        QTest::newRow("unknown referenced table")
            << QByteArray(R"({"tables":{"t":{"columns":["id uuid","user_id uuid","p uuid"],"foreign_keys":[{"name":"f","columns":["p"],"table":"x","references":["id"]}]}}})");
    }

    void refusesBadSchemas()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!Schema::parse(text).has_value());
    }

    void createsTablesWithQuotedIdentifiers()
    {
        const auto schema = Schema::parse(R"({"tables":{"t":{"columns":["id uuid not null","user_id uuid","n bigint default 0"],
            "unique":[{"name":"u","columns":["user_id","n"]}]}}})");
        QVERIFY(schema);
        const auto sql = schema->createStatements();
        QCOMPARE(sql.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sql[0]),
                 QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "t" ("id" TEXT NOT NULL, "user_id" TEXT, "n" INTEGER, PRIMARY KEY ("id"), UNIQUE ("user_id", "n")))"));
    }
};

QTEST_GUILESS_MAIN(LocalServiceSchemaTest)
#include "tst_localservice_schema.moc"
