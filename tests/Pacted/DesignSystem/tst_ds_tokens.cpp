#include "Pacted/DesignSystem/Colors.h"

#include <QtTest/QTest>

using namespace pacted::ds;

namespace {
QColor rgba(quint32 hex, double alpha)
{
    QColor c((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

class TestTokens : public QObject
{
    Q_OBJECT
private slots:
    void eachTokenHasItsLightAndDarkValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("light");
        QTest::addColumn<double>("lightAlpha");
        QTest::addColumn<uint>("dark");
        QTest::addColumn<double>("darkAlpha");
        const auto row = [](const char *name, uint l, double la, uint d, double da) {
            QTest::newRow(name) << QString::fromLatin1(name) << l << la << d << da;
        };
        row("inkColor", 0x173362, 1, 0xFAFBF6, 1);
        row("inverseInkColor", 0xFAFBF6, 1, 0x173362, 1);
        row("Color.ink", 0x1E3F73, 1, 0xCDD1D8, 1);
        row("inkAccentColor", 0x173362, 1, 0x4A74B4, 1);
        row("navyColor", 0x173362, 1, 0x4A74B4, 1);
        row("slateInkColor", 0x3E465C, 1, 0xC3C7CE, 1);
        row("slateColor", 0x555D70, 1, 0xA4A8B0, 1);
        row("Color.textMuted", 0x667085, 1, 0x868A93, 1);
        row("Color.textSubtle", 0x6A7489, 1, 0x80838B, 1);
        row("paperColor", 0xFAFBF6, 1, 0x0E1015, 0.85);
        row("Color.canvas", 0xFAFBF6, 1, 0x0E1015, 1);
        row("Color.ground", 0xFAFBF6, 1, 0x0E1015, 1);
        row("surfaceColor", 0xFFFFFF, 1, 0x171A20, 0.97);
        row("cardSurfaceColor", 0xFFFFFF, 1, 0x171A20, 0.97);
        row("sunkenColor", 0xF1EFE7, 1, 0x0A0C10, 1);
        row("recessedPaperColor", 0xF1EFE7, 1, 0x0A0C10, 1);
        row("softFillColor", 0xF1EFE7, 1, 0x0A0C10, 1);
        row("paleSurfaceColor", 0xE4E7DF, 1, 0x060709, 1);
        row("stoneColor", 0xD3D0C6, 1, 0x353840, 1);
        row("glassFillColor", 0xFFFFFF, 0.66, 0x121820, 0.72);
        row("glassHighlightColor", 0xFFFFFF, 0.7, 0xFFFFFF, 0.12);
        row("insetHighlightColor", 0xFFFFFF, 0.18, 0x000000, 0.15);
        row("deepGreenColor", 0x2F5D4A, 1, 0x8FC3AE, 1);
        row("mossDeepColor", 0x2F5D4A, 1, 0x8FC3AE, 1);
        row("mossColor", 0x597D6E, 1, 0x71998B, 1);
        row("sageColor", 0x7E9B8F, 1, 0x59776E, 1);
        row("greenWashColor", 0xD2E0D2, 1, 0x2F4A3A, 1);
        row("sageWashColor", 0xD2E0D2, 1, 0x2F4A3A, 1);
        row("terracottaColor", 0x9B563C, 1, 0xE6B089, 1);
        row("clayWashColor", 0xF0DACE, 1, 0x5A4030, 1);
        row("ochreColor", 0xA97416, 1, 0xE0B25A, 1);
        row("highlightWashColor", 0xCFE0F2, 1, 0x2A4A78, 1);
        row("controlInkColor", 0x173362, 1, 0xFAFBF6, 1);
        row("controlOnAccentColor", 0xFAFBF6, 1, 0xFFFFFF, 1);
        row("controlFocusColor", 0x3A5BA0, 1, 0x7B96D0, 1);
        row("controlSecondaryColor", 0x5D6579, 1, 0x868A93, 1);
        row("controlTrackColor", 0xE9E6DB, 1, 0x070707, 1);
        row("controlTrackShadeColor", 0xE9E6DB, 0, 0x070707, 0.08);
        row("Color.hairlineOverlay", 0x173362, 0.08, 0xFFFFFF, 0.08);
        row("hairlineStrongColor", 0x173362, 0.32, 0xFFFFFF, 0.32);
        row("hoverFillColor", 0x173362, 0.08, 0xFFFFFF, 0.12);
        row("Color.documentSurface", 0xFFFFFF, 1, 0x171A20, 0.97);
        row("paperShadeColor", 0xF1EFE7, 1, 0x0A0C10, 1);
        row("separatorColor", 0x3C3C43, 0.1, 0xFFFFFF, 0.1);
        row("scrimColor", 0x0B1426, 0.32, 0x000000, 0.52);
        row("shadowStrongColor", 0x141310, 0.12, 0x000000, 0.32);
        row("shadowSoftColor", 0x141310, 0.06, 0x000000, 0.16);
        row("toastPlateStroke", 0x173362, 0.26, 0xFFFFFF, 0.32);
        row("collabInk", 0xFAFBF6, 1, 0x101828, 1);
    }

    void eachTokenHasItsLightAndDarkValue()
    {
        QFETCH(QString, name);
        QFETCH(uint, light);
        QFETCH(double, lightAlpha);
        QFETCH(uint, dark);
        QFETCH(double, darkAlpha);
        const auto token = tokenNamed(name);
        QVERIFY2(token.has_value(), qPrintable(name));
        QCOMPARE(tokenName(*token), name);
        QCOMPARE(color(*token, Appearance::Light), rgba(light, lightAlpha));
        QCOMPARE(color(*token, Appearance::Dark), rgba(dark, darkAlpha));
    }

    void everyTokenIsInTheTable()
    {
        // A token added without a row above would go unchecked.
        QCOMPARE(allTokens().size(), 49);
    }

    void aliasesAreTheVeryObjectOfTheirToken_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("target");
        QTest::newRow("accent") << "inkAccentColor" << "navyColor";
        QTest::newRow("moss") << "mossDeepColor" << "deepGreenColor";
        QTest::newRow("card surface") << "cardSurfaceColor" << "surfaceColor";
    }

    void aliasesAreTheVeryObjectOfTheirToken()
    {
        QFETCH(QString, alias);
        QFETCH(QString, target);
        QCOMPARE(&adaptive(*tokenNamed(alias)), &adaptive(*tokenNamed(target)));
    }

    void equalValuedTokensAreSeparateObjects()
    {
        QVERIFY(&adaptive(Token::canvas) != &adaptive(Token::ground));
        QCOMPARE(color(Token::canvas, Appearance::Dark), color(Token::ground, Appearance::Dark));
    }

    void fromHexReadsSixDigitsOnly_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QColor>>("expected");
        const std::optional<QColor> navy = QColor(30, 63, 115);
        QTest::newRow("hash and spaces") << std::optional<QString>(QStringLiteral("  #1E3F73 ")) << navy;
        QTest::newRow("no hash") << std::optional<QString>(QStringLiteral("1E3F73")) << navy;
        QTest::newRow("lower case") << std::optional<QString>(QStringLiteral("#1e3f73")) << navy;
        QTest::newRow("five digits") << std::optional<QString>(QStringLiteral("#1E3F7")) << std::optional<QColor>();
        QTest::newRow("seven digits") << std::optional<QString>(QStringLiteral("#1E3F733")) << std::optional<QColor>();
        QTest::newRow("not hex") << std::optional<QString>(QStringLiteral("#1E3G73")) << std::optional<QColor>();
        QTest::newRow("sign") << std::optional<QString>(QStringLiteral("+1E3F7")) << std::optional<QColor>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QColor>();
    }

    void fromHexReadsSixDigitsOnly()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QColor>, expected);
        QCOMPARE(fromHex(text), expected);
    }

    void aDarkValueCanFollowASetting()
    {
        quint32 chosen = 0x161616;
        const Adaptive a{{0xFAFBF6}, {0, 1.0}, [&chosen] { return chosen; }};
        QCOMPARE(a.resolve(Appearance::Dark), QColor(0x16, 0x16, 0x16));
        chosen = 0x0F1A30;
        QCOMPARE(a.resolve(Appearance::Dark), QColor(0x0F, 0x1A, 0x30));
        QCOMPARE(a.resolve(Appearance::Light), QColor(0xFA, 0xFB, 0xF6));
    }

    void aPaletteCarriesItsAppearance()
    {
        QCOMPARE(appearanceOf(palette(Appearance::Dark)), Appearance::Dark);
        QCOMPARE(appearanceOf(palette(Appearance::Light)), Appearance::Light);
        QCOMPARE(palette(Appearance::Dark).color(QPalette::Window), QColor(0x0E, 0x10, 0x15));
    }

    void hairlinesShareOneConstruction()
    {
        QCOMPARE(hairline(0.08).resolve(Appearance::Light), color(Token::hairlineOverlay, Appearance::Light));
        QCOMPARE(hairline(0.32).resolve(Appearance::Dark), color(Token::hairlineStrong, Appearance::Dark));
    }
};

QTEST_MAIN(TestTokens)
#include "tst_ds_tokens.moc"
