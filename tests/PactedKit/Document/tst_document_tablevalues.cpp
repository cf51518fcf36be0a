#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Document/TypedTableCoding.h"
#include "PactedKit/Document/TypedTableValues.h"

#include "TypedTableFixtures.h"

#include <QtTest/QTest>

Q_DECLARE_METATYPE(pacted::JSONValue)

using namespace pacted;
using namespace pacted::tabletest;

namespace {

PactedTableColumn columnOf(const QString &type)
{
    PactedTableColumn column{QStringLiteral("p"), QStringLiteral("P"), type, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}};
    if (type.contains(QLatin1String("select")))
        column.options = PactedTableCoding::columnFromJSON(js(attrsJSON()["columns"][3]))->options;
    return column;
}

json runsOfLength(int scalars, const char *unit)
{
    std::string text;
    for (int i = 0; i < scalars; ++i)
        text += unit;
    return runsOf(text.c_str());
}

} // namespace

class DocumentTableValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void checks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<JSONValue>("stored");
        QTest::addColumn<QString>("message");
        const auto ok = [](const char *name, const char *type, json value, json stored) {
            QTest::newRow(name) << QString::fromLatin1(type) << js(value) << js(stored) << QString();
        };
        const auto bad = [](const char *name, const char *type, json value, const char *message) {
            QTest::newRow(name) << QString::fromLatin1(type) << js(value) << JSONValue() << QString::fromLatin1(message);
        };
        ok("null of an unknown type", "formula", nullptr, nullptr);
        bad("value of an unknown type", "formula", "x", "unknown property type");
        ok("false box", "checkbox", false, nullptr);
        ok("true box", "checkbox", true, true);
        bad("string box", "checkbox", "true", "expected checked or unchecked");
        bad("number as JSON number", "number", 5, "expected a number");
        ok("number text", "number", "5", "5");
        ok("blank number", "number", "  ", nullptr);
        bad("exponent", "number", "1e3", "not an exact number");
        bad("grouping comma", "number", "1,000", "not an exact number");
        ok("title of 200 scalars", "title", runsOfLength(200, "x"), runsOfLength(200, "x"));
        bad("title of 201 scalars", "title", runsOfLength(201, "x"), "a title holds at most 200 characters");
        ok("title of 200 emoji", "title", runsOfLength(200, "\U0001F600"), runsOfLength(200, "\U0001F600"));
        ok("text of 2000 units", "text", runsOfLength(2000, "x"), runsOfLength(2000, "x"));
        bad("text of 2001 units", "text", runsOfLength(1001, "\U0001F600"), "a text value holds at most 2000 characters");
        ok("runs all empty", "text", json::array({{{"t", ""}}, {{"t", ""}}}), nullptr);
        ok("empty run dropped", "text", json::array({{{"t", ""}}, {{"t", "a"}}}), runsOf("a"));
        ok("marks ordered and deduplicated", "text",
           json::array({{{"t", "a"}, {"marks", {"link", "bold", "bold", 7, "zzz", "italic"}}}}),
           json::array({{{"t", "a"}, {"marks", {"bold", "italic", "link", "zzz"}}}}));
        ok("empty marks dropped", "text", json::array({{{"t", "a"}, {"marks", {7}}}}), runsOf("a"));
        ok("string marks kept", "text", json::array({{{"t", "a"}, {"marks", "bold"}}}), json::array({{{"t", "a"}, {"marks", "bold"}}}));
        bad("text not runs", "text", "plain", "expected text runs");
        ok("options in column order, once", "multi_select", json::array({"b", "a", "b"}), json::array({"a", "b"}));
        ok("no options", "multi_select", json::array(), nullptr);
        bad("option list with a number", "multi_select", json::array({"a", 1}), "expected option ids");
        bad("unknown option id", "multi_select", json::array({"z"}), "unknown option");
        bad("empty select id", "select", "", "unknown option");
        bad("select not a string", "select", true, "expected an option id");
        // The option's own id is stored, never the incoming spelling.
        ok("decomposed id of a composed option", "select", "e\u0301", "\u00e9");
        ok("leap day", "date", "2024-02-29", "2024-02-29");
        bad("no leap day", "date", "2023-02-29", "expected YYYY-MM-DD");
        ok("empty date", "date", "", nullptr);
        bad("date not a string", "date", 20240101, "expected a date");
        ok("link", "link", "https://e.org", "https://e.org");
        bad("ftp link", "link", "ftp://e.org", "links start with https, http or mailto");
        bad("link not a string", "link", json::array(), "expected a link");
    }
    void checks()
    {
        QFETCH(QString, type);
        QFETCH(JSONValue, value);
        QFETCH(JSONValue, stored);
        QFETCH(QString, message);
        PactedTableColumn column = columnOf(type);
        if (type == QLatin1String("select"))
            column.options = std::vector<PactedTableOption>{{QStringLiteral("\u00e9"), QStringLiteral("E"), std::nullopt, {}}};
        const auto check = PactedTableValues::check(value, column);
        QCOMPARE(check.message, message);
        if (message.isEmpty())
            QCOMPARE(CollabCanonical::encode(check.value), CollabCanonical::encode(stored));
    }

    void canonicalNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");
        const QString none = QStringLiteral("<none>");
        QTest::newRow("padded") << " 007.500 " << "7.5";
        QTest::newRow("plus") << "+3" << "3";
        QTest::newRow("negative zero") << "-0.000" << "0";
        QTest::newRow("bare fraction") << "-.25" << "-0.25";
        QTest::newRow("bare point after") << "5." << "5";
        QTest::newRow("zeros") << "00" << "0";
        QTest::newRow("seven fraction digits") << "0.0000001" << none;
        QTest::newRow("six after trailing zeros") << "0.1234560" << "0.123456";
        QTest::newRow("fifteen significant") << "123456789012345" << "123456789012345";
        QTest::newRow("sixteen significant") << "1234567890123456" << none;
        QTest::newRow("small six") << "0.000001" << "0.000001";
        QTest::newRow("lone point") << "." << none;
        QTest::newRow("lone minus") << "-" << none;
        QTest::newRow("two points") << "1.2.3" << none;
        QTest::newRow("inner space") << "1 000" << none;
        QTest::newRow("arabic digits") << "\u0661" << none;
    }
    void canonicalNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QCOMPARE(PactedTableValues::canonicalNumber(text).value_or(QStringLiteral("<none>")), canonical);
    }

    void numberComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("negatives by magnitude") << "-2" << "-10" << 1;
        QTest::newRow("negative below zero") << "-1" << "0" << -1;
        QTest::newRow("longer whole part") << "10" << "9" << 1;
        QTest::newRow("padded fraction") << "1.5" << "1.50" << 0;
        QTest::newRow("fraction digits") << "0.09" << "0.1" << -1;
    }
    void numberComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(PactedTableValues::compareNumbers(a, b), order);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("leap year") << "2024-02-29" << true;
        QTest::newRow("leap century") << "2000-02-29" << true;
        QTest::newRow("year zero") << "0000-02-29" << true;
        QTest::newRow("common year") << "2023-02-29" << false;
        QTest::newRow("plain century") << "1900-02-29" << false;
        QTest::newRow("month 13") << "2024-13-01" << false;
        QTest::newRow("April 31") << "2024-04-31" << false;
        QTest::newRow("short month") << "2024-1-05" << false;
        QTest::newRow("leading space") << " 2024-01-05" << false;
        QTest::newRow("day zero") << "2024-01-00" << false;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(PactedTableValues::isValidDate(text), valid);
        QCOMPARE(PactedTableText::isDate(text), valid);
    }

    void links_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("mailto and one character") << "mailto:a" << true;
        QTest::newRow("mailto alone") << "mailto:" << false;
        QTest::newRow("http and a letter") << "http://a" << true;
        QTest::newRow("http alone") << "http://" << false;
        QTest::newRow("https then a question mark") << "https://?q" << false;
        QTest::newRow("third slash") << "https:///x" << false;
        QTest::newRow("inner space") << "https://e.org/a b" << false;
        QTest::newRow("capital scheme") << "HTTPS://e.org" << true;
        QTest::newRow("other scheme") << "ftp://e.org" << false;
        QTest::newRow("2048 units") << (QStringLiteral("https://") + QString(2040, QLatin1Char('a'))) << true;
        QTest::newRow("2049 units") << (QStringLiteral("https://") + QString(2041, QLatin1Char('a'))) << false;
        QTest::newRow("delete character") << (QStringLiteral("https://e.org") + QChar(0x7F)) << false;
    }
    void links()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(PactedTableValues::isValidLink(text), valid);
    }

    void displayValues_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<JSONValue>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isEmpty");
        QTest::addColumn<bool>("isPlaceholder");
        const auto row = [](const char *name, const char *type, json value, const char *text, bool empty, bool placeholder) {
            QTest::newRow(name) << QString::fromLatin1(type) << js(value) << QString::fromUtf8(text) << empty << placeholder;
        };
        row("unchecked box", "checkbox", nullptr, "No", false, false);
        row("empty title", "title", nullptr, "Untitled", true, true);
        row("title of empty runs", "title", json::array({{{"t", ""}}}), "Untitled", true, true);
        row("empty text", "text", nullptr, "", true, false);
        row("title holding a string", "title", "plain", "Untitled", true, true);
        row("unknown option", "select", "zz", "", false, false);
        row("options in column order", "multi_select", json::array({"b", "a"}), "A, B", false, false);
        row("an option twice", "multi_select", json::array({"a", "a"}), "A", false, false);
        row("options with a number", "multi_select", json::array({"a", 1}), "", false, false);
        row("no options", "multi_select", json::array(), "", true, false);
        row("number as JSON number", "number", 5, "", false, false);
        row("number text", "number", "1.5", "1.5", false, false);
    }
    void displayValues()
    {
        QFETCH(QString, type);
        QFETCH(JSONValue, value);
        QFETCH(QString, text);
        QFETCH(bool, isEmpty);
        QFETCH(bool, isPlaceholder);
        const PactedTableDisplayValue shown = PactedTableText::displayValue(value, columnOf(type));
        QCOMPARE(shown.text, text);
        QCOMPARE(shown.isEmpty, isEmpty);
        QCOMPARE(shown.isPlaceholder, isPlaceholder);
    }

    void runsFromValues()
    {
        QCOMPARE(CollabCanonical::encode(PactedTableText::runsFromValue(JSONValue(), columnOf(QStringLiteral("checkbox")))),
                 CollabCanonical::encode(js(runsOf("No"))));
        QVERIFY(PactedTableText::runsFromValue(js(""), columnOf(QStringLiteral("link"))).empty());
        QVERIFY(PactedTableText::runsFromValue(js("x"), columnOf(QStringLiteral("text"))).empty());
        QCOMPARE(PactedTableText::splitAtCommas(QStringLiteral("a,,b")).size(), 3);
        QCOMPARE(PactedTableText::splitAtCommas(QString()), QStringList{QString()});
        QCOMPARE(PactedTableText::folded(QStringLiteral("\u00c5ngstr\u00f6m")), QStringLiteral("angstrom"));
        QCOMPARE(PactedTableText::folded(QStringLiteral("\u0130")), QStringLiteral("i"));
        QCOMPARE(PactedTableText::compare(QStringLiteral("a"), QStringLiteral("A")), 1);
        QCOMPARE(PactedTableText::compare(QStringLiteral("e"), QStringLiteral("\u00e9")), -1);
        QVERIFY(PactedTableText::containsScalars(QStringLiteral("x"), QString()));
        QVERIFY(!PactedTableText::containsScalars(QStringLiteral("\u00e9"), QStringLiteral("e")));
    }

    void trimmingKeepsNoBreakSpace()
    {
        QCOMPARE(PactedTableText::trimmed(QStringLiteral(" \t\r\nx\n")), QStringLiteral("x"));
        QCOMPARE(PactedTableText::trimmed(QStringLiteral("\u00a0x")), QStringLiteral("\u00a0x"));
    }
};

QTEST_GUILESS_MAIN(DocumentTableValuesTest)
#include "tst_document_tablevalues.moc"
