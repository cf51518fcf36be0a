#include "tests/support/ui/UiEnvironment.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtWidgets/QApplication>

#include <ctime>

namespace pacted::test {

UiEnvironment::UiEnvironment()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_previousTz = qgetenv("TZ");
    qputenv("TZ", "UTC");
    tzset();
    ds::registerResourceFonts();
    ds::installStyle();
    QApplication::setPalette(ds::palette(ds::Appearance::Light));
    ds::setAccessibility({});
    m_driver = std::make_unique<ManualAnimationDriver>();
}

UiEnvironment::~UiEnvironment()
{
    m_driver.reset();
    ds::setAccessibility({});
    if (m_previousTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_previousTz);
    tzset();
}

void UiEnvironment::setReduceMotion(bool on)
{
    auto flags = ds::accessibility();
    flags.reduceMotion = on;
    ds::setAccessibility(flags);
}

void UiEnvironment::setIncreaseContrast(bool on)
{
    auto flags = ds::accessibility();
    flags.increaseContrast = on;
    ds::setAccessibility(flags);
}

void setAppearance(QWidget *widget, ds::Appearance appearance)
{
    widget->setPalette(ds::palette(appearance));
    widget->setAutoFillBackground(true);
}

QImage render(QWidget *widget, ds::Appearance appearance)
{
    const QPalette before = widget->palette();
    const bool autoFill = widget->autoFillBackground();
    setAppearance(widget, appearance);
    widget->ensurePolished();
    if (!widget->testAttribute(Qt::WA_Resized))
        widget->adjustSize();
    QCoreApplication::sendPostedEvents();
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ds::color(ds::Token::canvas, appearance));
    widget->render(&image);
    widget->setPalette(before);
    widget->setAutoFillBackground(autoFill);
    return image;
}

QString snap(QWidget *widget, const QString &name)
{
    QString folder = qEnvironmentVariable("PACTED_ARTEFACTS");
    if (folder.isEmpty())
        folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("artefacts"));
    QDir().mkpath(folder);
    render(widget, ds::Appearance::Light).save(QDir(folder).filePath(name + QStringLiteral("-light.png")));
    render(widget, ds::Appearance::Dark).save(QDir(folder).filePath(name + QStringLiteral("-dark.png")));
    return folder;
}

QColor over(const QColor &top, const QColor &bottom)
{
    const double a = top.alphaF();
    QColor out;
    out.setRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                float(top.blueF() * a + bottom.blueF() * (1 - a)));
    return out;
}

int colorDistance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

} // namespace pacted::test
