// The settings panel: provider pictures, provider pages and the voice row.
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/assets.h"
#include "app/common/voice_icons.h"
#include "app/settings_panel/settings_panel.h"
#include "app/settings_panel/settings_panel_parts.h"
#include "core/ai/providers.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

using ui::Theme;

namespace {

constexpr int CAT_SIZE = 50;

QWidget* picture_cell(QWidget* parent, QLabel* picture, const QString& caption) {
    auto* cell = new QWidget(parent);
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    picture->setAlignment(Qt::AlignCenter);
    picture->setCursor(Qt::PointingHandCursor);
    picture->setMinimumSize(CAT_SIZE, CAT_SIZE);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(panel_label(cell, caption, Theme::FONT_XS, Theme::FG_DIM), 0, Qt::AlignHCenter);
    return cell;
}

}  // namespace

QImage tint_dark_drawing(const QImage& source, const QColor& accent) {
    QImage img = source.convertToFormat(QImage::Format_RGBA8888);
    const int ar = accent.red(), ag = accent.green(), ab = accent.blue();
    for (int y = 0; y < img.height(); ++y) {
        uchar* px = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x, px += 4) {
            const double lum = (0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2]) / 255.0;
            const int alpha = px[3];
            if (lum < 0.75 && alpha > 30) {
                const double k = 1.0 - lum;
                px[0] = static_cast<uchar>(static_cast<int>(ar * k));
                px[1] = static_cast<uchar>(static_cast<int>(ag * k));
                px[2] = static_cast<uchar>(static_cast<int>(ab * k));
                px[3] = static_cast<uchar>(std::min(255, static_cast<int>(alpha * k * 1.5)));
            } else {
                px[0] = px[1] = px[2] = px[3] = 0;
            }
        }
    }
    return img;
}

QWidget* SettingsPanel::_build_picture_row(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    models_label = new TintedPictureLabel(row, [this] { _load_cat_images(); });
    models_label->setObjectName("modelsPicture");
    pricing_label = new TintedPictureLabel(row, [this] { _load_cat_images(); });
    pricing_label->setObjectName("pricingPicture");
    layout->addStretch(1);
    layout->addWidget(picture_cell(row, models_label, QStringLiteral("Models")));
    layout->addWidget(picture_cell(row, pricing_label, QStringLiteral("Pricing")));
    layout->addStretch(1);
    models_label->installEventFilter(this);
    pricing_label->installEventFilter(this);
    ui::add_tooltip(models_label, QStringLiteral("🌐 Opens AI model info\nin your browser"));
    ui::add_tooltip(pricing_label, QStringLiteral("🌐 Opens pricing page\nin your browser"));
    _load_cat_images();
    return row;
}

void SettingsPanel::_load_cat_images() {
    models_cat_img = QImage();
    pricing_cat_img = QImage();
    for (const QString& dir : get_asset_dirs()) {
        if (!QFileInfo(dir).isDir()) continue;
        auto load = [&dir](const char* file, QImage& out) {
            if (!out.isNull()) return;
            const QString path = QDir(dir).filePath(QString::fromLatin1(file));
            if (!QFileInfo(path).isFile()) return;
            const QImage image = ui::read_png(path);
            if (image.isNull()) return;
            out = tint_dark_drawing(
                image.scaled(CAT_SIZE, CAT_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                Theme::ACCENT);
        };
        load("cat_models.png", models_cat_img);
        load("cat_pricing.png", pricing_cat_img);
        if (has_cat_images()) break;
    }
    auto show = [](QLabel* label, const QImage& image, const QString& emoji, const QColor& color) {
        if (!image.isNull()) {
            label->setText(QString());
            label->setPixmap(QPixmap::fromImage(image));
            label->setStyleSheet(QStringLiteral("background: transparent;"));
        } else {
            label->setPixmap(QPixmap());
            label->setText(emoji);
            label->setFont(Theme::FONT_EMOJI);
            label->setStyleSheet(
                QStringLiteral("color: %1; background: transparent;").arg(Theme::hex(color)));
        }
    };
    show(models_label, models_cat_img, QStringLiteral("🐱"), Theme::ACCENT_DIM);
    show(pricing_label, pricing_cat_img, QStringLiteral("💰"), Theme::ACCENT);
}

void SettingsPanel::_open_url(const std::optional<std::string>& url) {
    if (!url || url->empty()) return;
    const QString address = QString::fromStdString(*url);
    if (_url_opener) _url_opener(address);
    else QDesktopServices::openUrl(QUrl(address));
}

void SettingsPanel::_open_models_url() { _open_url(ai::find_provider(_values().provider).models_url); }

void SettingsPanel::_open_pricing_url() { _open_url(ai::find_provider(_values().provider).pricing_url); }

// --- voice row --------------------------------------------------------------------

QPixmap SettingsPanel::_voice_icon(const QString& voice) {
    if (!_voice_icons_tried.contains(voice)) {
        _voice_icons_tried.insert(voice);
        if (QPixmap icon = load_voice_icon(get_asset_dirs(), voice); !icon.isNull())
            _voice_icons.insert(voice, icon);
    }
    return _voice_icons.value(voice);
}

void SettingsPanel::_update_voice_icon() {
    const QString voice = tone_var->currentText();
    if (const QPixmap icon = _voice_icon(voice); !icon.isNull()) {
        voice_icon_label->setText(QString());
        voice_icon_label->setPixmap(icon);
    } else {
        voice_icon_label->setPixmap(QPixmap());
        voice_icon_label->setText(voice_fallback_emoji(voice));
    }
}

void SettingsPanel::_on_voice_change() { _update_voice_icon(); }

void SettingsPanel::_show_voice_picker() {
    if (_voice_picker) {
        _voice_picker->raise();
        return;
    }
    for (const auto& v : VOICE_STYLES()) _voice_icon(v.name);
    _voice_picker =
        new VoicePickerDialog(window(), tone_var->currentText(), _voice_icons, [this](const QString& voice) {
            tone_var->setCurrentText(voice);
            _update_voice_icon();
        });
    _voice_picker->show();
}

}  // namespace tw::app
