#include "Pacted/MacMainWindow.h"

namespace pacted {

MacMainWindow::MacMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mac.window.main"));
    setWindowTitle(QStringLiteral("Pacted"));
    resize(defaultWidth, defaultHeight);
}

} // namespace pacted
