// Shared pieces of the window tests: a tray that records what the window asks of it, a recorder
// standing in for the desktop's default handler, and a private environment with a tracking
// server whose rule download can be held so that a run stays under way.
#pragma once

#include <QFile>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/updrift_app.h"
#include "support/canned_tracking_server.h"
#include "support/scratch_env.h"
#include "ui/main/run_controller.h"
#include "ui/main/tray_host.h"
#include "ui/main/updrift_dlg.h"

namespace updrift::test {

struct TrayLog {
    bool added = false;
    bool removed = false;
    QString tip;
    QStringList balloonTitles;
    QStringList balloonTexts;
    int balloonMs = 0;
};

class RecordingTray : public TrayHost {
public:
    explicit RecordingTray(std::shared_ptr<TrayLog> log) : log_(std::move(log)) {}
    void Add(const QIcon&, const QString& tip) override {
        log_->added = true;
        log_->tip = tip;
    }
    void SetTip(const QString& tip) override { log_->tip = tip; }
    void ShowBalloon(const QString& title, const QString& text, int ms) override {
        log_->balloonTitles << title;
        log_->balloonTexts << text;
        log_->balloonMs = ms;
    }
    void Remove() override { log_->removed = true; }
    // The icon reports an event, as the desktop would.
    void Fire(TrayEvent event) {
        if (onEvent)
            onEvent(event);
    }

private:
    std::shared_ptr<TrayLog> log_;
};

// A private home and prefix, a tracking server (held on the rule download unless told
// otherwise), and a recorder in place of the desktop's default handler.
class WindowWorld {
public:
    explicit WindowWorld(CannedAnswers answers = HeldRun())
        : server_(std::move(answers)), openLog_(env_.Root() / "opened.txt") {
        env_.Set("UPDRIFT_SERVER_URL", server_.BaseUrl());
        const auto recorder = env_.Root() / "record-open";
        WriteFileBytes(recorder,
                       "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openLog_.string() + "'\n");
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        env_.Set("UPDRIFT_OPEN_COMMAND", recorder.string());
    }
    // The windows are gone by now; their stopped runs end once the server lets go of them.
    // Waiting for them keeps a worker from outliving the test.
    ~WindowWorld() {
        server_.Release();
        for (int waited = 0; !RunController::AllRunsEnded() && waited < 20000; waited += 10) {
            QTest::qWait(10);
        }
    }

    // A run that stays in its first stage until the server is released.
    static CannedAnswers HeldRun() {
        CannedAnswers answers;
        answers.stallRulesMs = 10 * 60 * 1000;
        return answers;
    }

    ScratchEnv& Env() { return env_; }
    CannedTrackingServer& Server() { return server_; }
    // The addresses handed to the default handler so far.
    QStringList Opened() const {
        QFile file(QString::fromStdString(openLog_.string()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    ScratchEnv env_;
    CannedTrackingServer server_;
    std::filesystem::path openLog_;
};

// The main window with a recording tray in place of the desktop's.
struct Window {
    explicit Window(CUpdriftApp& app)
        : log(std::make_shared<TrayLog>()),
          tray(new RecordingTray(log)),
          dialog(app, std::unique_ptr<TrayHost>(tray)) {}
    std::shared_ptr<TrayLog> log;
    RecordingTray* tray;
    CUpdriftDlg dialog;
};

}  // namespace updrift::test
