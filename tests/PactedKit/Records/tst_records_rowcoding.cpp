// The shared row coding: field rules, number and UUID handling, dates.

#include "PactedKit/Support/Json.h"

#include <QtCore/QTimeZone>
#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

enum class Colour { red, green };

namespace pacted {
template <>
struct WireNames<Colour>
{
    static constexpr std::pair<Colour, const char *> names[] = {{Colour::red, "red"}, {Colour::green, "green"}};
};
} // namespace pacted

namespace {

struct Sample
{
    QUuid id;
    std::optional<QString> note;
    qint64 count = 7;
    std::optional<Colour> colour;
    std::vector<double> values;
    bool localFlag = false;

    bool operator==(const Sample &) const = default;
};

const auto &sampleFields()
{
    using T = Sample;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("note", &T::note, Rule::Optional),
        field("count", &T::count, Rule::Tolerant),
        field("colour", &T::colour, Rule::Optional, WhenAbsent::WriteNull),
        field("values", &T::values, Rule::Optional),
        localField(&T::localFlag),
    };
    return table;
}

Decoded<Sample> decode(const json &row)
{
    return decodeRecord<Sample>(sampleFields(), row);
}

json row()
{
    return json{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}};
}

} // namespace


class TstRecordsRowCoding : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("required null") << "id" << "null" << false;
        QTest::newRow("required not a uuid") << "id" << "\"0b3c5a8e\"" << false;
        QTest::newRow("required braces") << "id" << "\"{0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a}\"" << false;
        QTest::newRow("optional null") << "note" << "null" << true;
        QTest::newRow("optional wrong type") << "note" << "3" << false;
        QTest::newRow("tolerant garbage") << "count" << "\"many\"" << true;
        QTest::newRow("tolerant fraction") << "count" << "2.5" << true;
        QTest::newRow("enum unknown") << "colour" << "\"blue\"" << false;
        QTest::newRow("array element wrong") << "values" << "[1, true]" << false;
        QTest::newRow("extra key") << "other" << "{}" << true;
    }
    void rules()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, decodes);
        json r = row();
        r[key.toStdString()] = json::parse(value.toStdString());
        const auto sample = decode(r);
        QCOMPARE(sample.has_value(), decodes);
        if (sample) {
            QVERIFY(!sample->note);
            QCOMPARE(sample->count, 7);
        }
    }

    void errorsNameTheirPath()
    {
        json r = row();
        r["values"] = json{1, 2, "x"};
        QCOMPARE(decode(r).error().path, QStringLiteral("values[2]"));
        QVERIFY(!decode(json::array()));
    }

    void encoding()
    {
        Sample s = *decode(row());
        s.localFlag = true;
        const json out = encodeRecord<json>(sampleFields(), s);
        QVERIFY(!out.contains("note"));
        QVERIFY(out.at("colour").is_null());
        QVERIFY(out.at("values") == json::array());
        QVERIFY(out.at("count") == json(7));
        QCOMPARE(out.at("id").get<std::string>(), std::string("0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A"));
        const Sample back = *decode(out);
        QVERIFY(back != s); // the local flag is lost on the wire
        QVERIFY(hashRecord(sampleFields(), back, 0) != hashRecord(sampleFields(), s, 0));
    }

    void numbers()
    {
        QCOMPARE(*wire::readInteger(json(3.0)), 3);
        QVERIFY(!wire::readInteger(json(3.5)));
        QVERIFY(!wire::readInteger(json(true)));
        QVERIFY(!wire::readInteger(json(18446744073709551615ull)));
        QVERIFY(!wire::readInteger(json(1e300)));
        QVERIFY(!wire::readDouble(json(false)));
        QCOMPARE(*wire::readDouble(json(4)), 4.0);
        QCOMPARE(wire::encodeDouble(2.0).dump(), std::string("2"));
        QCOMPARE(wire::encodeDouble(2.25).dump(), std::string("2.25"));
        QVERIFY(wire::encodeDouble(std::numeric_limits<double>::infinity()).is_null());
        QVERIFY(!Codec<bool>::decode(json(1)));
        QVERIFY(!Codec<QString>::decode(json(1)));
        QVERIFY(!Codec<int>::decode(json(5000000000ll)));
        QCOMPARE(hashDouble(0.0, 1), hashDouble(-0.0, 1));
    }

    void uuids()
    {
        const auto lower = wire::parseUuid(u"0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a");
        const auto upper = wire::parseUuid(u"0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A");
        QVERIFY(lower && upper);
        QCOMPARE(*lower, *upper);
        QCOMPARE(wire::uuidText(*lower), QStringLiteral("0B3C5A8E-1F2D-4C6B-9A7E-3D2F1E0C9B8A"));
        QVERIFY(!wire::parseUuid(u"0b3c5a8e1f2d4c6b9a7e3d2f1e0c9b8a"));
        QVERIFY(!wire::parseUuid(u"0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8g"));
        QVERIFY(wire::parseUuid(u"00000000-0000-0000-0000-000000000000"));
    }

    void textAndDates()
    {
        const QString text = QStringLiteral("é✓ 𝄞");
        QCOMPARE(wire::fromUtf8(wire::toUtf8(text)), text);
        QCOMPARE(wire::secondsSinceReferenceDate(wire::referenceDate()), 0.0);
        const QDateTime instant(QDate(2024, 1, 1), QTime(0, 0, 0, 500), QTimeZone::utc());
        QCOMPARE(wire::dateFromSecondsSinceReferenceDate(wire::secondsSinceReferenceDate(instant)), instant);
        QCOMPARE(wire::secondsSinceReferenceDate(QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc())), 86400.0);
        QVERIFY(!wire::parse("{nope"));
        QVERIFY(wire::parse("[1]"));
        QCOMPARE(wire::dump(json{{"a", 1}}), QByteArray("{\"a\":1}"));
    }
};

QTEST_GUILESS_MAIN(TstRecordsRowCoding)
#include "tst_records_rowcoding.moc"
