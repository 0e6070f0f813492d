#pragma once

#include <QString>

#include "widgets/card.h"

namespace tw::app {

// The frame of a tab whose features are still to come: a card with the
// tab's heading, a sentence on what it will hold and "This tab is being
// built.". Each tab's own class starts from it.
class PlaceholderTab : public ui::Card {
    Q_OBJECT

public:
    PlaceholderTab(const QString& tab_id, const QString& heading, const QString& description,
                   QWidget* parent);

    QString description() const { return description_; }

private:
    QString description_;
};

}  // namespace tw::app
