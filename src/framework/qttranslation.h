#pragma once

// Qt's own texts (standard buttons, the file chooser, context menus of edits) in Japanese,
// to match the rest of the interface.

class QString;

// Installs Qt's Japanese translation (qtbase_ja) from Qt's translations folder into the
// application. False when the catalogue cannot be found or read; Qt's texts then stay in
// English. Installing twice keeps one translator.
bool InstallQtTranslation();
// The folder searched: Qt's own translations folder.
QString QtTranslationFolder();
