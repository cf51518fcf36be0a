#include "Pacted/DesignSystem/Faces.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtTest/QTest>

using namespace pacted::ds;

class TestFaces : public QObject
{
    Q_OBJECT
private slots:
    void weightsMapToFaces_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("face");
        QTest::newRow("thin") << int(QFont::Thin) << false << "PactedSans-Regular";
        QTest::newRow("light") << int(QFont::Light) << false << "PactedSans-Regular";
        QTest::newRow("regular") << int(QFont::Normal) << false << "PactedSans-Regular";
        QTest::newRow("medium") << int(QFont::Medium) << false << "PactedSans-Medium";
        QTest::newRow("semibold") << int(QFont::DemiBold) << false << "PactedSans-SemiBold";
        QTest::newRow("bold") << int(QFont::Bold) << false << "PactedSans-Bold";
        QTest::newRow("heavy") << int(QFont::ExtraBold) << false << "PactedSans-Bold";
        QTest::newRow("black") << int(QFont::Black) << false << "PactedSans-Bold";
        QTest::newRow("italic medium") << int(QFont::Medium) << true << "PactedSans-MediumItalic";
    }

    void weightsMapToFaces()
    {
        QFETCH(int, weight);
        QFETCH(bool, italic);
        QFETCH(QString, face);
        QCOMPARE(Faces::sansFaceName(italic, QFont::Weight(weight)), face);
    }

    void italicPartners_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<std::optional<QString>>("partner");
        const auto s = [](const char *t) { return std::optional<QString>(QString::fromLatin1(t)); };
        QTest::newRow("regular") << "PactedSans-Regular" << s("PactedSans-Italic");
        QTest::newRow("bold") << "PactedSans-Bold" << s("PactedSans-BoldItalic");
        QTest::newRow("title light") << "OndrelTitle-Light" << s("OndrelTitle-LightItalic");
        QTest::newRow("title regular") << "OndrelTitle-Regular" << s("OndrelTitle-Italic");
        QTest::newRow("an italic has none") << "PactedSans-Italic" << std::optional<QString>();
        QTest::newRow("case matters") << "pactedsans-regular" << std::optional<QString>();
    }

    void italicPartners()
    {
        QFETCH(QString, face);
        QFETCH(std::optional<QString>, partner);
        QCOMPARE(Faces::italicFaceName(face), partner);
    }

    void monospacedDigitsTakeMediumBelowSixteen_data()
    {
        QTest::addColumn<double>("px");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("expected");
        QTest::newRow("15.5 regular") << 15.5 << int(QFont::Normal) << int(QFont::Medium);
        QTest::newRow("16 regular") << 16.0 << int(QFont::Normal) << int(QFont::Normal);
        QTest::newRow("12 semibold") << 12.0 << int(QFont::DemiBold) << int(QFont::DemiBold);
    }

    void monospacedDigitsTakeMediumBelowSixteen()
    {
        QFETCH(double, px);
        QFETCH(int, weight);
        QFETCH(int, expected);
        QCOMPARE(monospacedDigits(px, QFont::Weight(weight)).weight(), QFont::Weight(expected));
    }

    void displayTracking_data()
    {
        QTest::addColumn<double>("px");
        QTest::addColumn<double>("tracking");
        QTest::newRow("23.9 none") << 23.9 << 0.0;
        QTest::newRow("24") << 24.0 << -0.24;
        QTest::newRow("30") << 30.0 << -0.45;
        QTest::newRow("34") << 34.0 << -0.68;
        QTest::newRow("36") << 36.0 << -0.9;
    }

    void displayTracking()
    {
        QFETCH(double, px);
        QFETCH(double, tracking);
        QFont f = title(px, DisplayWeight::light);
        const double spacing = applyDisplayTracking(f, px);
        QVERIFY(std::abs(f.letterSpacing() - tracking) < 0.02); // kept in 1/64 px
        QVERIFY(std::abs(spacing - 0.065 * px) < 1e-9);
    }

    void eyebrowIsTrackedUpperCaseSemibold()
    {
        const QFont f = eyebrow(11);
        QCOMPARE(f.capitalization(), QFont::AllUppercase);
        QVERIFY(std::abs(f.letterSpacing() - 0.88) < 0.02);
        QCOMPARE(f.weight(), QFont::DemiBold);
    }

    void todayRoles()
    {
        QCOMPARE(TodayType::font(TodayType::Role::display, 34, QFont::Bold).families().value(0),
                 QStringLiteral("Noto Serif Display"));
        QCOMPARE(TodayType::font(TodayType::Role::display, 34, QFont::Bold).weight(), QFont::Light);
        QVERIFY(TodayType::font(TodayType::Role::why, 12, QFont::Normal).italic());
        QVERIFY(TodayType::usesMonospacedDigits(TodayType::Role::timeChip));
        QVERIFY(!TodayType::isItalic(TodayType::Role::verb));
    }

    void sizesAreDeviceIndependentPixels()
    {
        const QFont f = sans(16);
        QCOMPARE(QFontInfo(f).pixelSize(), 16);
    }

    void facesResolveToTheInstalledFamilies()
    {
        registerResourceFonts();
        QCOMPARE(QFontInfo(sans(14)).family(), QStringLiteral("Lato"));
        QCOMPARE(QFontInfo(title(30, DisplayWeight::light)).family(), QStringLiteral("Noto Serif Display"));
    }

    void resourceFolderRule()
    {
        QTemporaryDir top;
        QDir(top.path()).mkpath(QStringLiteral("Fonts"));
        const auto touch = [](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        touch(QDir(top.path()).filePath(QStringLiteral("Fonts/B.ttf")));
        touch(QDir(top.path()).filePath(QStringLiteral("Fonts/notes.txt")));
        // Nothing at the top level: the Fonts folder's ttf files.
        QCOMPARE(resourceFontFiles(top.path()).size(), 1);
        QVERIFY(resourceFontFiles(top.path()).first().endsWith(QStringLiteral("Fonts/B.ttf")));
        // A top-level ttf hides the Fonts folder.
        touch(QDir(top.path()).filePath(QStringLiteral("A.ttf")));
        QCOMPARE(resourceFontFiles(top.path()), QStringList{QDir(top.path()).filePath(QStringLiteral("A.ttf"))});
    }

    void aDamagedFileDoesNotStopTheOthers()
    {
        QTemporaryDir dir;
        const QString damaged = QDir(dir.path()).filePath(QStringLiteral("A-damaged.ttf"));
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a font");
        f.close();
        const QString good = QStringLiteral("/usr/share/fonts/truetype/lato/Lato-Thin.ttf");
        if (!QFile::exists(good))
            QSKIP("fonts-lato is not installed");
        QCOMPARE(registerFontFiles({damaged, good}), 1);
    }

    void registrationRunsOncePerProcess()
    {
        registerResourceFonts();
        registerResourceFonts();
        QCOMPARE(fontRegistrationRuns(), 1);
    }
};

QTEST_MAIN(TestFaces)
#include "tst_ds_faces.moc"
