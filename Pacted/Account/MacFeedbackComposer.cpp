#include "Pacted/Account/MacFeedbackComposer.h"

#include "Pacted/Account/SignInControls.h"
#include "Pacted/DesignSystem/Components.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/Pill.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/TokenLabel.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

namespace {

using ds::sym;

// A rounded field ground (radius 14, field fill) behind a plain text editor.
class EditorGround : public QWidget
{
public:
    EditorGround(QPlainTextEdit *editor, int minimumHeight, const QString &placeholder, QWidget *parent)
        : QWidget(parent), m_editor(editor)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        editor->setParent(this);
        editor->setFrameShape(QFrame::NoFrame);
        editor->viewport()->setAutoFillBackground(false);
        editor->setAttribute(Qt::WA_TranslucentBackground);
        editor->setFont(ds::sans(13.5));
        editor->setPlaceholderText(placeholder);
        editor->setMinimumHeight(minimumHeight - 16);
        layout->addWidget(editor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ds::continuousRect(QRectF(rect()), 14), ds::color(ds::Token::sunken, this));
        QPalette pal = m_editor->palette();
        const QColor ink = ds::color(ds::Token::slateInk, this);
        if (pal.color(QPalette::Text) != ink) {
            pal.setColor(QPalette::Text, ink);
            pal.setColor(QPalette::PlaceholderText, ds::color(ds::Token::textSubtle, this));
            pal.setColor(QPalette::Base, Qt::transparent);
            m_editor->setPalette(pal);
        }
    }

private:
    QPlainTextEdit *m_editor;
};

// The drop zone's ground: a hairline, or the ink at half strength while a drag hovers.
class DropZone : public QWidget
{
public:
    explicit DropZone(const bool &targeted, QWidget *parent) : QWidget(parent), m_targeted(targeted) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillPath(ds::continuousRect(r, 14), ds::color(ds::Token::sunken, this));
        if (m_targeted)
            ds::strokeInside(p, r, 14, ds::color(ds::Token::ink, this, 0.5), 1.5);
        else
            ds::strokeInside(p, r, 14, ds::color(ds::Token::hairlineOverlay, this), 1);
    }

private:
    const bool &m_targeted;
};

ds::TokenLabel *wrapped(const QString &text, double px, ds::Token token, QWidget *parent, const QString &id = {})
{
    auto *label = new ds::TokenLabel(text, ds::sans(px), token, parent);
    label->setWordWrap(true);
    if (!id.isEmpty())
        label->setObjectName(id);
    return label;
}

