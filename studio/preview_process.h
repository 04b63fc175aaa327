#pragma once
// The engine that plays the studio's live preview: started as a child that
// dies with the studio (even a killed one), and stopped without the window
// waiting for it.
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace gb {

class TPreviewProcess : public QObject {
    Q_OBJECT
public:
    // How long a stopped engine has to end in order before it is killed.
    static constexpr int kStopGraceMs = 2000;
    // The engine's nice value: a preview gives way to the window it is in.
    static constexpr int kNice = 10;

    explicit TPreviewProcess(QObject *parent = nullptr);
    // Ends every engine still running: asked first, killed after a moment.
    ~TPreviewProcess() override;

    // Stops the running engine (without waiting) and starts program.
    void Start(const QString &program, const QStringList &args);
    // Asks the running engine to end and returns at once; one that does not
    // end within kStopGraceMs is killed.
    void Stop();
    bool Running() const;
    qint64 Pid() const;
    // Engines started and not yet ended, the stopping ones included.
    int Alive() const;

signals:
    // The running engine ended by itself: a crash, or an error status.
    void Failed(const QString &why);

private:
    QProcess *current_ = nullptr;
};

} // namespace gb
