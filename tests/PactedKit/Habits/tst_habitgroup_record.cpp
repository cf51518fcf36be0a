// The habit group row and its coding, the name rules, the failure cases with their texts,
// the failure classification, and the body of a new group.

#include "PactedKit/Habits/HabitGroup.h"

#include <QtTest/QTest>

using namespace pacted;
using backend::BackendError;
using backend::HttpError;
using backend::PostgrestError;

Q_DECLARE_METATYPE(BackendError)
Q_DECLARE_METATYPE(HabitGroupError)

namespace {

nlohmann::json fullRow()
{
    return {{"id", "6f1c1c4e-3b7a-4f0e-9a51-1d2f3e4a5b6c"},
            {"user_id", "a0a0a0a0-b1b1-4c2c-8d3d-e4e4e4e4e4e4"},
            {"name", "Morning"},
            {"position", 3},
            {"archived", false},
            {"created_at", "2026-01-31T08:15:00+00:00"},
            {"updated_at", "2026-02-01T09:00:00.123456+00:00"},
            {"color", "ignored"}};
}

PostgrestError pg(const char *code, int status)
{
    return PostgrestError{QString::fromLatin1(code), QStringLiteral("m"), {}, {}, status};
}

} // namespace

class HabitGroupRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void aFullRowDecodesAndEncodesBack()
    {
        const auto group = HabitGroup::fromJson(fullRow());
        QVERIFY(group);
        QCOMPARE(group->id, QUuid(QStringLiteral("6f1c1c4e-3b7a-4f0e-9a51-1d2f3e4a5b6c")));
        QCOMPARE(group->name, QStringLiteral("Morning"));
        QCOMPARE(group->position, 3);
        QCOMPARE(group->archived, false);
        QCOMPARE(group->updatedAt, QStringLiteral("2026-02-01T09:00:00.123456+00:00"));
        const auto encoded = group->toOrderedJson();
        std::vector<std::string> keys;
        for (const auto &[key, value] : encoded.items())
            keys.push_back(key);
        QCOMPARE(keys, (std::vector<std::string>{"id", "user_id", "name", "position", "archived", "created_at",
                                                 "updated_at"}));
        QVERIFY(encoded["user_id"] == "A0A0A0A0-B1B1-4C2C-8D3D-E4E4E4E4E4E4");
        QCOMPARE(HabitGroup::fromJson(group->toJson()).value(), *group);
    }

    void requiredKeysAndTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text; empty removes the key
        QTest::addColumn<bool>("decodes");
        for (const char *key : {"id", "user_id", "name", "position", "archived"}) {
            QTest::addRow("%s missing", key) << QString::fromLatin1(key) << QString() << false;
            QTest::addRow("%s null", key) << QString::fromLatin1(key) << QStringLiteral("null") << false;
        }
        QTest::newRow("position as text") << QStringLiteral("position") << QStringLiteral("\"3\"") << false;
        QTest::newRow("archived as number") << QStringLiteral("archived") << QStringLiteral("0") << false;
        QTest::newRow("id not a uuid") << QStringLiteral("id") << QStringLiteral("\"group-1\"") << false;
        QTest::newRow("name as number") << QStringLiteral("name") << QStringLiteral("7") << false;
        QTest::newRow("updated_at missing") << QStringLiteral("updated_at") << QString() << true;
        QTest::newRow("updated_at null") << QStringLiteral("updated_at") << QStringLiteral("null") << true;
        QTest::newRow("created_at null") << QStringLiteral("created_at") << QStringLiteral("null") << true;
        QTest::newRow("updated_at as number") << QStringLiteral("updated_at") << QStringLiteral("5") << false;
    }

    void requiredKeysAndTypes()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, decodes);
        auto row = fullRow();
        if (value.isEmpty())
            row.erase(key.toStdString());
        else
            row[key.toStdString()] = nlohmann::json::parse(value.toStdString());
        QCOMPARE(bool(HabitGroup::fromJson(row)), decodes);
    }

    void absentTimesAreLeftOut()
    {
        auto row = fullRow();
        row.erase("created_at");
        row["updated_at"] = nullptr;
        const auto group = HabitGroup::fromJson(row);
        QVERIFY(group);
        QVERIFY(!group->createdAt && !group->updatedAt);
        const auto encoded = group->toJson();
        QVERIFY(!encoded.contains("created_at"));
        QVERIFY(!encoded.contains("updated_at"));
        QCOMPARE(encoded.size(), 5u);
    }

    void equalityAndHashTakeEveryField()
    {
        const auto a = HabitGroup::fromJson(fullRow()).value();
        auto b = a;
        QCOMPARE(qHash(a), qHash(b));
        b.updatedAt = QStringLiteral("2026-02-01T09:00:00+00:00");
        QVERIFY(a != b);
        b = a;
        b.archived = true;
        QVERIFY(a != b);
    }

    void nameRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized"); // "<none>" when refused
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("trimmed") << QStringLiteral("  Evening \n") << QStringLiteral("Evening") << qsizetype(11);
        QTest::newRow("64 letters") << QString(64, QLatin1Char('a')) << QString(64, QLatin1Char('a')) << qsizetype(64);
        QTest::newRow("65 letters") << QString(65, QLatin1Char('a')) << QStringLiteral("<none>") << qsizetype(65);
        QTest::newRow("64 after trimming") << QStringLiteral("\t") + QString(64, QLatin1Char('b')) + QStringLiteral("  ")
                                           << QString(64, QLatin1Char('b')) << qsizetype(67);
        QTest::newRow("only spaces and breaks") << QStringLiteral(" \n\r\t \u2028") << QStringLiteral("<none>")
                                                << qsizetype(6);
        QTest::newRow("empty") << QString() << QStringLiteral("<none>") << qsizetype(0);
        // Each scalar counts: 32 emoji are 64 UTF-16 units but 32 scalars; a combining
        // accent is a scalar of its own.
        const QString smile = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("33 emoji") << smile.repeated(33) << smile.repeated(33) << qsizetype(33);
        const QString accented = QStringLiteral("e\u0301");
        QTest::newRow("32 accented letters") << accented.repeated(32) << accented.repeated(32) << qsizetype(64);
        QTest::newRow("33 accented letters") << accented.repeated(33) << QStringLiteral("<none>") << qsizetype(66);
    }

    void nameRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QFETCH(qsizetype, length);
        QCOMPARE(HabitGroup::nameLength(text), length);
        QCOMPARE(HabitGroup::normalizedName(text).value_or(QStringLiteral("<none>")), normalized);
    }

    void namesFoldByCaseAndSurroundingSpace()
    {
        QCOMPARE(HabitGroup::foldedName(QStringLiteral("  Morning Run\n")), QStringLiteral("morning run"));
        QCOMPARE(HabitGroup::foldedName(QStringLiteral("MORNING run")), HabitGroup::foldedName(QStringLiteral("morning Run ")));
        QCOMPARE(HabitGroup::foldedName(QStringLiteral("ÄRGER")), QStringLiteral("ärger"));
        // No length check on folding.
        QCOMPARE(HabitGroup::foldedName(QString(80, QLatin1Char('X'))).size(), 80);
    }

    void failureCasesKeepTheirOrderAndTexts()
    {
        const std::vector<std::pair<HabitGroupError, QString>> cases = {
            {HabitGroupError::schemaUnavailable, QStringLiteral("Groups aren't available on this account yet.")},
            {HabitGroupError::invalidName, QStringLiteral("Name the group in 64 characters or fewer.")},
            {HabitGroupError::archivedOrForeign, QStringLiteral("That group isn't available.")},
            {HabitGroupError::ownerChanged, QStringLiteral("That group didn't save for this account.")},
            {HabitGroupError::untrustedRemote, QStringLiteral("That group isn't available.")},
            {HabitGroupError::incompleteCatalog, QStringLiteral("Couldn't create the group yet. Pacted pacted the name.")},
            {HabitGroupError::duplicateName, QStringLiteral("Couldn't create the group yet. Pacted pacted the name.")},
            {HabitGroupError::unavailable, QStringLiteral("Couldn't create the group yet. Pacted pacted the name.")},
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            QCOMPARE(int(cases[i].first), int(i));
            QCOMPARE(message(cases[i].first), cases[i].second);
        }
        QCOMPARE(HabitGroupCopy::noGroupTitle, QStringLiteral("No group"));
        QCOMPARE(HabitGroupCopy::newGroupTitle, QStringLiteral("New group"));
        QCOMPARE(HabitGroupCopy::groupLabel, QStringLiteral("Group"));
        QCOMPARE(HabitGroupCopy::partOfDayLabel, QStringLiteral("Part of day"));
    }

    void classification_data()
    {
        QTest::addColumn<BackendError>("error");
        QTest::addColumn<HabitGroupError>("expected");
        QTest::addColumn<bool>("duplicate");
        for (const char *code : {"42P01", "PGRST205", "PGRST200", "42703", "PGRST204"})
            QTest::addRow("missing %s", code) << BackendError(pg(code, 404)) << HabitGroupError::schemaUnavailable << false;
        QTest::newRow("check violation") << BackendError(pg("23514", 400)) << HabitGroupError::invalidName << false;
        QTest::newRow("unique violation") << BackendError(pg("23505", 409)) << HabitGroupError::unavailable << true;
        // A database error with another code is not a missing schema, whatever its status.
        QTest::newRow("bad value on 400") << BackendError(pg("22P02", 400)) << HabitGroupError::unavailable << false;
        QTest::newRow("no code on 404") << BackendError(pg("", 404)) << HabitGroupError::unavailable << false;
        QTest::newRow("bare 400") << BackendError(HttpError{400, {}, "bad"}) << HabitGroupError::schemaUnavailable << false;
        QTest::newRow("bare 404") << BackendError(HttpError{404, {}, {}}) << HabitGroupError::schemaUnavailable << false;
        QTest::newRow("bare 409") << BackendError(HttpError{409, {}, {}}) << HabitGroupError::unavailable << true;
        QTest::newRow("bare 500") << BackendError(HttpError{500, {}, {}}) << HabitGroupError::unavailable << false;
        QTest::newRow("offline") << BackendError(backend::makeTransportError(backend::urlerror::NotConnectedToInternet))
                                 << HabitGroupError::unavailable << false;
        QTest::newRow("cancelled") << BackendError(backend::makeTransportError(backend::urlerror::Cancelled))
                                   << HabitGroupError::unavailable << false;
        QTest::newRow("undecodable") << BackendError(backend::DecodingError{QStringLiteral("x")})
                                     << HabitGroupError::unavailable << false;
        QTest::newRow("auth 400") << BackendError(backend::AuthError{backend::AuthError::Kind::Api, 400, {}, {}})
                                  << HabitGroupError::unavailable << false;
    }

    void classification()
    {
        QFETCH(BackendError, error);
        QFETCH(HabitGroupError, expected);
        QFETCH(bool, duplicate);
        QCOMPARE(HabitGroupsRepository::classifyFailure(error), expected);
        QCOMPARE(HabitGroupsRepository::classifyFailure(ReadError(error)), expected);
        QCOMPARE(HabitGroupsRepository::isDuplicateFailure(error), duplicate);
    }

    void aHabitGroupFailureIsKeptAndAPagingStopIsNotACase()
    {
        for (int i = 0; i <= int(HabitGroupError::unavailable); ++i)
            QCOMPARE(HabitGroupsRepository::classifyFailure(HabitGroupError(i)), HabitGroupError(i));
        QCOMPARE(HabitGroupsRepository::classifyFailure(ReadError(PostgRESTPagingError{200000, 200})),
                 HabitGroupError::unavailable);
    }

    void aNewGroupIsSentWithEveryFieldInItsKeyOrder()
    {
        auto group = HabitGroup::fromJson(fullRow()).value();
        group.archived = true;
        const auto write = HabitGroupWrite::from(group);
        const auto body = write.toOrderedJson();
        std::vector<std::string> keys;
        for (const auto &[key, value] : body.items())
            keys.push_back(key);
        QCOMPARE(keys, (std::vector<std::string>{"id", "name", "position", "archived", "user_id"}));
        QVERIFY(body["id"] == "6F1C1C4E-3B7A-4F0E-9A51-1D2F3E4A5B6C");
        QVERIFY(body["archived"] == true);
        QVERIFY(body["position"] == 3);
        QVERIFY(write.toJson() == nlohmann::json(body));

        HabitGroupWrite unarchived{group.id, group.userId, QString(), 0, false};
        const auto plain = unarchived.toJson();
        QVERIFY(plain["archived"] == false);
        QVERIFY(plain["name"] == "");
        QCOMPARE(plain.size(), 5u);
    }
};

QTEST_GUILESS_MAIN(HabitGroupRecordTest)
#include "tst_habitgroup_record.moc"
