#include "Pacted/DesignSystem/Faces.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <map>

namespace pacted::ds {

namespace Faces {

const QStringList &uprightSans()
{
    static const QStringList l = {QStringLiteral("PactedSans-Regular"), QStringLiteral("PactedSans-Medium"),
                                  QStringLiteral("PactedSans-SemiBold"), QStringLiteral("PactedSans-Bold")};
    return l;
}

const QStringList &italicSans()
{
    static const QStringList l = {QStringLiteral("PactedSans-Italic"), QStringLiteral("PactedSans-MediumItalic"),
                                  QStringLiteral("PactedSans-SemiBoldItalic"), QStringLiteral("PactedSans-BoldItalic")};
    return l;
}

const QStringList &title()
{
    static const QStringList l = {QStringLiteral("OndrelTitle-Light"), QStringLiteral("OndrelTitle-Regular")};
    return l;
}

const QStringList &titleItalic()
{
    static const QStringList l = {QStringLiteral("OndrelTitle-LightItalic"), QStringLiteral("OndrelTitle-Italic")};
    return l;
}

const QStringList &all()
{
    static const QStringList l = uprightSans() + italicSans() + title() + titleItalic();
    return l;
}

int weightClass(QFont::Weight weight)
{
    if (weight >= QFont::Bold)
        return 3;
    if (weight >= QFont::DemiBold)
        return 2;
    if (weight >= QFont::Medium)
        return 1;
    return 0;
}

QString sansFaceName(bool italic, QFont::Weight weight)
{
    return (italic ? italicSans() : uprightSans()).at(weightClass(weight));
}

QString titleFaceName(bool emphasis, bool italic)
{
    return (italic ? titleItalic() : title()).at(emphasis ? 1 : 0);
}

std::optional<QString> italicFaceName(const QString &face)
{
    if (const qsizetype i = uprightSans().indexOf(face); i >= 0)
        return italicSans().at(i);
    if (const qsizetype i = title().indexOf(face); i >= 0)
        return titleItalic().at(i);
    return std::nullopt;
}

std::optional<Source> source(const QString &face)
{
    static const std::map<QString, Source> table = {
        {QStringLiteral("PactedSans-Regular"), {QStringLiteral("Lato"), QFont::Normal, false, QStringLiteral("Lato-Regular.ttf")}},
        {QStringLiteral("PactedSans-Medium"), {QStringLiteral("Lato"), QFont::Medium, false, QStringLiteral("Lato-Medium.ttf")}},
        {QStringLiteral("PactedSans-SemiBold"), {QStringLiteral("Lato"), QFont::DemiBold, false, QStringLiteral("Lato-Semibold.ttf")}},
        {QStringLiteral("PactedSans-Bold"), {QStringLiteral("Lato"), QFont::Bold, false, QStringLiteral("Lato-Bold.ttf")}},
        {QStringLiteral("PactedSans-Italic"), {QStringLiteral("Lato"), QFont::Normal, true, QStringLiteral("Lato-Italic.ttf")}},
        {QStringLiteral("PactedSans-MediumItalic"), {QStringLiteral("Lato"), QFont::Medium, true, QStringLiteral("Lato-MediumItalic.ttf")}},
        {QStringLiteral("PactedSans-SemiBoldItalic"), {QStringLiteral("Lato"), QFont::DemiBold, true, QStringLiteral("Lato-SemiboldItalic.ttf")}},
        {QStringLiteral("PactedSans-BoldItalic"), {QStringLiteral("Lato"), QFont::Bold, true, QStringLiteral("Lato-BoldItalic.ttf")}},
        {QStringLiteral("OndrelTitle-Light"), {QStringLiteral("Noto Serif Display"), QFont::Light, false, QStringLiteral("NotoSerifDisplay-Light.ttf")}},
        {QStringLiteral("OndrelTitle-Regular"), {QStringLiteral("Noto Serif Display"), QFont::Normal, false, QStringLiteral("NotoSerifDisplay-Regular.ttf")}},
        {QStringLiteral("OndrelTitle-LightItalic"), {QStringLiteral("Noto Serif Display"), QFont::Light, true, QStringLiteral("NotoSerifDisplay-LightItalic.ttf")}},
        {QStringLiteral("OndrelTitle-Italic"), {QStringLiteral("Noto Serif Display"), QFont::Normal, true, QStringLiteral("NotoSerifDisplay-Italic.ttf")}},
    };
    const auto it = table.find(face);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

} // namespace Faces

namespace {

double pointsPerPixel()
{
    double dpi = 96.0;
    if (qGuiApp)
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            dpi = screen->logicalDotsPerInchY();
    return 72.0 / (dpi > 0 ? dpi : 96.0);
}

} // namespace

QFont font(const QString &face, double px)
{
    QFont f;
    if (const auto s = Faces::source(face)) {
        f.setFamilies({s->family});
        f.setWeight(QFont::Weight(s->weight));
        f.setItalic(s->italic);
    }
    f.setStretch(QFont::Unstretched);
    f.setPointSizeF(px * pointsPerPixel());
    return f;
}

QFont sans(double px, QFont::Weight weight) { return font(Faces::sansFaceName(false, weight), px); }
QFont sansItalic(double px, QFont::Weight weight) { return font(Faces::sansFaceName(true, weight), px); }
QFont semibold(double px) { return sans(px, QFont::DemiBold); }

QFont monospacedDigits(double px, QFont::Weight weight)
{
    if (Faces::weightClass(weight) > 0)
        return sans(px, weight);
    return font(px < 16 ? QStringLiteral("PactedSans-Medium") : QStringLiteral("PactedSans-Regular"), px);
}

QFont title(double px, DisplayWeight weight) { return font(Faces::titleFaceName(weight == DisplayWeight::emphasis, false), px); }
QFont titleItalic(double px, bool emphasis) { return font(Faces::titleFaceName(emphasis, true), px); }
QFont titleLight(double px, bool italic) { return font(Faces::titleFaceName(false, italic), px); }

QFont systemMonospaced(double px, QFont::Weight weight)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setWeight(weight);
    f.setPointSizeF(px * pointsPerPixel());
    return f;
}

double trackingFactor(double px)
{
    if (px < 24)
        return 0;
    if (px < 28)
        return -0.01;
    if (px < 32)
        return -0.015;
    if (px < 36)
        return -0.02;
    return -0.025;
}

double applyDisplayTracking(QFont &f, double px)
{
    f.setLetterSpacing(QFont::AbsoluteSpacing, trackingFactor(px) * px);
    return 0.065 * px;
}

QFont eyebrow(double px)
{
    QFont f = semibold(px);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.08 * px);
    f.setCapitalization(QFont::AllUppercase);
    return f;
}

