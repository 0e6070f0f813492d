#include "widgets/tutorial_overlay.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "widgets/flat_button.h"
#include "widgets/theme.h"

namespace tw::ui {

namespace {

constexpr int CARD_WIDTH = 480;
constexpr int CHOICE_WIDTH = 500;
constexpr int CHOICE_HEIGHT = 370;
constexpr int MIN_CARD_HEIGHT = 220;
constexpr int MAX_DOTS = 20;
// Each dot has a cell of 8 pixels: a 6-pixel disc and its gap, so that the
// twenty dots and the three buttons share one row of the card.
constexpr int DOT_CELL = 8;

QString color_css(const QColor& c) { return Theme::hex(c); }

QLabel* text_label(QWidget* parent, const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color_css(color)));
    return label;
}

// A widget that runs its command on a left click and restyles itself when
// the pointer enters or leaves.
template <class Base>
class Clickable : public Base {
public:
    template <class... Args>
    explicit Clickable(std::function<void()> command, Args&&... args)
        : Base(std::forward<Args>(args)...), _command(std::move(command)) {
        this->setCursor(Qt::PointingHandCursor);
    }

protected:
    virtual void _restyle(bool hover) = 0;
    void enterEvent(QEnterEvent*) override { _restyle(true); }
    void leaveEvent(QEvent*) override { _restyle(false); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && _command) _command();
    }

private:
    std::function<void()> _command;
};

// A panel of the mode choice: a click anywhere on it runs its command; its
// border turns to the accent under the pointer.
class ChoicePanel : public Clickable<QFrame> {
public:
    ChoicePanel(QWidget* parent, std::function<void()> command) : Clickable(std::move(command), parent) {
        _restyle(false);
    }

protected:
    void _restyle(bool hover) override {
        setStyleSheet(QStringLiteral(".QFrame { background: %1; border: 1px solid %2; }")
                          .arg(color_css(Theme::BG_INPUT), color_css(hover ? Theme::ACCENT : Theme::BORDER)));
    }
};

// "Skip tutorial": a dim text that turns to the accent under the pointer.
class LinkLabel : public Clickable<QLabel> {
public:
    LinkLabel(QWidget* parent, const QString& text, std::function<void()> command)
        : Clickable(std::move(command), text, parent) {
        setFont(Theme::FONT_SM);
        _restyle(false);
    }

protected:
    void _restyle(bool hover) override {
        setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                          .arg(color_css(hover ? Theme::ACCENT : Theme::FG_DIM)));
    }
};

// The progress dots: one per step up to twenty, the current one in the accent.
class ProgressDots : public QWidget {
public:
    ProgressDots(QWidget* parent, int count, int current)
        : QWidget(parent), _count(std::min(count, MAX_DOTS)), _current(current) {
        setFixedSize(_count * DOT_CELL, DOT_CELL);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < _count; ++i) {
            p.setBrush(i == _current ? Theme::ACCENT : Theme::BORDER);
            p.drawEllipse(QRectF(i * DOT_CELL + 1, 1, DOT_CELL - 2, DOT_CELL - 2));
        }
    }

private:
    int _count;
    int _current;
};

}  // namespace

TutorialOverlay::TutorialOverlay(QWidget* main_window, std::vector<TutorialStep> quick_steps,
                                 SwitchTab switch_tab, std::vector<TutorialStep> advanced_steps,
                                 std::function<void()> on_finish)
    : QObject(main_window),
      _main_window(main_window),
      _quick(std::move(quick_steps)),
      _advanced(std::move(advanced_steps)),
      _switch_tab(std::move(switch_tab)),
      _on_finish(std::move(on_finish)) {}

TutorialOverlay::~TutorialOverlay() {
    if (qApp) qApp->removeEventFilter(this);
    _drop_window();
}

const std::vector<TutorialStep>& TutorialOverlay::_steps() const {
    // The in-depth walkthrough falls back on the quick cards when it has none.
    if (_mode == QLatin1String("advanced") && !_advanced.empty()) return _advanced;
    return _quick;
}

void TutorialOverlay::start() {
    if (_finished) return;
    if (!_active) {
        _active = true;
        // Application-wide, so that Escape ends the tour whichever window
        // has the keyboard, a modal dialog included.
        qApp->installEventFilter(this);
    }
    _mode.clear();
    _current = 0;
    _show_mode_choice();
}

void TutorialOverlay::start_mode(const QString& mode) {
    if (_finished) return;
    if (!_active) {
        _active = true;
        qApp->installEventFilter(this);
    }
    _mode = mode == QLatin1String("advanced") ? QStringLiteral("advanced") : QStringLiteral("quick");
    _current = 0;
    _show_step();
}

void TutorialOverlay::next() {
    if (!_active || _mode.isEmpty()) return;
    ++_current;
    _show_step();
}

void TutorialOverlay::back() {
    if (!_active || _mode.isEmpty() || _current == 0) return;
    --_current;
    _show_step();
}

