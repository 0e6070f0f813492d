// A bare window that draws one line in each font the program's first screen
// uses, each with a colour emoji and an arrow the main font lacks, and quits
// once it is painted: what showing that text costs, apart from building the
// program's window. The start-up benchmark runs it beside the program.
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "first_paint_window.h"
#include "widgets/tab_row.h"
#include "widgets/theme.h"

int main(int argc, char** argv) {
    using tw::ui::Theme;
    QApplication app(argc, argv);
    Theme::load(tw::json::object());
    FirstPaintWindow w;
    auto* column = new QVBoxLayout(&w);
    const QFont tab_emoji = tw::ui::TabButton(QStringLiteral("x")).emoji_font();
    // The fonts and the fallbacks they need on the first screen: a colour
    // emoji, and an arrow the main font lacks.
    const QString words = QStringLiteral("Tomewright");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\x8D ") + words;
    const QString both = emoji + QString::fromUtf8(" \xE2\x86\x92");
    const QString emoji_only = QString::fromUtf8("\xF0\x9F\x94\x8D");
    const std::pair<QFont, QString> lines[] = {{Theme::FONT_TITLE, words},
                                               {Theme::FONT, both},
                                               {Theme::FONT_SM, both},
                                               {Theme::FONT_XS, both},
                                               {Theme::FONT_BOLD, words},
                                               {Theme::FONT_SM_BOLD, emoji},
                                               {Theme::FONT_MD, emoji},
                                               {Theme::FONT_MD_BOLD, emoji},
                                               {Theme::FONT_LG, emoji},
                                               {Theme::FONT_MONO, words},
                                               {Theme::FONT_EMOJI_SM, emoji_only},
                                               {tab_emoji, emoji_only}};
    for (const auto& [font, text] : lines) {
        auto* label = new QLabel(text, &w);
        label->setFont(font);
        column->addWidget(label);
    }
    w.resize(1250, 900);
    w.show();
    return QApplication::exec();
}
