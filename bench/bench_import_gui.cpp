// The Import and Treatise tabs on large input, measured as the user sees
// it. A 5 MB EPUB and a 5 MB PDF of text loaded by the Treatise tab: time to
// the preview shown, and the longest the user-interface thread went without
// serving its event loop meanwhile (goal: no stall over 50 ms). A
// 10,000-entry lorebook imported through the Import tab: time from the import
// to the Editor tab's list painted, against opening a project of the same
// entries (goal: at most 1 s and at most 1.5 times the open). Opening that
// project over a loaded 10,000-entry book: read, parsed and installed on the
// user-interface thread (as the window once did) against "📂 Open" as it is,
// which reads on a worker: longest stall and time to the list painted, side
// by side, and the editor list's rebuild on its own.
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QSignalBlocker>
#include <QTimer>

#include "app/common/async.h"
#include "app/session/app_session.h"
#include "app/tabs/editor/editor_tab.h"
#include "app/tabs/import/import_tab.h"
#include "app/tabs/treatise/treatise_tab.h"
#include "bench_support.h"
#include "core/config/profile_manager.h"
#include "core/formats/export_schemas.h"
#include "core/formats/json_text.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/util/fs.h"
#include "core/util/memory_policy.h"
#include "support/lore_fill.h"
#include "widgets/theme.h"

using namespace tw;
using namespace tw::app;
using Ms = std::chrono::duration<double, std::milli>;
namespace fs = std::filesystem;

namespace {

class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Measures the longest gap between ticks of a 2 ms timer: how long the
// event loop was kept from running.
class StallWatch {
public:
    StallWatch() {
        _timer.setInterval(2);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
    }
    void start() {
        _longest = 0;
        _clock.start();
        _last = 0;
        _timer.start();
    }
    double stop_ms() {
        _timer.stop();
        return static_cast<double>(std::max(_longest, _clock.nsecsElapsed() - _last)) / 1e6;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0, _longest = 0;
};

std::string prose(std::size_t bytes, unsigned seed) {
    static const char* const WORDS[] = {"the",   "tide",  "lantern", "keeper", "walked", "along",
                                        "salt",  "road",  "under",   "grey",   "sky",    "where",
                                        "gulls", "cried", "over",    "ferry"};
    std::string out;
    unsigned x = seed;
    while (out.size() < bytes) {
        x = x * 1103515245u + 12345u;
        out += WORDS[(x >> 16) % 16];
        out += ((x >> 8) % 13 == 0) ? ".\n" : " ";
    }
    return out;
}

void write_epub(const fs::path& path, std::size_t bytes) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static std::vector<std::string> keep;  // libzip reads the buffers at close
    keep.clear();
    keep.push_back("application/epub+zip");
    zip_file_add(z, "mimetype", zip_source_buffer(z, keep.back().data(), keep.back().size(), 0),
                 ZIP_FL_OVERWRITE);
    const std::size_t chapters = 50;
    for (std::size_t i = 0; i < chapters; ++i) {
        keep.push_back("<html><head><style>p{margin:0}</style></head><body><h1>Chapter " + std::to_string(i) +
                       "</h1><p>" + prose(bytes / chapters, static_cast<unsigned>(i)) + "</p></body></html>");
        const std::string name = "OEBPS/ch" + std::to_string(i) + ".xhtml";
        zip_file_add(z, name.c_str(), zip_source_buffer(z, keep.back().data(), keep.back().size(), 0),
                     ZIP_FL_OVERWRITE);
    }
    zip_close(z);
}

// A PDF of text pages (uncompressed content streams, one font).
void write_pdf(const fs::path& path, std::size_t bytes) {
    const std::string text = prose(bytes, 7);
    std::vector<std::string> pages;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string stream = "BT /F1 9 Tf 40 800 Td 11 TL\n";
        for (int line = 0; line < 70 && pos < text.size(); ++line) {
            std::string l = text.substr(pos, 90);
            pos += l.size();
            for (char& c : l)
                if (c == '(' || c == ')' || c == '\\' || c == '\n') c = ' ';
            stream += "(" + l + ") '\n";
        }
        pages.push_back(stream + "ET");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto obj = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::size_t n = pages.size();
    // 1 catalog, 2 pages, 3 font, then page/content pairs.
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    obj("<< /Type /Pages /Count " + std::to_string(n) + " /Kids [" + kids + "] >>");
    obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < n; ++i) {
        obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents " +
            std::to_string(5 + 2 * i) + " 0 R >>");
        obj("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" + pages[i] + "\nendstream");
    }
    const std::size_t xref = out.size();
    char line[32];
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << out;
}

