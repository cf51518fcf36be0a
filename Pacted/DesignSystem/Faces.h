#pragma once

#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <optional>

namespace pacted::ds {

// The application's two type families, named as the design names them:
// the sans family "PactedSans" (reading and interface text) and the title
// family "OndrelTitle" (display lines). On Linux they are Lato (fonts-lato)
// and Noto Serif Display (fonts-noto-core, fonts-noto-extra), registered at
// start and mapped face by face. Sizes are device-independent pixels.
namespace Faces {
const QStringList &uprightSans();  // Regular, Medium, SemiBold, Bold
const QStringList &italicSans();
const QStringList &title();        // Light, Regular
const QStringList &titleItalic();  // LightItalic, Italic
const QStringList &all();          // the four lists in that order

// bold/extra-bold/black 3, semibold 2, medium 1, everything lighter 0.
int weightClass(QFont::Weight weight);
QString sansFaceName(bool italic, QFont::Weight weight);
QString titleFaceName(bool emphasis, bool italic);
// The italic partner of an upright face; nothing for any other name.
std::optional<QString> italicFaceName(const QString &face);

// The installed font behind a face name.
struct Source
{
    QString family;
    int weight = QFont::Normal;
    bool italic = false;
    QString file; // file name inside one of the font folders
};
std::optional<Source> source(const QString &face);
} // namespace Faces

enum class DisplayWeight { light, emphasis };

// A face at a pixel size (the size a view asks for, in device-independent px).
QFont font(const QString &face, double px);
QFont sans(double px, QFont::Weight weight = QFont::Normal);
QFont sansItalic(double px, QFont::Weight weight = QFont::Normal);
QFont semibold(double px);
// Lato's digits are of equal width already; the regular class takes Medium
// below 16 px.
QFont monospacedDigits(double px, QFont::Weight weight = QFont::Normal);
QFont title(double px, DisplayWeight weight);
QFont titleItalic(double px, bool emphasis);
QFont titleLight(double px, bool italic);
QFont systemMonospaced(double px, QFont::Weight weight = QFont::Normal);

// Letter tracking per px of size for display lines.
double trackingFactor(double px);
// Display tracking applied to a font of size px; the extra line spacing
// (0.065 x size) is returned for the caller's text layout.
double applyDisplayTracking(QFont &font, double px);
// Semibold sans, tracked 0.08 x size, upper case.
QFont eyebrow(double px);

// The Today type roles.
namespace TodayType {
enum class Role { display, slipTitle, todayStep, why, timeChip, verb, eyebrow, pageStep, pageBody, menuTitle, menuNote };
QFont font(Role role, double px, QFont::Weight weight);
bool isItalic(Role role);
bool usesMonospacedDigits(Role role);
} // namespace TodayType

// Font files: the application's resource folder holds "ttf" files at its top
// level, or else in a "Fonts" subfolder (only looked at when the top level has
// none).
QStringList resourceFontFiles(const QString &folder);
// Registers each file for the process; a file that fails is skipped.
// Returns how many registered.
int registerFontFiles(const QStringList &files);
// Once per process: the face files (from PACTED_FONT_DIRS, colon separated,
// or the Debian font folders) and the resource folder's files. Later calls
// do nothing.
void registerResourceFonts();
// How many times registerResourceFonts() read files (0 or 1). Tests.
int fontRegistrationRuns();

} // namespace pacted::ds
