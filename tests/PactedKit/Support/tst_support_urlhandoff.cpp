// A "pacted://" URL opened by a second launch reaches the running instance over its
// local socket: only the app's own scheme, one instance listening per name, and the
// Notion import callback read from what arrives.

#include "PactedKit/Calendar/ImportJob.h"
#include "PactedKit/Support/UrlHandOff.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace pacted;

class TstSupportUrlHandOff : public QObject
{
    Q_OBJECT

    QString name() const
    {
        return QStringLiteral("pacted-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QString::fromLatin1(QTest::currentTestFunction()));
    }

private slots:
    void secondLaunchHandsItsUrlOver()
    {
        UrlHandOff running(name());
        QVERIFY(running.listen());
        QSignalSpy received(&running, &UrlHandOff::urlReceived);
        const QUrl callback(QStringLiteral("pacted://import-connected?job=3f2504e0-4f89-41d3-9a0c-0305e82c3301&receipt=r%2B1"));
        UrlHandOff launch(name());
        QVERIFY(launch.send(callback));
        QTRY_COMPARE(received.size(), 1);
        const QUrl url = received.at(0).at(0).toUrl();
        const auto outcome = ImportCallback::outcome(url);
        QVERIFY(outcome && std::holds_alternative<ImportCallback::Connected>(*outcome));
        QCOMPARE(std::get<ImportCallback::Connected>(*outcome).receipt, QStringLiteral("r+1"));
    }

    void onlyOurSchemeAndOneListener()
    {
        UrlHandOff running(name());
        QVERIFY(running.listen());
        UrlHandOff second(name());
        QVERIFY(!second.listen());
        QVERIFY(!second.send(QUrl(QStringLiteral("https://example.com/?x=1"))));
        QVERIFY(!UrlHandOff(name() + QStringLiteral("-nobody")).send(QUrl(QStringLiteral("pacted://event/abc"))));
    }
};

QTEST_GUILESS_MAIN(TstSupportUrlHandOff)
#include "tst_support_urlhandoff.moc"
