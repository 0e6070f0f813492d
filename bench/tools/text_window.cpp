// A bare window that draws one line in each font the program's first screen
// uses, one of them with an arrow the main font lacks, and quits once it is
// painted: what showing that text costs, apart from building the program's
// window. The start-up benchmark runs it beside the program. (The program's
// colour emoji come from pictures and load no font.)
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "first_paint_window.h"
#include "widgets/theme.h"

int main(int argc, char** argv) {
    using tw::ui::Theme;
    QApplication app(argc, argv);
    Theme::load(tw::json::object());
    FirstPaintWindow w;
    auto* column = new QVBoxLayout(&w);
    // The fonts of the first screen, and the fallback one of them needs for
    // an arrow.
    const QString words = QStringLiteral("Tomewright");
    const QString arrow = words + QString::fromUtf8(" \xE2\x86\x92");
    const std::pair<QFont, QString> lines[] = {
        {Theme::FONT_TITLE, words}, {Theme::FONT, arrow},         {Theme::FONT_SM, words},
        {Theme::FONT_XS, words},    {Theme::FONT_BOLD, words},    {Theme::FONT_SM_BOLD, words},
        {Theme::FONT_LG, words},    {Theme::FONT_MD_BOLD, words}, {Theme::FONT_MONO, words}};
    for (const auto& [font, text] : lines) {
        auto* label = new QLabel(text, &w);
        label->setFont(font);
        column->addWidget(label);
    }
    w.resize(1250, 900);
    w.show();
    return QApplication::exec();
}
