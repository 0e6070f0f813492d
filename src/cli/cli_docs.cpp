// Chat logs, source documents and analysis answers from the command line.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "core/chat/chat_parser.h"
#include "core/documents/answer_splitter.h"
#include "core/documents/document_loader.h"
#include "core/util/fs.h"
#include "core/util/invalid_utf8.h"
#include "core/util/json_io.h"
#include "core/util/utf8.h"

namespace {

using namespace tw;

constexpr std::size_t STDIN_LIMIT = 64ull * 1024 * 1024;

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stdout);
}

int usage(const char* text) {
    std::fprintf(stderr, "usage: tomewright-cli %s\n", text);
    return 2;
}

int help(const char* text) { return tw::cli::show_help(std::string("Usage: tomewright-cli ") + text); }

bool is_long_option(const std::string& arg) { return arg.size() > 2 && starts_with(arg, "--"); }

// An option the command does not know: named on standard error.
int unknown_option(const char* command, const std::string& option, const char* text) {
    std::fprintf(stderr, "tomewright-cli %s: unknown option %s\n", command, option.c_str());
    return usage(text);
}

int cmd_chat(const std::vector<std::string>& args) {
    const char* use = "chat [--format jsonl|json|text] FILE";
    if (cli::wants_help(args)) return help(use);
    std::string file, format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format" && i + 1 < args.size()) {
            format = args[++i];
            if (format != "jsonl" && format != "json" && format != "text") return usage(use);
        } else if (file.empty() && !starts_with(args[i], "--")) {
            file = args[i];
        } else if (is_long_option(args[i]) && args[i] != "--format") {
            return unknown_option("chat", args[i], use);
        } else {
            return usage(use);
        }
    }
    if (file.empty()) return usage(use);
    auto raw = read_file(file, CHAT_FILE_LIMIT);
    if (!raw) {
        std::fprintf(stderr, "❌ Failed to load: %s\n", raw.error().c_str());
        return 1;
    }
    const ChatParseResult parsed = parse_chat_log(*raw, format);
    if (parsed.replaced_bytes > 0)
        std::fprintf(
            stderr, "%s\n",
            invalid_utf8_warning(std::filesystem::path(file).filename().string(), parsed.replaced_bytes)
                .c_str());
    json out = json::object();
    json messages = json::array();
    for (const auto& m : parsed.messages) messages.push_back(message_to_json(m));
    out["messages"] = std::move(messages);
    out["metadata"] = parsed.metadata;
    out["characters"] = extract_character_names(parsed.messages);
    write_out(dump_utf8_json(out));
    return 0;
}

int cmd_read(const std::vector<std::string>& args) {
    const char* use = "read [--preview] FILE";
    if (cli::wants_help(args)) return help(use);
    std::string file;
    bool preview = false;
    for (const auto& a : args) {
        if (a == "--preview") preview = true;
        else if (file.empty() && !starts_with(a, "--")) file = a;
        else if (is_long_option(a)) return unknown_option("read", a, use);
        else return usage(use);
    }
    if (file.empty()) return usage(use);
    auto doc = load_document(file);
    if (!doc) {
        std::fprintf(stderr, "⚠ Error: %s\n", doc.error().c_str());
        return 1;
    }
    if (!doc->warning.empty()) std::fprintf(stderr, "warning: %s\n", doc->warning.c_str());
    if (doc->replaced_bytes > 0)
        std::fprintf(
            stderr, "%s\n",
            invalid_utf8_warning(std::filesystem::path(file).filename().string(), doc->replaced_bytes)
                .c_str());
    if (trim(doc->text).empty()) {
        std::fprintf(stderr, "⚠ File was empty or unreadable\n");
        return 1;
    }
    write_out(preview ? preview_text(doc->text) : doc->text);
    return 0;
}

int cmd_split_answer(const std::vector<std::string>& args) {
    const char* use = "split-answer (--fallback NAME | --item KEY) < answer.txt";
    if (cli::wants_help(args)) return help(use);
    std::string fallback;
    bool have_fallback = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--fallback" && i + 1 < args.size()) {
            fallback = args[++i];
            have_fallback = true;
        } else if (args[i] == "--item" && i + 1 < args.size()) {
            const TreatiseItem* item = find_treatise_item(args[++i]);
            if (!item) {
                std::fprintf(stderr, "unknown item '%s'\n", args[i].c_str());
                return 2;
            }
            fallback = item->fallback_name;
            have_fallback = true;
        } else if (is_long_option(args[i]) && args[i] != "--fallback" && args[i] != "--item") {
            return unknown_option("split-answer", args[i], use);
        } else {
            return usage(use);
        }
    }
    if (!have_fallback) return usage(use);

    std::string answer;
    char buf[65536];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, stdin)) {
        if (answer.size() + n > STDIN_LIMIT) {
            std::fprintf(stderr, "the answer is larger than the 64 MB limit\n");
            return 1;
        }
        answer.append(buf, n);
    }
    json out = json::array();
    for (const auto& e : split_analysis_answer(answer, fallback)) {
        out.push_back(json{{"name", e.name}, {"keys", e.keys}, {"content", e.content}});
    }
    write_out(dump_utf8_json(out));
    return 0;
}

static tw::cli::CommandRegistrar reg_chat({"chat",
                                           "parse a chat log and print its messages and metadata as JSON",
                                           &cmd_chat});
static tw::cli::CommandRegistrar reg_read(
    {"read", "print the text of a source document (txt, md, html, epub, pdf, docx, odt, json)", &cmd_read});
static tw::cli::CommandRegistrar reg_split(
    {"split-answer", "split an analysis answer from standard input into entries (JSON)", &cmd_split_answer});

}  // namespace
