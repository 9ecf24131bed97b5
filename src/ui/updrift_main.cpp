// The desktop tool's start-up: command line, single instance, settings, version check, then the
// main window until it closes.
#include <unistd.h>
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <clocale>
#include <cstdio>

#include "app/app_settings.h"
#include "app/single_instance.h"
#include "app/updrift_app.h"
#include "tracking/version_check.h"
#include "ui/main/updrift_dlg.h"

int main(int argc, char** argv) {
    using namespace updrift;
    QApplication qt(argc, argv);
    std::setlocale(LC_ALL, "");  // the narrow code page follows the user's locale
    QApplication::setQuitOnLastWindowClosed(false);

    CUpdriftApp app;
    ReadCommandLineFlags(app, JoinCommandLine(argc, argv));

    SingleInstance instance;
    if (instance.IsAnotherInstanceRunning())
        return 0;

    LoadSettings(*app.CurrentSettings, app.ProgramPath.View());

    auto askYesNo = [](const std::u16string& caption, const std::u16string& text) {
        return QMessageBox::question(nullptr, QString::fromStdU16String(caption),
                                     QString::fromStdU16String(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    if (CheckForNewVersion(app, askYesNo))
        return 0;

    {
        CUpdriftDlg dialog(app);
        const int listenFd = instance.Listen();
        QSocketNotifier* notifier = nullptr;
        if (listenFd >= 0) {
            notifier = new QSocketNotifier(listenFd, QSocketNotifier::Read, &dialog);
            QObject::connect(notifier, &QSocketNotifier::activated, &dialog, [&] {
                instance.HandlePendingRequest([&] { dialog.OnRestoreInstance(); });
            });
        }
        // The window ends the program; a background start keeps it hidden in the tray.
        QObject::connect(&dialog, &QDialog::finished, &qt, &QApplication::quit);
        if (!app.StartHidden)
            dialog.show();
        qt.exec();
    }
    // A stopped worker may still be finishing a transfer; it must not outlive the process's
    // static objects, so end here without running their destructors.
    std::fflush(nullptr);
    _exit(0);
}
