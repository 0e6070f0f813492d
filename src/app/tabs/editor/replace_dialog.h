#pragma once

#include <cstdint>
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

    // Works out the changes on a worker and shows them with their count (or
    // the reason there are none: an empty search, a pattern that does not
    // compile).
    void preview();
    // Previews, then asks, and on yes writes the changes as one undo step.
    void replace();

    QString count_text() const;
    QString preview_text() const;

private:
    ReplaceOptions _options() const;
    void _start(bool then_write);
    std::uint64_t _serial = 0;  // the newest request; older answers are dropped
    LoreDocument& _document;
    std::vector<Uid> _selection;
    Ask _ask;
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
