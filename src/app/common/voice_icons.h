#pragma once

#include <QDialog>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tw::app {

// One narrative voice as the voice row and the picker show it.
struct VoiceStyle {
    QString name;
    QString emoji;        // shown when the picture is missing
    QString description;  // the picker's line under the name
    QString file;         // picture file in the asset folders
};

// The eight voices in the order of the voice table.
const std::vector<VoiceStyle>& VOICE_STYLES();
// The fallback emoji of a voice; "💬" for an unknown one.
QString voice_fallback_emoji(const QString& voice);

// Side of a voice picture.
inline constexpr int VOICE_ICON_SIZE = 48;

// The picture of one voice from the first of `dirs` that holds a readable
// one, scaled to 48 x 48; null for an unknown voice or when none is found.
QPixmap load_voice_icon(const QStringList& dirs, const QString& voice);
// The pictures of all eight voices that are found, as load_voice_icon.
QMap<QString, QPixmap> load_voice_icons(const QStringList& dirs);

// "🎨 Choose Voice Style": eight voice cards and "Cancel". Choosing a card
// calls `on_choose` with the voice and closes the dialog. Modal; deletes
// itself when closed.
class VoicePickerDialog : public QDialog {
    Q_OBJECT

public:
    VoicePickerDialog(QWidget* parent, const QString& current, const QMap<QString, QPixmap>& icons,
                      std::function<void(const QString&)> on_choose);

    // What a click on that voice's card does.
    void choose(const QString& voice);
    // The card of a voice (nullptr when unknown) and its ring width.
    QWidget* card(const QString& voice) const;
    int ring_width(const QString& voice) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMap<QString, QWidget*> _cards;
    QMap<QString, int> _rings;
    std::function<void(const QString&)> _on_choose;
};

}  // namespace tw::app
