// The User tab's avatar (display and icon grid) and the screen-reader test.
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#ifdef TW_HAVE_TEXT_TO_SPEECH
#include <QTextToSpeech>
#endif

#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "app/tabs/user/avatar_icons.h"
#include "app/tabs/user/user_tab.h"
#include "core/helpers/logs.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {
constexpr int ICON_SIZE = 36;
constexpr int CELL = ICON_SIZE + 2 * 3 + 2;  // picture, padding and ring
constexpr int SPEECH_LIMIT_MS = 15000;
const QString SPEECH_TEXT = QStringLiteral("Hello! This is the Tomewright screen reader test.");

// The avatar display's frame, in the accent of the moment.
QString avatar_frame_css() {
    return QStringLiteral("QLabel { background: %1; padding: 2px 6px; border: 2px solid %2; }")
        .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(Theme::ACCENT));
}
}  // namespace

// The avatar icons in a zig-zag band: icon i of the first row in column 2i,
// of the second row in column 2i+1. Columns are placed as far apart as the
// width allows (a whole icon), and never closer than half an icon, where
// neighbouring columns belong to different rows and so never overlap.
class AvatarGrid : public QWidget {
public:
    AvatarGrid(QWidget* parent, std::function<void(int)> on_click)
        : QWidget(parent), _on_click(std::move(on_click)) {
        setObjectName("avatarGrid");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(2 * CELL + 2);
    }

    void set_pictures(const std::vector<QImage>& pictures) {
        for (size_t i = 0; i < pictures.size(); ++i) {
            if (i >= _labels.size()) {
                auto* l = new QLabel(this);
                l->setFixedSize(CELL, CELL);
                l->setAlignment(Qt::AlignCenter);
                l->setCursor(Qt::PointingHandCursor);
                l->setObjectName(QStringLiteral("avatarIcon_") + avatar_icon_names().value(int(i)));
                l->installEventFilter(this);
                _labels.push_back(l);
            }
            _labels[i]->setPixmap(QPixmap::fromImage(pictures[i]));
        }
        restyle();
        place();
    }
    void set_selected(int index) {
        _selected = index;
        restyle();
    }
    int selected() const { return _selected; }
    const std::vector<QLabel*>& labels() const { return _labels; }
    // Grid row and column of icon `i` (ten per row, zig-zag).
    static std::pair<int, int> cell_of(int i) {
        return i < 10 ? std::pair{0, 2 * i} : std::pair{1, 2 * (i - 10) + 1};
    }
    QSize minimumSizeHint() const override { return {CELL / 2 * 19 + CELL, 2 * CELL + 2}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        const auto it = std::find(_labels.begin(), _labels.end(), label);
        if (it == _labels.end()) return false;
        const int index = int(it - _labels.begin());
        if (event->type() == QEvent::Enter) ring(label, Theme::ACCENT);
        else if (event->type() == QEvent::Leave)
            ring(label, index == _selected ? Theme::ACCENT : Theme::BORDER);
        else if (event->type() == QEvent::MouseButtonRelease && _on_click) _on_click(index);
        return false;
    }

private:
    void ring(QLabel* l, const QColor& color) {
        l->setStyleSheet(QStringLiteral("QLabel { background: %1; padding: 3px; border: 1px solid %2; }")
                             .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(color)));
    }
    void restyle() {
        for (size_t i = 0; i < _labels.size(); ++i)
            ring(_labels[i], int(i) == _selected ? Theme::ACCENT : Theme::BORDER);
    }
    void place() {
        const int columns = 19;
        const int step = std::clamp((width() - CELL) / (columns - 1), CELL / 2 + 1, CELL + 1);
        for (size_t i = 0; i < _labels.size(); ++i) {
            const auto [row, col] = cell_of(int(i));
            _labels[i]->move(col * step, row * (CELL + 2));
        }
    }

    std::function<void(int)> _on_click;
    std::vector<QLabel*> _labels;
    int _selected = -1;
};

QWidget* UserTab::avatar_grid() const { return _grid; }

void UserTab::build_avatar_group(QVBoxLayout* page) {
    QVBoxLayout* inner = ui::add_group_box(page, this, QStringLiteral("Profile Avatar"));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    _avatar_display = new QLabel(this);
    _avatar_display->setObjectName("avatarDisplay");
    _avatar_display->setAlignment(Qt::AlignCenter);
    _avatar_display->setFixedSize(72, 64);
    _avatar_display->setStyleSheet(avatar_frame_css());
    row->addWidget(_avatar_display, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    _profile_label = new QLabel(this);
    _profile_label->setObjectName("avatarProfileName");
    _profile_label->setFont(Theme::ui_font(13, true));
    _profile_label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::ACCENT)));
    // A long name wraps anywhere rather than widening the page.
    _profile_label->setWordWrap(true);
    _profile_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _profile_label->setTextFormat(Qt::PlainText);
    names->addWidget(_profile_label);
    auto* sub = new QLabel(QStringLiteral("Choose your tomewright's identity"), this);
    sub->setFont(Theme::FONT_XS);
    sub->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(Theme::FG_DIM)));
    names->addWidget(sub);
    names->addStretch(1);
    row->addLayout(names, 1);
    inner->addLayout(row);
    inner->addSpacing(8);
    refresh_mode_line();

    _grid = new AvatarGrid(this, [this](int index) {
        _set_avatar(QStringLiteral("icon:") + avatar_icon_names().value(index), index);
    });
    inner->addWidget(_grid);
    _refresh_avatar_icons();
    _reload_avatar();
}

