#include "Pacted/DesignSystem/MarkdownText.h"

#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::ds;
namespace MR = pacted::ds::MarkdownReveal;

class TestMarkdown : public QObject
{
    Q_OBJECT
private slots:
    void prefixes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("none") << "one two" << 0 << "";
        QTest::newRow("keeps the space after") << "one  two three" << 1 << "one  ";
        QTest::newRow("all words") << "one two" << 2 << "one two";
        QTest::newRow("more than there are") << "one two " << 5 << "one two ";
        QTest::newRow("leading space") << "  one two" << 1 << "  one ";
    }

    void prefixes()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, prefix);
        QCOMPARE(MR::prefixOfWords(text, n), prefix);
    }

    void markerBalancing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("balanced");
        QTest::newRow("open code") << "run `ls" << "run `ls`";
        QTest::newRow("open strong") << "a **bold" << "a **bold**";
        QTest::newRow("open emphasis") << "an *idea" << "an *idea*";
        QTest::newRow("closed") << "`a` **b** *c*" << "`a` **b** *c*";
        QTest::newRow("strong and emphasis") << "**a *b" << "**a *b***";
    }

    void markerBalancing()
    {
        QFETCH(QString, text);
        QFETCH(QString, balanced);
        QCOMPARE(MR::balanceMarkers(text), balanced);
    }

    void blocksSplitParagraphsAndLists()
    {
        const auto b = MR::blocks(QStringLiteral("First line\nsecond line\n\n- one\n2. two\nAfter"));
        QCOMPARE(b.size(), size_t(3));
        QCOMPARE(std::get<QString>(b[0]), QStringLiteral("First line\nsecond line"));
        const auto &list = std::get<std::vector<MR::ListItem>>(b[1]);
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[1], (MR::ListItem{QStringLiteral("2."), QStringLiteral("two")}));
        QCOMPARE(std::get<QString>(b[2]), QStringLiteral("After"));
    }

    void revealSteps_data()
    {
        QTest::addColumn<int>("remaining");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<int>("step");
        QTest::newRow("close behind the stream") << 17 << true << 1;
        QTest::newRow("behind: a ninth") << 45 << true << 5;
        QTest::newRow("after streaming, few") << 5 << false << 2;
        QTest::newRow("after streaming: a third") << 30 << false << 10;
    }

    void revealSteps()
    {
        QFETCH(int, remaining);
        QFETCH(bool, streaming);
        QFETCH(int, step);
        QCOMPARE(MR::step(remaining, streaming), qsizetype(step));
    }

    void displayedText_data()
    {
        QTest::addColumn<bool>("reveal");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<QString>("shown");
        QTest::newRow("revealing balances") << true << false << "say `hi`";
        QTest::newRow("not revealing: as is") << false << false << "say `hi";
        QTest::newRow("reduced: as is") << true << true << "say `hi";
    }

    void displayedText()
    {
        QFETCH(bool, reveal);
        QFETCH(bool, reduce);
        QFETCH(QString, shown);
        QCOMPARE(MR::displayedText(QStringLiteral("say `hi"), 9, reveal, reduce), shown);
    }

    void aStreamedViewStartsWithTheFirstWordAtOnce()
    {
        test::UiEnvironment ui;
        MarkdownText view(QStringLiteral("one two three four"), true, true);
        QCOMPARE(view.shownWords(), qsizetype(1));
        QTRY_COMPARE(view.shownWords(), qsizetype(4));
        view.setText(QStringLiteral("one two"), true); // shrank
        QCOMPARE(view.shownWords(), qsizetype(2));
    }

    void theOverrideReplacesTheSystemSetting()
    {
        test::UiEnvironment ui;
        ui.setReduceMotion(true);
        MarkdownText view(QStringLiteral("say `hi"), true, true);
        QCOMPARE(view.displayedText(), QStringLiteral("say `hi")); // everything, unbalanced
        view.setReduceMotionOverride(false);
        QCOMPARE(view.displayedText(), QStringLiteral("say `hi`")); // revealing again
        view.setReduceMotionOverride(true);
        QCOMPARE(view.displayedText(), QStringLiteral("say `hi"));
    }
};

QTEST_MAIN(TestMarkdown)
#include "tst_ds_markdown.moc"
