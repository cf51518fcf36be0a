#include "PactedKit/Tasks/TagText.h"

#include <QtTest/QTest>

using namespace pacted;

class TestTasksTagText : public QObject
{
    Q_OBJECT
private slots:
    void normalizing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("display");
        QTest::newRow("spaces") << "  #Deep   Work " << "deep work" << "deep-work" << "Deep Work";
        QTest::newRow("hyphens") << "##-Launch-" << "launch" << "launch" << "-Launch-";
        QTest::newRow("lone hash") << "#" << "" << "" << "";
        QTest::newRow("hyphen space hyphen") << "- -" << "" << "" << "- -";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("hash space hash") << "# #" << "#" << "#" << "#";
        QTest::newRow("tab") << "deep\twork" << "deep work" << "deep-work" << "deep work";
        QTest::newRow("newline") << "deep\n\nwork" << "deep work" << "deep-work" << "deep work";
        QTest::newRow("punctuation") << "Q3-plan!" << "q3-plan!" << "q3-plan!" << "Q3-plan!";
        QTest::newRow("hyphenated") << "deep-work" << "deep-work" << "deep-work" << "deep-work";
        QTest::newRow("note") << "#-Note-" << "note" << "note" << "-Note-";
    }
    void normalizing()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        QFETCH(QString, key);
        QFETCH(QString, display);
        const QStringList tags = TagNormalizer::normalizedTags({text}, 1);
        QCOMPARE(tags.value(0), tag);
        QCOMPARE(TagText::tagKey(text).value_or(QString()), key);
        QCOMPARE(TagText::tagKey(text).has_value(), !key.isEmpty());
        QCOMPARE(TagText::displayForm(text), display);
    }
    void limits()
    {
        const QStringList list{"Foo", "foo", "#FOO", "bar"};
        QCOMPARE(TagNormalizer::normalizedTags(list, 6), (QStringList{"foo", "bar"}));
        QCOMPARE(TagNormalizer::normalizedTags(list, 1), (QStringList{"foo"}));
        QCOMPARE(TagNormalizer::normalizedTags(list, 0), (QStringList{"foo", "bar"}));
        QCOMPARE(TagNormalizer::normalizedTags({"", "#", "a", "b", "c"}, 2), (QStringList{"a", "b"}));
    }
    void hashtags()
    {
        QCOMPARE(TagText::hashtags(QStringLiteral("Ship #Launch-beta today (#idea) #2024 a#b x/#y &#39 ##dup #tag.")),
                 (QStringList{"Launch-beta", "idea", "tag"}));
        QCOMPARE(TagText::hashtags(QStringLiteral("#café #日本")), (QStringList{QStringLiteral("café"), QStringLiteral("日本")}));
        QCOMPARE(TagText::hashtags(QStringLiteral("#one #one")), (QStringList{"one", "one"}));
        QCOMPARE(TagText::hashtags(QStringLiteral("#tag#two")), (QStringList{"tag"}));
        QCOMPARE(TagText::hashtags(QStringLiteral("line\n#next \U0001F600 #emoji\U0001D400x")),
                 (QStringList{"next", QStringLiteral("emoji\U0001D400x")}));
    }
};

QTEST_GUILESS_MAIN(TestTasksTagText)
#include "tst_tasks_tagtext.moc"
