#pragma once
// The start of a GUI benchmark: HOME in a throwaway folder with an empty
// settings folder (removed at the end), the offscreen platform unless the
// environment names another, the application and the default theme.

#include <cstdlib>
#include <filesystem>

#include <QApplication>

#include "core/util/json_io.h"
#include "core/util/memory_policy.h"
#include "widgets/theme.h"

namespace tw::bench {

class GuiBench {
public:
    GuiBench(int& argc, char** argv) : _home(make_home()), _app(argc, argv) {
        ui::Theme::load(json::object());
    }
    ~GuiBench() { std::filesystem::remove_all(_home); }
    GuiBench(const GuiBench&) = delete;
    GuiBench& operator=(const GuiBench&) = delete;

    const std::filesystem::path& home() const { return _home; }

private:
    // Runs before the application exists, which reads the platform then.
    static std::filesystem::path make_home() {
        use_memory_policy();  // as the program does, before any thread starts
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        char tmpl[] = "/tmp/tw-bench-home-XXXXXX";
        const std::filesystem::path home = ::mkdtemp(tmpl);
        std::filesystem::create_directories(home / ".tomewright");
        ::setenv("HOME", home.c_str(), 1);
        return home;
    }

    std::filesystem::path _home;
    QApplication _app;
};

}  // namespace tw::bench
