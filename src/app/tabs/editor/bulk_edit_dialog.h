#pragma once

#include <QDialog>

#include "core/editor/activation_fields.h"

class QLineEdit;

namespace tw::app {

class ActivationControls;

// "✏ Edit N entries": the activation fields, each "leave as is" until its
// tick is set, and keys and tags to add or remove, for all selected entries
// at once. Apply closes it with the edit; Cancel or Escape without one.
class BulkEditDialog : public QDialog {
    Q_OBJECT

public:
    BulkEditDialog(QWidget* parent, int count);

    // What Apply set (empty before Apply, or after Cancel).
    BulkEdit edit() const { return _edit; }
    ActivationControls* controls() const { return _controls; }

private:
    void _apply();
    ActivationControls* _controls = nullptr;
    QLineEdit* _add_keys = nullptr;
    QLineEdit* _remove_keys = nullptr;
    QLineEdit* _add_tags = nullptr;
    QLineEdit* _remove_tags = nullptr;
    BulkEdit _edit;
};

}  // namespace tw::app
