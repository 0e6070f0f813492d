#include "widgets/theme.h"

#include <QFontDatabase>
#include <QStringList>

namespace tw::ui {

// Default palette (accent #a78bfa) until load() runs.
QColor Theme::BG{"#15131d"};
QColor Theme::BG_CARD{"#1d1b29"};
QColor Theme::BG_INPUT{"#1f1e2c"};
QColor Theme::BG_HOVER{"#262436"};
QColor Theme::BORDER{"#312f45"};
QColor Theme::FG{"#c8cad8"};
QColor Theme::FG_DIM{"#6b6e82"};
QColor Theme::FG_BRIGHT{"#e4e6f0"};
QColor Theme::ACCENT{"#a78bfa"};
QColor Theme::ACCENT_DIM{"#7c5cbf"};
QColor Theme::SUCCESS{"#6ee7b7"};
QColor Theme::ERROR{"#f87171"};
QColor Theme::WARNING{"#fbbf24"};
QFont Theme::FONT;
QFont Theme::FONT_SM;
QFont Theme::FONT_XS;
QFont Theme::FONT_LG;
QFont Theme::FONT_TITLE;
QFont Theme::FONT_MONO;
QFont Theme::FONT_SM_BOLD;
QFont Theme::FONT_BOLD;
QFont Theme::FONT_MD;
QFont Theme::FONT_MD_BOLD;
QFont Theme::FONT_LG_BOLD;
QFont Theme::FONT_HEADING;
QFont Theme::FONT_HEADING_LG;
QFont Theme::FONT_DISPLAY;
QFont Theme::FONT_EMOJI_SM;
QFont Theme::FONT_EMOJI;
QFont Theme::FONT_EMOJI_LG;
tw::Palette Theme::_palette = tw::palette_from_settings(tw::json());

namespace {

// The first of `wanted` that is installed, or the last of them.
QString first_installed(const QStringList& wanted) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive)) return family;
    }
    return wanted.back();
}

const QString& ui_family() {
    static const QString family =
        first_installed({"Segoe UI", "Noto Sans", "DejaVu Sans", "Liberation Sans", "Sans Serif"});
    return family;
}

const QString& emoji_family() {
    static const QString family = first_installed({"Segoe UI Emoji", "Noto Color Emoji"});
    return family;
}

const QString& mono_family() {
    static const QString family =
        first_installed({"Consolas", "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Monospace"});
    return family;
}

QColor qcolor(const std::string& hex) { return QColor(QString::fromStdString(hex)); }

}  // namespace

void Theme::load(const tw::json& global_settings) {
    set_palette(tw::palette_from_settings(global_settings));
    FONT = ui_font(10);
    FONT_SM = ui_font(9);
    FONT_XS = ui_font(8);
    FONT_LG = ui_font(12);
    FONT_TITLE = ui_font(16, true);
    FONT_MONO = mono_font(10);
    FONT_SM_BOLD = ui_font(9, true);
    FONT_BOLD = ui_font(10, true);
    FONT_MD = ui_font(11);
    FONT_MD_BOLD = ui_font(11, true);
    FONT_LG_BOLD = ui_font(12, true);
    FONT_HEADING = ui_font(14, true);
    FONT_HEADING_LG = ui_font(18, true);
    FONT_DISPLAY = ui_font(20, true);
    FONT_EMOJI_SM = emoji_font(18);
    FONT_EMOJI = emoji_font(24);
    FONT_EMOJI_LG = emoji_font(32);
}

void Theme::set_palette(const tw::Palette& p) {
    _palette = p;
    BG = qcolor(p.bg);
    BG_CARD = qcolor(p.bg_card);
    BG_INPUT = qcolor(p.bg_input);
    BG_HOVER = qcolor(p.bg_hover);
    BORDER = qcolor(p.border);
    FG = qcolor(p.fg);
    FG_DIM = qcolor(p.fg_dim);
    FG_BRIGHT = qcolor(p.fg_bright);
    ACCENT = qcolor(p.accent);
    ACCENT_DIM = qcolor(p.accent_dim);
    SUCCESS = qcolor(p.success);
    ERROR = qcolor(p.error);
    WARNING = qcolor(p.warning);
}

const tw::Palette& Theme::palette() { return _palette; }

QFont Theme::ui_font(int point_size, bool bold) {
    QFont font(ui_family(), point_size, bold ? QFont::Bold : QFont::Normal);
    font.setFamilies({ui_family(), emoji_family()});
    return font;
}

QFont Theme::emoji_font(int point_size) {
    QFont font(emoji_family(), point_size);
    font.setFamilies({emoji_family(), ui_family()});
    return font;
}

QFont Theme::mono_font(int point_size) {
    QFont font(mono_family(), point_size);
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({mono_family(), emoji_family()});
    return font;
}

QString Theme::hex(const QColor& color) { return color.name(QColor::HexRgb).toLower(); }

}  // namespace tw::ui
