#include "Pacted/DesignSystem/Theme.h"

#include "PactedKit/Support/Settings.h"
#include "tests/support/ui/UiEnvironment.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

using namespace pacted;
using namespace pacted::ds;

namespace {

// A window that remembers how it was last painted.
class Probe : public QWidget
{
public:
    QColor painted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        painted = color(Token::canvas, this);
        ++paints;
    }
};

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT
private slots:
    void appearanceSources_data()
    {
        QTest::addColumn<QString>("forced");
        QTest::addColumn<std::optional<QString>>("setting");
        QTest::addColumn<std::optional<int>>("portal");
        QTest::addColumn<bool>("paletteDark");
        QTest::addColumn<bool>("dark");
        const auto s = [](const char *t) { return std::optional<QString>(QString::fromLatin1(t)); };
        const std::optional<QString> none;
        QTest::newRow("forced dark beats a light setting") << "dark" << s("light") << std::optional<int>() << false << true;
        QTest::newRow("forced light beats the portal") << "light" << s("system") << std::optional<int>(1) << true << false;
        QTest::newRow("unknown force is ignored") << "sepia" << s("light") << std::optional<int>() << false << false;
        QTest::newRow("setting light") << "" << s("light") << std::optional<int>(1) << true << false;
        QTest::newRow("setting dark") << "" << s("dark") << std::optional<int>(2) << false << true;
        QTest::newRow("no setting is dark") << "" << none << std::optional<int>(2) << false << true;
        QTest::newRow("other text is dark") << "" << s("Light") << std::optional<int>() << false << true;
        QTest::newRow("system follows portal dark") << "" << s("system") << std::optional<int>(1) << false << true;
        QTest::newRow("system follows portal light") << "" << s("system") << std::optional<int>(2) << true << false;
        QTest::newRow("no portal preference: palette") << "" << s("system") << std::optional<int>(0) << true << true;
        QTest::newRow("no portal: palette light") << "" << s("system") << std::optional<int>() << false << false;
    }

    void appearanceSources()
    {
        QFETCH(QString, forced);
        QFETCH(std::optional<QString>, setting);
        QFETCH(std::optional<int>, portal);
        QFETCH(bool, paletteDark);
        QFETCH(bool, dark);
        const std::optional<PortalScheme> scheme = portal ? std::optional(PortalScheme(*portal)) : std::nullopt;
        QCOMPARE(resolveAppearance(forced, themeModeFromSetting(setting), scheme, paletteDark),
                 dark ? Appearance::Dark : Appearance::Light);
    }

    void switchingRepaintsEveryWindowWithoutARestart()
    {
        test::UiEnvironment ui;
        SettingsStore &settings = SettingsStore::standard();
        settings.set(QString::fromLatin1(themeModeKey), QStringLiteral("light"));
        Theme theme(settings, false);
        Probe first, second;
        first.resize(40, 40);
        second.resize(40, 40);
        first.show();
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QTRY_COMPARE(first.painted, color(Token::canvas, Appearance::Light));

        QSignalSpy changed(&theme, &Theme::appearanceChanged);
        const int before = first.paints + second.paints;
        settings.set(QString::fromLatin1(themeModeKey), QStringLiteral("dark"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(theme.appearance(), Appearance::Dark);
        QTRY_COMPARE(first.painted, color(Token::canvas, Appearance::Dark));
        QTRY_COMPARE(second.painted, color(Token::canvas, Appearance::Dark));
        QVERIFY(first.paints + second.paints > before);

        settings.set(QString::fromLatin1(themeModeKey), QStringLiteral("system"));
        theme.setPortalScheme(PortalScheme::light);
        QTRY_COMPARE(first.painted, color(Token::canvas, Appearance::Light));
    }

    void accessibilityFlagsFollowTheSettings()
    {
        test::UiEnvironment ui;
        SettingsStore &settings = SettingsStore::standard();
        Theme theme(settings, false);
        QVERIFY(!reduceMotion());
        QSignalSpy spy(&theme, &Theme::accessibilityChanged);
        settings.set(QString::fromLatin1(reduceMotionKey), true);
        QVERIFY(reduceMotion());
        QCOMPARE(spy.count(), 1);
        settings.set(QString::fromLatin1(increaseContrastKey), true);
        QVERIFY(increaseContrast());
    }
};

QTEST_MAIN(TestTheme)
#include "tst_ds_theme.moc"