struct LoadFigures {
    double to_preview = 0, stall = 0;
};

LoadFigures time_load(AppSession& session, const fs::path& file) {
    TreatiseTab tab(session, nullptr);
    tab.resize(1000, 800);
    tab.show();
    QCoreApplication::processEvents();
    StallWatch stalls;
    bool done = false;
    QObject::connect(&tab, &TreatiseTab::load_finished, [&] { done = true; });
    const auto t0 = std::chrono::steady_clock::now();
    stalls.start();
    tab.load_path(QString::fromStdString(file.string()));
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();  // the preview painted
    LoadFigures f;
    f.to_preview = Ms(std::chrono::steady_clock::now() - t0).count();
    f.stall = stalls.stop_ms();
    if (!tab.status_text().startsWith(QStringLiteral("Loaded: ")))
        std::fprintf(stderr, "load failed: %s\n", qPrintable(tab.status_text()));
    return f;
}

void until_painted(PaintWatch& watch) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!watch.painted && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

int main(int argc, char** argv) {
    tw::use_memory_policy();  // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    char home_template[] = "/tmp/tw_bench_import_XXXXXX";
    const char* home = ::mkdtemp(home_template);
    if (!home) return 1;
    qputenv("HOME", home);
    QApplication app(argc, argv);
    ui::Theme::load(json::object());
    const fs::path dir(home);
    ProfileManager profiles(dir / ".tomewright");
    AppSession session("ephemeral", std::nullopt, profiles, AppPrompts{});

    const std::size_t FIVE_MB = 5u * 1024 * 1024;
    write_epub(dir / "book.epub", FIVE_MB);
    write_pdf(dir / "book.pdf", FIVE_MB);
    const int runs = 3;
    // "import", "load" or "open" as the argument runs only that part (for
    // profiling).
    const std::string only = argc > 1 ? argv[1] : "";
    for (const char* name : {"book.epub", "book.pdf"}) {
        if (only == "import" || only == "open") break;
        LoadFigures best{1e9, 1e9};
        for (int i = 0; i < runs; ++i) {
            const LoadFigures f = time_load(session, dir / name);
            best.to_preview = std::min(best.to_preview, f.to_preview);
            best.stall = std::min(best.stall, f.stall);
        }
        std::printf(
            "Treatise load of a %.1f MB %s: %.0f ms to the preview, longest UI stall %.1f ms (goal <= 50)\n",
            static_cast<double>(fs::file_size(dir / name)) / 1048576.0, fs::path(name).extension().c_str(),
            best.to_preview, best.stall);
    }

    // The same 10,000 entries as a world file and as a project.
    const Lorebook book = bench::realistic_lorebook(10000, 3);
    const json world = build_export_data(book, ExportSchema::SillyTavernV2);
    (void)atomic_write_file(dir / "world.json", formats::to_json_text(world, false, 2));
    ProjectData project;
    project.entries = book;
    project.next_uid = 10000;
    (void)save_project_file(dir / "world.twproj", project);

    double import_ms = 1e9, open_ms = 1e9, stall_ms = 1e9;
    for (int i = 0; i < (only == "load" || only == "open" ? 0 : runs); ++i) {
        test::set_lore(session.document(), LorebookState{});
        EditorTab editor(session, nullptr);
        editor.resize(1100, 720);
        editor.show();
        ImportTab tab(session, nullptr);
        PaintWatch watch;
        editor.list_view()->viewport()->installEventFilter(&watch);
        QCoreApplication::processEvents();
        bool done = false;
        QObject::connect(&tab, &ImportTab::import_finished, [&] { done = true; });
        StallWatch stalls;
        watch.painted = false;
        auto t0 = std::chrono::steady_clock::now();
        stalls.start();
        tab.load_lorebook_path(QString::fromStdString((dir / "world.json").string()));
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        watch.painted = false;
        until_painted(watch);
        import_ms = std::min(import_ms, Ms(std::chrono::steady_clock::now() - t0).count());
        stall_ms = std::min(stall_ms, stalls.stop_ms());
        if (session.document().entries().size() != 10000)
            std::fprintf(stderr, "import gave %zu entries\n", session.document().entries().size());

        // Opening the project as "📂 Open" does, to the list painted.
        test::set_lore(session.document(), LorebookState{});
        QCoreApplication::processEvents();
        watch.painted = false;
        t0 = std::chrono::steady_clock::now();
        auto loaded = load_project_file(dir / "world.twproj");
        test::set_lore(session.document(), state_from_project(*loaded));
        until_painted(watch);
        open_ms = std::min(open_ms, Ms(std::chrono::steady_clock::now() - t0).count());
    }
    if (only == "" || only == "open") {
        EditorTab editor(session, nullptr);
        editor.resize(1100, 720);
        editor.show();
        PaintWatch watch;
        editor.list_view()->viewport()->installEventFilter(&watch);
        const QString project = QString::fromStdString((dir / "world.twproj").string());
        // The book open before each measured open: the same entries read anew.
        auto previous_book = [&] {
            session._replace_project(state_from_project(*load_project_file(dir / "world.twproj")),
                                     std::nullopt);
            QCoreApplication::processEvents();
            wait_for_workers();
            QCoreApplication::processEvents();
        };
        struct OpenFigures {
            double to_painted = 1e9, stall = 1e9;
        };
        OpenFigures ui_thread, worker;
        double rebuild_ms = 1e9;
        for (int i = 0; i < runs; ++i) {
            // Read, parsed and installed on the user-interface thread.
            previous_book();
            StallWatch stalls;
            watch.painted = false;
            auto t0 = std::chrono::steady_clock::now();
            stalls.start();
            QTimer::singleShot(0, [&] {
                auto loaded = load_project_file(dir / "world.twproj");
                session.document().replace(state_from_project(*loaded), project);
            });
            until_painted(watch);
            ui_thread.to_painted =
                std::min(ui_thread.to_painted, Ms(std::chrono::steady_clock::now() - t0).count());
            ui_thread.stall = std::min(ui_thread.stall, stalls.stop_ms());

            // "📂 Open" as the window does it.
            previous_book();
            bool loaded = false;
            auto conn = QObject::connect(&session, &AppSession::lorebook_loaded, [&] { loaded = true; });
            watch.painted = false;
            t0 = std::chrono::steady_clock::now();
            stalls.start();
            session.open_project_file(project);
            while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            until_painted(watch);
            worker.to_painted =
                std::min(worker.to_painted, Ms(std::chrono::steady_clock::now() - t0).count());
            worker.stall = std::min(worker.stall, stalls.stop_ms());
            QObject::disconnect(conn);
            if (session.document().entries().size() != 10000)
                std::fprintf(stderr, "open gave %zu entries\n", session.document().entries().size());

            // The editor list's rebuild over a book it has not listed yet.
            previous_book();
            {
                // Installed without a signal, so the list has not followed yet.
                const QSignalBlocker quiet(&session.document());
                test::set_lore(session.document(),
                               state_from_project(*load_project_file(dir / "world.twproj")));
            }
            wait_for_workers();  // the outgoing book is freed before the timing
            t0 = std::chrono::steady_clock::now();
            editor._refresh_editor();
            rebuild_ms = std::min(rebuild_ms, Ms(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf(
            "Project open of 10,000 entries over a loaded book, to the list painted: UI thread %.0f ms, "
            "worker %.0f ms; longest UI stall: UI thread %.1f ms, worker %.1f ms (goal <= 50)\n",
            ui_thread.to_painted, worker.to_painted, ui_thread.stall, worker.stall);
        std::printf("Editor list rebuild over the newly opened 10,000 entries: %.1f ms\n", rebuild_ms);
    }
    if (only != "open") {
        std::printf(
            "Import tab, 10,000-entry world file to the editor list painted: %.0f ms (goal <= 1000), "
            "longest UI stall %.1f ms\n",
            import_ms, stall_ms);
        std::printf(
            "Project open of the same entries to the list painted: %.0f ms; ratio %.2f (goal <= 1.5)\n",
            open_ms, import_ms / open_ms);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
