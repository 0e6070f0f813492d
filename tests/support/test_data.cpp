#include "support/test_data.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tw::test {

namespace {

std::optional<std::string> read_whole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::filesystem::path default_corpus() {
    return std::filesystem::path(TW_SOURCE_DIR) / ".." / "shared" / "corpus";
}

}  // namespace

std::filesystem::path fixtures_dir() { return std::filesystem::path(TW_SOURCE_DIR) / "tests" / "fixtures"; }

std::string read_fixture(const std::string& rel) {
    auto text = read_whole(fixtures_dir() / rel);
    if (!text) {
        ADD_FAILURE() << "missing fixture: " << (fixtures_dir() / rel).string();
        return {};
    }
    return *text;
}

std::optional<std::filesystem::path> corpus_dir() {
    std::error_code ec;
    if (const char* env = std::getenv("TOMEWRIGHT_CORPUS"); env && *env) {
        std::filesystem::path p(env);
        if (std::filesystem::is_directory(p, ec)) return p;
        return std::nullopt;
    }
    auto p = default_corpus();
    if (std::filesystem::is_directory(p, ec)) return std::filesystem::weakly_canonical(p, ec);
    return std::nullopt;
}

std::string corpus_missing_message() {
    if (const char* env = std::getenv("TOMEWRIGHT_CORPUS"); env && *env) {
        return std::string("recorded corpus not found at TOMEWRIGHT_CORPUS=") + env +
               "; skipping the tests over real recordings";
    }
    return "recorded corpus not found (set TOMEWRIGHT_CORPUS or place it at " +
           std::filesystem::weakly_canonical(default_corpus()).string() +
           "); skipping the tests over real recordings";
}

std::string read_corpus(const std::string& rel) {
    auto dir = corpus_dir();
    if (!dir) {
        ADD_FAILURE() << corpus_missing_message();
        return {};
    }
    auto text = read_whole(*dir / rel);
    if (!text) {
        ADD_FAILURE() << "missing corpus file: " << (*dir / rel).string();
        return {};
    }
    return *text;
}

}  // namespace tw::test
