#include "PactedKit/Document/DocBookmarkFetchedPreview.h"

#include <QtTest/QTest>

using namespace pacted;

class DocumentBookmarkPreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void dataAddresses_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("base64 image") << "data:image/png;base64,aGVsbG8=" << true << QByteArray("hello");
        QTest::newRow("marker in capitals") << "data:image/png;BASE64,aGVsbG8=" << true << QByteArray("hello");
        QTest::newRow("scheme in capitals") << "DATA:image/png;base64,aGVsbG8=" << false << QByteArray();
        QTest::newRow("plain payload") << "data:,hi%20there" << true << QByteArray("hi%20there");
        QTest::newRow("no comma") << "data:image/png;base64" << false << QByteArray();
        QTest::newRow("broken base64") << "data:;base64,!!!" << false << QByteArray();
        QTest::newRow("split by a line break") << "data:;base64,aGVs\nbG8=" << true << QByteArray("hello");
    }
    void dataAddresses()
    {
        QFETCH(QString, uri);
        QFETCH(bool, decodes);
        QFETCH(QByteArray, bytes);
        const auto data = DocBookmarkFetchedPreview::data(uri);
        QCOMPARE(data.has_value(), decodes);
        if (decodes)
            QCOMPARE(*data, bytes);
    }

    void absentIconHasNoData()
    {
        const DocBookmarkFetchedPreview preview{QStringLiteral("t"), std::nullopt};
        QVERIFY(!preview.faviconData());
    }
};

QTEST_GUILESS_MAIN(DocumentBookmarkPreviewTest)
#include "tst_document_bookmarkpreview.moc"
