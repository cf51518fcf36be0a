#include "PactedKit/Today/NameBasedUUID.h"

#include <QtTest/QTest>

using namespace pacted;

class TstRecordsUuidV5 : public QObject
{
    Q_OBJECT

private slots:
    void matchesKnownVectors()
    {
        // RFC 4122 DNS namespace.
        const QUuid dns(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
        QCOMPARE(TodayNoteEmbed::uuidV5(QStringLiteral("python.org"), dns),
                 QUuid(QStringLiteral("886313e1-3b8a-5372-9b90-0c9aee199e5d")));
        QCOMPARE(TodayNoteEmbed::uuidV5(QStringLiteral("www.example.com"), dns),
                 QUuid(QStringLiteral("2ed6657d-e927-568b-95e1-2665a8aea6a2")));
    }

    void isDeterministicAndVersioned()
    {
        const QUuid owner = QUuid::createUuid();
        const QUuid a = TodayNoteEmbed::uuidV5(QStringLiteral("lhdwzg.lwibacj.cpbuhhf/3"), owner);
        QCOMPARE(a, TodayNoteEmbed::uuidV5(QStringLiteral("lhdwzg.lwibacj.cpbuhhf/3"), owner));
        QCOMPARE(int(a.version()), 5);
        QCOMPARE(int(a.variant()), int(QUuid::DCE));
        QVERIFY(a != TodayNoteEmbed::uuidV5(QStringLiteral("other"), owner));
        QVERIFY(a != TodayNoteEmbed::uuidV5(QStringLiteral("lhdwzg.lwibacj.cpbuhhf/3"), QUuid::createUuid()));
    }
};

QTEST_GUILESS_MAIN(TstRecordsUuidV5)
#include "tst_records_uuidv5.moc"