QWidget *hairline(QWidget *parent)
{
    auto *line = new TokenPane(ds::Token::hairlineOverlay, parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

MacFeedbackComposer::MacFeedbackComposer(MacStore &store, MacFeedbackComposerModel::Inputs inputs,
                                         MacFeedbackComposerModel::Services services, QWidget *parent)
    : QDialog(parent), m_model(new MacFeedbackComposerModel(store, std::move(inputs), std::move(services), this))
{
    setObjectName(QStringLiteral("feedback.composer"));
    setWindowTitle(QStringLiteral("Report a problem"));
    setMinimumSize(560, 620);
    resize(620, 720);
    setAcceptDrops(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 24, 24, 24);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new ds::TokenLabel(QStringLiteral("Report a problem"), ds::semibold(20), ds::Token::ink, header));
    titles->addWidget(wrapped(QStringLiteral("Tell us what happened. Pacted includes a small, disclosed app-state pack."),
                              12.5, ds::Token::textMuted, header));
    headerRow->addLayout(titles, 1);
    auto *close = m_close = new QToolButton(header);
    close->setObjectName(QStringLiteral("feedback.close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setFixedSize(28, 28);
    tintCloseSymbol();
    headerRow->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, m_model, &MacFeedbackComposerModel::closeButtonTapped);
    column->addWidget(header);
    column->addWidget(hairline(this));

    // The scrolling sections.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(16);

    auto *what = new QVBoxLayout;
    what->setSpacing(12);
    what->addWidget(new ds::SectionHeader(QStringLiteral("What went wrong?")));
    m_category = new QComboBox(content);
    m_category->setObjectName(QStringLiteral("feedback.category"));
    m_category->setAccessibleName(QStringLiteral("Category"));
    for (const BugReportCategory category : allBugReportCategories())
        m_category->addItem(title(category), int(category));
    what->addWidget(m_category);
    m_body = new QPlainTextEdit;
    m_body->setObjectName(QStringLiteral("feedback.body"));
    what->addWidget(new EditorGround(m_body, 120, QStringLiteral("What did you see? What were you trying to do?"), content));
    sections->addLayout(what);

    sections->addWidget(buildAttachmentSection(content));

    auto *expected = new QVBoxLayout;
    expected->setSpacing(12);
    expected->addWidget(new ds::SectionHeader(QStringLiteral("What did you expect? (optional)")));
    m_expected = new QPlainTextEdit;
    m_expected->setObjectName(QStringLiteral("feedback.expected"));
    expected->addWidget(new EditorGround(m_expected, 72, QString(), content));
    sections->addLayout(expected);

    auto *context = new QVBoxLayout;
    context->setSpacing(8);
    context->addWidget(new ds::SectionHeader(QStringLiteral("Report context")));
    context->addWidget(wrapped(
        QStringLiteral("Always included: app/build/OS, Mac architecture, locale, timezone, network state, time since the "
                       "device restarted, free storage, app configuration, enabled surfaces, pending-write count, "
                       "accessibility/power state, the error codes and route shapes of recent requests that did not go "
                       "through, which backend tables this build found, and, if Pacted crashed recently, that crash's "
                       "signal and stack."),
        11.5, ds::Token::textMuted, content, QStringLiteral("feedback.alwaysIncluded")));
    m_diagnostics = new ds::SwitchToggle(QStringLiteral("Include recent diagnostic event names and timestamps"), content);
    m_diagnostics->setObjectName(QStringLiteral("feedback.diagnostics"));
    m_diagnostics->setFont(ds::sans(12.5));
    context->addWidget(m_diagnostics);
    context->addWidget(wrapped(QStringLiteral("Off by default. Diagnostics never include notes, captures, tokens, Health "
                                              "details, request bodies, headers, or raw URLs."),
                               11, ds::Token::textSubtle, content));
    sections->addLayout(context);
    sections->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(hairline(this));

    // Footer.
    auto *footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(24, 24, 24, 24);
    footerColumn->setSpacing(12);
    m_sending = new ds::TokenLabel(QStringLiteral("Sending your report securely…"), ds::sans(12.5, QFont::Medium),
                                   ds::Token::colorInk, footer);
    m_sending->setObjectName(QStringLiteral("feedback.sending"));
    m_error = wrapped(QString(), 12.5, ds::Token::terracotta, footer, QStringLiteral("feedback.error"));
    footerColumn->addWidget(m_sending);
    footerColumn->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new ds::ActionButton(ds::ActionButton::Kind::secondary, QStringLiteral("Cancel"), std::nullopt, false,
                                        footer);
    cancel->setObjectName(QStringLiteral("feedback.cancel"));
    m_send = new ds::ActionButton(ds::ActionButton::Kind::primary, QStringLiteral("Send report"), sym("paperplane"),
                                  false, footer);
    m_send->setObjectName(QStringLiteral("feedback.submit"));
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_send);
    footerColumn->addLayout(buttons);
    column->addWidget(footer);

    connect(m_category, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setCategory(BugReportCategory(m_category->itemData(index).toInt())); });
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] { m_model->setBodyText(m_body->toPlainText()); });
    connect(m_expected, &QPlainTextEdit::textChanged, this,
            [this] { m_model->setExpectedText(m_expected->toPlainText()); });
    connect(m_diagnostics, &QAbstractButton::toggled, m_model, &MacFeedbackComposerModel::setIncludeDiagnostics);
    connect(cancel, &QAbstractButton::clicked, m_model, &MacFeedbackComposerModel::cancel);
    connect(m_send, &QAbstractButton::clicked, m_model, &MacFeedbackComposerModel::submit);
    connect(m_model, &MacFeedbackComposerModel::changed, this, &MacFeedbackComposer::refresh);
    connect(m_model, &MacFeedbackComposerModel::dismissRequested, this, &QDialog::reject);
    refresh();
}

