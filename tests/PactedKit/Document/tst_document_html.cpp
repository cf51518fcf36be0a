// The HTML body of notes and the column lanes it lays out.

#include "PactedKit/Document/DocColumnsLayout.h"
#include "PactedKit/Records/DocRichText.h"
#include "PactedKit/Document/PactedDocContentHTML.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::PactedDocContentHTML;

namespace {

PactedDocBlock block(const char *id, const char *type, const QString &text = QString(), JSONObject attrs = {})
{
    PactedDocBlock b(QString::fromLatin1(id), QString::fromLatin1(type));
    if (!text.isNull())
        b.text = PactedDocTextRuns{PactedDocTextRun(text)};
    if (!attrs.empty())
        b.attrs = std::move(attrs);
    return b;
}

QString render(PactedDocBlocks blocks)
{
    return html(PactedDocContent::fromBlocks(std::move(blocks)));
}

PactedDocTextRun linkRun(const QString &href)
{
    return PactedDocTextRun(QStringLiteral("x"), QStringList{QStringLiteral("link")}, href);
}

} // namespace

class DocumentHtmlTest : public QObject
{
    Q_OBJECT

private slots:
    void thePartExample()
    {
        const QString out = render({block("h", "heading", "Plan", {{"level", JSONValue(1)}}),
                                    block("t", "todo", "Milk", {{"checked", JSONValue(true)}}),
                                    block("a", "list_item", "a"), block("b", "list_item", "b")});
        QCOMPARE(out, QStringLiteral("<h1>Plan</h1><p>\u2611\u00A0Milk</p><ul><li>a</li><li>b</li></ul>"));
        QCOMPARE(render({}), QString());
    }

    void paragraphs()
    {
        QCOMPARE(render({block("p", "paragraph", "")}), QStringLiteral("<p></p>"));
        PactedDocBlock parent = block("p", "paragraph", "");
        parent.children = PactedDocBlocks{block("c", "paragraph", "kid")};
        QCOMPARE(render({parent}), QStringLiteral("<p>kid</p>"));
        PactedDocBlock rawOnly = block("r", "paragraph");
        rawOnly.raw = QStringLiteral("a<b");
        QCOMPARE(render({rawOnly}), QStringLiteral("<p>a&lt;b</p>"));
        PactedDocBlock emptyRuns = block("r", "paragraph", "");
        emptyRuns.text = PactedDocTextRuns{};
        emptyRuns.raw = QStringLiteral("hidden");
        QCOMPARE(render({emptyRuns}), QStringLiteral("<p></p>"));
        QCOMPARE(render({block("e", "embed")}), QStringLiteral("<p></p>"));
    }

    void runs()
    {
        PactedDocTextRun marked(QStringLiteral("x"), QStringList{"bold", "italic", "unknown"});
        QCOMPARE(runHTML(marked), QStringLiteral("<i><b>x</b></i>"));
        QCOMPARE(runHTML(PactedDocTextRun("x", std::nullopt, std::nullopt, QStringLiteral("Sage"))), QStringLiteral("x"));
        QCOMPARE(runHTML(PactedDocTextRun("x", std::nullopt, std::nullopt, QStringLiteral("sage"))),
                 QStringLiteral("<span data-pacted-color=\"sage\" style=\"color:#2F5D4A\">x</span>"));
        QCOMPARE(runHTML(linkRun("javascript:alert(1)")), QStringLiteral("<a href=\"\">x</a>"));
        QCOMPARE(runHTML(linkRun("pacted://note/abc")), QStringLiteral("<a href=\"\">x</a>"));
        QCOMPARE(runHTML(PactedDocTextRun("x", QStringList{"link"})), QStringLiteral("<a href=\"\">x</a>"));
        QCOMPARE(runHTML(linkRun("HTTPS://a.example/?q=\"1\"")), QStringLiteral("<a href=\"HTTPS://a.example/?q=&quot;1&quot;\">x</a>"));
    }

