#include <cstdio>

#include "app/startup/startup.h"
#include "core/util/core_dumps.h"
#include "core/util/memory_policy.h"

int main(int argc, char** argv) {
    tw::disable_core_dumps();
    tw::use_memory_policy();
    if (!tw::app::display_available()) {
        std::fprintf(stderr,
                     "tomewright: no display found (set DISPLAY or WAYLAND_DISPLAY, or run under Xvfb)\n");
        return 1;
    }
    tw::app::TomewrightApplication app(argc, argv);
    try {
        return tw::app::run_tomewright(app);
    } catch (const tw::app::StartupError& e) {
        tw::app::handle_crash(tw::app::build_crash_text("StartupError", e.what(), e.stack_trace()));
    } catch (const std::exception& e) {
        tw::app::handle_crash(tw::app::build_crash_text(tw::app::exception_type_name(e), e.what(), {}));
    } catch (...) {
        tw::app::handle_crash(tw::app::build_crash_text("UnknownError", "an unknown error", {}));
    }
    return 1;
}
