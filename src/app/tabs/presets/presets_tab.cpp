#include "app/tabs/presets/presets_tab.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/common/async.h"
#include "app/common/tab_page.h"
#include "app/session/app_session.h"
#include "app/session/settings_object.h"
#include "core/ai/adapters.h"
#include "core/crawler/presets.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"
#include "widgets/flat_button.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QPixmap draw_preset_icon(const std::string& id, const QColor& color, int size) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 48.0, size / 48.0);
    QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (id == "dnd_npcs") {  // two crossed swords
        for (int side : {1, -1}) {
            p.save();
            p.translate(24, 24);
            p.rotate(45 * side);
            p.drawLine(QPointF(0, -19), QPointF(0, 12));
            p.drawLine(QPointF(-6, 10), QPointF(6, 10));
            p.drawLine(QPointF(0, 12), QPointF(0, 18));
            p.restore();
        }
    } else if (id == "pokemon") {  // a lightning bolt
        p.setBrush(color);
        p.drawPolygon(QPolygonF({{28, 4}, {12, 27}, {23, 27}, {18, 44}, {36, 19}, {25, 19}}));
    } else if (id == "harry_potter") {  // a pointed hat with a star
        QPainterPath hat;
        hat.moveTo(10, 38);
        hat.lineTo(24, 6);
        hat.quadTo(30, 20, 38, 38);
        p.drawPath(hat);
        p.drawEllipse(QRectF(4, 35, 40, 8));
        p.setPen(QPen(color, 2));
        p.drawLine(QPointF(22, 24), QPointF(28, 24));
        p.drawLine(QPointF(25, 21), QPointF(25, 27));
    } else if (id == "skyrim") {  // snowy mountains
        p.drawPolyline(QPolygonF({{3, 40}, {17, 14}, {26, 28}, {33, 18}, {45, 40}, {3, 40}}));
        p.drawPolyline(QPolygonF({{12, 24}, {17, 20}, {21, 24}}));
    } else if (id == "fnaf") {  // a bear's face
        p.drawEllipse(QRectF(9, 12, 30, 28));
        p.drawEllipse(QRectF(6, 6, 11, 11));
        p.drawEllipse(QRectF(31, 6, 11, 11));
        p.setBrush(color);
        p.drawEllipse(QRectF(17, 21, 4, 4));
        p.drawEllipse(QRectF(27, 21, 4, 4));
        p.drawEllipse(QRectF(21, 29, 6, 4));
    } else if (id == "death_note") {  // a closed notebook
        p.drawRoundedRect(QRectF(11, 5, 28, 38), 3, 3);
        p.drawLine(QPointF(16, 5), QPointF(16, 43));
        p.drawLine(QPointF(21, 15), QPointF(34, 15));
        p.drawLine(QPointF(21, 21), QPointF(34, 21));
    } else if (id == "star_wars") {  // a rocket
        QPainterPath body;
        body.moveTo(24, 3);
        body.quadTo(35, 14, 33, 34);
        body.lineTo(15, 34);
        body.quadTo(13, 14, 24, 3);
        p.drawPath(body);
        p.drawEllipse(QRectF(20, 15, 8, 8));
        p.drawPolyline(QPolygonF({{15, 26}, {8, 36}, {15, 34}}));
        p.drawPolyline(QPolygonF({{33, 26}, {40, 36}, {33, 34}}));
        p.drawLine(QPointF(21, 39), QPointF(21, 44));
        p.drawLine(QPointF(27, 39), QPointF(27, 44));
    } else if (id == "silent_hill") {  // drifting fog
        for (int row = 0; row < 4; ++row) {
            QPainterPath wave;
            const double y = 10 + row * 9;
            const double shift = (row % 2) * 5;
            wave.moveTo(4 + shift, y);
            wave.cubicTo(12 + shift, y - 5, 18 + shift, y + 5, 26 + shift, y);
            wave.cubicTo(32 + shift, y - 4, 38, y + 3, 44, y);
            p.drawPath(wave);
        }
    } else {
        return {};
    }
    return pix;
}

PresetCard::PresetCard(QWidget* parent, const std::string& preset_id, std::function<void()> on_click)
    : QFrame(parent), _id(preset_id), _on_click(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("presetCard"));
    const crawler::WikiPreset* preset = crawler::find_preset(preset_id);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 10, 8, 10);
    col->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: transparent;"));
    const QPixmap pix = draw_preset_icon(preset_id, Theme::ACCENT, 48);
    if (!pix.isNull()) {
        icon->setPixmap(pix);
    } else {
        icon->setText(q(preset ? preset->emoji : std::string()));
        icon->setFont(Theme::FONT_EMOJI);
    }
    col->addWidget(icon);
    auto* name = ui::text_label(this, q(preset ? preset->label : preset_id), Theme::FONT, Theme::FG);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    col->addWidget(name);
    const QString host = q(preset ? crawler::url_host(preset->url) : std::string());
    auto* host_label = ui::text_label(this, QStringLiteral("🌐 ") + host, Theme::FONT_XS, Theme::FG_DIM);
    host_label->setAlignment(Qt::AlignCenter);
    host_label->setWordWrap(true);
    col->addWidget(host_label);
    ui::add_tooltip(
        this, QStringLiteral("Opens %1 in your browser.\nBrowse to a Category page, then\ncopy the URL to "
                             "Discover tab.")
                  .arg(host));
    _restyle();
}

