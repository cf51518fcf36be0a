// The kit's folders stand in layers: a folder includes only folders at or below
// its own, and no two folders include each other. This test reads the sources
// and names every include that breaks the order, so the layers stay true as the
// kit grows.

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtTest/QTest>

namespace {

// Lowest first. Folders not named here are domain engines: the top layer.
const QList<QStringList> &namedLayers()
{
    static const QList<QStringList> layers{
        {QStringLiteral("Support")},
        {QStringLiteral("Records"), QStringLiteral("Text"), QStringLiteral("Calendar")},
        {QStringLiteral("Backend"), QStringLiteral("Storage")},
        {QStringLiteral("Session"), QStringLiteral("Config"), QStringLiteral("Intelligence"),
         QStringLiteral("Telemetry")},
        {QStringLiteral("WriteQueue")},
        {QStringLiteral("Sync"), QStringLiteral("ServiceAPI"), QStringLiteral("Repositories")},
    };
    return layers;
}

int layerOf(const QString &folder)
{
    const auto &layers = namedLayers();
    for (int i = 0; i < layers.size(); ++i) {
        if (layers[i].contains(folder))
            return i;
    }
    return int(layers.size());
}

struct Include {
    QString file; // relative to the kit, with its line
    QString from;
    QString to;
};

QString kitRoot() { return qEnvironmentVariable("PACTED_SOURCE_DIR") + QStringLiteral("/PactedKit"); }

QList<Include> kitIncludes()
{
    static const QRegularExpression line(QStringLiteral("^\\s*#\\s*include\\s*[<\"]PactedKit/([^/\"<>]+)/"));
    QList<Include> found;
    const QDir root(kitRoot());
    QDirIterator it(root.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        const QString from = rel.section(QLatin1Char('/'), 0, 0);
        if (!rel.contains(QLatin1Char('/')))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        int number = 0;
        while (!file.atEnd()) {
            const QString text = QString::fromUtf8(file.readLine());
            ++number;
            const auto m = line.match(text);
            if (m.hasMatch() && m.captured(1) != from)
                found.append({rel + QLatin1Char(':') + QString::number(number), from, m.captured(1)});
        }
    }
    return found;
}

} // namespace

class KitLayersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QDir(kitRoot()).exists(), qPrintable(QStringLiteral("no kit at ") + kitRoot())); }

    void includesPointDown()
    {
        const auto includes = kitIncludes();
        QVERIFY(!includes.isEmpty());
        QStringList upward;
        for (const auto &inc : includes) {
            if (layerOf(inc.to) > layerOf(inc.from))
                upward << QStringLiteral("%1 includes %2, a layer above %3").arg(inc.file, inc.to, inc.from);
        }
        QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QLatin1Char('\n'))));
    }

    void noTwoFoldersIncludeEachOther()
    {
        QHash<QString, QHash<QString, QString>> edges; // from -> to -> first file
        for (const auto &inc : kitIncludes()) {
            if (!edges[inc.from].contains(inc.to))
                edges[inc.from].insert(inc.to, inc.file);
        }
        QStringList knots;
        for (auto a = edges.cbegin(); a != edges.cend(); ++a) {
            for (auto b = a->cbegin(); b != a->cend(); ++b) {
                if (a.key() < b.key() && edges.value(b.key()).contains(a.key()))
                    knots << QStringLiteral("%1 <-> %2 (%3, %4)")
                                 .arg(a.key(), b.key(), b.value(), edges[b.key()][a.key()]);
            }
        }
        QVERIFY2(knots.isEmpty(), qPrintable(knots.join(QLatin1Char('\n'))));
    }

    // A file someone can hold in their head: the kit's and the local service's
    // sources stay under 1,500 lines each.
    void filesStayReadable()
    {
        const QString source = qEnvironmentVariable("PACTED_SOURCE_DIR");
        QStringList tooLong;
        for (const QString &folder : {QStringLiteral("PactedKit"), QStringLiteral("LocalService")}) {
            QDirIterator it(source + QLatin1Char('/') + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const qsizetype lines = file.readAll().count('\n');
                if (lines > 1500)
                    tooLong << QStringLiteral("%1: %2 lines").arg(QDir(source).relativeFilePath(file.fileName())).arg(lines);
            }
        }
        QVERIFY2(tooLong.isEmpty(), qPrintable(tooLong.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(KitLayersTest)
#include "tst_kit_layers.moc"
