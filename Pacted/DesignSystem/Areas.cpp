#include "Pacted/DesignSystem/Areas.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/TokenLabel.h"
#include "PactedKit/Records/AreaCatalog.h"
#include "PactedKit/Records/NewArea.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace pacted::ds {

QString trimmedText(const QString &text) { return text.trimmed(); }

namespace {

QLabel *heading(const QString &text, QWidget *parent)
{
    QFont f = semibold(11);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return new TokenLabel(text, f, Token::textMuted, parent);
}

// A field on a rounded ground with a hairline: the design's text inputs.
template<typename Field>
class Framed : public QWidget
{
public:
    Framed(Field *field, Token ground, double radius, bool stroke, QMargins insets, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_ground(ground)
        , m_radius(radius)
        , m_stroke(stroke)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(insets);
        field->setParent(this);
        field->setFrame(false);
        field->setAttribute(Qt::WA_TranslucentBackground);
        // The ground is ours: the field itself paints no base.
        QPalette clear = field->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(clear);
        l->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRect(QRectF(rect()), m_radius), color(m_ground, this));
        if (m_stroke)
            strokeInside(p, QRectF(rect()), m_radius, color(Token::hairlineOverlay, this), 0.5);
    }

private:
    Token m_ground;
    double m_radius;
    bool m_stroke;
};

class PlainEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    void setFrame(bool on) { setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame); }
};

// One area row: dot, name and details, and the remove button when allowed.
class AreaRow : public QWidget
{
public:
    AreaRow(const AreaDef &area, bool removable, std::function<void()> open, std::function<void()> remove)
        : m_open(std::move(open))
    {
        setObjectName(QStringLiteral("mac.areas.row.") + area.key);
        setAccessibleName(area.label);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        m_color = fromHexValue(quint32(AreaCatalog::hexUInt(area.color)));
        auto *dot = new QWidget(this);
        dot->setFixedSize(10, 10);
        dot->setObjectName(QStringLiteral("mac.areas.dot"));
        m_dot = dot;
        row->addWidget(dot, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(new TokenLabel(area.label, sans(15, QFont::Medium), Token::slateInk, this));
        const QString details = area.details ? trimmedText(*area.details) : QString();
        if (!details.isEmpty()) {
            auto *d = new TokenLabel(details, sans(12.5), Token::textMuted, this);
            d->setObjectName(QStringLiteral("mac.areas.details"));
            d->setWordWrap(true);
            // At most two lines.
            d->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(d->font()).lineSpacing())));
            d->setMinimumHeight(int(std::ceil(QFontMetricsF(d->font()).lineSpacing())));
            texts->addWidget(d);
        }
        row->addLayout(texts, 1);
        if (removable) {
            auto *button = new QPushButton(this);
            button->setObjectName(QStringLiteral("mac.areas.remove.") + area.key);
            button->setAccessibleName(QStringLiteral("Remove ") + area.label);
            button->setFlat(true);
            button->setIcon(QIcon(QPixmap::fromImage(Symbols::image(sym("minus.circle"), 18, color(Token::textMuted, Appearance::Light)))));
            button->setIconSize(QSize(18, 18));
            button->setFixedSize(24, 24);
            connect(button, &QPushButton::clicked, this, [remove = std::move(remove)] { remove(); });
            row->addWidget(button, 0, Qt::AlignVCenter);
        }
    }
    QColor dotColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRect(QRectF(rect()), 14), color(Token::cardSurface, this));
        strokeInside(p, QRectF(rect()), 14, color(Token::hairlineOverlay, this), 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(m_dot->geometry()));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_open)
            m_open();
    }

private:
    std::function<void()> m_open;
    QColor m_color;
    QWidget *m_dot = nullptr;
};

} // namespace

