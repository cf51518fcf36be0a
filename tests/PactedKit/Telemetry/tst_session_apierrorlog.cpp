#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtTest/QtTest>

using namespace pacted;
using Category = PactedApiErrorEntry::Category;

class ApiErrorLogTest : public QObject {
    Q_OBJECT
private slots:
    void capacityAndEviction()
    {
        PactedApiErrorLog tiny(-5);
        tiny.record(CaptureAPIError::badStatus(500), "GET", "/x", 1);
        tiny.record(CaptureAPIError::badStatus(501), "GET", "/y", 1);
        QCOMPARE(tiny.count(), 1);
        PactedApiErrorLog log;
        for (int i = 0; i < 51; ++i)
            log.record(CaptureAPIError::badStatus(500 + (i % 2)), "GET", QString("/r%1").arg(i), i);
        QCOMPARE(log.count(), 50);
        QCOMPARE(log.recorded(), 51);
        QCOMPARE(log.entries().first().path, QString("/r1"));
        log.clear();
        QCOMPARE(log.count(), 0);
        QCOMPARE(log.recorded(), 0);
    }

    void notRecorded()
    {
        PactedApiErrorLog log;
        log.record(TaskCancelled{}, "GET", "/x", 1);
        log.record(CaptureAPIRequestLeaseError::invalidated, "GET", "/x", 1);
        log.record(PlatformError::url(-999), "GET", "/x", 1);
        log.record(CaptureAPIError::unauthorized(), "GET", "/x", 1);
        log.record(CaptureAPIError::notConfigured(), "GET", "/x", 1);
        QCOMPARE(log.count(), 0);
        log.recordAt(TaskCancelled{}, "GET", "/x", 1, QDateTime::currentDateTimeUtc());
        log.recordAt(PlatformError::url(-999), "GET", "/x", 1, QDateTime::currentDateTimeUtc());
        QCOMPARE(log.count(), 2);
    }