QWidget *MacFeedbackComposer::buildAttachmentSection(QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ds::SectionHeader(QStringLiteral("Attach an image (optional)")));
    m_attachment = new QStackedWidget(section);

    m_dropZone = new DropZone(m_dropTargeted, m_attachment);
    auto *zone = new QVBoxLayout(m_dropZone);
    zone->setContentsMargins(16, 16, 16, 16);
    zone->setSpacing(12);
    auto *hint = new ds::TokenLabel(QStringLiteral("Drag an image here, paste one, or choose a file."), ds::sans(12),
                                    ds::Token::textMuted, m_dropZone);
    hint->setAlignment(Qt::AlignHCenter);
    zone->addWidget(hint);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *choose = new ds::ActionButton(ds::ActionButton::Kind::secondary, QStringLiteral("Choose file…"), std::nullopt,
                                        false, m_dropZone);
    choose->setObjectName(QStringLiteral("feedback.attachFile"));
    auto *paste = new ds::ActionButton(ds::ActionButton::Kind::secondary, QStringLiteral("Paste"), std::nullopt, false,
                                       m_dropZone);
    paste->setObjectName(QStringLiteral("feedback.attachPaste"));
    row->addStretch(1);
    row->addWidget(choose);
    row->addWidget(paste);
    row->addStretch(1);
    zone->addLayout(row);
    connect(choose, &QAbstractButton::clicked, this, &MacFeedbackComposer::chooseImageFile);
    connect(paste, &QAbstractButton::clicked, this, &MacFeedbackComposer::pasteImage);

    auto *previewBox = new QWidget(m_attachment);
    auto *previewColumn = new QVBoxLayout(previewBox);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(6);
    m_preview = new QLabel(previewBox);
    m_preview->setObjectName(QStringLiteral("feedback.attachmentPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    auto *removeRow = new QHBoxLayout;
    m_previewSize = new ds::TokenLabel(QString(), ds::sans(11), ds::Token::textSubtle, previewBox);
    auto *remove = new SignInTextButton(QStringLiteral("Remove"), ds::Token::ink, previewBox);
    remove->setObjectName(QStringLiteral("feedback.removeAttachment"));
    remove->setAccessibleName(QStringLiteral("Remove attachment"));
    removeRow->addWidget(m_previewSize);
    removeRow->addStretch(1);
    removeRow->addWidget(remove);
    previewColumn->addWidget(m_preview);
    previewColumn->addLayout(removeRow);
    connect(remove, &QAbstractButton::clicked, m_model, &MacFeedbackComposerModel::removeAttachment);

    m_attachment->addWidget(m_dropZone);
    m_attachment->addWidget(previewBox);
    column->addWidget(m_attachment);
    column->addWidget(wrapped(QStringLiteral("Only the image you choose is attached · Pacted never captures your screen. "
                                             "It's re-encoded before upload to remove hidden location and device details."),
                              11, ds::Token::textSubtle, section));
    return section;
}

void MacFeedbackComposer::present()
{
    open();
    m_model->begin();
}

void MacFeedbackComposer::refresh()
{
    const MacFeedbackComposerModel &m = *m_model;
    const int index = m_category->findData(int(m.category()));
    if (index != m_category->currentIndex())
        m_category->setCurrentIndex(index);
    if (m_body->toPlainText() != m.bodyText())
        m_body->setPlainText(m.bodyText());
    if (m_expected->toPlainText() != m.expectedText())
        m_expected->setPlainText(m.expectedText());
    if (m_diagnostics->isChecked() != m.includeDiagnostics())
        m_diagnostics->setChecked(m.includeDiagnostics());
    m_diagnostics->setAccessibleDescription(m.includeDiagnostics() ? QStringLiteral("On") : QStringLiteral("Off"));
    if (const auto &attached = m.attachment()) {
        const QImage scaled = attached->image.scaled(QSize(560, 200), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_preview->setPixmap(QPixmap::fromImage(scaled));
        m_previewSize->setText(m.attachmentSizeText().value_or(QString()));
        m_attachment->setCurrentIndex(1);
    } else {
        m_preview->clear();
        m_attachment->setCurrentIndex(0);
    }
    m_sending->setVisible(m.isSubmitting());
    m_error->setVisible(m.errorMessage().has_value());
    m_error->setText(m.errorMessage().value_or(QString()));
    m_send->setText(m.isSubmitting() ? QStringLiteral("Sending…") : QStringLiteral("Send report"));
    m_send->setEnabled(m.canSend());
}

void MacFeedbackComposer::chooseImageFile()
{
    auto *dialog = new QFileDialog(this, QStringLiteral("Choose an image to attach to this report."));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic)"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Attach"));
    connect(dialog, &QFileDialog::fileSelected, m_model, &MacFeedbackComposerModel::acceptImageFile);
    dialog->open();
}

void MacFeedbackComposer::pasteImage()
{
    if (!acceptImage(QGuiApplication::clipboard()->mimeData()))
        m_model->nothingToPaste();
}

bool MacFeedbackComposer::acceptImage(const QMimeData *mime)
{
    if (!mime || !mime->hasImage())
        return false;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return false;
    auto accepting = m_model->acceptImageData(png);
    Q_UNUSED(accepting);
    return true;
}

void MacFeedbackComposer::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_model->attachment() || !(event->mimeData()->hasUrls() || event->mimeData()->hasImage()))
        return;
    event->acceptProposedAction();
    m_dropTargeted = true;
    m_dropZone->update();
}

void MacFeedbackComposer::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropTargeted = false;
    m_dropZone->update();
}

void MacFeedbackComposer::dropEvent(QDropEvent *event)
{
    m_dropTargeted = false;
    m_dropZone->update();
    const QMimeData *mime = event->mimeData();
    if (mime->hasUrls() && mime->urls().first().isLocalFile()) {
        event->acceptProposedAction();
        QFile file(mime->urls().first().toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return; // an unreadable drop ends quietly
        auto accepting = m_model->acceptImageData(file.readAll());
        Q_UNUSED(accepting);
    } else if (mime->hasImage()) {
        event->acceptProposedAction();
        acceptImage(mime);
    }
}

void MacFeedbackComposer::tintCloseSymbol()
{
    m_close->setIcon(QIcon(QPixmap::fromImage(ds::Symbols::image(sym("xmark"), 12, ds::color(ds::Token::ink, this)))));
}

void MacFeedbackComposer::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_close)
        tintCloseSymbol();
}

void MacFeedbackComposer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(ds::Token::paper, this));
}

} // namespace pacted
