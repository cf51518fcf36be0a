// Task description documents checked against their limits and turned into the two
// description columns.

#include "PactedKit/Sync/TaskDescriptionContent.h"

#include <QtTest/QTest>

#include <limits>

using namespace pacted;

namespace {

PactedDocBlock block(const QString &id, std::optional<std::vector<PactedDocBlock>> children = std::nullopt)
{
    return PactedDocBlock(id, QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(QStringLiteral("x"))},
                          std::nullopt, std::nullopt, std::move(children));
}

PactedDocContent doc(PactedDocBlocks blocks) { return PactedDocContent::fromBlocks(std::move(blocks)); }

bool valid(const PactedDocContent &content, const QString &derived = QStringLiteral("x"))
{
    return bool(TaskDescriptionPreparedWrite::validate(content, derived));
}

PactedDocBlock chain(int depth)
{
    PactedDocBlock b = block(QStringLiteral("b%1").arg(depth));
    for (int level = depth - 1; level >= 1; --level)
        b = block(QStringLiteral("b%1").arg(level), std::vector<PactedDocBlock>{b});
    return b;
}

JSONValue nestedArrays(int levels)
{
    JSONValue v = JSONArray{};
    for (int i = 1; i < levels; ++i)
        v = JSONArray{v};
    return v;
}

} // namespace

class TransportDescriptionTest : public QObject
{
    Q_OBJECT

private slots:
    void payloadCarriesTheDocumentAndItsText()
    {
        const auto content = doc({block(QStringLiteral("a"))});
        const auto empty = TaskDescriptionPreparedWrite::prepare(content, QString());
        QVERIFY(empty);
        QVERIFY(empty->payload["description"].is_null());
        QCOMPARE(empty->payload.size(), 2u);
        QVERIFY(empty->payload["description_content"].is_object());
        const auto one = TaskDescriptionPreparedWrite::makePayload(content, QStringLiteral("é"));
        QVERIFY((*one)["description"] == nlohmann::json("é"));
    }

    void schemaAndRootType()
    {
        auto content = doc({block(QStringLiteral("a"))});
        content.schema = PactedDocContent::noteSchemaTag;
        QVERIFY(!valid(content));
        content = doc({block(QStringLiteral("a"))});
        content.doc.type = QStringLiteral("page");
        QVERIFY(!valid(content));
    }

    void blockCountIdsAndDepth()
    {
        PactedDocBlocks blocks;
        for (int i = 0; i < 4096; ++i)
            blocks.push_back(PactedDocBlock(QString::number(i), QStringLiteral("paragraph")));
        QVERIFY(valid(doc(blocks)));
        blocks.back().children = std::vector<PactedDocBlock>{PactedDocBlock(QStringLiteral("extra"), QStringLiteral("paragraph"))};
        QVERIFY(!valid(doc(blocks)));
        // The same id in two branches.
        QVERIFY(!valid(doc({block(QStringLiteral("a"), std::vector{block(QStringLiteral("d"))}),
                            block(QStringLiteral("b"), std::vector{block(QStringLiteral("d"))})})));
        QVERIFY(valid(doc({chain(32)})));
        QVERIFY(!valid(doc({chain(33)})));
        QVERIFY(valid(doc({block(QString(128, QLatin1Char('i')))})));
        QVERIFY(!valid(doc({block(QString(129, QLatin1Char('i')))})));
        QVERIFY(!valid(doc({block(QString(64, QChar(0x00E9)) + QLatin1Char('x'))}))); // 129 bytes in UTF-8
        QVERIFY(!valid(doc({block(QString())})));
    }

    void runMarksAndJsonValues()
    {
        auto b = block(QStringLiteral("a"));
        (*b.text)[0].marks = QStringList(128, QStringLiteral("b"));
        QVERIFY(valid(doc({b})));
        (*b.text)[0].marks = QStringList(129, QStringLiteral("b"));
        QVERIFY(!valid(doc({b})));

        auto withAttr = [](JSONValue value) {
            auto b = block(QStringLiteral("a"));
            b.attrs = JSONObject{{QStringLiteral("k"), std::move(value)}};
            return doc({b});
        };
        QVERIFY(!valid(withAttr(JSONValue(std::numeric_limits<double>::quiet_NaN()))));
        QVERIFY(!valid(withAttr(JSONValue(JSONArray{JSONValue(std::numeric_limits<double>::infinity())}))));
        QVERIFY(valid(withAttr(nestedArrays(32))));
        QVERIFY(!valid(withAttr(nestedArrays(33))));
    }

    void theContentBudget()
    {
        // A raw text that alone passes the budget, then one byte more than remains.
        auto b = block(QStringLiteral("a"));
        b.raw = QString(1'048'576, QLatin1Char('r'));
        QVERIFY(!valid(doc({b})));
        QVERIFY(!TaskDescriptionPreparedWrite::makePayload(doc({b}), QStringLiteral("x")));
        QVERIFY(!valid(doc({block(QStringLiteral("a"))}), QString(1'048'577, QLatin1Char('d'))));
    }
};

QTEST_GUILESS_MAIN(TransportDescriptionTest)
#include "tst_transport_description.moc"
