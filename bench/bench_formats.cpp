// Project save/open against Python's json module on the same file, and every
// export schema and format against the project save time, measured side by
// side in one run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/editor/existing_entries.h"
#include "core/formats/export_schemas.h"
#include "core/formats/export_writers.h"
#include "core/formats/project_file.h"
#include "core/formats/project_state.h"
#include "core/util/memory_policy.h"

namespace fs = std::filesystem;
using namespace tw;

namespace {

double seconds_of(const std::function<void()>& fn, int runs = 3) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

ProjectData make_project() {
    static const char* words[] = {"the", "river",  "ancient", "sword", "of",   "kingdom",   "whisper",
                                  "and", "shadow", "guild",   "tower", "fell", "caf\u00e9", "\u2014"};
    std::mt19937 gen(7);
    ProjectData p;
    for (int i = 0; i < 10000; ++i) {
        Entry e = make_default_entry();
        e["comment"] = "Entry name " + std::to_string(i);
        e["key"] = json::array({"k" + std::to_string(i), "alpha"});
        std::string content;
        while (content.size() < 4600) {
            content += words[gen() % 14];
            content += (gen() % 12 == 0) ? "\n" : " ";
        }
        e["content"] = content;
        e["_provenance"]["source_url"] = "https://example.fandom.com/wiki/Page_" + std::to_string(i);
        e["_internal_tags"] = json::array({"character"});
        add_entry(p.entries, p.next_uid, std::move(e));
    }
    return p;
}

}  // namespace

int main() {
    tw::use_memory_policy();
    const fs::path dir = fs::temp_directory_path() / ("tw_bench_formats_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path project_path = dir / "bench.twproj";

    ProjectData project = make_project();
    const double t_save = seconds_of([&] { (void)save_project_file(project_path, project); });
    const double t_dump = seconds_of([&] { (void)project_text(project, "2025-01-01T00:00:00"); });
    // The clock stops when the opened project is ready; freeing it comes
    // after (Python's json.load result, too, lives past its measurement).
    double t_open = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto opened = load_project_file(project_path);
        t_open =
            std::min(t_open, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!opened) std::fprintf(stderr, "open failed: %s\n", opened.error().c_str());
    }
    const auto size_mb = static_cast<double>(fs::file_size(project_path)) / (1024.0 * 1024.0);

    // Python's json on the same file: load, then dump in the same form
    // (indent 2, ASCII escapes) to a file; best of three each.
    const std::string py =
        "python3 -c \"import json,time,sys\n"
        "p=sys.argv[1]\n"
        "bl=bd=1e9\n"
        "for i in range(3):\n"
        "  t=time.perf_counter(); d=json.load(open(p,encoding='utf-8')); bl=min(bl,time.perf_counter()-t)\n"
        "  t=time.perf_counter(); f=open(p+'.py','w'); json.dump(d,f,indent=2); f.close(); "
        "bd=min(bd,time.perf_counter()-t)\n"
        "print(bl,bd)\" '" +
        project_path.string() + "'";
    double py_load = 0, py_dump = 0;
    if (FILE* pipe = ::popen(py.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf %lf", &py_load, &py_dump) != 2) py_load = py_dump = 0;
        ::pclose(pipe);
    }

    std::printf("bench_formats: 10,000-entry project, %.1f MB\n", size_mb);
    std::printf("  save (atomic, fsync) %.3f s   text only %.3f s   open %.3f s\n", t_save, t_dump, t_open);
    if (py_load > 0) {
        std::printf("  python json: dump %.3f s, load %.3f s\n", py_dump, py_load);
        std::printf("  ratio save / python dump   %.2f  (goal <= 1.0)\n", t_save / py_dump);
        std::printf("  ratio open / python load   %.2f  (goal <= 1.0)\n", t_open / py_load);
    } else {
        std::printf("  python3 not available: no ratios\n");
    }

    std::printf("  export (build + write) / project save:\n");
    for (const auto& schema_text : export_schema_names()) {
        const ExportSchema schema = *schema_from_name(schema_text);
        std::printf("    %-15s", schema_text.c_str());
        for (const auto& format_text : export_format_names()) {
            const ExportFormat format = *format_from_name(format_text);
            const fs::path out = dir / ("out" + export_file_type(format, schema).extension);
            const double t = seconds_of(
                [&] {
                    const json doc = build_export_data(project.entries, schema, "Bench");
                    (void)write_export_file(out, doc, format, ExportMeta{});
                },
                2);
            std::printf(" %s %.2f", format_text.c_str(), t / t_save);
        }
        std::printf("\n");
    }
    // A re-import: the existing-entry check of 10,000 entries against the
    // 10,000 already there (half of them the same), then the merge.
    {
        LorebookState state = state_from_project(project);
        Lorebook incoming;
        Uid next = state.next_uid;
        int i = 0;
        project.entries.for_each([&](Uid, const Entry& e) {
            Entry copy = e;
            if (i++ % 2) copy["comment"] = "Other " + std::to_string(i);  // half are new
            if (i % 4 == 0) copy["content"] = "Changed " + std::to_string(i);
            (void)add_entry(incoming, next, std::move(copy));
        });
        MergePlan plan;
        const double t_plan = seconds_of([&] { plan = plan_import_merge(state.entries, incoming); });
        const double t_apply = seconds_of([&] {
            LorebookState s = state;
            (void)apply_import_merge(s, incoming, plan, OnExisting::Update, "2025-01-01T00:00:00");
        });
        std::printf(
            "  re-import of 10,000 into 10,000 (%s): check %.3f s, merge %.3f s  (goal: check <= 0.5 s)\n",
            merge_counts_text(plan).c_str(), t_plan, t_apply);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
