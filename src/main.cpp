// The program's entry: the one file that sees every layer, and wires them together (the
// framework's texts from the string table, the main window for the application to run).
#include "app/frameworkstrings.h"
#include "app/wardenapp.h"
#include "framework/frameworktexts.h"
#include "framework/qttranslation.h"
#include "framework/resourcetypes.h"
#include "mainwnd/mainwindowrun.h"
#include "platform/coredump.h"
#include "platform/filesizelimit.h"
#include "platform/freedmemorywipe.h"
#include "res/resourceids.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    DisableCoreDumps();     // before any key is read: no core file may hold it
    WipeFreedMemory();      // shown and copied texts do not outlive their buffers
    IgnoreFileSizeSignal(); // a write past ulimit -f fails instead of killing us
    QApplication app(argc, argv);
    // Message box captions carry the executable's name without its extension.
    QCoreApplication::setApplicationName(
        QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // The main window hides in the notification area; hiding or closing a window must not
    // end the modal loops that carry the run.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(LoadIcon(IDI_APP));
    // Lets the desktop match the windows to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.tamarel.Quillet"));
    InstallQtTranslation();                  // Qt's standard buttons and dialogs in Japanese
    SetFrameworkTexts(LoadFrameworkTexts()); // the framework's prompts and errors as ours

    CWardenApp theApp(RunMainWindow);
    return theApp.Run();
}
