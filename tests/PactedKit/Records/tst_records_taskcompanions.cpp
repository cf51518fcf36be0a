#include "PactedKit/Records/TaskCompanions.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {
const char *kA = "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a";
const char *kB = "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716";

json comment()
{
    return json{{"id", kA}, {"user_id", kB}, {"task_id", kB}, {"body", "hi"}, {"author_kind", "person"},
                {"created_at", "2024-05-01T10:00:00Z"}};
}
json noteLink()
{
    return json{{"id", kA}, {"user_id", kB}, {"task_id", kB}, {"note_id", kA}, {"source", "manual"}};
}
json subtask()
{
    return json{{"id", kA}, {"user_id", kB}, {"task_id", kB}, {"title", "step"}, {"done", false}, {"position", 2}};
}
json focus()
{
    return json{{"id", kA}, {"user_id", kB}, {"completed", true}};
}

template <class R>
bool decodes(const json &row)
{
    auto value = R::fromJson(row);
    return value && *R::fromJson(value->toJson()) == *value;
}

json with(json row, const char *key, const char *value)
{
    if (!value)
        row.erase(key);
    else
        row[key] = json::parse(value);
    return row;
}
} // namespace

class TstRecordsTaskCompanions : public QObject
{
    Q_OBJECT

private slots:
    void decodingRules()
    {
        QVERIFY(decodes<TaskComment>(comment()));
        QVERIFY(!decodes<TaskComment>(with(comment(), "created_at", nullptr)));
        auto noAuthor = TaskComment::fromJson(comment());
        QVERIFY(noAuthor && !noAuthor->authorName && !noAuthor->toJson().contains("author_name"));

        QVERIFY(decodes<Subtask>(subtask()));
        QVERIFY(!decodes<Subtask>(with(subtask(), "position", "2.5")));
        QVERIFY(!decodes<Subtask>(with(subtask(), "done", nullptr)));
        QCOMPARE(Subtask::fromJson(with(subtask(), "position", "2.0"))->position, 2);

        QVERIFY(!TaskNoteLink::fromJson(with(noteLink(), "relevance", "null"))->relevance);
        QCOMPARE(*TaskNoteLink::fromJson(with(noteLink(), "relevance", "1"))->relevance, 1.0);
        QVERIFY(!decodes<TaskNoteLink>(with(noteLink(), "relevance", "\"high\"")));
        auto dismissed = TaskNoteLink::fromJson(with(noteLink(), "dismissed_at", "\"2024-05-01T00:00:00Z\""));
        QVERIFY(dismissed->toJson().contains("dismissed_at"));
        QVERIFY(!TaskNoteLink::fromJson(noteLink())->toJson().contains("dismissed_at"));
    }

    void focusSession()
    {
        auto minimal = FocusSession::fromJson(focus());
        QVERIFY(minimal);
        QCOMPARE(minimal->toJson().size(), size_t(3));
        QVERIFY(!decodes<FocusSession>(with(focus(), "completed", nullptr)));
        QVERIFY(!decodes<FocusSession>(with(focus(), "completed", "null")));
        QCOMPARE(*FocusSession::fromJson(with(focus(), "minutes", "25.0"))->minutes, 25);
        QVERIFY(!decodes<FocusSession>(with(focus(), "minutes", "12.5")));
        QVERIFY(!decodes<FocusSession>(with(focus(), "task_id", "\"task\"")));
        json full = focus();
        full["started_at"] = "2024-05-01T09:00:00Z";
        full["minutes"] = 25;
        full["task_id"] = kB;
        full["day"] = "2024-05-01";
        QVERIFY(decodes<FocusSession>(full));
    }
};

QTEST_GUILESS_MAIN(TstRecordsTaskCompanions)
#include "tst_records_taskcompanions.moc"
