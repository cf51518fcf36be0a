#include "PactedKit/Support/Testing.h"

#include <QtTest/QTest>

class TestTesting : public QObject
{
    Q_OBJECT
private slots:
    void liveRequestsStayOnLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("ipv4 loopback") << "http://127.0.0.1:8080/rest/v1/tasks" << true;
        QTest::newRow("other loopback") << "https://127.3.2.1/" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:9/" << true;
        QTest::newRow("localhost") << "https://LocalHost/api/x" << true;
        QTest::newRow("public host") << "https://example.supabase.co/rest/v1/" << false;
        QTest::newRow("private range") << "http://192.168.1.2/" << false;
        QTest::newRow("no host") << "file:///tmp/x" << false;
    }
    void liveRequestsStayOnLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QVERIFY(pacted::isTesting());
        QCOMPARE(pacted::liveRequestAllowed(QUrl(url)), allowed);
    }
};

QTEST_GUILESS_MAIN(TestTesting)
#include "tst_testing.moc"
