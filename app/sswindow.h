#pragma once
// TSSWindow: the main window and owner of the run. It decides the run at
// creation, reads the saver, and wires the subsystems together; the work
// itself lives in the subsystem libraries.
#include "app/readdata.h"
#include "app/runmode.h"
#include "gfx/bitmap32.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace gb {

class TRegistry;
class TConfigDialog;
class TConfigRun;
class TFullScreenShow;

class TSSWindow : public QWidget {
    Q_OBJECT
public:
    // exePath: the saver file, whose package is read. invokedName: the name it
    // was started by, whose extension decides the run (exePath when empty).
    TSSWindow(const QString &exePath, const QStringList &arguments, TRegistry &registry,
              const QString &invokedName = QString());
    ~TSSWindow() override;

    // Decides and starts the run. False when the application is to end
    // without entering the event loop; exitCode() then says how.
    bool FormCreate();
    int exitCode() const { return exitCode_; }

    bool ReadData(bool configuration);
    const TSaverData &Data() const { return data_; }
    const TRunChoice &Choice() const { return choice_; }
    TFullScreenShow *FullScreen() const { return show_.get(); }
    TConfigDialog *ConfigDialog() const;
    TConfigRun *ConfigRun() const { return config_.get(); }

    void SetCursorVisible(bool visible);

    // ApplicationEventsMinimize: a minimised show restarts as the program it
    // was started as, without arguments. Starts that program without waiting
    // for it; replaceable in tests.
    std::function<void(const QString &program)> StartAnew;

    // Prints the package error and, when withBox is set and there is a display,
    // shows it in a box with the given caption.
    static void ShowPackageError(const QString &caption, const QString &reason, bool withBox = true);

    // An end from outside the run (a signal, the session closing): everything
    // stops and the application leaves every event loop, without the exit
    // link or banner that an end by the user's input brings.
    void EndFromOutside();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void StartPreview();
    void StartFullScreen();
    void StartConfiguration();
    void StartHosted();
    // Follows the host window's size (hosts resize without telling us).
    void PollHostSize();
    QString AppTitle() const;

    void ApplicationEventsMinimize();

    QString exePath_;
    QString invokedName_;
    TRunChoice choice_;
    TRegistry &registry_;
    TSaverData data_;
    int exitCode_ = 0;
    QImage preview_;
    std::unique_ptr<TConfigRun> config_;
    std::unique_ptr<QWindow> foreignParent_;
    std::unique_ptr<TFullScreenShow> show_;
    QStringList arguments_;
    uint64_t hostWindow_ = 0;
    QTimer *hostPoll_ = nullptr;
    bool endingFromOutside_ = false;
};

} // namespace gb
