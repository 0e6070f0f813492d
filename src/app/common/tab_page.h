#pragma once

#include <QString>

class QFrame;
class QVBoxLayout;

namespace tw::app {

// Gives a tab its card frame (object name "tabFrame_<tab_id>") and a page that scrolls vertically
// inside it; returns the page's column, with no margins and 8 px spacing.
QVBoxLayout* build_scrolling_tab_page(QFrame& tab, const QString& tab_id, const QString& page_name);

}  // namespace tw::app
