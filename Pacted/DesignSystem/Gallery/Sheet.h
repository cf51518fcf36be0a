#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QGridLayout;

namespace pacted::gallery {

// One contact sheet: rows of labelled cells, each a control in one state.
// Later issues add their screens' sheets to sheets() in Sheets.cpp.
class Sheet : public QWidget
{
    Q_OBJECT
public:
    explicit Sheet(const QString &title, QWidget *parent = nullptr);

    // A cell with its caption; returns the widget for further setup.
    QWidget *add(const QString &caption, QWidget *widget);
    // Starts a new row with a row heading.
    void row(const QString &heading);

private:
    QGridLayout *m_grid;
    int m_row = 0;
    int m_column = 0;
};

struct SheetSpec
{
    QString name;
    // Builds the sheet; runs with a manual animation driver that the
    // gallery advances after the build so motion has settled.
    std::function<Sheet *()> build;
    // Called after the settle, for states that need events (hover, press).
    std::function<void(Sheet *)> pose = {};
};

QList<SheetSpec> designSheets();
QList<SheetSpec> componentSheets();
QList<SheetSpec> appSheets();
QList<SheetSpec> shellSheets();
QList<SheetSpec> accountSheets();
QList<SheetSpec> sheets();

} // namespace pacted::gallery
