#include "Pacted/SyncStatus/MacSyncReviewSheet.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Press.h"
#include "Pacted/DesignSystem/Scroller.h"
#include "Pacted/Store/MacStore.h"
#include "Pacted/SyncStatus/MacSyncStatus.h"
#include "PactedKit/WriteQueue/WriteQueue.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

namespace pacted {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

// A text button drawn by the design: a filled capsule, or bare text.
class SheetButton : public QAbstractButton {
public:
    SheetButton(const QString &text, bool capsule, QWidget *parent) : QAbstractButton(parent), m_capsule(capsule)
    {
        setText(text);
        setFont(ds::sans(12.5, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        ds::Pressable::attach(this, 0.97);
    }
    QSize sizeHint() const override
    {
        const int inset = m_capsule ? 12 : 8;
        return QSize(fontMetrics().horizontalAdvance(text()) + 2 * inset, std::max(30, fontMetrics().height() + 8));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::Pressable::apply(p, this);
        if (m_capsule) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            p.fillPath(capsule, ds::color(ds::Token::ink, this));
            p.setPen(ds::color(ds::Token::ground, this));
        } else {
            p.setPen(ds::color(ds::Token::textMuted, this));
        }
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_capsule;
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, ds::color(ds::Token::hairlineOverlay, parent));
    line->setPalette(p);
    return line;
}

QLabel *text(const QString &content, const QFont &font, ds::Token tone, QWidget *parent)
{
    auto *label = new QLabel(content, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ds::color(tone, parent));
    label->setPalette(p);
    return label;
}

} // namespace

MacSyncReviewSheet::MacSyncReviewSheet(MacStore &store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("shell.syncReview"));
    setWindowTitle(SyncReviewCopy::title());
    setFixedSize(sheetWidth, sheetHeight);
    setModal(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 24, 24, 24);
    headerRow->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(SyncReviewCopy::title(), ds::sans(20, QFont::DemiBold), ds::Token::ink, header));
    titles->addWidget(text(SyncReviewCopy::subtitle(), ds::sans(12.5), ds::Token::textMuted, header));
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    headerRow->addSpacing(12);
    auto *doneButton = new QPushButton(QStringLiteral("Done"), header);
    doneButton->setObjectName(QStringLiteral("shell.syncReview.done"));
    doneButton->setFlat(true);
    doneButton->setFont(ds::sans(13.5, QFont::DemiBold));
    doneButton->setAutoDefault(false);
    QPalette dp = doneButton->palette();
    dp.setColor(QPalette::ButtonText, ds::color(ds::Token::ink, this));
    doneButton->setPalette(dp);
    connect(doneButton, &QPushButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(doneButton, 0, Qt::AlignTop);
    column->addWidget(header);
    column->addWidget(divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ds::installScroller(m_scroll);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette cp = content->palette();
    cp.setColor(QPalette::Window, ds::color(ds::Token::canvas, this));
    content->setPalette(cp);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(24, 12, 24, 12);
    m_list->setSpacing(0);
    m_list->addStretch(1);
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);

    connect(&store.queue(), &WriteQueue::changed, this, &MacSyncReviewSheet::rebuild);
    for (auto signal : {&MacStore::tasksChanged, &MacStore::eventsChanged, &MacStore::habitsChanged, &MacStore::notesChanged})
        connect(&store, signal, this, &MacSyncReviewSheet::rebuild);
    m_hadRefused = !store.queue().rejected().empty();
    rebuild();
}

void MacSyncReviewSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(ds::Token::paper, this));
}

void MacSyncReviewSheet::done(int result)
{
    QDialog::done(result);
    if (!m_dismissed) {
        m_dismissed = true;
        emit dismissed();
    }
}

void MacSyncReviewSheet::rebuild()
{
    const auto &refused = m_store.queue().rejected();
    const bool hasRefused = !refused.empty();
    if (m_hadRefused && !hasRefused) {
        m_hadRefused = false;
        reject(); // the last refused write left: nothing to review
        return;
    }
    m_hadRefused = hasRefused;
    for (QWidget *row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    int index = 0;
    for (const RejectedWrite &r : refused) {
        QWidget *row = makeRow(index, r.id(), SyncReviewCopy::rowTitle(r, m_store), SyncReviewCopy::failureText(r.reason),
                               m_store.queue().hasPendingRetry(r.id()));
        m_list->insertWidget(index, row);
        m_rows << row;
        ++index;
    }
}

QWidget *MacSyncReviewSheet::makeRow(int index, const QUuid &writeID, const QString &title, const QString &failure,
                                     bool retrying)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("shell.syncReview.row"));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (index > 0)
        column->addWidget(divider(this));
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *titleLabel = text(title, ds::sans(14, QFont::DemiBold), ds::Token::ink, row);
    titleLabel->setObjectName(QStringLiteral("shell.syncReview.title"));
    titleLabel->setWordWrap(true);
    titleLabel->setMaximumHeight(titleLabel->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(titleLabel);
    QLabel *failureLabel = text(failure, ds::sans(12), ds::Token::textMuted, row);
    failureLabel->setObjectName(QStringLiteral("shell.syncReview.failure"));
    texts->addWidget(failureLabel);
    line->addLayout(texts, 1);
    line->addSpacing(12);
    if (retrying) {
        QLabel *waiting = text(SyncReviewCopy::retrying(), ds::sans(12.5), ds::Token::textMuted, row);
        waiting->setObjectName(QStringLiteral("shell.syncReview.retrying"));
        waiting->setMinimumHeight(30);
        line->addWidget(waiting, 0, Qt::AlignTop);
    } else {
        auto *retry = new SheetButton(QStringLiteral("Try again"), true, row);
        retry->setObjectName(QStringLiteral("shell.syncReview.retry"));
        retry->setAccessibleName(QStringLiteral("Try again") + separator + title);
        connect(retry, &QAbstractButton::clicked, this, [this, writeID] { m_store.queue().retryRejectedWrite(writeID); });
        line->addWidget(retry, 0, Qt::AlignTop);
    }
    auto *discard = new SheetButton(QStringLiteral("Discard"), false, row);
    discard->setObjectName(QStringLiteral("shell.syncReview.discard"));
    discard->setAccessibleName(QStringLiteral("Discard") + separator + title);
    connect(discard, &QAbstractButton::clicked, this, [this, writeID] { m_store.queue().dismissRejected(writeID); });
    line->addWidget(discard, 0, Qt::AlignTop);
    column->addLayout(line);
    return row;
}

} // namespace pacted
