#include "PactedKit/Document/CollabCanonical.h"
#include "PactedKit/Records/DocRichText.h"

#include <QtTest/QTest>

#include <nlohmann/json.hpp>

Q_DECLARE_METATYPE(pacted::JSONValue)

using namespace pacted;
using nlohmann::json;

namespace {

JSONValue js(const json &value) { return JSONValue::fromJson(value); }

} // namespace

class DocumentRichTextTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyMarksAndEmptyRefsDiffer()
    {
        PactedDocTextRun run(QStringLiteral("a"), QStringList{}, std::nullopt, std::nullopt, QStringList{});
        const JSONValue written = DocRichText::jsonObject(run);
        QCOMPARE(CollabCanonical::encode(written), QStringLiteral("{\"refs\":[],\"t\":\"a\"}"));
        const auto read = DocRichText::runFromJSON(written);
        QVERIFY(!read->marks);
        QCOMPARE(read->refs, std::optional(QStringList{}));
    }

    // A cell rewritten by this client keeps the keys another client put on
    // its runs.
    void unknownKeysSurviveARoundTrip()
    {
        const JSONValue cells = js(json::array({json::array({{{"t", "x"}, {"marks", {"bold", 3, "italic"}}, {"future", 7}, {"href", 1}}})}));
        const auto lists = DocRichText::runsFromJSON(cells);
        const PactedDocTextRun &run = lists.at(0).at(0);
        QCOMPARE(run.marks, std::optional(QStringList{QStringLiteral("bold"), QStringLiteral("italic")}));
        QVERIFY(!run.href);
        QCOMPARE(run.extra.size(), size_t(1));
        QCOMPARE(run.extra.at(QStringLiteral("future")), JSONValue(7));
        QCOMPARE(CollabCanonical::encode(DocRichText::runListsJSON(lists)),
                 QStringLiteral("[[{\"future\":7,\"marks\":[\"bold\",\"italic\"],\"t\":\"x\"}]]"));
    }

    void ownKeysWinOverExtra()
    {
        PactedDocTextRun run(QStringLiteral("a"));
        run.href = QStringLiteral("https://mine");
        run.extra.emplace(QStringLiteral("href"), QStringLiteral("https://theirs"));
        QCOMPARE(DocRichText::jsonObject(run)[QStringLiteral("href")].string(), QStringLiteral("https://mine"));
    }

    void cellsKeepTheirPositions_data()
    {
        QTest::addColumn<JSONValue>("cells");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("mixed elements")
            << js({json::array({{{"t", "a"}}}), "s", json::array(), json::array({{{"t", 3}}, {{"t", "b"}}})})
            << QStringList{"a", "", "", "b"};
        QTest::newRow("an object") << js({{"t", "a"}}) << QStringList{};
        QTest::newRow("a string") << js("cells") << QStringList{};
        QTest::newRow("absent") << JSONValue() << QStringList{};
    }
    void cellsKeepTheirPositions()
    {
        QFETCH(JSONValue, cells);
        QFETCH(QStringList, texts);
        QStringList got;
        for (const auto &cell : DocRichText::runsFromJSON(cells)) {
            QString text;
            for (const auto &run : cell)
                text += run.t;
            got.append(text);
        }
        QCOMPARE(got, texts);
    }
};

QTEST_GUILESS_MAIN(DocumentRichTextTest)
#include "tst_document_richtext.moc"
