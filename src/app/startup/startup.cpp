#include "app/startup/startup.h"

#include "app/common/keyring_store.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <typeinfo>

#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "app/common/assets.h"
#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/shell/tomewright_app.h"
#include "app/startup/startup_dialog.h"
#include "app/startup/tutorial_prompt.h"
#include "core/config/profile_manager.h"
#include "core/helpers/logs.h"
#include "core/util/utf8.h"
#include "widgets/kit_functions.h"
#include "widgets/theme.h"

namespace tw::app {

namespace {

std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string capture_stack() {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, n);
    std::string out = "Stack trace (most recent call first):";
    for (int i = 1; i < n; ++i) {
        out += "\n  ";
        out += symbols ? symbols[i] : "?";
    }
    std::free(symbols);
    return out;
}

}  // namespace

TomewrightApplication::TomewrightApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Tomewright"));
    setApplicationVersion(QStringLiteral(TW_VERSION));
}

bool TomewrightApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        std::cerr << "Error in event handler: " << demangle(typeid(e).name()) << ": " << e.what()
                  << std::endl;
    } catch (...) {
        std::cerr << "Error in event handler: unknown error" << std::endl;
    }
    return false;
}

std::string exception_type_name(const std::exception& e) { return demangle(typeid(e).name()); }

void enable_dpi_awareness() {}

bool display_available() {
    if (std::getenv("QT_QPA_PLATFORM")) return true;
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    return false;
}

StartupError::StartupError(const std::string& message)
    : std::runtime_error(message), trace_(capture_stack()) {}

std::string build_crash_text(const std::string& type_name, const std::string& message,
                             const std::string& stack_trace) {
    return "Tomewright crashed!\n\n" + type_name + ": " + message + "\n\n" +
           (stack_trace.empty() ? std::string("(no stack trace was recorded)") : stack_trace);
}

std::string crash_box_text(const std::string& crash_text) { return utf8_prefix(crash_text, 2000); }

void handle_crash(const std::string& crash_text) {
    std::cout << "\n[ERROR] " << crash_text << std::endl;
    try {
        if (QApplication::instance()) {
            QWidget hidden;
            QMessageBox::critical(&hidden, QStringLiteral("Tomewright Error"),
                                  QString::fromStdString(crash_box_text(crash_text)));
        }
    } catch (...) {
        // The text is on the console already; only the box could not be shown.
        std::cerr << "(the crash message box could not be shown)" << std::endl;
    }
    // Keep a console window open; without a terminal there is nobody to wait for.
    if (::isatty(STDIN_FILENO)) {
        std::cout << "\n[Press Enter to close]" << std::flush;
        std::string line;
        std::getline(std::cin, line);
    }
}

QTimer* arm_auto_backup(TomewrightApp* app, int interval_ms) {
    return app->session().backups().arm_auto_backup(interval_ms);
}

void install_look(QApplication& app) {
    ui::Theme::load(load_startup_settings());
    ui::setup_scrollbar_style(&app);
}

// How long the exit waits for background jobs still running.
constexpr int EXIT_WAIT_MS = 30000;

