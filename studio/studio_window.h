#pragma once
// Glimmerbox Studio's main window: the item strip, the pages of the item and
// of the saver, a live preview, and building with progress.
#include "studio/project.h"
#include "studio/scratch_folder.h"

#include <QIcon>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QUndoStack;

namespace gb {

class TEffectPreview;
class TImageView;
class TItemStrip;
class TPreviewProcess;
class TThumbnailLoader;

class TStudioWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TStudioWindow(QWidget *parent = nullptr);
    ~TStudioWindow() override;

    // File actions without their dialogs (the menu's actions ask for names).
    bool OpenProject(const QString &file);
    // A saver is taken apart into a new folder beside it ("NAME project") and
    // opened as that folder's manifest; the saver itself is never written.
    // The taking apart runs on a worker thread behind a progress dialog with
    // Cancel; SaverOpened tells the end. False when an open already runs.
    bool OpenSaver(const QString &saver);
    void CancelOpen() { openCancel_ = true; }
    bool Opening() const { return opening_; }
    bool SaveProjectAs(const QString &file);
    void NewProject();
    // Adds files or whole folders (their files in name order) at row at, or
    // at the end.
    void AddFiles(const QStringList &paths, int at = -1);
    void RemoveSelected();
    // Moves the selected items delta places (keyboard and menu reordering).
    void MoveSelected(int delta);
    // Puts the items in the order of the given current rows (the strip's drag).
    void Reorder(const QList<int> &order);
    // Sets a field of every selected item; an undefined value removes it.
    void SetItemField(const QString &key, const QJsonValue &value);
    // Sets root[path...] (e.g. {"header", "DefSeconds"}); undefined removes it.
    void SetField(const QStringList &path, const QJsonValue &value);
    // Builds the saver at output on a worker thread; BuildFinished tells the
    // end. A build of the live preview running then gives way to it; another
    // build of the author's runs first, this one after it.
    void StartBuild(const QString &output);
    // Cancels the author's build that runs and those waiting.
    void CancelBuild();
    bool Building() const { return building_; }
    bool PreviewBuilding() const { return building_ && buildingPreview_; }
    // Builds the live preview again and starts it (F5).
    void RestartPreview() { StartPreview(false); }
    // The live preview's engine, 0 when none runs, and the saver it plays.
    qint64 PreviewPid() const;
    QString PreviewSaver() const { return previewSaver_; }
    QString StatusText() const;
    // Ends the studio without asking (a signal, the session ending): builds
    // are cancelled, the preview's engine stopped, unsaved changes lost.
    void EndFromOutside();

    TStudioProject &Project() { return project_; }
    QListWidget *Strip() const;
    QUndoStack *UndoStack() const { return undo_; }
    QTabWidget *Pages() const { return pages_; }
    const TStudioBuild &LastBuild() const { return lastBuild_; }
    // Why a file of the strip cannot be used (does not decode, missing);
    // empty when it can, or while its thumbnail is still loading.
    QString Problem(const QString &file) const { return problems_.value(file); }
    bool ThumbnailsPending() const;
    TThumbnailLoader *Thumbnails() const { return thumbLoader_; }
    QString enginePath;

signals:
    void BuildFinished(bool ok);
    void SaverOpened(bool ok);
    void BuildProgress(int done, int total);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildUi();
    QWidget *ItemPage();
    QWidget *ShowPage();
    QWidget *MusicPage();
    QWidget *NewsPage();
    QWidget *PagesPage();
    void BuildMenus();
    // Replaces the project's manifest through the undo stack; commands with
    // the same merge key in a row become one step (typing in a field).
    void Commit(const QJsonObject &root, const QString &text, const QString &mergeKey = QString());
    void Apply(const QJsonObject &root);
    void Refresh();
    void RefreshStrip();
    void RefreshItemPage();
    void RefreshShowPages();
    QList<int> SelectedRows() const;
    void ThumbnailReady(const QString &file, const QImage &image, const QString &problem);
    void ShowArrivedThumbnails();
    QIcon KindIcon(const QString &file) const;
    bool MaybeSave();
    bool SaveAction();
    bool SaveAsAction();
    void OpenAction();
    void BuildAction();
    void AddRecent(const QString &file);
    void UpdateRecentMenu();
    void UpdateTitle();
    void SchedulePreview();
    void StartPreview(bool fullScreen);
    void FinishBuild(const TStudioBuild &result, bool forPreview);
    void FinishOpen(const QString &saver, const QString &folder, bool ok, const QString &manifest,
                    const QString &error);
    void RunWorker(const QString &output, bool forPreview);
    void StartQueuedBuild();
    QString Engine() const;

    TStudioProject project_;
    QUndoStack *undo_ = nullptr;
    bool refreshing_ = false;
    QString openedSaver_;
    std::thread openWorker_;  // takes a saver apart
    std::atomic<bool> openCancel_{false};
    bool opening_ = false;
    QPointer<QProgressDialog> openProgress_;
    QStringList stripFiles_; // what the strip shows, to rebuild it only when the items change

    TItemStrip *strip_ = nullptr;
    QTabWidget *pages_ = nullptr;
    QHash<QString, QIcon> thumbs_;
    QHash<QString, QString> problems_;
    TThumbnailLoader *thumbLoader_ = nullptr;
    QSet<QString> thumbsArrived_; // shown in the strip at the next tick of thumbTimer_
    QTimer thumbTimer_;

    // Item page.
    QLineEdit *caption_ = nullptr;
    QComboBox *labelPlace_ = nullptr;
    QSpinBox *labelSize_ = nullptr;
    QSpinBox *itemSeconds_ = nullptr;
    QComboBox *itemStretch_ = nullptr;
    QComboBox *itemSpeed_ = nullptr;
    QListWidget *itemEffects_ = nullptr;
    QCheckBox *flags_[4] = {};
    QComboBox *itemSound_ = nullptr;
    QComboBox *itemMask_ = nullptr;
    TImageView *effectView_ = nullptr;
    std::unique_ptr<TEffectPreview> effectPreview_;
    QListWidget *previewSource_ = nullptr; // the effect list the preview shows

    // Show pages: simple fields refreshed from the manifest by these.
    std::vector<std::function<void()>> refreshers_;
    QListWidget *showEffects_ = nullptr;
    QListWidget *melodies_ = nullptr;

    // Preview and build.
    QWidget *previewPane_ = nullptr;
    QLabel *previewNote_ = nullptr;
    QTimer previewTimer_;
    std::unique_ptr<TPreviewProcess> previewRun_;
    TScratchFolder previewDir_;
    bool previewWanted_ = false;
    bool previewTurn_ = false;
    QString previewSaver_; // the preview's saver of the latest build
    QProgressBar *progress_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QPushButton *showFolder_ = nullptr;
    QLabel *status_ = nullptr;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool building_ = false;
    bool buildingPreview_ = false;
    bool previewGaveWay_ = false; // the preview's build was stopped for the author's
    bool endingFromOutside_ = false;
    QStringList buildQueue_; // the author's builds waiting for the one that runs
    TStudioBuild lastBuild_;
    QString lastOutput_;
    QMenu *recentMenu_ = nullptr;
};

} // namespace gb
