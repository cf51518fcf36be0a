// Catalog patterns written in ECMAScript syntax: the translation to ICU syntax,
// the refusals of what cannot be carried over, and matching that behaves as the
// ECMAScript pattern would (ASCII word boundaries, "$" at the very end, groups
// that took no part, literal replacements).

#include "PactedKit/GoalBuilder/GoalBuilderError.h"
#include "PactedKit/GoalBuilder/GoalRegex.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

QString failureOf(const QString &pattern, const QString &flags)
{
    try {
        GoalRegex::compile(pattern, flags);
    } catch (const GoalBuilderError &error) {
        return error.message();
    }
    return QStringLiteral("<compiled>");
}

} // namespace

class GoalRegexTest : public QObject
{
    Q_OBJECT

private slots:
    void translates_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("letters under i") << "Km" << true << "[Kk][mM]";
        QTest::newRow("range under i") << "[a-f0-9]" << true << "[a-fA-F0-9]";
        QTest::newRow("upper range under i") << "[A-F]" << true << "[A-Fa-f]";
        QTest::newRow("range ending in a letter") << "[0-z]" << true << "[0-zZ]";
        QTest::newRow("lone letter in a class") << "[x-]" << true << "[xX-]";
        QTest::newRow("case-sensitive letters stay") << QString::fromUtf8("café") << false << QString::fromUtf8("café");
        QTest::newRow("mixed range passes without i") << "[a-Z]" << false << "[a-Z]";
        QTest::newRow("dot") << "a.b" << false << "a[^\\n\\r\\x{2028}\\x{2029}]b";
        QTest::newRow("dollar is the text's end") << "run$" << false << "run\\z";
        QTest::newRow("space in a class") << "[ ]" << false << "[\\x{20}]";
        QTest::newRow("ampersand in a class") << "[&]" << false << "[\\&]";
        QTest::newRow("bracket in a class") << "[[]" << false << "[\\[]";
        QTest::newRow("negated class") << "[^,]" << false << "[^,]";
        QTest::newRow("digit escape") << "\\d+" << false << "[0-9]+";
        QTest::newRow("word escape in a class") << "[\\w-]" << false << "[A-Za-z0-9_-]";
        QTest::newRow("unicode escape payload under i") << "\\u00e9" << true << "\\u00e9";
        QTest::newRow("hex escape payload") << "\\x41" << true << "\\x41";
        QTest::newRow("escaped dot and back-reference") << "(a)\\.\\1" << false << "(a)\\.\\1";
        QTest::newRow("non-capturing and look-ahead") << "(?:x)(?=y)(?!z)" << false << "(?:x)(?=y)(?!z)";
        QTest::newRow("apostrophe and euro under i") << QString::fromUtf8("’€") << true << QString::fromUtf8("’€");
    }
    void translates()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, caseInsensitive);
        QTEST(GoalRegex::translate(pattern, caseInsensitive), "expected");
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("message");
        QTest::newRow("global flag") << "run" << "g" << "unsupported regex flag g in /run/";
        QTest::newRow("multiline flag") << "run" << "im" << "unsupported regex flag m in /run/";
        QTest::newRow("upper-case I") << "run" << "I" << "unsupported regex flag I in /run/";
        QTest::newRow("unicode flag") << "run" << "u" << "unsupported regex flag u in /run/";
        QTest::newRow("mixed range") << "[a-Z]" << "i" << "a mixed range under i is not supported in /[a-Z]/";
        QTest::newRow("range to a digit") << "[a-9]" << "i" << "a mixed range under i is not supported in /[a-9]/";
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("é") << "i"
                                          << QString::fromUtf8("a non-ASCII letter under i is not supported in /é/");
        QTest::newRow("lookbehind") << "(?<=x)y" << "" << "lookbehind is not supported in /(?<=x)y/";
        QTest::newRow("negative lookbehind") << "(?<!x)y" << "" << "lookbehind is not supported in /(?<!x)y/";
        QTest::newRow("named group") << "(?<name>x)" << "" << "named groups are not supported in /(?<name>x)/";
        QTest::newRow("python named group") << "(?P<name>x)" << "" << "named groups are not supported in /(?P<name>x)/";
        QTest::newRow("ends after (?<") << "(?<" << "" << "named groups are not supported in /(?</";
        QTest::newRow("empty class") << "[]" << "" << "an empty class is not supported in /[]/";
        QTest::newRow("empty negated class") << "[^]" << "" << "an empty class is not supported in /[^]/";
        QTest::newRow("unclosed class") << "[abc" << "" << "unclosed class in /[abc/";
        QTest::newRow("lone bracket") << "[" << "" << "unclosed class in /[/";
        QTest::newRow("trailing backslash") << "ab\\" << "" << "trailing backslash in /ab\\/";
        QTest::newRow("non-digit in a class") << "[\\D]" << "" << "\\D inside a class is not supported in /[\\D]/";
        QTest::newRow("boundary in a class") << "[\\b]" << "" << "\\b inside a class is not supported in /[\\b]/";
    }
    void refuses()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, flags);
        QTEST(failureOf(pattern, flags), "message");
    }

    void refusalIsNeverCached()
    {
        QCOMPARE(failureOf(QStringLiteral("[a-Z]"), QStringLiteral("i")),
                 QStringLiteral("a mixed range under i is not supported in /[a-Z]/"));
        QCOMPARE(failureOf(QStringLiteral("[a-Z]"), QStringLiteral("i")),
                 QStringLiteral("a mixed range under i is not supported in /[a-Z]/"));
        // The same text without flags is another key: it translates, and ICU refuses the range.
        QVERIFY(failureOf(QStringLiteral("[a-Z]"), QString()).startsWith(QStringLiteral("regex does not compile: ")));
    }

    void matches_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("word boundary") << "\\bcat\\b" << "" << "a cat." << true;
        QTest::newRow("no boundary inside a word") << "\\bcat\\b" << "" << "concat" << false;
        QTest::newRow("case-sensitive") << "\\bcat\\b" << "" << "a CAT" << false;
        QTest::newRow("case-insensitive") << "\\bcat\\b" << "i" << "a CAT" << true;
        QTest::newRow("twice i is i") << "cat" << "ii" << "CAT" << true;
        QTest::newRow("word class is ASCII under i") << "^\\w$" << "i" << QString::fromUtf8("é") << false;
        QTest::newRow("accented letter is a boundary") << "\\bcaf" << "" << QString::fromUtf8("écaf") << true;
        QTest::newRow("dollar ignores a final line feed") << "run$" << "" << "I run\n" << false;
        QTest::newRow("dollar at the end") << "run$" << "" << "I run" << true;
        QTest::newRow("dot stops at a line separator") << "a.b" << "" << QString::fromUtf8("a\u2028b") << false;
        QTest::newRow("space class holds no-break space") << "a\\sb" << "" << QString::fromUtf8("a\u00a0b") << true;
    }
    void matches()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, flags);
        QFETCH(QString, text);
        QTEST(GoalRegex::compile(pattern, flags).test(text), "found");
    }

    void groupsAndRanges()
    {
        const GoalRegex regex = GoalRegex::compile(QStringLiteral("(\\d+)(kg)?"), QStringLiteral("i"));
        const auto match = regex.firstMatch(QStringLiteral("lose 12 pounds"));
        QVERIFY(match);
        QCOMPARE(match->range, (GoalRegex::Span{5, 2}));
        QCOMPARE(match->group(1).value_or(QString()), QStringLiteral("12"));
        QVERIFY(!match->group(2)); // took no part: none, not an empty text
        QVERIFY(!match->group(3));
        QCOMPARE(match->groups.size(), size_t(3));

        const auto all = GoalRegex::compile(QStringLiteral("\\d")).allMatches(QString::fromUtf8("1😀2"));
        QCOMPARE(all.size(), size_t(2));
        QCOMPARE(all[1].range.start, qsizetype(3)); // UTF-16 code units
        QVERIFY(GoalRegex::compile(QStringLiteral("x")).allMatches(QStringLiteral("abc")).empty());
    }

    void replacesLiterally()
    {
        const GoalRegex dash = GoalRegex::compile(QStringLiteral("-"));
        QCOMPARE(dash.replaceAll(QStringLiteral("a-b-c"), QStringLiteral("$1")), QStringLiteral("a$1b$1c"));
        QCOMPARE(dash.replaceFirst(QStringLiteral("a-b-c"), QStringLiteral("\\")), QStringLiteral("a\\b-c"));
        QCOMPARE(dash.replaceAll(QStringLiteral("abc"), QStringLiteral("+")), QStringLiteral("abc"));
    }
};

QTEST_GUILESS_MAIN(GoalRegexTest)
#include "tst_goal_regex.moc"