void PresetCard::_restyle() {
    setStyleSheet(
        QStringLiteral("#presetCard { background: %1; border: 1px solid %2; }")
            .arg(Theme::hex(Theme::BG_INPUT), Theme::hex(_hovered ? Theme::ACCENT : Theme::BORDER)));
}

void PresetCard::enterEvent(QEnterEvent* event) {
    _hovered = true;
    _restyle();
    QFrame::enterEvent(event);
}

void PresetCard::leaveEvent(QEvent* event) {
    _hovered = false;
    _restyle();
    QFrame::leaveEvent(event);
}

void PresetCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _on_click) _on_click();
    QFrame::mousePressEvent(event);
}

PresetsTab::PresetsTab(AppSession& session, QWidget* parent) : QFrame(parent), _session(session) {
    open_url = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    QVBoxLayout* page =
        build_scrolling_tab_page(*this, QStringLiteral("presets"), QStringLiteral("presetsPage"));
    page->setContentsMargins(16, 16, 16, 16);
    page->addWidget(
        ui::text_label(this, QStringLiteral("📦 Fandom Presets"), Theme::FONT_HEADING, Theme::ACCENT));
    auto* intro = ui::text_label(
        this,
        QStringLiteral("Click a fandom to open its wiki in your browser. Browse to the category page, "
                       "portal page, or list page you want, then copy-paste the URL into the Discover "
                       "tab. Portal pages auto-detect characters, locations, items, etc."),
        Theme::FONT_SM, Theme::FG_DIM);
    page->addLayout(ui::wrapped_label_row(intro, 700));

    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    int i = 0;
    for (const auto& preset : crawler::PRESETS()) {
        const std::string id = preset.id;
        auto* card = new PresetCard(this, id, [this, id] { _apply_preset(id); });
        _cards.push_back(card);
        grid->addWidget(card, i / 4, i % 4);
        ++i;
    }
    for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
    page->addLayout(grid);

    page->addSpacing(12);
    auto* rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::BORDER)));
    page->addWidget(rule);
    page->addSpacing(12);
    page->addWidget(
        ui::text_label(this, QStringLiteral("🎲 Random Entry Generator"), Theme::FONT_LG_BOLD, Theme::ACCENT));
    page->addWidget(
        ui::text_label(this, QStringLiteral("Generate a random lorebook entry for testing or inspiration:"),
                       Theme::FONT_SM, Theme::FG_DIM));
    auto* row = new QHBoxLayout();
    _random_buttons[0] = new ui::FlatButton(
        this, QStringLiteral("👤 Random Character"), [this] { _generate_random("character"); }, false, 175,
        34);
    _random_buttons[1] = new ui::FlatButton(
        this, QStringLiteral("📍 Random Location"), [this] { _generate_random("location"); }, false, 175, 34);
    _random_buttons[2] = new ui::FlatButton(
        this, QStringLiteral("🎲 Surprise Me!"), [this] { _generate_random("surprise"); }, true, 140, 34);
    _random_buttons[0]->setObjectName(QStringLiteral("randomCharacterButton"));
    _random_buttons[1]->setObjectName(QStringLiteral("randomLocationButton"));
    _random_buttons[2]->setObjectName(QStringLiteral("surpriseMeButton"));
    for (auto* b : _random_buttons) row->addWidget(b);
    row->addStretch(1);
    page->addLayout(row);
    page->addStretch(1);
}

void PresetsTab::_apply_preset(const std::string& preset_id) {
    const crawler::WikiPreset* preset = crawler::find_preset(preset_id);
    if (!preset) return;
    _session.settings().set_writing_options(preset->voice, preset->detail, preset->perspective);
    const QUrl url(q(preset->url));
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) open_url(url);
    _session.set_status(QStringLiteral("🌐 Opened %1 - find a Category page, copy its URL to Discover tab")
                            .arg(q(preset->wiki_name)));
    STATUS_LOG().info("Preset '" + preset_id + "' \xE2\x86\x92 opened " + preset->url + " in browser");
}

void PresetsTab::_generate_random(const std::string& kind) {
    if (_generating) {
        _session.set_status(QStringLiteral("⚠ A random entry is already being generated"));
        return;
    }
    const EditorAiSettings settings = _session.editor_ai_settings();
    if (trim(settings.options.api_key).empty() || trim(settings.options.model).empty()) {
        _session.set_status(QStringLiteral("⚠ Configure AI provider first (API key + model)"));
        return;
    }
    ai::AiRequest request;
    request.api_key = settings.options.api_key;
    request.model = settings.options.model;
    request.base_url = settings.options.base_url;
    request.prompt = crawler::random_entry_prompt(kind, settings.options.tone);
    request.on_success = settings.options.on_success;
    request.on_failure = settings.options.on_failure;
    const std::string format = settings.options.api_format;
    _session.set_status(QStringLiteral("🎲 Generating random %1...").arg(q(kind)));
    _generating = true;
    run_async(
        this, [format, request] { return ai::call_with_format(format, request); },
        [this](Result<ai::AiAnswer> answer) {
            _generating = false;
            if (!answer) {
                _session.set_status(QStringLiteral("❌ ") + q(answer.error()));
                return;
            }
            const crawler::RandomAnswer parts = crawler::split_random_answer(answer->text);
            _session.document().change(QStringLiteral("Random entry"), [&](LorebookState& lore) {
                add_entry(lore.entries, lore.next_uid, crawler::build_random_entry(parts, crawl_date_now()));
            });
            _session.set_status(QStringLiteral("🎲 Created: ") + q(parts.title));
            _session.request_tab("editor");
        });
}

}  // namespace tw::app
