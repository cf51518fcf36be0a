// Renders every sheet of the gallery, light and dark, into PNG contact sheets:
//   pacted-gallery <folder> [sheet-name ...]
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Gallery/Sheet.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/Ui/AnimationDriver.h"

#include <QtCore/QDir>
#include <QtCore/QTextStream>
#include <QtWidgets/QApplication>

using namespace pacted;

namespace {

QImage render(QWidget *sheet, ds::Appearance appearance)
{
    sheet->setPalette(ds::palette(appearance));
    sheet->setAutoFillBackground(true);
    // Not adjustSize(): it keeps a window within the (small offscreen) screen.
    sheet->resize(sheet->sizeHint());
    QCoreApplication::processEvents();
    QImage image(sheet->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ds::color(ds::Token::canvas, appearance));
    sheet->render(&image);
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    const QString folder = args.value(0, QStringLiteral("gallery"));
    const QStringList only = args.mid(1);
    QDir().mkpath(folder);

    ds::registerResourceFonts();
    ds::installStyle();
    QApplication::setPalette(ds::palette(ds::Appearance::Light));
    ui::ManualAnimationDriver driver;

    int written = 0;
    for (const gallery::SheetSpec &entry : gallery::sheets()) {
        if (!only.isEmpty() && !only.contains(entry.name))
            continue;
        for (const auto appearance : {ds::Appearance::Light, ds::Appearance::Dark}) {
            gallery::Sheet *sheet = entry.build();
            sheet->setPalette(ds::palette(appearance));
            sheet->resize(sheet->sizeHint());
            sheet->show();
            driver.advanceInFrames(2000);
            if (entry.pose)
                entry.pose(sheet);
            driver.advanceInFrames(1000);
            const QString suffix = appearance == ds::Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
            const QString path = QDir(folder).filePath(entry.name + QLatin1Char('-') + suffix + QStringLiteral(".png"));
            render(sheet, appearance).save(path);
            out << path << '\n';
            ++written;
            delete sheet;
        }
    }
    out.flush();
    return written > 0 ? 0 : 1;
}