AreaDetailEditorSheet::AreaDetailEditorSheet(const AreaEditDraft &draft, QWidget *parent)
    : QDialog(parent)
    , m_draft(draft)
{
    setObjectName(QStringLiteral("mac.areas.detail"));
    setWindowTitle(QStringLiteral("Area details"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);

    auto *nameGroup = new QVBoxLayout;
    nameGroup->setSpacing(6);
    nameGroup->addWidget(heading(QStringLiteral("NAME"), this));
    m_name = new QLineEdit(draft.label);
    m_name->setObjectName(QStringLiteral("mac.areas.detail.name"));
    m_name->setPlaceholderText(QStringLiteral("Area name"));
    m_name->setFont(sans(16));
    nameGroup->addWidget(new Framed<QLineEdit>(m_name, Token::cardSurface, 14, true, QMargins(13, 11, 13, 11), this));
    outer->addLayout(nameGroup);

    auto *detailsGroup = new QVBoxLayout;
    detailsGroup->setSpacing(6);
    detailsGroup->addWidget(heading(QStringLiteral("DETAILS FOR CLASSIFICATION"), this));
    detailsGroup->addWidget(new TokenLabel(QStringLiteral("Examples, boundaries, or words that usually belong here."),
                                           sans(12.5), Token::textSubtle, this));
    auto *details = new PlainEdit(draft.details);
    details->setObjectName(QStringLiteral("mac.areas.detail.details"));
    details->setFont(sans(15));
    details->setMinimumHeight(130);
    m_details = details;
    detailsGroup->addWidget(new Framed<PlainEdit>(details, Token::cardSurface, 14, true, QMargins(8, 8, 8, 8), this));
    outer->addLayout(detailsGroup);

    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_save = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("mac.areas.detail.save"));
    m_cancel->setObjectName(QStringLiteral("mac.areas.detail.cancel"));
    outer->addWidget(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &AreaDetailEditorSheet::save);
    const auto validate = [this] { m_save->setEnabled(!trimmedText(m_name->text()).isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, validate);
    validate();
}

void AreaDetailEditorSheet::save()
{
    const QString label = trimmedText(m_name->text());
    if (label.isEmpty())
        return;
    const QString details = trimmedText(m_details->toPlainText());
    emit saved(m_draft.key, label, details.isEmpty() ? std::nullopt : std::optional(details));
    accept();
}

AreasManagementView::AreasManagementView(std::vector<AreaDef> areas, int minimumCount, QWidget *parent)
    : QWidget(parent)
    , m_areas(std::move(areas))
    , m_minimumCount(minimumCount)
{
    setObjectName(QStringLiteral("mac.areas"));
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(24);
    auto *intro = new TokenLabel(
        QStringLiteral("Areas are the broad domains of your life · Work, Health, Relationships, and anything you name. "
                       "Add details so Pacted can classify captures with more context."),
        sans(13.5), Token::textMuted, this);
    intro->setWordWrap(true);
    outer->addWidget(intro);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(8);
    outer->addLayout(m_rows);

    auto *addSection = new QVBoxLayout;
    addSection->setSpacing(8);
    addSection->addWidget(heading(QStringLiteral("ADD AN AREA"), this));
    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("mac.areas.add.field"));
    m_field->setPlaceholderText(QStringLiteral("Name a domain of your life"));
    m_field->setFont(sans(15));
    addRow->addWidget(new Framed<QLineEdit>(m_field, Token::recessedPaper, 11, false, QMargins(12, 10, 12, 10), this), 1);
    m_add = new QPushButton(QStringLiteral("Add"), this);
    m_add->setObjectName(QStringLiteral("mac.areas.add.button"));
    m_add->setFont(semibold(14));
    m_add->setFlat(true);
    addRow->addWidget(m_add);
    addSection->addLayout(addRow);
    m_refusalLabel = new TokenLabel(QString(), sans(12.5), Token::textMuted, this);
    m_refusalLabel->setObjectName(QStringLiteral("mac.areas.refusal"));
    m_refusalLabel->hide();
    addSection->addWidget(m_refusalLabel);
    outer->addLayout(addSection);
    outer->addStretch(1);

    connect(m_field, &QLineEdit::returnPressed, this, &AreasManagementView::add);
    connect(m_add, &QPushButton::clicked, this, &AreasManagementView::add);
    const auto validate = [this] { m_add->setEnabled(!trimmedText(m_field->text()).isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, validate);
    validate();
    rebuildRows();
}

void AreasManagementView::setAreas(std::vector<AreaDef> areas)
{
    m_areas = std::move(areas);
    rebuildRows();
}

QWidget *AreasManagementView::row(const QString &key) const
{
    return findChild<QWidget *>(QStringLiteral("mac.areas.row.") + key);
}

void AreasManagementView::rebuildRows()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const bool removable = int(m_areas.size()) > m_minimumCount;
    for (const AreaDef &area : m_areas) {
        const QString key = area.key;
        m_rows->addWidget(new AreaRow(
            area, removable, [this, key] { openDetails(key); },
            [this, key] { QMetaObject::invokeMethod(this, [this, key] { remove(key); }, Qt::QueuedConnection); }));
    }
}

void AreasManagementView::setRefusal(std::optional<QString> text)
{
    m_refusal = std::move(text);
    m_refusalLabel->setText(m_refusal.value_or(QString()));
    m_refusalLabel->setVisible(m_refusal.has_value());
}

void AreasManagementView::add()
{
    const auto made = AreaCatalog::makeArea(m_field->text(), m_areas);
    if (made) {
        m_areas.push_back(*made);
        m_field->clear();
        setRefusal(std::nullopt);
        rebuildRows();
        emit areasChanged(m_areas);
        return;
    }
    if (made.error().kind == AreaCatalog::NewAreaRefusal::Kind::duplicate)
        setRefusal(QStringLiteral("You already have ") + made.error().existing->label + QStringLiteral("."));
    else
        setRefusal(QStringLiteral("Name the area with at least one letter or number."));
}

void AreasManagementView::remove(const QString &key)
{
    const auto before = m_areas.size();
    std::erase_if(m_areas, [&](const AreaDef &a) { return a.key == key; });
    if (m_areas.size() == before)
        return;
    rebuildRows();
    emit areasChanged(m_areas);
}

void AreasManagementView::openDetails(const QString &key)
{
    const auto it = std::find_if(m_areas.begin(), m_areas.end(), [&](const AreaDef &a) { return a.key == key; });
    if (it == m_areas.end())
        return;
    delete m_sheet;
    m_sheet = new AreaDetailEditorSheet(AreaEditDraft{it->key, it->label, it->details.value_or(QString())}, this);
    connect(m_sheet, &AreaDetailEditorSheet::saved, this, &AreasManagementView::applySave);
    connect(m_sheet, &QDialog::finished, this, [this, sheet = m_sheet] {
        if (m_sheet == sheet)
            m_sheet = nullptr;
        sheet->deleteLater();
    });
    m_sheet->open();
}

void AreasManagementView::applySave(const QString &key, const QString &label, const std::optional<QString> &details)
{
    const auto it = std::find_if(m_areas.begin(), m_areas.end(), [&](const AreaDef &a) { return a.key == key; });
    if (it == m_areas.end())
        return;
    it->label = label;
    it->details = details;
    rebuildRows();
    emit areasChanged(m_areas);
}

} // namespace pacted::ds