namespace TodayType {

QFont font(Role role, double px, QFont::Weight weight)
{
    switch (role) {
    case Role::display: return ds::font(QStringLiteral("OndrelTitle-Light"), px);
    case Role::why: return sansItalic(px, weight);
    case Role::timeChip: return monospacedDigits(px, weight);
    default: return sans(px, weight);
    }
}

bool isItalic(Role role) { return role == Role::why; }
bool usesMonospacedDigits(Role role) { return role == Role::timeChip; }

} // namespace TodayType

QStringList resourceFontFiles(const QString &folder)
{
    const QStringList filter{QStringLiteral("*.ttf")};
    const auto list = [&](const QDir &dir) {
        QStringList out;
        for (const QFileInfo &info : dir.entryInfoList(filter, QDir::Files, QDir::Name))
            out.append(info.absoluteFilePath());
        return out;
    };
    const QDir top(folder);
    QStringList files = list(top);
    if (files.isEmpty())
        files = list(QDir(top.filePath(QStringLiteral("Fonts"))));
    return files;
}

int registerFontFiles(const QStringList &files)
{
    int registered = 0;
    for (const QString &file : files)
        if (QFontDatabase::addApplicationFont(file) >= 0)
            ++registered;
    return registered;
}

namespace {
int g_registrationRuns = 0;
bool g_registered = false;
} // namespace

void registerResourceFonts()
{
    if (g_registered)
        return;
    g_registered = true;
    ++g_registrationRuns;

    QStringList folders = qEnvironmentVariable("PACTED_FONT_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (folders.isEmpty())
        folders = {QStringLiteral("/usr/share/fonts/truetype/lato"), QStringLiteral("/usr/share/fonts/truetype/noto")};
    QStringList files;
    for (const QString &face : Faces::all()) {
        const auto s = Faces::source(face);
        for (const QString &folder : folders) {
            const QString path = QDir(folder).filePath(s->file);
            if (QFileInfo::exists(path)) {
                files.append(path);
                break;
            }
        }
    }
    const QString resources = qEnvironmentVariable("PACTED_RESOURCE_FONTS");
    if (!resources.isEmpty())
        files += resourceFontFiles(resources);
    registerFontFiles(files);
}

int fontRegistrationRuns() { return g_registrationRuns; }

} // namespace pacted::ds
