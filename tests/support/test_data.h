#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tw::test {

// The team's own small fixtures, committed under tests/fixtures.
std::filesystem::path fixtures_dir();

// Reads tests/fixtures/<rel>. A missing or unreadable fixture is a failed
// assertion of the calling test and gives an empty text, never a crash.
std::string read_fixture(const std::string& rel);

// The folder of real recordings made by others, used by a second layer of
// tests: $TOMEWRIGHT_CORPUS when set, else ../shared/corpus beside the
// checkout. Empty when neither folder exists.
std::optional<std::filesystem::path> corpus_dir();

// The message a test skipped for want of the recordings gives.
std::string corpus_missing_message();

// Reads <corpus>/<rel>; a missing file is a failed assertion (empty text).
std::string read_corpus(const std::string& rel);

}  // namespace tw::test

// Skips the current GoogleTest test, naming the folder, when the recordings
// are absent. Use at the top of a test over the corpus.
#define TW_REQUIRE_CORPUS()                                                                  \
    do {                                                                                     \
        if (!::tw::test::corpus_dir()) GTEST_SKIP() << ::tw::test::corpus_missing_message(); \
    } while (0)
