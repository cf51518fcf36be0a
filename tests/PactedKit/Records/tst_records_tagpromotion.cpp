#include "PactedKit/Tasks/LibraryTagPromotion.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::LibraryTagPromotion;

class TstRecordsTagPromotion : public QObject
{
    Q_OBJECT

private slots:
    void mergesUserTagsCaseInsensitively()
    {
        const auto tags = visibleTags({{"Work", 3}, {"work ", 5}}, {}, false);
        QCOMPARE(tags, (std::vector<DisplayTag>{{"Work", 5}}));
    }

    void entitiesRaiseCountsButKeepTheWrittenForm()
    {
        QCOMPARE(visibleTags({{"ml", 1}}, {{"ML", "topic", 4}}, false), (std::vector<DisplayTag>{{"ml", 4}}));
        QCOMPARE(visibleTags({{"Work", 7}}, {{"work", "topic", 4}}, false), (std::vector<DisplayTag>{{"Work", 7}}));
    }

    void entitiesThatAreLeftOut()
    {
        const std::vector<EntityInput> entities{{"Two", "topic", 2},     {"Ann", "Person", 5}, {"Paris", "place", 5},
                                                {"report.pdf", "topic", 9}, {"   ", "topic", 9}};
        QVERIFY(visibleTags({}, entities, true).empty());
        QVERIFY(!hasHiddenSingletons({}, {}));
        QVERIFY(visibleTags({}, {}, true).empty());
    }

    void singletonsAndSorting()
    {
        QVERIFY(visibleTags({{"once", 1}}, {}, false).empty());
        QCOMPARE(visibleTags({{"once", 1}}, {}, true).size(), size_t(1));
        QVERIFY(hasHiddenSingletons({{"once", 1}}, {}));
        QVERIFY(visibleTags({{"never", 0}}, {}, true).empty());
        QCOMPARE(visibleTags({{"Banana", 2}, {"apple", 2}}, {}, false),
                 (std::vector<DisplayTag>{{"apple", 2}, {"Banana", 2}}));
    }

    void filenameJunk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("junk");
        QTest::newRow("md") << "notes.md" << true;
        QTest::newRow("xlsx") << "budget.xlsx" << true;
        QTest::newRow("tar.gz") << "archive.tar.gz" << true;
        QTest::newRow("one char") << "chapter1.2" << false;
        QTest::newRow("nothing before") << ".env" << false;
        QTest::newRow("space after") << "Mt. Fuji" << false;
        QTest::newRow("seven chars") << "photo.backup1" << false;
        QTest::newRow("no dot") << "plain" << false;
    }
    void filenameJunk()
    {
        QFETCH(QString, name);
        QFETCH(bool, junk);
        QCOMPARE(isFilenameJunk(name), junk);
    }

    void stripOfTheIndex()
    {
        TagMembershipProjection projection;
        TagMembershipIndex empty = membership(projection, std::nullopt);
        QVERIFY(displayTags(empty, false).empty());
        QVERIFY(!hasMoreThanStrip(empty));
        for (int i = 0; i < 7; ++i) {
            const QString name = QStringLiteral("tag%1").arg(i);
            projection.memberships.push_back(
                TagMembership{QUuid::createUuid(), name, name, {TagMembershipSource::explicitTag}, std::nullopt});
        }
        const TagMembershipIndex seven = membership(projection, std::nullopt);
        QCOMPARE(seven.tags().size(), size_t(7));
        const auto strip = displayTags(seven, false);
        QCOMPARE(strip.size(), size_t(5));
        QCOMPARE(strip[0].name, seven.tags()[0].name);
        QCOMPARE(strip[0].count, 1);
        QCOMPARE(displayTags(seven, true).size(), size_t(7));
        QVERIFY(hasMoreThanStrip(seven));
        DisplayTag a{"Work", 1}, b{"work", 2};
        QVERIFY(a != b);
        QCOMPARE(a.id(), b.id());
    }
};

QTEST_GUILESS_MAIN(TstRecordsTagPromotion)
#include "tst_records_tagpromotion.moc"
