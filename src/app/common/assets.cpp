#include "app/common/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tw::app {

QStringList get_asset_dirs() {
    QStringList dirs;
    auto add = [&dirs](const QString& d) {
        const QString clean = QDir::cleanPath(QDir(d).absolutePath());
        if (!d.isEmpty() && !dirs.contains(clean)) dirs << clean;
    };
    const QString exe_dir = QCoreApplication::applicationDirPath();
    if (!exe_dir.isEmpty()) {
        add(exe_dir + "/assets");
        add(exe_dir);
        // An installed program: <prefix>/bin and <prefix>/share/tomewright/assets.
        add(exe_dir + "/../share/tomewright/assets");
    }
#ifdef TW_SOURCE_ASSETS_DIR
    add(QStringLiteral(TW_SOURCE_ASSETS_DIR));
#endif
    add(QDir::currentPath() + "/assets");
    add(QDir::currentPath());
    return dirs;
}

QString find_asset(const QString& name, const QString& subfolder) {
    for (const QString& dir : get_asset_dirs()) {
        const QString path = subfolder.isEmpty() ? dir + "/" + name : dir + "/" + subfolder + "/" + name;
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

}  // namespace tw::app