TomewrightApp* open_main_window(const LaunchResult& launch, ProfileManager& profiles) {
    // 4-6. Apply the mode.
    const std::string mode = launch.mode.empty() ? std::string("ephemeral") : launch.mode;
    const std::optional<std::string> profile = launch.profile;
    if (mode == "persistent") {
        // Remembering the last start is a convenience for the launcher; a
        // settings file that cannot be written shows nothing.
        (void)update_startup_settings([&](json& s) {
            s["last_mode"] = "persistent";
            s["last_profile"] = profile ? json(*profile) : json(nullptr);
        });
    }
    profiles.set_ephemeral_mode(mode == "ephemeral");
    if (mode == "persistent" && profile) {
        auto loaded = profiles.load_profile(*profile);
        if (!loaded) throw StartupError("Cannot open the profile '" + *profile + "': " + loaded.error());
    }
    const bool profile_open_elsewhere = mode == "persistent" && profile && !profiles.claim_profile(*profile);

    // 7-8. Main window and the application object. API keys live in the
    // desktop's keyring when one answers.
    KeyService::set_secret_store_factory([] { return make_keyring_store(); });
    auto* main_window = new TomewrightApp(mode, profile, &profiles);
    main_window->setAttribute(Qt::WA_DeleteOnClose);
    main_window->show();

    // 9. Tutorial prompt.
    if (should_offer_tutorial(load_startup_settings(), mode == "persistent", profile)) {
        QTimer::singleShot(500, main_window, [main_window] {
            TutorialPrompt prompt(main_window);
            prompt.exec();
        });
    }

    // The author's note and the disclaimer, until acknowledged.
    main_window->arm_first_run_notices();

    if (profile_open_elsewhere) {
        // Both windows would save the same profile file: this one is told
        // that its saves may be refused once the other has saved.
        const QString name = QString::fromStdString(*profile);
        QTimer::singleShot(0, main_window, [main_window, name] {
            AppSession& session = main_window->session();
            session.set_status(QStringLiteral("⚠ Profile '%1' is open in another window").arg(name));
            session.prompts.tell(main_window, QStringLiteral("Profile Open Elsewhere"),
                                 QStringLiteral("The profile '%1' is already open in another Tomewright "
                                                "window.\n\nSettings saved in one window are not seen by "
                                                "the other, and a save over a profile the other window "
                                                "changed is refused. Close one of the windows to avoid "
                                                "this.")
                                     .arg(name),
                                 QMessageBox::Warning);
        });
    }

    // 10. Automatic backup every five minutes in persistent runs.
    if (mode == "persistent" && profile) arm_auto_backup(main_window);
    return main_window;
}

std::optional<QString> project_argument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a.isEmpty() || a.startsWith(QLatin1Char('-'))) continue;
        return a;
    }
    return std::nullopt;
}

void open_project_argument(TomewrightApp* main_window, const QString& path) {
    const QPointer<TomewrightApp> window(main_window);
    QTimer::singleShot(0, main_window, [window, path] {
        if (window) (void)window->session()._load_project_file(QFileInfo(path).absoluteFilePath());
    });
}

int run_tomewright(TomewrightApplication& app) {
    // 1. Screen, palette and the application-wide styles, before any window.
    enable_dpi_awareness();
    ProfileManager& profiles = profile_manager();
    install_look(app);

    // 2. Hidden parent of the launcher.
    auto hidden = std::make_unique<QWidget>();
    if (const QString ico = find_asset(QStringLiteral("app_icon.ico")); !ico.isEmpty()) {
        hidden->setWindowIcon(QIcon(ico));
    }

    // 3. Launcher, or the remembered choice.
    const std::optional<LaunchResult> launch = show_startup_dialog(profiles, hidden.get());
    if (!launch) return 0;
    hidden.reset();

    // 4-10.
    TomewrightApp* main_window = open_main_window(*launch, profiles);
    if (const auto path = project_argument(QCoreApplication::arguments()))
        open_project_argument(main_window, *path);

    // For start-up measurements: end the process as soon as the window has
    // been painted once (nothing is saved in such a run).
    if (std::getenv("TW_EXIT_WHEN_SHOWN")) {
        struct ExitOnFirstPaint : QObject {
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    std::fflush(nullptr);
                    std::_Exit(0);
                }
                return false;
            }
        };
        main_window->installEventFilter(new ExitOnFirstPaint);
    }

    // 11. Event loop until the main window is gone; then the workers still
    // running are waited for (their results go nowhere). A worker stuck in a
    // read that never returns (a network folder gone silent) does not keep
    // the program from exiting: every file it may be writing is written
    // atomically, so leaving it mid-way loses nothing on disk.
    const int status = QApplication::exec();
    if (!wait_for_workers_for(EXIT_WAIT_MS)) {
        std::fprintf(stderr, "tomewright: a background job did not finish; exiting without it\n");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace tw::app
