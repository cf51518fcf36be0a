#pragma once

#include "PactedKit/Support/Clock.h"
#include "tests/support/TempHome.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/Ui/AnimationDriver.h"

#include <QtCore/QAbstractAnimation>
#include <QtWidgets/QWidget>

#include <memory>

namespace pacted::test {

using ManualAnimationDriver = ui::ManualAnimationDriver;

// A hermetic environment for widget tests: offscreen, our style, fonts and
// token palette (light), English (United States) locale, UTC, temporary XDG
// folders and settings, a manual clock, a manual animation driver, reduce
// motion and increased contrast off.
//
//   pacted::test::UiEnvironment ui;      // first thing in a test function
//   ui.animations().advance(100);
class UiEnvironment
{
public:
    UiEnvironment();
    ~UiEnvironment();
    UiEnvironment(const UiEnvironment &) = delete;
    UiEnvironment &operator=(const UiEnvironment &) = delete;

    ManualAnimationDriver &animations() { return *m_driver; }
    ManualClock &clock() { return m_clock; }
    TempHome &home() { return m_home; }

    void setReduceMotion(bool on);
    void setIncreaseContrast(bool on);

private:
    TempHome m_home;
    ManualClock m_clock;
    std::unique_ptr<ManualAnimationDriver> m_driver;
    QByteArray m_previousTz;
};

// The widget under `root` whose objectName (accessibility identifier) is `id`.
template<typename T = QWidget>
T *findById(QWidget *root, const QString &id)
{
    if (root && root->objectName() == id)
        return qobject_cast<T *>(root);
    return root ? root->findChild<T *>(id) : nullptr;
}

// Gives `widget` the appearance's palette (its subtree follows).
void setAppearance(QWidget *widget, ds::Appearance appearance);

// The widget rendered in one appearance at device pixel ratio 1.
QImage render(QWidget *widget, ds::Appearance appearance);

// Writes "<name>-light.png" and "<name>-dark.png" of the widget into the
// artefacts folder ($PACTED_ARTEFACTS, else "artefacts" beside the test
// program) and returns the folder. Screens are looked at, not compared.
QString snap(QWidget *widget, const QString &name);

// `top` drawn over an opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom);

// Colour distance (max channel difference) for pixel probes.
int colorDistance(const QColor &a, const QColor &b);

} // namespace pacted::test
