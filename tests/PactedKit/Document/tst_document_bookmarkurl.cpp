#include "PactedKit/Document/DocBookmarkURL.h"

#include <QtTest/QTest>

using namespace pacted;

class DocumentBookmarkURLTest : public QObject
{
    Q_OBJECT

private slots:
    void normalForms_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("normal");
        QTest::newRow("case, default port, fragment") << "HTTPS://Example.COM:443/Some/Path?q=A#frag" << "https://example.com/Some/Path?q=A";
        QTest::newRow("http on 80") << "http://example.com:80/" << "http://example.com/";
        QTest::newRow("dotted host above 255") << "https://1.2.3.999/" << "https://1.2.3.999/";
    }
    void normalForms()
    {
        QFETCH(QString, href);
        QFETCH(QString, normal);
        QCOMPARE(DocBookmarkURL::normalizePreviewURL(href).value_or(QStringLiteral("<refused>")), normal);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("href");
        for (const char *href : {"http://example.com:8080/", "https://example.com:80/", "ftp://example.com/", "mailto:a@example.com",
                                 "example.com/page", "https://user@example.com/", "https://user:pw@example.com/",
                                 "https://192.168.1.1/", "https://[::1]/", "https://localhost/", "https://printer.local/",
                                 "https://nas.home/", "https://db.internal/", "https://app.localhost/", "https://intranet/",
                                 "https://127.1/", "https://2130706433/", "https://0x7f.0.0.1/", "https://0177.0.0.1/",
                                 "https://localhost./", "https://printer.local./",
                                 "https://e.org/?X-Amz-Signature=1", "https://e.org/?sig=1", "https://e.org/?x-goog-anything=1",
                                 "https://e.org/?access_token=1", "https://e.org/?apiKey=1", "https://e.org/?api-key=1",
                                 "https://e.org/?auth=1", "https://e.org/?author=me"}) {
            QTest::newRow(href) << QString::fromLatin1(href);
        }
    }
    void refusals()
    {
        QFETCH(QString, href);
        QVERIFY2(!DocBookmarkURL::isPreviewable(href), qPrintable(DocBookmarkURL::normalizePreviewURL(href).value_or(QString())));
    }

    void sameNormalForm()
    {
        QCOMPARE(DocBookmarkURL::normalizePreviewURL(QStringLiteral("HTTPS://E.org:443/a#x")),
                 DocBookmarkURL::normalizePreviewURL(QStringLiteral("https://e.org/a")));
    }

    void ipLiterals_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("literal");
        QTest::newRow("dotted") << "10.0.0.1" << true;
        QTest::newRow("short") << "127.1" << true;
        QTest::newRow("decimal") << "2130706433" << true;
        QTest::newRow("hex") << "0x7f.0.0.1" << true;
        QTest::newRow("octal") << "0177.0.0.1" << true;
        QTest::newRow("trailing dot") << "10.0.0.1." << true;
        QTest::newRow("ipv6") << "::1" << true;
        QTest::newRow("part above 255") << "1.2.3.999" << false;
        QTest::newRow("name") << "example.com" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("too large") << "4294967296" << false;
    }
    void ipLiterals()
    {
        QFETCH(QString, host);
        QFETCH(bool, literal);
        QCOMPARE(DocBookmarkURL::isIPAddressLiteral(host), literal);
    }
};

QTEST_GUILESS_MAIN(DocumentBookmarkURLTest)
#include "tst_document_bookmarkurl.moc"
