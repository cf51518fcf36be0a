#include "PactedKit/Records/Note.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {
json minimalNote()
{
    return json{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}, {"user_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"},
                {"source", "manual"}};
}
json document(const char *schema = "pacted.doc/1", const char *root = "doc")
{
    return json{{"schema", schema},
                {"doc", {{"type", root}, {"blocks", {{{"id", "b1"}, {"type", "paragraph"}, {"text", {{{"t", "Hello"}}}}}}}}}};
}
Note note(const json &row)
{
    auto decoded = Note::fromJson(row);
    if (!decoded)
        qFatal("note did not decode: %s", qPrintable(decoded.error().description()));
    return *decoded;
}
JSONObject cacheInfo(JSONValue value)
{
    return JSONObject{{Note::localCacheUserInfoKey(), value}};
}
} // namespace

class TstRecordsNote : public QObject
{
    Q_OBJECT

private slots:
    void contentIsOptional()
    {
        json row = minimalNote();
        QVERIFY(!note(row).docContent);
        row["content"] = nullptr;
        const Note n = note(row);
        QVERIFY(!n.docContent);
        QVERIFY(!n.toJson().contains("content"));
    }

    void documentsDecodeOrFailTheNote()
    {
        json row = minimalNote();
        row["content"] = document();
        Note n = note(row);
        QVERIFY(n.docContent);
        QCOMPARE(note(n.toJson()), n);
        row["content"] = document("pacted.note/1");
        QVERIFY(Note::fromJson(row));
        row["content"] = document("other/1");
        auto failed = Note::fromJson(row);
        QVERIFY(!failed);
        QVERIFY(failed.error().description().contains(
            QStringLiteral("document must use pacted.doc/1 or pacted.note/1 with a doc root")));
        row["content"] = document("pacted.doc/1", "page");
        QVERIFY(!Note::fromJson(row));
    }

    void strictFields()
    {
        json row = minimalNote();
        row["title"] = 3;
        QVERIFY(!Note::fromJson(row));
        row = minimalNote();
        row["tags"] = json{"a", 1};
        QVERIFY(!Note::fromJson(row));
        row = minimalNote();
        row.erase("source");
        QVERIFY(!Note::fromJson(row));
        row = minimalNote();
        row["collab_id"] = "x";
        QCOMPARE(note(row), note(minimalNote()));
    }

    void localCacheKeys()
    {
        json row = minimalNote();
        row["starred_at"] = "2024-05-01T00:00:00Z";
        row["parent_note_id"] = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";
        const Note n = note(row);
        QVERIFY(n.starredAt && n.parentNoteId);
        QVERIFY(!n.toJson().contains("starred_at") && !n.toJson().contains("parent_note_id"));
        QVERIFY(!n.toJson(cacheInfo(JSONValue(QStringLiteral("true")))).contains("starred_at"));
        QVERIFY(!n.toJson(cacheInfo(JSONValue(false))).contains("starred_at"));
        const auto cached = n.toOrderedJson(cacheInfo(JSONValue(true)));
        std::vector<std::string> keys;
        for (auto it = cached.begin(); it != cached.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"id", "user_id", "source", "parent_note_id", "starred_at"}));
        QCOMPARE(note(n.toJson(cacheInfo(JSONValue(true)))), n);
    }

    void preview()
    {
        Note n = note(minimalNote());
        QCOMPARE(n.previewSource(), QString());
        QVERIFY(!n.hasBody());
        n.body = QString();
        n.excerpt = QStringLiteral("excerpt");
        QVERIFY(n.hasBody());
        QCOMPARE(n.previewSource(), QString());
        n.body = QStringLiteral("Plain words");
        QCOMPARE(n.previewSource(), QStringLiteral("Plain words"));

        json row = minimalNote();
        row["content"] = document();
        row["body"] = "raw body";
        Note withDoc = note(row);
        QCOMPARE(withDoc.previewSource(), QStringLiteral("raw body"));
        withDoc.docContent->doc.blocks[0].attrs = JSONObject{{QStringLiteral("pacted_filing"), JSONValue(true)}};
        QCOMPARE(withDoc.previewSource(), QStringLiteral("Hello"));

        Note receipt = note(minimalNote());
        receipt.body = QStringLiteral("Pacted keeps this · 3 filed last night · Undo\nBuy milk.");
        QCOMPARE(receipt.previewSource(), QStringLiteral("Buy milk."));
    }

    void olderFormFollowsTheDocument()
    {
        json row = minimalNote();
        row["content"] = document();
        const Note plain = note(row);
        QVERIFY(plain.content);
        QCOMPARE(plain.content->doc.blocks.size(), size_t(1));

        json toggle = document();
        toggle["doc"]["blocks"][0]["type"] = "toggle";
        row["content"] = toggle;
        const Note rich = note(row);
        QVERIFY(rich.docContent);
        QVERIFY(!rich.content);
        QVERIFY(rich.toJson().at("content") == toggle);

        const Note built = Note::make(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("t"), std::nullopt,
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("manual"),
                                      std::nullopt, std::nullopt, plain.content);
        QVERIFY(built.docContent);
        QCOMPARE(built.toJson().at("content").at("schema").get<std::string>(), std::string("pacted.note/1"));

        Note both = built;
        both.docContent = rich.docContent;
        QVERIFY(both.toJson().at("content") == toggle);
        Note legacyOnly = built;
        legacyOnly.docContent.reset();
        QVERIFY(legacyOnly.toJson().at("content") == built.toJson().at("content"));
    }

    void equality()
    {
        json row = minimalNote();
        row["content"] = document();
        const Note a = note(row);
        Note b = a;
        b.docContent.reset();
        QVERIFY(a != b);
        Note c = a;
        c.content.reset();
        QVERIFY(a != c);
        QVERIFY(qHash(a) != qHash(c));
        QCOMPARE(qHash(note(a.toJson())), qHash(a));
    }
};

QTEST_GUILESS_MAIN(TstRecordsNote)
#include "tst_records_note.moc"
