#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/lorebook.h"

namespace tw {

// What one of the AI Brain's AI analyses sends, or why it sends nothing.
struct AiAnalysisRequest {
    std::string title;    // names the request
    std::string prompt;   // the complete prompt
    std::string refusal;  // the "⚠" status when nothing is sent; empty otherwise
    bool refused() const { return !refusal.empty(); }
};

// Which entries the tone detector and the proofreader look at: the whole
// lorebook, or only the entry open in the editor (`current`, none when no
// entry is open).
struct AnalysisScope {
    bool current_only = false;
    std::optional<Uid> current;
};

// The first 25 entries of the scope, 300 characters of each non-empty
// content, judged against `current_tone` (the voice's name).
AiAnalysisRequest build_tone_request(const Lorebook& book, const AnalysisScope& scope,
                                     const std::string& current_tone);
// The first 20 entries of the scope, 500 characters of each non-empty content.
AiAnalysisRequest build_proofread_request(const Lorebook& book, const AnalysisScope& scope);
// Up to 50 named entries: name, keys and 200 characters of content.
AiAnalysisRequest build_glossary_request(const Lorebook& book);
// Up to 60 name lines and 15 content samples of 300 characters.
AiAnalysisRequest build_gaps_request(const Lorebook& book);

// How an answer line is coloured.
enum class AnswerTone { Plain, Success, Warning, Error };
// MISMATCH warns, MATCH is success (upper-case form).
AnswerTone tone_line_tone(const std::string& line);
// "✓" or "clean" is success, then "→" or "suggestion" warns, then "issue"
// or "error" is an error (letter case ignored).
AnswerTone proofread_line_tone(const std::string& line);
// "🔴"/HIGH is an error, "🟡"/MEDIUM warns, "🟢"/SUGGESTION is success.
AnswerTone gaps_line_tone(const std::string& line);

// The non-empty lines of an answer, each trimmed.
std::vector<std::string> answer_lines(const std::string& answer);

// The entry that holds a generated glossary: the default entry named
// "📖 Glossary" with keys glossary, terms, definitions, `text` as content,
// uid and displayIndex `uid`, and provenance naming the AI that wrote it.
Entry make_glossary_entry(const std::string& text, Uid uid, const std::string& provider,
                          const std::string& model);

}  // namespace tw