void TutorialOverlay::finish() {
    if (_finished) return;
    _finished = true;
    _active = false;
    qApp->removeEventFilter(this);
    _drop_window();
    if (_on_finish) {
        try {
            _on_finish();
        } catch (...) {
            // An error after the tour must not bring the program down.
        }
    }
    Q_EMIT finished();
}

void TutorialOverlay::_drop_window() {
    if (_card) {
        disconnect(_card, nullptr, this, nullptr);
        _card->hide();
        _card->deleteLater();
    }
    if (_card_owner && _card_owner != _main_window) _card_owner->removeEventFilter(this);
    if (_main_window) _main_window->removeEventFilter(this);
    _card.clear();
    _card_owner.clear();
}

QWidget* TutorialOverlay::_new_window(int width) {
    _drop_window();
    // While a modal dialog is open the card belongs to it: a card of the
    // main window would take no clicks until the dialog closes.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* owner = modal && modal->isVisible() ? modal : _main_window.data();
    auto* frame = new QFrame(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    frame->setObjectName("tutorialCard");
    // Borderless, but named for the window system (and screen readers).
    frame->setWindowTitle(QStringLiteral("Tomewright Tour"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(
        QStringLiteral("QFrame#tutorialCard { background: %1; }").arg(color_css(Theme::ACCENT)));
    frame->setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(frame);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(0);
    auto* body = new QFrame(frame);
    body->setObjectName("tutorialBody");
    body->setStyleSheet(
        QStringLiteral("QFrame#tutorialBody { background: %1; }").arg(color_css(Theme::BG_CARD)));
    outer->addWidget(body);
    frame->setFixedWidth(width);
    _card = frame;
    _card_owner = owner;
    if (owner && owner != _main_window) owner->installEventFilter(this);
    if (_main_window) _main_window->installEventFilter(this);
    // A card that goes with its dialog comes back over the main window.
    connect(frame, &QObject::destroyed, this, [this] {
        if (_active) _rebuild_later();
    });
    return body;
}

void TutorialOverlay::_rebuild_later() {
    if (_rebuild_pending) return;
    _rebuild_pending = true;
    QTimer::singleShot(0, this, [this] {
        _rebuild_pending = false;
        if (!_active) return;
        if (_mode.isEmpty()) _show_mode_choice();
        else _show_step();
    });
}

void TutorialOverlay::_place() {
    if (!_card || !_main_window) return;
    if (_main_window->isMinimized() || !_main_window->isVisible()) {
        _card->hide();
        return;
    }
    const QRect area = _main_window->frameGeometry();
    const QSize size(_card->width(), _card_height);
    int x = area.x() + (area.width() - size.width()) / 2;
    int y = area.y() + (area.height() - size.height()) / 2;
    // A card taller than the window starts at the window's top edge rather
    // than above it.
    y = std::max(y, area.y());
    _card->setGeometry(QRect(QPoint(x, y), size));
    if (!_card->isVisible()) {
        _card->show();
        _card->raise();
        _card->activateWindow();
        _card->setFocus();
    }
}

void TutorialOverlay::_show_mode_choice() {
    QWidget* body = _new_window(CHOICE_WIDTH);
    _card->setObjectName("tutorialModeChoice");
    _card->setStyleSheet(
        QStringLiteral("QFrame#tutorialModeChoice { background: %1; }").arg(color_css(Theme::ACCENT)));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(30, 24, 30, 20);
    layout->setSpacing(6);
    auto* title = text_label(body, QStringLiteral("📚 Welcome to Tomewright!"), Theme::ui_font(14, true),
                             Theme::FG_BRIGHT);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* question = text_label(body, QStringLiteral("How would you like to learn the ropes?"), Theme::FONT,
                                Theme::FG_DIM);
    question->setAlignment(Qt::AlignCenter);
    layout->addWidget(question);
    layout->addSpacing(14);

    auto add_panel = [&](const char* name, const QString& heading, const QString& text, const QString& mode) {
        auto* panel = new ChoicePanel(body, [this, mode] { start_mode(mode); });
        panel->setObjectName(QString::fromLatin1(name));
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->setSpacing(4);
        inner->addWidget(text_label(panel, heading, Theme::ui_font(11, true), Theme::ACCENT));
        auto* gist = text_label(panel, text, Theme::FONT_SM, Theme::FG_DIM);
        gist->setWordWrap(true);
        inner->addWidget(gist);
        // The texts let the click through to the panel.
        for (QLabel* l : panel->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(panel);
        layout->addSpacing(8);
    };
    add_panel("quickTourPanel", QStringLiteral("⚡ Quick Tour"),
              QStringLiteral("Brief overview of each feature - about 1 minute."), QStringLiteral("quick"));
    add_panel("inDepthPanel", QStringLiteral("🎓 In-Depth Walkthrough"),
              QStringLiteral("Step-by-step guided tour with tab switching - about 5 minutes."),
              QStringLiteral("advanced"));
    layout->addStretch(1);
    auto* skip = new LinkLabel(body, QStringLiteral("Skip tutorial"), [this] { finish(); });
    skip->setObjectName("skipTutorial");
    layout->addWidget(skip, 0, Qt::AlignCenter);
    _card_height = CHOICE_HEIGHT;
    _place();
}

void TutorialOverlay::_show_step() {
    const auto& steps = _steps();
    if (_current >= static_cast<int>(steps.size())) {
        finish();
        return;
    }
    const TutorialStep& step = steps[static_cast<size_t>(_current)];
    if (!step.tab.isEmpty() && _switch_tab) {
        try {
            _switch_tab(step.tab);
        } catch (...) {
            // A tab that cannot be shown leaves the card over the current one.
        }
    }
    // The tab switch may have ended the tour (a callback that finishes it).
    if (!_active) return;

    QWidget* body = _new_window(CARD_WIDTH);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 16, 24, 14);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout();
    auto* category = text_label(body, step.category, Theme::FONT_XS, Theme::ACCENT);
    category->setObjectName("tutorialCategory");
    header->addWidget(category);
    header->addStretch(1);
    const bool quick = _mode != QLatin1String("advanced");
    const QString counter = (quick ? QStringLiteral("⚡ Quick") : QStringLiteral("🎓 Advanced")) +
                            QStringLiteral("  •  %1/%2").arg(_current + 1).arg(steps.size());
    auto* count = text_label(body, counter, Theme::FONT_XS, Theme::FG_DIM);
    count->setObjectName("tutorialCounter");
    header->addWidget(count);
    layout->addLayout(header);

    auto* title = text_label(body, step.title, Theme::ui_font(12, true), Theme::FG_BRIGHT);
    title->setObjectName("tutorialTitle");
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* text = text_label(body, step.description, Theme::FONT, Theme::FG);
    text->setObjectName("tutorialText");
    text->setWordWrap(true);
    text->setFixedWidth(420);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text);
    if (!step.tip.isEmpty()) {
        auto* strip = new QFrame(body);
        strip->setObjectName("tutorialTip");
        strip->setStyleSheet(
            QStringLiteral("QFrame#tutorialTip { background: %1; }").arg(color_css(Theme::BG_HOVER)));
        auto* strip_layout = new QVBoxLayout(strip);
        strip_layout->setContentsMargins(10, 6, 10, 6);
        auto* tip = text_label(strip, QStringLiteral("💡 ") + step.tip, Theme::FONT_XS, Theme::WARNING);
        tip->setObjectName("tutorialTipText");
        tip->setWordWrap(true);
        tip->setFixedWidth(400);
        strip_layout->addWidget(tip);
        layout->addWidget(strip);
    }
    layout->addStretch(1);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(6);
    bottom->addWidget(new ProgressDots(body, static_cast<int>(steps.size()), _current), 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    auto* skip = new FlatButton(
        body, QStringLiteral("Skip All"), [this] { finish(); }, false, 72, 28);
    skip->setObjectName("tutorialSkip");
    bottom->addWidget(skip);
    if (_current > 0) {
        auto* back_button = new FlatButton(
            body, QStringLiteral("← Back"), [this] { back(); }, false, 80, 28);
        back_button->setObjectName("tutorialBack");
        bottom->addWidget(back_button);
    }
    const bool last = _current + 1 == static_cast<int>(steps.size());
    auto* forward = last ? new FlatButton(
                               body, QStringLiteral("Done! ✓"), [this] { finish(); }, true, 90, 28)
                         : new FlatButton(
                               body, QStringLiteral("Next →"), [this] { next(); }, true, 80, 28);
    forward->setObjectName(last ? "tutorialDone" : "tutorialNext");
    bottom->addWidget(forward);
    layout->addLayout(bottom);

    QLayout* top = _card->layout();
    top->activate();
    const int natural =
        top->hasHeightForWidth() ? top->totalHeightForWidth(CARD_WIDTH) : _card->sizeHint().height();
    _card_height = std::max(natural + 20, MIN_CARD_HEIGHT);
    _place();
}

bool TutorialOverlay::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        if (!_active) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Taken before any shortcut or dialog sees it.
            if (type == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            finish();
            return true;
        }
        // The other keys only while the card itself has the keyboard.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (type == QEvent::KeyPress && _card && widget && widget->window() == _card && !_mode.isEmpty()) {
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Right:
                    if (_current + 1 >= step_count()) finish();
                    else next();
                    return true;
                case Qt::Key_Left: back(); return true;
                default: break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    if (watched == _main_window && _active) {
        switch (type) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
                // Re-centred after the window has its new geometry.
                QTimer::singleShot(0, this, [this] { _place(); });
                break;
            default: break;
        }
    } else if (watched == _card_owner && _card_owner != _main_window && type == QEvent::Hide && _active) {
        // The dialog the card belonged to closed: the card comes back over
        // the main window.
        _rebuild_later();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tw::ui
