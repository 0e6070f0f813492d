#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>

#include "core/editor/find_replace.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace tw::app {

class LoreDocument;

// "🔁 Find and replace": across names, keys and contents of all entries or
// the selection, plain or pattern, with a case option. Preview lists every
// change and its count before anything is written; Replace asks once more
// and writes them as one undo step.
class ReplaceDialog : public QDialog {
    Q_OBJECT

public:
    using Ask = std::function<bool(const QString& title, const QString& text)>;
    ReplaceDialog(QWidget* parent, LoreDocument& document, std::vector<Uid> selection, Ask ask);

    // Works out the changes and shows them; false (with the reason shown)
    // for an empty search or a pattern that does not compile.
    bool preview();
    // Previews, asks, and on yes writes the changes. Returns the entries written.
    std::size_t replace();

    QString count_text() const;
    QString preview_text() const;

private:
    ReplaceOptions _options() const;
    LoreDocument& _document;
    std::vector<Uid> _selection;
    Ask _ask;
    std::optional<ReplacePlan> _plan;
    QLineEdit* _find = nullptr;
    QLineEdit* _replace = nullptr;
    QCheckBox* _regex = nullptr;
    QCheckBox* _case = nullptr;
    QCheckBox* _in_name = nullptr;
    QCheckBox* _in_keys = nullptr;
    QCheckBox* _in_content = nullptr;
    QRadioButton* _only_selected = nullptr;
    QLabel* _count = nullptr;
    QPlainTextEdit* _preview = nullptr;
};

}  // namespace tw::app