void UserTab::_reload_avatar() {
    _avatar_value = QString::fromStdString(session_.settings_values().avatar);
    _display_avatar(_avatar_value);
}

void UserTab::_refresh_avatar_icons() {
    if (!_grid) return;
    std::vector<QImage> pictures;
    for (const QString& name : avatar_icon_names())
        pictures.push_back(load_tinted_icon(name, Theme::ACCENT, ICON_SIZE));
    _grid->set_pictures(pictures);
    if (!_avatar_value.isEmpty()) _display_avatar(_avatar_value);
    _avatar_display->setStyleSheet(avatar_frame_css());
}

void UserTab::_display_avatar(const QString& value) {
    QString shown = value;
    if (shown.startsWith(QStringLiteral("icon:"))) {
        const QImage picture = load_tinted_icon(shown.mid(5), Theme::ACCENT, 48);
        if (!picture.isNull()) {
            _avatar_picture = picture;
            _avatar_display->setText(QString());
            _avatar_display->setPixmap(QPixmap::fromImage(_avatar_picture));
            return;
        }
        shown = QStringLiteral("🐱");
    }
    if (shown.isEmpty()) shown = QStringLiteral("🐱");
    _avatar_picture = QImage();
    _avatar_display->setPixmap(QPixmap());
    _avatar_display->setFont(Theme::emoji_font(28));
    // A stored text that is not one emoji shows its start only; the display
    // keeps its size whatever the profile holds.
    const QFontMetrics fm(_avatar_display->font());
    _avatar_display->setText(fm.elidedText(shown.left(64), Qt::ElideRight, _avatar_display->width() - 8));
}

void UserTab::_set_avatar(const QString& value, int icon) {
    _avatar_value = value;
    _display_avatar(value);
    if (icon >= 0) _grid->set_selected(icon);
    // Written into the profile at once; a profile that cannot be written
    // keeps the change for this run only, silently.
    session_.settings().set_avatar(value.toStdString());
    STATUS_LOG().info("Avatar set to " + value.toStdString());
}

// --- screen-reader test -------------------------------------------------------------

void UserTab::_test_screen_reader() {
    if (_speaking) return;  // one test at a time
    _speaking = true;
    session_.set_status(QStringLiteral("🔊 Testing voice..."));
#ifdef TW_HAVE_TEXT_TO_SPEECH
    if (_use_library && !QTextToSpeech::availableEngines().isEmpty()) {
        auto* tts = new QTextToSpeech(this);
        _tts = tts;
        const QString wanted = _voice_box->currentText();
        if (wanted != QStringLiteral("Default")) {
            for (const QVoice& voice : tts->availableVoices()) {
                if (voice.name().toLower().contains(wanted.toLower())) {
                    tts->setVoice(voice);
                    break;
                }
            }
        }
        connect(tts, &QTextToSpeech::stateChanged, this, [this, tts](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Ready) {
                _speech_done(QStringLiteral("✅ Voice test complete (Qt TextToSpeech)"));
                tts->deleteLater();
            } else if (state == QTextToSpeech::Error) {
                tts->deleteLater();
                _speak_with_command();
            }
        });
        if (tts->state() == QTextToSpeech::Error) {
            tts->deleteLater();
            _speak_with_command();
            return;
        }
        tts->say(SPEECH_TEXT);
        return;
    }
#endif
    _speak_with_command();
}

void UserTab::_speak_with_command() {
    _tts = nullptr;
    // The program is started directly with its argument, never through a shell.
    auto* process = new QProcess(this);
    _speech = process;
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, process, [process] { process->kill(); });
    const QString label = QFileInfo(_speech_program).fileName();
    connect(process, &QProcess::started, this, [this, limit, label] {
        limit->start(SPEECH_LIMIT_MS);
        _speech_done(QStringLiteral("✅ Voice test complete (") + label + QStringLiteral(")"));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            _speech_done(
                QStringLiteral("⚠ TTS unavailable. Install a speech engine, for example: sudo apt "
                               "install espeak-ng espeak"));
        process->deleteLater();
    });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(_speech_program, {SPEECH_TEXT});
}

void UserTab::_speech_done(const QString& status) {
    if (!_speaking) return;
    _speaking = false;
    session_.set_status(status);
}

}  // namespace tw::app
