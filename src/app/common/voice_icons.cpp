#include "app/common/voice_icons.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

const std::vector<VoiceStyle>& VOICE_STYLES() {
    static const std::vector<VoiceStyle> styles = {
        {"Neutral", "💬", "Balanced, wiki-like", "neutral.png"},
        {"Serious", "🦉", "Grounded, dramatic", "serious.png"},
        {"Deadpan", "💀", "Dry humor, understated", "deadpan.png"},
        {"Comedic", "🎭", "Playful, witty", "comedic.png"},
        {"Dramatic", "🎭", "Theatrical, emotional", "dramatic.png"},
        {"Lyrical", "✒️", "Poetic, flowing", "lyrical.png"},
        {"Narrative", "📖", "Storyteller voice", "narrative.png"},
        {"Murkwell", "✨", "Exhausted but opinionated", "murkwell.png"},
    };
    return styles;
}

QString voice_fallback_emoji(const QString& voice) {
    for (const auto& v : VOICE_STYLES())
        if (v.name == voice) return v.emoji;
    return QStringLiteral("💬");
}

QPixmap load_voice_icon(const QStringList& dirs, const QString& voice) {
    QString file;
    for (const auto& v : VOICE_STYLES())
        if (v.name == voice) file = v.file;
    if (file.isEmpty()) return {};
    for (const QString& dir : dirs) {
        const QString path = QDir(dir).filePath(file);
        if (!QFileInfo(path).isFile()) continue;
        const QImage image = ui::read_png(path);
        if (image.isNull()) continue;
        return QPixmap::fromImage(
            image.scaled(VOICE_ICON_SIZE, VOICE_ICON_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return {};
}

QMap<QString, QPixmap> load_voice_icons(const QStringList& dirs) {
    QMap<QString, QPixmap> icons;
    for (const auto& v : VOICE_STYLES()) {
        if (QPixmap icon = load_voice_icon(dirs, v.name); !icon.isNull()) icons.insert(v.name, icon);
    }
    return icons;
}

namespace {

QString card_sheet(const QString& name, int ring, const QColor& color) {
    return QStringLiteral("#%1 { background: %2; border: %3px solid %4; }")
        .arg(name, Theme::hex(Theme::BG_CARD))
        .arg(ring)
        .arg(Theme::hex(color));
}

}  // namespace

VoicePickerDialog::VoicePickerDialog(QWidget* parent, const QString& current,
                                     const QMap<QString, QPixmap>& icons,
                                     std::function<void(const QString&)> on_choose)
    : QDialog(parent), _on_choose(std::move(on_choose)) {
    setWindowTitle(QStringLiteral("🎨 Choose Voice Style"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setObjectName("voicePicker");
    setStyleSheet(QStringLiteral("#voicePicker { background: %1; }").arg(Theme::hex(Theme::BG)));
    setFixedSize(700, 820);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 24);
    layout->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("🎨 Voice Style"), this);
    header->setFont(Theme::FONT_HEADING_LG);
    header->setAlignment(Qt::AlignHCenter);
    header->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::ACCENT)));
    layout->addWidget(header);
    layout->addSpacing(8);
    auto* sub = new QLabel(QStringLiteral("Choose a narrative voice for AI-generated content"), this);
    sub->setFont(Theme::FONT);
    sub->setAlignment(Qt::AlignHCenter);
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hex(Theme::FG_DIM)));
    layout->addWidget(sub);
    layout->addSpacing(12);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(Theme::hex(Theme::BG)));
    auto* grid_host = new QWidget(scroll);
    grid_host->setObjectName("voiceGrid");
    grid_host->setStyleSheet(QStringLiteral("#voiceGrid { background: %1; }").arg(Theme::hex(Theme::BG)));
    grid_host->setFixedWidth(670);
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(20);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int i = 0;
    for (const auto& v : VOICE_STYLES()) {
        auto* card = new QFrame(grid_host);
        const QString id = QStringLiteral("voiceCard%1").arg(i);
        card->setObjectName(id);
        card->setCursor(Qt::PointingHandCursor);
        const bool chosen = v.name == current;
        _rings.insert(v.name, chosen ? 2 : 1);
        card->setStyleSheet(card_sheet(id, chosen ? 2 : 1, chosen ? Theme::ACCENT : Theme::BORDER));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 16, 16, 16);
        inner->setSpacing(0);
        auto* picture = new QLabel(card);
        if (icons.contains(v.name)) {
            picture->setPixmap(icons.value(v.name));
        } else {
            picture->setText(v.emoji);
            picture->setFont(Theme::FONT_EMOJI_LG);
            picture->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::hex(Theme::ACCENT)));
        }
        picture->setStyleSheet(picture->styleSheet() + QStringLiteral(" border: none;"));
        inner->addWidget(picture);
        inner->addSpacing(6);
        auto* name = new QLabel(v.name, card);
        name->setFont(Theme::FONT_LG_BOLD);
        name->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::hex(Theme::FG_BRIGHT)));
        inner->addWidget(name);
        inner->addSpacing(2);
        auto* description = new QLabel(v.description, card);
        description->setFont(Theme::FONT);
        description->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(Theme::hex(Theme::FG_DIM)));
        inner->addWidget(description);
        for (QWidget* w : {static_cast<QWidget*>(card), static_cast<QWidget*>(picture),
                           static_cast<QWidget*>(name), static_cast<QWidget*>(description)}) {
            w->setProperty("twVoice", v.name);
            w->installEventFilter(this);
        }
        grid->addWidget(card, i / 2, i % 2);
        _cards.insert(v.name, card);
        ++i;
    }
    scroll->setWidget(grid_host);
    auto* scroll_row = new QHBoxLayout();
    scroll_row->setContentsMargins(10, 0, 0, 0);
    scroll_row->addWidget(scroll);
    layout->addLayout(scroll_row, 1);
    layout->addSpacing(16);
    auto* cancel = new ui::FlatButton(
        this, QStringLiteral("Cancel"), [this] { close(); }, false, 120, 38);
    cancel->setObjectName("voiceCancel");
    cancel->setFixedSize(120, 38);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    ui::center_window(this, parent ? parent->window() : nullptr, 700, 820);
}

void VoicePickerDialog::choose(const QString& voice) {
    if (_on_choose) _on_choose(voice);
    close();
}

QWidget* VoicePickerDialog::card(const QString& voice) const { return _cards.value(voice, nullptr); }

int VoicePickerDialog::ring_width(const QString& voice) const { return _rings.value(voice, 0); }

bool VoicePickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QVariant voice = watched->property("twVoice");
        if (voice.isValid()) {
            choose(voice.toString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace tw::app