    void safeAddresses_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mailto") << "mailto:a@b.example" << false << "mailto:a@b.example";
        QTest::newRow("slash before colon") << "a/b:c" << false << "a/b:c";
        QTest::newRow("leading colon") << ":x" << false << ":x";
        QTest::newRow("tab in scheme") << "java\tscript:x" << false << "";
        QTest::newRow("spaces removed") << "my file.png" << false << "myfile.png";
        QTest::newRow("png data image") << "data:image/png;base64,iVBORw0=" << true << "data:image/png;base64,iVBORw0=";
        QTest::newRow("png data link") << "data:image/png;base64,iVBORw0=" << false << "";
        QTest::newRow("svg data") << "data:image/svg+xml;base64,PHN2Zz4=" << true << "";
        QTest::newRow("file") << "file:///etc/passwd" << false << "";
    }

    void safeAddresses()
    {
        QFETCH(QString, input);
        QFETCH(bool, image);
        QFETCH(QString, expected);
        QCOMPARE(safeURL(input, image), expected);
    }

    void headings_data()
    {
        QTest::addColumn<JSONValue>("level");
        QTest::addColumn<QString>("tag");
        QTest::newRow("0") << JSONValue(0) << "h1";
        QTest::newRow("7") << JSONValue(7) << "h3";
        QTest::newRow("2.9") << JSONValue(2.9) << "h2";
        QTest::newRow("string") << JSONValue("3") << "h2";
    }

    void headings()
    {
        QFETCH(JSONValue, level);
        QFETCH(QString, tag);
        QCOMPARE(render({block("h", "heading", "t", {{"level", level}})}), QStringLiteral("<%1>t</%1>").arg(tag));
    }

    void listGroups()
    {
        auto item = [](const char *id, const char *style) {
            return block(id, "list_item", id, {{"listStyle", JSONValue(style)}});
        };
        QCOMPARE(render({item("a", "ordered"), item("b", "ordered"), item("c", "unordered")}),
                 QStringLiteral("<ol><li>a</li><li>b</li></ol><ul><li>c</li></ul>"));
        QCOMPARE(render({item("a", "unordered"), block("p", "paragraph", "p"), item("b", "unordered")}),
                 QStringLiteral("<ul><li>a</li></ul><p>p</p><ul><li>b</li></ul>"));
        JSONObject scaffold{{"prov", JSONValue(JSONObject{{"kind", JSONValue("scaffold")}, {"slotKey", JSONValue("k")}})}};
        PactedDocBlock hidden = block("s", "paragraph", "gone", scaffold);
        PactedDocBlock hiddenItem = block("si", "list_item", "kept", scaffold);
        QCOMPARE(render({hidden, item("a", "unordered"), hiddenItem}), QStringLiteral("<ul><li>a</li><li>kept</li></ul>"));
    }

    void tables()
    {
        auto row = [](const char *id, std::vector<PactedDocTextRuns> cells) {
            return block(id, "table_row", QString(), {{"cells", DocRichText::runListsJSON(cells)}});
        };
        PactedDocBlock table = block("t", "table", QString(), {{"header_row", JSONValue(true)}});
        table.children = PactedDocBlocks{row("r", {{PactedDocTextRun("a")}, {}}), block("p", "paragraph", "after")};
        QCOMPARE(render({table}), QStringLiteral("<table><thead><tr><th>a</th><th></th></tr></thead><tbody></tbody></table><p>after</p>"));
        QCOMPARE(render({block("t", "table")}), QStringLiteral("<table><tbody></tbody></table>"));
    }

    void callouts()
    {
        QCOMPARE(render({block("c", "callout", "hi", {{"kind", JSONValue("warning")}})}),
                 QStringLiteral("<blockquote style=\"border-left:4px solid #C2613D;padding-left:12px\"><a href=\"pacted-callout:clay\">\u2063</a>hi</blockquote>"));
        QVERIFY(render({block("c", "callout", "hi", {{"tint", JSONValue("teal")}})})
                    .startsWith(QStringLiteral("<blockquote style=\"border-left:4px solid #667085;padding-left:12px\"><a href=\"pacted-callout:teal\">")));
    }

    void togglesImagesCards()
    {
        QCOMPARE(render({block("t", "toggle", "s", {{"collapsed", JSONValue(true)}})}), QStringLiteral("<details><summary>s</summary></details>"));
        QCOMPARE(render({block("t", "toggle", "s")}), QStringLiteral("<details open><summary>s</summary></details>"));
        QCOMPARE(render({block("i", "image", QString(),
                               {{"asset_path", JSONValue("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE/AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE.JPG")},
                                {"alt", JSONValue("a\"b")}})}),
                 QStringLiteral("<img data-pacted-asset-path=\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee/aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee.jpg\" alt=\"a&quot;b\"/>"));
        PactedDocBlock card = block("c", "card");
        card.text = PactedDocTextRuns{linkRun("pacted://note/abc")};
        QCOMPARE(render({card}), QStringLiteral("<p><a href=\"\">x</a></p>"));
    }

    void columns()
    {
        PactedDocBlock empty = block("c", "columns");
        QCOMPARE(render({empty}), QStringLiteral("<div class=\"pacted-columns\"><div class=\"pacted-column\" style=\"flex:1 1 0\"></div></div>"));
        QCOMPARE(DocColumnsLayout::flexText(0.5), QStringLiteral("0.5 1 0"));
        QCOMPARE(DocColumnsLayout::flexText(1.0 / 3), QStringLiteral("0.333333 1 0"));
        QCOMPARE(DocColumnsLayout::flexText(0), QStringLiteral("1 1 0"));
        QCOMPARE(DocColumnsLayout::flexText(INFINITY), QStringLiteral("1 1 0"));
        PactedDocBlock cols = block("c", "columns", QString(), {{"widths", JSONValue(JSONArray{JSONValue(2), JSONValue(2), JSONValue(4)})}});
        cols.children = PactedDocBlocks{block("a", "paragraph", "a", {{"col", JSONValue(0)}}),
                                        block("b", "paragraph", "b", {{"col", JSONValue(1.5)}}),
                                        block("d", "paragraph", "d", {{"col", JSONValue(9)}})};
        const auto lanes = DocColumnsLayout::lanes(cols);
        QCOMPARE(lanes.size(), size_t(3));
        QCOMPARE(lanes[2].width, 0.5);
        QCOMPARE(lanes[2].children.size(), size_t(2));
        QCOMPARE(DocColumnsLayout::filledColumnCount(cols), 2);
    }

    void aHostileColumnIndexDoesNotSizeTheLanes()
    {
        PactedDocBlock cols = block("c", "columns", QString(), {});
        cols.children = PactedDocBlocks{block("a", "paragraph", "a", {{"col", JSONValue(0)}}),
                                        block("z", "paragraph", "z", {{"col", JSONValue(1e15)}})};
        const auto lanes = DocColumnsLayout::lanes(cols);
        QCOMPARE(qint64(lanes.size()), DocColumnsLayout::maximumLaneCount);
        QCOMPARE(lanes.back().children.size(), size_t(1));
    }

    void columnWidths()
    {
        using namespace DocColumnsLayout;
        QCOMPARE(normalizedWidths({0, -1, 3, 1}), (std::vector<double>{0.75, 0.25}));
        QCOMPARE(insertingWidth({0.25, 0.25, 0.25, 0.25}, 1).size(), size_t(4));
        QCOMPARE(insertingWidth({}, 0), std::vector<double>{1.0});
        const auto three = insertingWidth({0.25, 0.75}, 2);
        QVERIFY(qFuzzyCompare(three[0], 1.0 / 6) && qFuzzyCompare(three[1], 0.5) && qFuzzyCompare(three[2], 1.0 / 3));
        QCOMPARE(removingWidth({1}, 0), std::vector<double>{1.0});
        const auto two = removingWidth({0.2, 0.3, 0.5}, 0);
        QVERIFY(qFuzzyCompare(two[0], 0.375) && qFuzzyCompare(two[1], 0.625));
        const auto dragged = resizingWidths({0.5, 0.5}, 0, 0.1, 1000);
        QVERIFY(qFuzzyCompare(dragged[0], 0.22) && qFuzzyCompare(dragged[1], 0.78));
        QVERIFY(qFuzzyCompare(resizingWidths({0.5, 0.5}, 0, 0.95, 1000)[0], 0.78));
        QVERIFY(qFuzzyCompare(resizingWidths({0.5, 0.5}, 0, 0.0, 0)[0], 0.08));
        QVERIFY(!canAddColumn(4, 5000));
        QVERIFY(!canAddColumn(1, 455));
        QVERIFY(canAddColumn(1, 456));
        QVERIFY(fits(4, 928) && !fits(4, 927));
        QCOMPARE(pointWidths({0.5, 0.5}, 1000, 220), (std::vector<double>{492, 492}));
        const auto narrow = pointWidths({0.1, 0.9}, 500, 220);
        QVERIFY(qFuzzyCompare(narrow[0], 220) && qFuzzyCompare(narrow[1], 1980));
        PactedDocBlock one = block("c", "columns", QString(), {{"widths", JSONValue(JSONArray{JSONValue(1)})}});
        one.children = PactedDocBlocks{block("a", "paragraph", "a", {{"col", JSONValue(0)}}),
                                       block("b", "paragraph", "b", {{"col", JSONValue(1)}})};
        QCOMPARE(lanes(one).size(), size_t(2));
        QCOMPARE(lanes(one)[0].width, 0.5);
    }

    void exportResolvesTodayEmbeds()
    {
        PactedDocBlock embed = block("e", "embed", QString(), {{"kind", JSONValue("today_top3")}});
        const auto content = PactedDocContent::fromBlocks({embed});
        QCOMPARE(exportHTML(content, [](const PactedDocBlock &) { return QStringLiteral("1. Ship"); }),
                 QStringLiteral("<p>1. Ship</p>"));
    }
};

QTEST_GUILESS_MAIN(DocumentHtmlTest)
#include "tst_document_html.moc"
