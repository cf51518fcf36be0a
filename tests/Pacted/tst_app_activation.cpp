#include "Pacted/App/ActivationLifecycle.h"

#include <QtTest/QtTest>

using namespace pacted;

class ActivationTest : public QObject {
    Q_OBJECT
private slots:
    void gate_data()
    {
        QTest::addColumn<QList<qint64>>("activationsMs"); // after launch
        QTest::addColumn<QStringList>("calls");
        const QStringList all{"calendars", "data", "configuration", "handled"};
        QTest::newRow("3 s swallowed, 5 s refreshes") << QList<qint64>{3000, 5000} << QStringList{"handled"} + all;
        QTest::newRow("first at 25 s") << QList<qint64>{25000} << all;
        QTest::newRow("first at exactly 20 s") << QList<qint64>{20000} << all;
        QTest::newRow("clock went back") << QList<qint64>{-1000} << all;
    }
    void gate()
    {
        QFETCH(QList<qint64>, activationsMs);
        QFETCH(QStringList, calls);
        const QDateTime launch(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        QDateTime now = launch;
        QStringList seen;
        MacActivationRefreshLifecycle lifecycle(
            [&] { return now; }, [&] { seen << "calendars"; }, [&] { seen << "data"; },
            [&] { seen << "configuration"; }, [&] { seen << "handled"; });
        for (qint64 at : activationsMs) {
            now = launch.addMSecs(at);
            lifecycle.handleActivation();
        }
        QCOMPARE(seen, calls);
        QVERIFY(lifecycle.gate().hasActivated);
    }
};

QTEST_GUILESS_MAIN(ActivationTest)
#include "tst_app_activation.moc"
