#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>

#include "core/chat/chat_parser.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace tw::ui {
class DarkScrolledText;
class FlatButton;
class FlatEntry;
}  // namespace tw::ui

namespace tw::app {

class AppSession;

// The Treatise tab: long material (EPUB, PDF, HTML, text, Markdown, chat
// logs, pasted text) turned into entries by the AI. A source is loaded on a
// worker; the analysis runs the ticked extraction items one request at a
// time on a worker and adds each entry found as its answer arrives. "⏹ Stop"
// ends the run after the request in flight.
class TreatiseTab : public QFrame {
    Q_OBJECT

public:
    TreatiseTab(AppSession& session, QWidget* parent);

    // "📂 Load File", "📋 Paste / Type", "💬 SillyTavern Chat" and
    // "✨ Analyze & Create Entries".
    void load_file();
    void paste_source();
    void load_chat();
    void analyze();
    void stop_analysis();

    // The same loads for a known path.
    void load_path(const QString& path);
    void load_chat_path(const QString& path);

    bool loading() const { return _loading; }
    bool analysis_running() const { return _running; }
    QString status_text() const;
    QString progress_text() const;
    ui::DarkScrolledText* preview() const { return _preview; }
    QCheckBox* item_box(const std::string& key) const;
    ui::FlatEntry* focus_field() const { return _focus; }
    ui::FlatEntry* start_field() const { return _start; }
    ui::FlatEntry* end_field() const { return _end; }
    ui::FlatButton* stop_button() const { return _stop; }
    const std::optional<std::string>& full_text() const { return _full_text; }
    const std::vector<ChatMessage>& chat_messages() const { return _chat_messages; }

Q_SIGNALS:
    // A load on a worker has ended (shown or failed).
    void load_finished();
    // An analysis has ended: every item ran, or Stop took effect.
    void analysis_finished();

private:
    void _build_load_block(QVBoxLayout* page);
    void _build_preview_block(QVBoxLayout* page);
    void _build_items_block(QVBoxLayout* page);
    void _build_analyze_block(QVBoxLayout* page);
    void _build_sources_block(QVBoxLayout* page);
    void _set_status(const QString& text);
    void _set_loading(bool on);
    void _set_source(std::string text, std::vector<ChatMessage> messages);
    void _finish_analysis(std::size_t created, std::size_t done, std::size_t total, bool stopped);

    AppSession& _session;
    QLabel* _status = nullptr;
    QProgressBar* _load_bar = nullptr;
    ui::DarkScrolledText* _preview = nullptr;
    std::map<std::string, QCheckBox*> _items;
    ui::FlatEntry* _start = nullptr;
    ui::FlatEntry* _end = nullptr;
    ui::FlatEntry* _focus = nullptr;
    ui::FlatButton* _analyze = nullptr;
    ui::FlatButton* _stop = nullptr;
    QLabel* _progress = nullptr;
    std::optional<std::string> _full_text;
    std::vector<ChatMessage> _chat_messages;
    bool _loading = false;
    bool _running = false;
    std::shared_ptr<std::atomic<bool>> _stop_flag;
};

}  // namespace tw::app