    void recordedFacts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expectedStatus"); // -1: none
        QTest::addColumn<int>("category");
        QTest::newRow("0") << 0 << -1 << int(Category::network);
        QTest::newRow("-1") << -1 << -1 << int(Category::network);
        QTest::newRow("503") << 503 << 503 << int(Category::serverError);
        QTest::newRow("418") << 418 << 418 << int(Category::other);
        QTest::newRow("401") << 401 << 401 << int(Category::unauthorized);
        QTest::newRow("403") << 403 << 403 << int(Category::forbidden);
        QTest::newRow("404") << 404 << 404 << int(Category::missingRoute);
        QTest::newRow("409") << 409 << 409 << int(Category::conflict);
        QTest::newRow("402") << 402 << 402 << int(Category::other);
        QTest::newRow("600") << 600 << 600 << int(Category::other);
    }
    void recordedFacts()
    {
        QFETCH(int, status);
        QFETCH(int, expectedStatus);
        QFETCH(int, category);
        PactedApiErrorLog log;
        log.record(CaptureAPIError::badStatus(status), "post", "https://api.test/api/x?token=abc", 0);
        const auto e = log.entries().first();
        QCOMPARE(e.status.value_or(-1), expectedStatus);
        QCOMPARE(int(e.category), category);
        QCOMPARE(e.method, QString("POST"));
        QCOMPARE(e.path, QString("/api/x?token"));
        QCOMPARE(e.durationMs, 0);
        QVERIFY(e.date().has_value());
    }

    void otherErrorKinds()
    {
        PactedApiErrorLog log;
        log.record(PlatformError::url(-1009), "GET", "/a", 3);
        log.record(JSONDecodingError{"keyNotFound title at root"}, "GET", "/a", 3);
        log.record(CaptureAPIError::decoding(), "GET", "/a", 3);
        log.record(IntelligenceFeatureError::denied, "GET", "/a", 3);
        const auto e = log.entries();
        QCOMPARE(*e[0].message, QString("URLError -1009"));
        QCOMPARE(e[0].category, Category::network);
        QCOMPARE(*e[1].message, QString("keyNotFound title at root"));
        QCOMPARE(e[1].category, Category::decodeFailure);
        QVERIFY(!e[2].message);
        QCOMPARE(e[2].category, Category::decodeFailure);
        QVERIFY(e[3].message->startsWith("type="));
        QCOMPARE(e[3].category, Category::other);
    }

    void classify()
    {
        QCOMPARE(PactedApiErrorLog::classify(std::nullopt, std::nullopt), Category::network);
        QCOMPARE(PactedApiErrorLog::classify(418, std::nullopt), Category::other);
        QCOMPARE(PactedApiErrorLog::classify(404, QString("PGRST205")), Category::missingRelation);
        QCOMPARE(PactedApiErrorLog::classify(503, QString("")), Category::serverError);
        QCOMPARE(PactedApiErrorLog::classify(std::nullopt, QString("XX000")), Category::network);
        QCOMPARE(PactedApiErrorLog::classify(400, QString("23505")), Category::conflict);
    }

    void methods_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("post") << "post" << "POST";
        QTest::newRow("empty") << "" << "GET";
        QTest::newRow("m-search") << "M-SEARCH" << "MSEARCH";
        QTest::newRow("long") << "ABCDEFGHIJKL" << "ABCDEFGH";
    }
    void methods()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(PactedApiErrorLog::normalizedMethod(in), out);
    }

    void paths_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("url with query") << "https://x.supabase.co/rest/v1/tasks?id=eq.42&select=*"
                                        << "/rest/v1/tasks?id&select";
        QTest::newRow("uuid segment") << "/rest/v1/tasks/3F2A9C1E-0B7D-4E5A-9C1F-2B3D4E5F6A7B"
                                      << "/rest/v1/tasks/3F2A9C1E-0B7D-4E5A-9C1F-2B3D4E5F6A7B";
        QTest::newRow("space segment") << "/a/b c/d" << "/a/{opaque}/d";
        QTest::newRow("accent") << QString::fromUtf8("/a/caf\u00e9") << "/a/{opaque}";
        QTest::newRow("host only") << "https://host.test" << "/";
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("trailing ?") << "/a?" << "/a";
        QTest::newRow("query pieces") << "/a?x=1&=1&a b=2" << "/a?x&{opaque}&{opaque}";
    }
    void paths()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(PactedApiErrorLog::normalizedPath(in, 160), out);
    }

    void longPathIsCut()
    {
        QString in;
        for (int i = 0; i < 20; ++i)
            in += "/abcdefghi"; // 200 safe characters
        const QString out = PactedApiErrorLog::normalizedPath(in, 160);
        QCOMPARE(out.size(), 160);
        QCOMPARE(out.left(159), in.left(159));
        QCOMPARE(out.at(159), QChar(0x2026));
    }

    void codes()
    {
        QCOMPARE(*PactedApiErrorLog::sanitizedCode(QString(40, 'A')), QString(32, 'A'));
        QVERIFY(!PactedApiErrorLog::sanitizedCode(QString("!!-")));
        QVERIFY(!PactedApiErrorLog::sanitizedCode(std::nullopt));
    }

    void messages_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out"); // "<none>" for absent
        QTest::newRow("quoted constraint") << "duplicate key violates \"tasks_pkey\"" << "duplicate key violates \"tasks_pkey\"";
        QTest::newRow("key detail") << "Key (user_id)=(42) is not present in table users"
                                    << "Key (user_id)=(42) is not present in table users";
        QTest::newRow("quoted spaces") << "value \"a b c\" bad" << QString::fromUtf8("value \"\u2026\" bad");
        QTest::newRow("line break and runs") << "a\nb    c" << "a b c";
        QTest::newRow("control only") << "\x01\x02\n" << "<none>";
        QTest::newRow("long word") << QString(49, 'w') + " x" << QString::fromUtf8("\u2026 x");
        QTest::newRow("unclosed paren") << "(abc def" << "(abc def";
    }
    void messages()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        const auto r = PactedApiErrorLog::redactedMessage(in, 200);
        QCOMPARE(r.value_or("<none>"), out);
    }

    void relation()
    {
        QCOMPARE(*PactedApiErrorLog::relationName("/rest/v1/tasks"), QString("tasks"));
        QCOMPARE(*PactedApiErrorLog::relationName("/rest/v1/rpc/upsert_daily_note_draft"),
                 QString("rpc/upsert_daily_note_draft"));
        QVERIFY(!PactedApiErrorLog::relationName("/api/x"));
    }

    void summary()
    {
        PactedApiErrorLog log;
        QCOMPARE(log.summary(4, 180), QString("none"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        log.recordFacts("GET", "/rest/v1/notes", 401, std::nullopt, std::nullopt, std::nullopt, 1, now);
        log.recordFacts("GET", "/api/capture/route", 500, std::nullopt, std::nullopt, std::nullopt, 1, now);
        log.recordFacts("POST", "/rest/v1/doc_ops", 400, QString("42P01"), std::nullopt, std::nullopt, 1, now);
        log.recordFacts("GET", "/rest/v1/notes", 401, std::nullopt, std::nullopt, std::nullopt, 1, now);
        log.record(PlatformError::url(-1009), "POST", "/api/events", 1);
        log.recordFacts("POST", "/rest/v1/doc_ops", 400, QString("42P01"), std::nullopt, std::nullopt, 1, now);
        log.recordFacts("GET", "/rest/v1/notes", 401, std::nullopt, std::nullopt, std::nullopt, 1, now);
        log.recordFacts("GET", "/api/other", 502, std::nullopt, std::nullopt, std::nullopt, 1, now);
        QCOMPARE(log.summary(4, 1000),
                 QString::fromUtf8("401 /rest/v1/notes x3 \u00b7 42P01 doc_ops x2 \u00b7 502 /api/other x1 \u00b7 "
                                   "network /api/events x1 \u00b7 +1 more"));
        QCOMPARE(log.summary(4, 5), QString("5 failures"));
    }
};

QTEST_GUILESS_MAIN(ApiErrorLogTest)
#include "tst_session_apierrorlog.moc"
