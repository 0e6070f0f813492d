#pragma once

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProcess;
class QSlider;
class QVBoxLayout;

namespace tw::ui {
class FlatEntry;
}

namespace tw::app {

class AppSession;
class AccentPicker;
class AvatarGrid;

// The User tab: the profile avatar, the project chest, mode and profile, the
// accent colour, interface preferences, the activity statistics of
// persistent runs and accessibility.
class UserTab : public QFrame {
    Q_OBJECT

public:
    UserTab(AppSession& session, QWidget* parent);
    ~UserTab() override;

    // --- avatar ---
    void _display_avatar(const QString& value);
    // Stores the avatar (map, and the profile in a persistent run); `icon`
    // is the grid index of the chosen icon, -1 for none.
    void _set_avatar(const QString& value, int icon = -1);
    void _refresh_avatar_icons();
    const QString& avatar_value() const { return _avatar_value; }
    QLabel* avatar_display() const { return _avatar_display; }
    QWidget* avatar_grid() const;
    QLabel* profile_name_label() const { return _profile_label; }

    // --- chest ---
    QListWidget* chest_list() const { return _chest_list; }
    QLabel* chest_status() const { return _chest_status; }
    void _refresh_project_chest();

    // --- look and preferences ---
    AccentPicker* accent_picker() const { return _picker; }
    QCheckBox* status_log_box() const { return status_log_box_; }
    QCheckBox* health_dots_box() const { return _health_box; }
    QCheckBox* sound_box() const { return sound_box_; }
    QSlider* volume_slider() const { return volume_slider_; }
    QComboBox* font_family_box() const { return _font_family_var; }
    QComboBox* font_size_box() const { return _font_size_var; }
    void _apply_font_settings();
    // "Show tooltips:": "always", "hover" (at every start) or "never", applied
    // to every tooltip of the program at once.
    QString tooltips_var = QStringLiteral("hover");
    void set_tooltips(const QString& mode);

    // --- activity ---
    // The activity display; nullptr in ephemeral runs.
    QFrame* activity_display() const { return activity_display_; }
    void draw_activity_rows();
    QStringList activity_texts() const;
    void refresh_mode_line();
    void _refresh_activity_stats();
    void _reset_activity_stats();

    // --- accessibility ---
    QComboBox* voice_box() const { return _voice_box; }
    void _test_screen_reader();
    // Whether the test tries Qt's speech library first, and the command it
    // starts otherwise ("espeak"; tests point it elsewhere).
    void set_speech_engines(bool library, const QString& program) {
        _use_library = library;
        _speech_program = program;
    }
    QStringList content_filters() const;

private:
    void build_avatar_group(QVBoxLayout* page);
    void build_chest_group(QVBoxLayout* page);
    void build_mode_group(QVBoxLayout* page);
    void build_theme_group(QVBoxLayout* page);
    void build_preferences_group(QVBoxLayout* page);
    void build_activity_group(QVBoxLayout* page);
    void build_accessibility_group(QVBoxLayout* page);
    // Shows the avatar of the settings ("🐱" when the profile has none).
    void _reload_avatar();
    void _speak_with_command();
    void _speech_done(const QString& status);
    int _chest_selection() const;

    AppSession& session_;
    // avatar
    QString _avatar_value;
    QImage _avatar_picture;
    QLabel* _avatar_display = nullptr;
    QLabel* _profile_label = nullptr;
    AvatarGrid* _grid = nullptr;
    // chest
    QListWidget* _chest_list = nullptr;
    QLabel* _chest_status = nullptr;
    // look and preferences
    AccentPicker* _picker = nullptr;
    QLabel* mode_line_ = nullptr;
    QCheckBox* status_log_box_ = nullptr;
    QCheckBox* _health_box = nullptr;
    QCheckBox* sound_box_ = nullptr;
    QSlider* volume_slider_ = nullptr;
    QComboBox* _font_family_var = nullptr;
    QComboBox* _font_size_var = nullptr;
    QFrame* activity_display_ = nullptr;
    // accessibility
    QComboBox* _voice_box = nullptr;
    std::vector<QCheckBox*> _content_filters;
    QCheckBox* _content_filter_var = nullptr;
    ui::FlatEntry* _custom_filter_entry = nullptr;
    QString _speech_program = QStringLiteral("espeak");
    QPointer<QProcess> _speech;
    QObject* _tts = nullptr;
    bool _speaking = false;
    bool _use_library = true;
};

}  // namespace tw::app
