#pragma once

// Overlays that take typing (quick capture, the command palette, the shell's
// own) take the keyboard from their window while they show: a text input of
// the overlay becomes the focus, Tab does not leak into the window beneath,
// and when the overlay goes the focus returns to where the person was, with
// the same text or row selection, unless they moved it meanwhile.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace pacted {

class MacOverlayKeyOwnership : public QObject
{
    Q_OBJECT
public:
    struct PriorFocus {
        QPointer<QWidget> widget;
        std::optional<std::pair<int, int>> textSelection; // anchor, position
        std::optional<QList<int>> rowSelection;
    };

    explicit MacOverlayKeyOwnership(QObject *parent = nullptr);
    ~MacOverlayKeyOwnership() override;

    // Makes `owner` the focus of its window, remembering the focus before
    // (only on the first take of a window). Answers whether it holds it now.
    bool take(QWidget *owner);
    // Gives the focus back; answers whether the prior focus was restored.
    bool release();
    // release() on the next turn of the event loop, then drops the interceptor.
    void releaseLater();

    bool isOwning() const { return m_owner && m_window; }
    const std::optional<PriorFocus> &prior() const { return m_prior; }

    // Answering true consumes the key.
    std::function<bool(QKeyEvent *)> keyInterceptor;
    // Plain Tab and Shift-Tab are consumed while owned.
    bool containsTab = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static std::optional<PriorFocus> capture(QWidget *focus);
    static void restoreSelection(const PriorFocus &prior);
    bool ownerHoldsFocus() const;
    void end();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
    std::optional<PriorFocus> m_prior;
    bool m_monitoring = false;
};

} // namespace pacted
