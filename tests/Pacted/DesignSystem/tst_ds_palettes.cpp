#include "Pacted/DesignSystem/Palettes.h"

#include "PactedKit/Records/AreaPalette.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::ds;

class TestPalettes : public QObject
{
    Q_OBJECT
private slots:
    void collaboratorIndicesShareSlotsOneToSeven_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<int>("slot");
        QTest::newRow("0 owns slot 0") << qint64(0) << 0;
        QTest::newRow("1") << qint64(1) << 1;
        QTest::newRow("7") << qint64(7) << 7;
        QTest::newRow("8 wraps") << qint64(8) << 1;
        QTest::newRow("15 wraps twice") << qint64(15) << 1;
        QTest::newRow("-1") << qint64(-1) << 6;
        QTest::newRow("-6") << qint64(-6) << 1;
        QTest::newRow("-7") << qint64(-7) << 7;
    }

    void collaboratorIndicesShareSlotsOneToSeven()
    {
        QFETCH(qint64, index);
        QFETCH(int, slot);
        QCOMPARE(CollabPalette::slot(index), slot);
        QCOMPARE(&CollabPalette::color(index), &CollabPalette::colors()[size_t(slot)]);
    }

    void collaboratorColoursFollowTheAppearance()
    {
        QCOMPARE(CollabPalette::colors()[0].resolve(Appearance::Light), QColor(0x2B, 0x59, 0xC3));
        QCOMPARE(CollabPalette::colors()[0].resolve(Appearance::Dark), QColor(0x8F, 0xB0, 0xF0));
        QCOMPARE(CollabPalette::colors()[7].resolve(Appearance::Dark), QColor(0xB6, 0xC0, 0xD4));
    }

    void contrastRatios_data()
    {
        QTest::addColumn<uint>("a");
        QTest::addColumn<uint>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << 0x000000u << 0xFFFFFFu << 21.0;
        QTest::newRow("order does not matter") << 0xFFFFFFu << 0x000000u << 21.0;
        QTest::newRow("itself") << 0x173362u << 0x173362u << 1.0;
        // ink on paper, the most common pair, clears the text floor
        QTest::newRow("ink on paper") << 0x173362u << 0xFAFBF6u << 11.975;
    }

    void contrastRatios()
    {
        QFETCH(uint, a);
        QFETCH(uint, b);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(Contrast::ratio(a, b) - ratio) < 0.01, qPrintable(QString::number(Contrast::ratio(a, b))));
    }

    void theLinearBranchIncludesItsEdge()
    {
        QCOMPARE(Contrast::luminance(0.03928, 0, 0), 0.2126 * 0.03928 / 12.92);
        QVERIFY(Contrast::luminance(0.03929, 0, 0) != 0.2126 * 0.03929 / 12.92);
    }

    void textAndMutedInksClearTheirFloorsOnTheirGrounds_data()
    {
        QTest::addColumn<uint>("ink");
        QTest::addColumn<uint>("ground");
        QTest::addColumn<double>("floor");
        QTest::newRow("light slate ink on paper") << 0x3E465Cu << 0xFAFBF6u << Contrast::textFloor;
        QTest::newRow("light muted on paper") << 0x667085u << 0xFAFBF6u << Contrast::textFloor;
        QTest::newRow("dark ink on canvas") << 0xFAFBF6u << 0x0E1015u << Contrast::textFloor;
        QTest::newRow("dark muted on canvas") << 0x868A93u << 0x0E1015u << Contrast::textFloor;
        QTest::newRow("dark subtle on canvas") << 0x80838Bu << 0x0E1015u << Contrast::largeFloor;
    }

    void textAndMutedInksClearTheirFloorsOnTheirGrounds()
    {
        QFETCH(uint, ink);
        QFETCH(uint, ground);
        QFETCH(double, floor);
        QVERIFY(Contrast::ratio(ink, ground) >= floor);
    }

    void darkPalettes()
    {
        QCOMPARE(DarkPalettes::fromRawValue(QStringLiteral("navy")), std::optional(DarkPalette::navy));
        QCOMPARE(DarkPalettes::fromRawValue(QStringLiteral("Navy")), std::optional<DarkPalette>());
        QCOMPARE(DarkPalettes::title(DarkPalette::navy), QStringLiteral("Deep navy"));
        QCOMPARE(DarkPalettes::surfaceHex(DarkPalette::graphite), 0x161616u);
        // The tokens' four grounds are the dark values of their tokens.
        const auto &g = DarkPalettes::grounds();
        QCOMPARE(g.size(), size_t(4));
        QCOMPARE(QColor(g[0].hex | 0xFF000000), color(Token::paleSurface, Appearance::Dark));
        QCOMPARE(QColor(g[1].hex | 0xFF000000), color(Token::sunken, Appearance::Dark));
        QCOMPARE(QColor(g[2].hex | 0xFF000000), color(Token::canvas, Appearance::Dark));
        // The five levels of each palette keep their names and order.
        const auto &graphite = DarkPalettes::paletteLevels(DarkPalette::graphite);
        const auto &navy = DarkPalettes::paletteLevels(DarkPalette::navy);
        QCOMPARE(graphite.size(), size_t(5));
        for (size_t i = 0; i < 5; ++i) {
            QCOMPARE(graphite[i].name, navy[i].name);
            QVERIFY(graphite[i].hex != navy[i].hex);
        }
        QCOMPARE(navy.back(), (Ground{QStringLiteral("elevated"), 0x162747}));
    }

    void todayCardAdaptiveStacks()
    {
        using TodayCardPalette::Variant; using TodayCardPalette::Field; using TodayCardPalette::ShadowField; using TodayCardPalette::rgba; using TodayCardPalette::shadowLayers;
        QCOMPARE(rgba(Variant::light, Field::pageTopHighlight), (Rgba{0xFFFFFF, 0}));
        QCOMPARE(rgba(Variant::navy, Field::pageTopHighlight), (Rgba{0xFFFFFF, 0.06}));
        const auto &lift = shadowLayers(ShadowField::liftShadow);
        QCOMPARE(lift.size(), size_t(2));
        QCOMPARE(lift[1].y, 4.0);
        QCOMPARE(lift[1].blur, 12.0);
        QCOMPARE(lift[1].color.resolve(Appearance::Dark).alpha(), 0);
        QCOMPARE(lift[1].radius(), 6.0);
        // graphite geometry wins where graphite has alpha
        const auto &card = shadowLayers(ShadowField::cardShadow);
        QCOMPARE(card[1].y, 8.0);
        QCOMPARE(card[1].blur, 24.0);
        QCOMPARE(TodayCardPalette::adaptive(Field::liftRing).resolve(Appearance::Light), Rgba({0x101420, 0.08}).color());
    }

    void areaTints_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        const QColor subtleLight = color(Token::textSubtle, Appearance::Light);
        const QColor subtleDark = color(Token::textSubtle, Appearance::Dark);
        QTest::newRow("empty") << std::optional<QString>(QString()) << subtleLight << subtleDark;
        QTest::newRow("absent") << std::optional<QString>() << subtleLight << subtleDark;
        QTest::newRow("unknown") << std::optional<QString>(QStringLiteral("zzz-unknown")) << subtleLight << subtleDark;
        QTest::newRow("focus colour adapts") << std::optional<QString>(QStringLiteral("Focus"))
                                             << QColor(0x3A, 0x5B, 0xA0) << QColor(0x7B, 0x96, 0xD0);
        QTest::newRow("fixed colour") << std::optional<QString>(QStringLiteral("green"))
                                      << QColor(0x2F, 0x5D, 0x4A) << QColor(0x2F, 0x5D, 0x4A);
    }

    void areaTints()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        AreaPalette::setUserAreas({AreaDef{QStringLiteral("focus"), QStringLiteral("Focus"), QStringLiteral("#3A5BA0")},
                                   AreaDef{QStringLiteral("green"), QStringLiteral("Green"), QStringLiteral("2F5D4A")}});
        QCOMPARE(areaTint(name, Appearance::Light), light);
        QCOMPARE(areaTint(name, Appearance::Dark), dark);
        AreaPalette::setUserAreas({});
    }
};

QTEST_MAIN(TestPalettes)
#include "tst_ds_palettes.moc"
