#pragma once

#include <QtWidgets/QMainWindow>

namespace pacted {

// The one main window of the application: 1240 by 820, titled with the product name.
class MacMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1240;
    static constexpr int defaultHeight = 820;

    explicit MacMainWindow(QWidget *parent = nullptr);
};

} // namespace pacted
