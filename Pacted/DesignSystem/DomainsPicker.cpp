#include "Pacted/DesignSystem/DomainsPicker.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/TokenLabel.h"
#include "PactedKit/Records/AreaCatalog.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace pacted::ds {

namespace {

// One offered area: dot, name, and the selection mark; the whole card takes
// taps.
class AreaCard : public QWidget
{
public:
    AreaCard(const AreaDef &area, bool selected, std::function<void()> toggle, QWidget *parent)
        : QWidget(parent)
        , m_area(area)
        , m_selected(selected)
        , m_toggle(std::move(toggle))
    {
        setObjectName(QStringLiteral("mac.onboarding.areas.card.") + area.key);
        setAccessibleName(area.label);
        setAccessibleDescription(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        setFont(sans(15, QFont::Medium));
        setMinimumHeight(int(QFontMetricsF(font()).height() + 28));
        setCursor(Qt::PointingHandCursor);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(continuousRect(r, 14), m_selected ? color(Token::deepGreen, a, 0.08) : color(Token::cardSurface, a));
        p.setPen(QPen(m_selected ? color(Token::deepGreen, a, 0.5) : color(Token::hairlineOverlay, a), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(continuousRect(r, 14));
        const double cy = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(fromHexValue(quint32(AreaCatalog::hexUInt(m_area.color))));
        p.drawEllipse(QRectF(16, cy - 4, 8, 8));
        p.setFont(font());
        p.setPen(color(Token::ink, a));
        p.drawText(QRectF(36, 0, width() - 36 - 16 - 18 - 8, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   m_area.label);
        Symbols::paint(p, QRectF(width() - 16 - 18, cy - 9, 18, 18),
                       m_selected ? sym("checkmark.circle.fill") : sym("circle"),
                       m_selected ? color(Token::deepGreen, a) : color(Token::hairlineOverlay, a));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_toggle();
    }

private:
    AreaDef m_area;
    bool m_selected;
    std::function<void()> m_toggle;
};

} // namespace

DomainsAreaPicker::DomainsAreaPicker(AreaPickerModel *model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("mac.onboarding.areas"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(24);
    m_preselecting = new TokenLabel(QStringLiteral("Looking at what you shared…"), sans(13), Token::textSubtle, this);
    column->addWidget(m_preselecting);
    m_gridHost = new QWidget(this);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(12);
    column->addWidget(m_gridHost);

    auto *add = new QVBoxLayout;
    add->setSpacing(8);
    QFont heading = semibold(11);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    add->addWidget(new TokenLabel(QStringLiteral("ADD YOUR OWN"), heading, Token::textMuted, this));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("mac.onboarding.areas.add.field"));
    m_field->setPlaceholderText(QStringLiteral("e.g. Family, Faith, Music"));
    m_field->setFont(sans(15));
    row->addWidget(m_field, 1);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setObjectName(QStringLiteral("mac.onboarding.areas.add.button"));
    m_add->setFlat(true);
    m_add->setFont(semibold(14));
    row->addWidget(m_add);
    add->addLayout(row);
    column->addLayout(add);
    m_reminder = new TokenLabel(QStringLiteral("Pick at least one area · these become the domains your identity touches."),
                            sans(12.5), Token::textMuted, this);
    m_reminder->setWordWrap(true);
    column->addWidget(m_reminder);
    column->addStretch(1);

    connect(m_field, &QLineEdit::returnPressed, this, &DomainsAreaPicker::add);
    connect(m_add, &QPushButton::clicked, this, &DomainsAreaPicker::add);
    const auto validate = [this] { m_add->setEnabled(!m_field->text().trimmed().isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, validate);
    validate();
    connect(m_model, &AreaPickerModel::changed, this, &DomainsAreaPicker::rebuild);
    rebuild();
}

QWidget *DomainsAreaPicker::card(const QString &key) const
{
    return findChild<QWidget *>(QStringLiteral("mac.onboarding.areas.card.") + key);
}

bool DomainsAreaPicker::showsReminder() const { return !m_reminder->isHidden(); }
bool DomainsAreaPicker::showsPreselecting() const { return !m_preselecting->isHidden(); }

void DomainsAreaPicker::toggle(const QString &key)
{
    QSet<QString> keys = m_model->selectedAreaKeys();
    if (keys.contains(key))
        keys.remove(key);
    else
        keys.insert(key);
    m_model->setSelectedAreaKeys(keys);
}

void DomainsAreaPicker::add()
{
    m_model->addCustomArea(m_field->text());
    m_field->clear();
}

void DomainsAreaPicker::rebuild()
{
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto areas = m_model->availableAreas();
    const auto selected = m_model->selectedAreaKeys();
    const bool removable = areas.size() >= 2;
    m_grid->setContentsMargins(0, 0, removable ? 12 : 0, 0);
    for (size_t i = 0; i < areas.size(); ++i) {
        const AreaDef &area = areas[i];
        auto *cell = new QWidget(m_gridHost);
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        const QString key = area.key;
        h->addWidget(new AreaCard(area, selected.contains(key),
                                  [this, key] { QMetaObject::invokeMethod(this, [this, key] { toggle(key); }, Qt::QueuedConnection); },
                                  cell),
                     1);
        if (removable) {
            auto *remove = new QPushButton(cell);
            remove->setObjectName(QStringLiteral("mac.onboarding.areas.remove.") + key);
            remove->setAccessibleName(QStringLiteral("Remove ") + area.label);
            remove->setFlat(true);
            remove->setIcon(QIcon(QPixmap::fromImage(
                Symbols::image(sym("minus.circle.fill"), 20, color(Token::textMuted, appearanceOf(this))))));
            remove->setIconSize(QSize(20, 20));
            remove->setFixedSize(26, 26);
            connect(remove, &QPushButton::clicked, this, [this, key] {
                QMetaObject::invokeMethod(this, [this, key] { m_model->removeArea(key); }, Qt::QueuedConnection);
            });
            h->addWidget(remove, 0, Qt::AlignVCenter);
        }
        m_grid->addWidget(cell, int(i / 2), int(i % 2));
    }
    m_preselecting->setVisible(m_model->isPreselecting());
    m_reminder->setVisible(selected.isEmpty());
}

} // namespace pacted::ds
