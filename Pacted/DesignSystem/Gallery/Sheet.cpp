#include "Pacted/DesignSystem/Gallery/Sheet.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace pacted::gallery {

namespace {

class Caption : public QLabel
{
public:
    explicit Caption(const QString &text, double px, QWidget *parent = nullptr)
        : QLabel(text, parent)
    {
        setFont(ds::sans(px, QFont::Medium));
        setForegroundRole(QPalette::PlaceholderText);
    }
};

} // namespace

Sheet::Sheet(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 24);
    outer->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setFont(ds::title(26, ds::DisplayWeight::light));
    outer->addWidget(heading);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(20);
    m_grid->setVerticalSpacing(10);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addLayout(m_grid);
    outer->addStretch(1);
}

void Sheet::row(const QString &heading)
{
    if (m_column > 0 || m_row > 0)
        ++m_row;
    m_column = 0;
    auto *label = new Caption(heading, 11, this);
    label->setFont(ds::eyebrow(10.5));
    m_grid->addWidget(label, m_row * 2, 0, 1, -1);
    ++m_row;
}

QWidget *Sheet::add(const QString &caption, QWidget *widget)
{
    auto *cell = new QWidget(this);
    auto *v = new QVBoxLayout(cell);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto *stage = new QWidget(cell);
    auto *sv = new QVBoxLayout(stage);
    sv->setContentsMargins(14, 14, 14, 14);
    sv->addWidget(widget, 0, Qt::AlignLeft | Qt::AlignVCenter);
    v->addWidget(stage);
    v->addWidget(new Caption(caption, 11, cell));
    m_grid->addWidget(cell, m_row * 2, m_column++, Qt::AlignLeft | Qt::AlignTop);
    return widget;
}

} // namespace pacted::gallery
