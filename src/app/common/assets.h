#pragma once

#include <QString>
#include <QStringList>

namespace tw::app {

// Folders searched for the program's pictures, in order: the program folder
// (the "assets" folder beside the executable, then the executable's own
// folder, then an installed program's share/tomewright/assets), the source
// tree's assets folder when it differs, and the current working directory
// (its "assets" folder, then itself).
QStringList get_asset_dirs();

// First existing file `name` (inside `subfolder` when given) in the asset
// folders, or an empty string.
QString find_asset(const QString& name, const QString& subfolder = {});

}  // namespace tw::app
