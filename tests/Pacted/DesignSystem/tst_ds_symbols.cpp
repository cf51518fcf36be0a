#include "Pacted/DesignSystem/Symbols.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

using namespace pacted::ds;

namespace {

// The source tree: the nearest folder above the test program that holds
// the symbol name table.
QString sourceRoot()
{
    QDir dir(QCoreApplication::applicationDirPath());
    do {
        if (QFile::exists(dir.filePath(QStringLiteral("Pacted/Resources/symbols/names.txt"))))
            return dir.absolutePath();
    } while (dir.cdUp());
    return QString();
}

} // namespace

class TestSymbols : public QObject
{
    Q_OBJECT
private slots:
    void everyNameHasItsThreeWeights()
    {
        QVERIFY(!Symbols::table().empty());
        for (const auto &[name, entry] : Symbols::table()) {
            for (auto weight : {Symbols::Weight::regular, Symbols::Weight::bold, Symbols::Weight::fill}) {
                const auto path = Symbols::resourcePath(name, weight);
                QVERIFY2(path && QFile::exists(*path), qPrintable(name));
            }
        }
    }

    void fillNamesAlwaysFill()
    {
        QCOMPARE(Symbols::resourcePath(QStringLiteral("minus.circle.fill"), Symbols::Weight::regular),
                 std::optional(QStringLiteral(":/pacted/symbols/minus-circle-fill.svg")));
        QCOMPARE(Symbols::resourcePath(QStringLiteral("minus.circle"), Symbols::Weight::bold),
                 std::optional(QStringLiteral(":/pacted/symbols/minus-circle-bold.svg")));
        QCOMPARE(Symbols::resourcePath(QStringLiteral("no.such.symbol")), std::optional<QString>());
    }

    void everySymbolNamedInCodeHasArtwork()
    {
        const QString root = sourceRoot();
        if (root.isEmpty())
            QSKIP("the source tree is not beside the test program");
        const QRegularExpression use(QStringLiteral("\\bsym\\(\"([^\"]+)\"\\)"));
        QStringList missing;
        int uses = 0;
        for (const QString &folder : {QStringLiteral("Pacted"), QStringLiteral("PactedGlance")}) {
            QDirIterator it(QDir(root).filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                for (auto m = use.globalMatch(text); m.hasNext();) {
                    const QString name = m.next().captured(1);
                    ++uses;
                    if (Symbols::table().find(name) == Symbols::table().end())
                        missing << QStringLiteral("%1 in %2").arg(name, file.fileName());
                }
            }
        }
        QVERIFY(uses > 0);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
        QVERIFY(QFile::exists(QDir(root).filePath(QStringLiteral("Pacted/Resources/symbols/LICENSE"))));
    }

    void symbolsAreTintedOnTransparency()
    {
        const QColor tint(0x2F, 0x5D, 0x4A);
        const QImage img = Symbols::image(QStringLiteral("checkmark.circle.fill"), 24, tint);
        QCOMPARE(img.size(), QSize(24, 24));
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
        const QColor centre = img.pixelColor(12, 5);
        QCOMPARE(centre.alpha(), 255);
        QCOMPARE(centre.rgb(), tint.rgb());
    }
};

QTEST_MAIN(TestSymbols)
#include "tst_ds_symbols.moc"
