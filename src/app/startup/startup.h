#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "core/util/json_io.h"

namespace tw {
class ProfileManager;
}

namespace tw::app {

// The application object: errors raised inside event handlers are written to
// the error stream and the event loop goes on.
class TomewrightApplication : public QApplication {
public:
    TomewrightApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Per-monitor DPI awareness. Qt 6 is per-monitor DPI aware on every
// platform already, so there is nothing left to ask for.
void enable_dpi_awareness();

// Whether a window system can be reached (a display, or a platform plugin
// chosen explicitly).
bool display_available();

// The crash text: "Tomewright crashed!", the error's type and message, and
// the stack trace where one was recorded.
std::string build_crash_text(const std::string& type_name, const std::string& message,
                             const std::string& stack_trace);
// The part of the crash text shown in the message box (its first 2000 characters).
std::string crash_box_text(const std::string& crash_text);
// The readable type name of an error.
std::string exception_type_name(const std::exception& e);
// Reports an error that escaped start-up or the event loop.
void handle_crash(const std::string& crash_text);

// An error raised by start-up itself; records the stack where it arose.
class StartupError : public std::runtime_error {
public:
    explicit StartupError(const std::string& message);
    const std::string& stack_trace() const { return trace_; }

private:
    std::string trace_;
};

class TomewrightApp;
struct LaunchResult;

// Starts the automatic backup of a persistent run: every `interval_ms` a
// backup is written when the lorebook holds at least one entry.
QTimer* arm_auto_backup(TomewrightApp* app, int interval_ms = 300000);

// Start-up before any window: the palette and fonts from the global
// settings, then the application-wide styles, so that the launcher is drawn
// with them like every later window.
void install_look(QApplication& app);

// Start-up after the launcher: records a persistent choice, tells the profile
// manager the mode and loads the profile, builds and shows the main window
// (deleted when closed), and arms the tutorial prompt and, in a persistent
// run, the automatic backup. Throws StartupError when the profile cannot be
// opened.
TomewrightApp* open_main_window(const LaunchResult& launch, ProfileManager& profiles);

// The project file named on the command line (the first argument that is not
// an option, as a file manager's "Open with" passes it), or none.
std::optional<QString> project_argument(const QStringList& arguments);
// Opens `path` in the main window once it is shown, as Ctrl+O would.
void open_project_argument(TomewrightApp* main_window, const QString& path);

// The whole start-up sequence and the event loop. Returns the exit status.
int run_tomewright(TomewrightApplication& app);

}  // namespace tw::app
