#include "Pacted/Account/MacDistributionChannel.h"
#include "Pacted/Account/SignInRules.h"

#include <QtTest/QTest>

using namespace pacted;

class TestSignInRules : public QObject
{
    Q_OBJECT
private slots:
    void addressCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("plausible");
        QTest::newRow("plain") << "ada@example.com" << true;
        QTest::newRow("spaces and capitals around") << "  Ada.Lovelace@Example.COM \n" << true;
        QTest::newRow("one-letter label before a two-letter last") << "a@b.co" << true;
        QTest::newRow("internationalised domain") << "jo@bücher.de" << true;
        QTest::newRow("digits inside a label") << "jo@mail2.example.org" << true;
        QTest::newRow("empty") << "   " << false;
        QTest::newRow("one-letter last label") << "ada@example.c" << false;
        QTest::newRow("digit in the last label") << "ada@example.c0m" << false;
        QTest::newRow("local part starts with a stop") << ".ada@example.com" << false;
        QTest::newRow("local part ends with a stop") << "ada.@example.com" << false;
        QTest::newRow("two stops in a row") << "a..da@example.com" << false;
        QTest::newRow("empty local part") << "@example.com" << false;
        QTest::newRow("two at signs") << "ada@home@example.com" << false;
        QTest::newRow("space inside") << "ada lovelace@example.com" << false;
        QTest::newRow("label starts with a hyphen") << "ada@-example.com" << false;
        QTest::newRow("label ends with a hyphen") << "ada@example-.com" << false;
        QTest::newRow("underscore in the domain") << "ada@ex_ample.com" << false;
        QTest::newRow("no stop in the domain") << "ada@localhost" << false;
        QTest::newRow("empty label") << "ada@example..com" << false;
    }

    void addressCheck()
    {
        QFETCH(QString, typed);
        QFETCH(bool, plausible);
        QCOMPARE(SignInRules::isPlausibleEmail(typed), plausible);
    }

    void theSentAddressIsTrimmedAndLowerCased()
    {
        QCOMPARE(SignInRules::normalizedEmail(QStringLiteral("  Ada@Example.COM\n")), QStringLiteral("ada@example.com"));
    }

    void codeFieldKeepsSixNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("six digits with a space") << "123 456" << "123456";
        QTest::newRow("seven digits") << "1234567" << "123456";
        QTest::newRow("a letter") << "12a" << "12";
        QTest::newRow("only a letter") << "a" << "";
        QTest::newRow("other scripts' digits are numbers") << QStringLiteral("١٢٣") << QStringLiteral("١٢٣");
    }

    void codeFieldKeepsSixNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(SignInRules::filteredCode(typed), kept);
    }

    void resendTitleCountsDown()
    {
        QCOMPARE(SignInRules::resendTitle(60), QStringLiteral("Resend in 60s"));
        QCOMPARE(SignInRules::resendTitle(1), QStringLiteral("Resend in 1s"));
        QCOMPARE(SignInRules::resendTitle(0), QStringLiteral("Resend code"));
    }

    void legalLineLinksBelowTheWebOrigin()
    {
        const QUrl origin(QStringLiteral("https://pacted.app/"));
        QCOMPARE(SignInRules::legalMarkdown(origin),
                 QStringLiteral("By continuing, you agree to the [Terms of Service](https://pacted.app/terms) and "
                                "acknowledge the [Privacy Policy](https://pacted.app/privacy)."));
        const QString html = SignInRules::legalHtml(origin, QStringLiteral("#112233"));
        QVERIFY(html.contains(QStringLiteral("href=\"https://pacted.app/terms\"")));
        QVERIFY(html.contains(QStringLiteral("href=\"https://pacted.app/privacy\"")));
        QVERIFY(html.contains(QStringLiteral("color:#112233")));
    }

    void distributionChannelParse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("channel");
        const int standard = int(MacDistributionChannel::standard);
        QTest::newRow("none") << QByteArray("null") << standard;
        QTest::newRow("a number") << QByteArray("3") << standard;
        QTest::newRow("a boolean") << QByteArray("true") << standard;
        QTest::newRow("empty text") << QByteArray("\"\"") << standard;
        QTest::newRow("developer, lower case, padded") << QByteArray("\"  developerid \\n\"")
                                                       << int(MacDistributionChannel::developerID);
        QTest::newRow("store in capitals") << QByteArray("\"APPSTORE\"") << int(MacDistributionChannel::appStore);
        QTest::newRow("store as two words") << QByteArray("\"App Store\"") << standard;
    }

    void distributionChannelParse()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, channel);
        QCOMPARE(int(DistributionChannel::fromInfoValue(nlohmann::json::parse(json.toStdString()))), channel);
    }

    void theShippedSettingIsTheDirectDownloadChannel()
    {
        qunsetenv(DistributionChannel::environmentOverride);
        QCOMPARE(DistributionChannel::current(), MacDistributionChannel::developerID);
        qputenv(DistributionChannel::environmentOverride, "AppStore");
        QCOMPARE(DistributionChannel::current(), MacDistributionChannel::appStore);
        qunsetenv(DistributionChannel::environmentOverride);
    }

    void appleControlFollowsTheChannel()
    {
        using SignInRules::AppleControl;
        QCOMPARE(SignInRules::appleControl(MacDistributionChannel::standard, std::nullopt), AppleControl::native);
        QCOMPARE(SignInRules::appleControl(MacDistributionChannel::appStore, false), AppleControl::native);
        QCOMPARE(SignInRules::appleControl(MacDistributionChannel::developerID, std::nullopt), AppleControl::none);
        QCOMPARE(SignInRules::appleControl(MacDistributionChannel::developerID, false), AppleControl::none);
        QCOMPARE(SignInRules::appleControl(MacDistributionChannel::developerID, true), AppleControl::web);
    }
};

QTEST_GUILESS_MAIN(TestSignInRules)
#include "tst_account_signin_rules.moc"
