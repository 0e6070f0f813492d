// The hover tip of add_tooltip(): an event filter beside the widget's own
// handlers, one tip window and one hide timer per widget.
#include "widgets/tooltip.h"

#include <algorithm>
#include <set>

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::ui {

namespace {

int g_hide_delay_ms = 4000;
TooltipMode g_mode = TooltipMode::OnHover;
constexpr const char* kTooltipName = "tw_tooltip_filter";

class TooltipFilter;
// Every live tooltip, so that turning tips off hides the one on screen.
std::set<TooltipFilter*>& live_filters() {
    static std::set<TooltipFilter*> filters;
    return filters;
}

class TooltipFilter : public QObject {
public:
    TooltipFilter(QWidget* widget, QString text) : QObject(widget), _widget(widget), _text(std::move(text)) {
        setObjectName(kTooltipName);
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this] { hide(); });
        widget->installEventFilter(this);
        live_filters().insert(this);
    }
    ~TooltipFilter() override {
        live_filters().erase(this);
        hide();
    }

    void set_text(const QString& text) { _text = text; }
    const QString& text() const { return _text; }
    QWidget* tip() const { return _tip; }

    // Follows a change of the tooltip mode for a tip already shown.
    void apply_mode() {
        if (g_mode == TooltipMode::Never) hide();
        else if (_tip && g_mode == TooltipMode::Always) _timer.stop();
    }

    void hide() {
        _timer.stop();
        if (_tip) {
            _tip->hide();
            _tip->deleteLater();
        }
        _tip = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _widget) return false;
        switch (event->type()) {
            case QEvent::Enter:
                // A repeated enter without a leave (the window system re-sending
                // it when another window hides) does not bring the tip back.
                if (!_inside) {
                    _inside = true;
                    show(static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
                }
                break;
            case QEvent::Leave:
            case QEvent::Hide:
                _inside = false;
                hide();
                break;
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) hide();
                break;
            default: break;
        }
        return false;  // the widget's own handlers still run
    }

private:
    void show(QPoint pointer) {
        hide();
        if (g_mode == TooltipMode::Never) return;
        if (pointer.isNull()) pointer = QCursor::pos();
        auto* tip =
            new QLabel(_text, _widget, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        tip->setAttribute(Qt::WA_ShowWithoutActivating);
        tip->setAttribute(Qt::WA_TransparentForMouseEvents);
        tip->setTextFormat(Qt::PlainText);
        tip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        tip->setFont(Theme::FONT_XS);
        tip->setStyleSheet(QString("QLabel { background: %1; color: %2; padding: 4px 8px; border: none; }")
                               .arg(Theme::hex(Theme::BG_HOVER), Theme::hex(Theme::FG_BRIGHT)));
        tip->adjustSize();
        // 12 pixels right of and below the pointer, kept on the screen so that
        // a tip near its right or bottom edge is not cut off.
        QPoint at = pointer + QPoint(12, 12);
        if (QScreen* screen = QGuiApplication::screenAt(pointer)) {
            const QRect area = screen->availableGeometry();
            at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - tip->width())));
            at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - tip->height())));
        }
        tip->move(at);
        tip->show();
        _tip = tip;
        // "Always" keeps the tip up for as long as the pointer stays.
        if (g_mode == TooltipMode::OnHover) _timer.start(g_hide_delay_ms);
    }

    QWidget* _widget;
    QString _text;
    QPointer<QWidget> _tip;
    QTimer _timer;
    bool _inside = false;
};

TooltipFilter* filter_of(QWidget* widget) {
    if (!widget) return nullptr;
    QObject* found = widget->findChild<QObject*>(kTooltipName, Qt::FindDirectChildrenOnly);
    return static_cast<TooltipFilter*>(found);
}

}  // namespace

void add_tooltip(QWidget* widget, const QString& text) {
    if (!widget) return;
    if (TooltipFilter* existing = filter_of(widget)) {
        existing->set_text(text);
        return;
    }
    new TooltipFilter(widget, text);
}

QWidget* current_tooltip(QWidget* widget) {
    TooltipFilter* filter = filter_of(widget);
    return filter ? filter->tip() : nullptr;
}

QString tooltip_text(QWidget* widget) {
    TooltipFilter* filter = filter_of(widget);
    return filter ? filter->text() : QString();
}

void set_tooltip_mode(TooltipMode mode) {
    g_mode = mode;
    for (TooltipFilter* filter : live_filters()) filter->apply_mode();
}

TooltipMode tooltip_mode() { return g_mode; }

void set_tooltip_hide_delay(int ms) { g_hide_delay_ms = ms; }
int tooltip_hide_delay() { return g_hide_delay_ms; }

}  // namespace tw::ui
