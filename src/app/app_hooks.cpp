// Entry points of features that other parts of the program fill in: the
// shortcuts and timers of the shell call these.
#include "app/tomewright_app.h"

namespace tw::app {

bool TomewrightApp::save_project() {
    const QString path = project_path ? *project_path
                                      : prompts.save_path(this, QStringLiteral("Save Project"),
                                                          QStringLiteral("Tomewright Project (*.twproj)"));
    if (path.isEmpty()) return false;
    auto written = write_project(path);
    if (!written) {
        set_status(QStringLiteral("❌ Save failed: ") + QString::fromStdString(written.error()).left(60));
        return false;
    }
    project_path = path;
    project_modified = false;
    return true;
}

Result<void> TomewrightApp::write_project(const QString&) {
    return make_error("project files are not available yet");
}

void TomewrightApp::open_project() {}
void TomewrightApp::export_lorebook() {}
void TomewrightApp::open_command_palette() {}
void TomewrightApp::toggle_focus_mode() {}
void TomewrightApp::leave_focus_mode() {}
void TomewrightApp::_show_help() {}
void TomewrightApp::_save_backup() {}
void TomewrightApp::_start_tutorial() {}

}  // namespace tw::app
