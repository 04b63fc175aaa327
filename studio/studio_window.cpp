/*
 * Implements the studio's main window. It holds one TStudioProject, shows its items in a strip and
 * its settings on tabbed pages, and records every edit as a whole-manifest snapshot on an undo
 * stack. Edits reach Commit, whose pushed snapshot's redo calls Apply; Apply stores the manifest,
 * refills the strip and every page from it, and schedules a preview. Builds run one at a time on a
 * worker thread against a copy of the project and report back through queued calls: author's
 * builds wait in a queue, and a preview build, which writes into the scratch folder and then
 * starts the engine in the preview pane, stops when an author's build arrives. The refreshing_
 * flag is set while widgets are filled from the manifest, so the change signals that filling fires
 * are not written back.
 */
#include "studio/studio_window.h"

#include "package/engine_copy.h"
#include "package/manifest.h"
#include "package/records.h"
#include "package/unpack.h"
#include "package/writer.h"
#include "platform/folders.h"
#include "settings/widgets.h"
#include "studio/artwork.h"
#include "studio/screen_shaped_box.h"
#include "studio/preview_process.h"
#include "studio/thumbnail_loader.h"
#include "trans/catalogue.h"
#include "trans/effect_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSessionManager>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QThreadPool>
#include <QToolBar>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <sys/resource.h>
#include <unistd.h>

namespace gb {

namespace {

// The strip's grid, the cards and the centred thumbnails all use this size.
constexpr QSize kThumb(120, 90);

enum class TKind { Picture, Video, Flash, Sound, Other };

TKind KindOf(const QString &file)
{
    // Extensions are compared upper-case with a leading dot, so "a.jpeg" is looked up as ".JPEG".
    // The lists are tried in order, so an extension in two lists takes the first kind.
    const QString ext = QLatin1Char('.') + QFileInfo(file).suffix().toUpper();
    if (kPictureExts.contains(ext))
        return TKind::Picture;
    if (kVideoExts.contains(ext))
        return TKind::Video;
    if (kFlashExts.contains(ext))
        return TKind::Flash;
    if (kSoundExts.contains(ext))
        return TKind::Sound;
    return TKind::Other;
}

// Files of a folder in the order the builder takes them.
QStringList FolderFiles(const QString &folder)
{
    // Takes only the readable regular files of the folder itself, without descending into
    // subfolders. The stable sort keeps names that FileNameOrder ranks equal in entryList's order.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Readable);
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return FileNameOrder(a, b) < 0;
    });
    QStringList files;
    for (const QString &n : names)
        files.append(QDir(folder).filePath(n));
    return files;
}

// A thumbnail-sized card with a word on it, for what has no picture; made
// once per word, as a strip may hold thousands.
QIcon Card(const QString &word, QColor colour)
{
    // The cache lives for the rest of the program.
    static QHash<QString, QIcon> made;
    if (const auto it = made.constFind(word); it != made.constEnd())
        return *it;
    QPixmap p(kThumb);
    p.fill(colour);
    QPainter painter(&p);
    painter.setPen(Qt::white);
    QFont f = painter.font();
    f.setBold(true);
    f.setPointSize(14);
    painter.setFont(f);
    painter.drawText(p.rect(), Qt::AlignCenter, word);
    painter.end();
    return made[word] = QIcon(p);
}

// A name's index in each table is the value stored in the manifest: places are LabelPosition and
// LogoPosition, size modes are ItemStretch and DefStretch, and flag names are the bits of
// PictureFlags.
const char *const kPlaces[] = {QT_TRANSLATE_NOOP("Studio", "Top left"),      QT_TRANSLATE_NOOP("Studio", "Top right"),
                               QT_TRANSLATE_NOOP("Studio", "Top centre"),    QT_TRANSLATE_NOOP("Studio", "Bottom left"),
                               QT_TRANSLATE_NOOP("Studio", "Bottom right"), QT_TRANSLATE_NOOP("Studio", "Bottom centre"),
                               QT_TRANSLATE_NOOP("Studio", "Centre")};
const char *const kSizeModes[] = {
    QT_TRANSLATE_NOOP("Studio", "Fit to the screen"), QT_TRANSLATE_NOOP("Studio", "Stretch to the screen"),
    QT_TRANSLATE_NOOP("Studio", "Actual size, centred"), QT_TRANSLATE_NOOP("Studio", "Actual size, random place"),
    QT_TRANSLATE_NOOP("Studio", "Shrink when larger, centred"),
    QT_TRANSLATE_NOOP("Studio", "Shrink when larger, random place"),
    QT_TRANSLATE_NOOP("Studio", "Fill the screen (edges cut)")};
const char *const kFlagNames[] = {QT_TRANSLATE_NOOP("Studio", "Mirror"), QT_TRANSLATE_NOOP("Studio", "Upside down"),
                                  QT_TRANSLATE_NOOP("Studio", "Grey"), QT_TRANSLATE_NOOP("Studio", "White border")};

// Translates under the "Studio" context, the one the QT_TRANSLATE_NOOP tables are marked with.
QString Tr(const char *text) { return QCoreApplication::translate("Studio", text); }

QListWidget *EffectList(QWidget *parent)
{
    auto *list = new QListWidget(parent);
    // Row i holds effect i + 1; CheckedEffects and CheckEffects both rely on that offset.
    for (int n = 1; n <= kEffectCount; ++n) {
        auto *row = new QListWidgetItem(QStringLiteral("%1  %2").arg(n).arg(QLatin1String(EffectName(n))), list);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Rotates the items. For example, [a, b, c, d] starting at 2 gives [c, d, a, b]. With no items the
// loop never runs, so the modulo never divides by zero.
QJsonArray StartingAt(const QJsonArray &items, int first)
{
    QJsonArray out;
    for (qsizetype i = 0; i < items.size(); ++i)
        out.append(items[(first + i) % items.size()]);
    return out;
}

QJsonArray CheckedEffects(QListWidget *list)
{
    // With nothing checked the result is an empty array, not an absent value.
    QJsonArray a;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            a.append(i + 1);
    return a;
}

void CheckEffects(QListWidget *list, const QJsonValue &effects)
{
    // The string "all" checks every row, and an array checks the effects it lists. Anything else,
    // absent included, leaves every row unchecked.
    const bool all = effects.toString() == QLatin1String("all");
    QSet<int> on;
    for (const QJsonValue &v : effects.toArray())
        on.insert(v.toInt());
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(all || on.contains(i + 1) ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// The strip of items: thumbnails with their names below, left to right in
// rows (as many as its height holds: the strip's splitter makes it taller),
// reordered by dragging, and a drop target for files and folders from a file
// manager. It is a list, not an icon view, so a drag moves items in the list.
class TItemStrip : public QListWidget {
public:
    // Rows are laid out left to right and wrap, so the strip's height decides how many rows of
    // thumbnails show.
    TItemStrip(TStudioWindow *window) : QListWidget(window), window_(window)
    {
        setViewMode(QListView::ListMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setIconSize(kThumb);
        setWordWrap(false);
        // Each cell is the thumbnail plus 16 pixels across, and one line of text plus 14 pixels
        // down.
        setGridSize(QSize(kThumb.width() + 16, kThumb.height() + fontMetrics().height() + 14));
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragDropMode(QAbstractItemView::InternalMove);
        setDefaultDropAction(Qt::MoveAction);
        setAcceptDrops(true);
        // At least one full row of cells stays visible, frame included.
        setMinimumHeight(gridSize().height() + 2 * frameWidth() + 4);
        setTextElideMode(Qt::ElideMiddle);
        setUniformItemSizes(true);
    }

protected:
    // Puts the thumbnail above the name, which is centred below it.
    void initViewItemOption(QStyleOptionViewItem *option) const override
    {
        QListWidget::initViewItemOption(option);
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->decorationAlignment = Qt::AlignCenter;
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
    }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        // Drags from outside that carry URLs are accepted here; the strip's own drags go to the
        // base class, which handles the internal move.
        if (e->source() != this && e->mimeData()->hasUrls())
            e->acceptProposedAction();
        else
            QListWidget::dragEnterEvent(e);
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (e->source() != this && e->mimeData()->hasUrls())
            e->acceptProposedAction();
        else
            QListWidget::dragMoveEvent(e);
    }
    void dropEvent(QDropEvent *e) override
    {
        // Read before handling, so files dropped on a row are inserted before it. A drop on empty
        // space gives -1, which appends them.
        const QModelIndex at = indexAt(e->position().toPoint());
        if (e->source() != this && e->mimeData()->hasUrls()) {
            QStringList files;
            // URLs that are not local files are dropped without a word.
            for (const QUrl &u : e->mimeData()->urls())
                if (u.isLocalFile())
                    files.append(u.toLocalFile());
            e->acceptProposedAction();
            window_->AddFiles(files, at.isValid() ? at.row() : -1);
            return;
        }
        // An internal move: let the view reorder its rows, then read the new
        // order from the rows' original places.
        QListWidget::dropEvent(e);
        QList<int> order;
        for (int i = 0; i < count(); ++i)
            order.append(item(i)->data(Qt::UserRole).toInt());
        // Each row's UserRole still holds its index from before the move, so order lists old
        // indices in the new order. For example, dragging the third of three rows to the front
        // gives [2, 0, 1]. The call is queued so that Reorder, which redraws the strip, runs after
        // the view has finished its own drop.
        QMetaObject::invokeMethod(window_, [w = window_, order] { w->Reorder(order); }, Qt::QueuedConnection);
    }

private:
    TStudioWindow *window_;
};

namespace {

// One step of the undo stack: the whole manifest before and after.
class TSnapshot : public QUndoCommand {
public:
    TSnapshot(std::function<void(const QJsonObject &)> apply, QJsonObject before, QJsonObject after,
              const QString &text, const QString &mergeKey)
        : QUndoCommand(text), apply_(std::move(apply)), before_(std::move(before)), after_(std::move(after)),
          key_(mergeKey)
    {
    }
    void undo() override { apply_(before_); }
    void redo() override { apply_(after_); }
    // All keyed snapshots share one id, so the stack offers each new one to the one before it.
    // Unkeyed ones return -1 and never merge.
    int id() const override { return key_.isEmpty() ? -1 : 1; }
    // Consecutive edits under the same key, such as each keystroke of a caption, fold into one
    // step that keeps the first before and the latest after.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const TSnapshot *>(other);
        if (o->key_ != key_)
            return false;
        after_ = o->after_;
        return true;
    }

private:
    std::function<void(const QJsonObject &)> apply_;
    QJsonObject before_, after_;
    QString key_;
};

} // namespace

TStudioWindow::TStudioWindow(QWidget *parent) : QMainWindow(parent)
{
    undo_ = new QUndoStack(this);
    connect(undo_, &QUndoStack::cleanChanged, this, [this] { UpdateTitle(); });
    // The preview process has no parent and is owned by the unique_ptr, so the destructor can end
    // it before waiting on any thread.
    previewRun_ = std::make_unique<TPreviewProcess>();
    connect(previewRun_.get(), &TPreviewProcess::Failed, this,
            [this](const QString &why) { previewNote_->setText(tr("The preview stopped: %1").arg(why)); });
#ifndef QT_NO_SESSIONMANAGER
    // Logging out: the preview ends at once; unsaved changes are asked about
    // where the session lets the studio ask, and a "Cancel" keeps the session.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &session) {
        previewTimer_.stop();
        previewRun_->Stop();
        if (buildingPreview_)
            cancel_ = true;
        if (!undo_->isClean() && session.allowsInteraction()) {
            const bool go = MaybeSave();
            // Releasing the session lets it go on with other programs before the studio's answer
            // is known.
            session.release();
            if (!go) {
                session.cancel();
                // A cancelled logout leaves the studio running, so the preview is brought back.
                SchedulePreview();
            }
        }
    });
#endif
    BuildUi();
    BuildMenus();
    previewTimer_.setSingleShot(true);
    // Every Apply restarts this single-shot timer, so a burst of edits leads to one preview build,
    // 800 ms after the last edit.
    previewTimer_.setInterval(800);
    connect(&previewTimer_, &QTimer::timeout, this, [this] { StartPreview(false); });
    thumbTimer_.setSingleShot(true);
    // Thumbnails that arrive within 100 ms of each other are shown together.
    thumbTimer_.setInterval(100);
    connect(&thumbTimer_, &QTimer::timeout, this, [this] { ShowArrivedThumbnails(); });
    // Runs after BuildUi, because Apply fills widgets that must already exist.
    NewProject();
    resize(1180, 760);
}

TStudioWindow::~TStudioWindow()
{
    // Both flags are set first, so running workers stop at their next check and the joins below do
    // not wait out a whole build or unpack.
    cancel_ = true;
    openCancel_ = true;
    // The engine and its folder go before any wait for the builder, which
    // may be checking pictures for a while yet.
    previewRun_.reset();
    previewDir_.remove();
    if (worker_.joinable())
        worker_.join();
    if (openWorker_.joinable())
        openWorker_.join();
    // Reset after the joins.
    effectPreview_.reset();
}

qint64 TStudioWindow::PreviewPid() const { return previewRun_->Pid(); }

QString TStudioWindow::StatusText() const { return status_->text(); }

void TStudioWindow::EndFromOutside()
{
    // With this set, closeEvent accepts without asking about unsaved changes, and FinishBuild
    // returns without touching the window.
    endingFromOutside_ = true;
    buildQueue_.clear();
    cancel_ = true;
    previewTimer_.stop();
    previewRun_->Stop();
    close();
    QCoreApplication::quit();
}

QListWidget *TStudioWindow::Strip() const { return strip_; }

QString TStudioWindow::Engine() const
{
    // With no engine path set, the engine beside the studio's own executable is used.
    return enginePath.isEmpty() ? EngineBeside(QCoreApplication::applicationDirPath()) : enginePath;
}

void TStudioWindow::BuildUi()
{
    thumbLoader_ = new TThumbnailLoader(kThumb, this);
    connect(thumbLoader_, &TThumbnailLoader::Ready, this, &TStudioWindow::ThumbnailReady);
    strip_ = new TItemStrip(this);
    connect(strip_, &QListWidget::itemSelectionChanged, this, [this] { RefreshItemPage(); });

    pages_ = new QTabWidget;
    pages_->addTab(ItemPage(), tr("Item"));
    pages_->addTab(ShowPage(), tr("Show"));
    pages_->addTab(MusicPage(), tr("Music"));
    pages_->addTab(NewsPage(), tr("News and links"));
    pages_->addTab(PagesPage(), tr("Settings pages"));

    auto *previewBox = new QWidget;
    auto *pv = new QVBoxLayout(previewBox);
    previewPane_ = new QWidget;
    previewPane_->setObjectName(QStringLiteral("previewPane"));
    // A native window gives the pane its own window id, which FinishBuild hands to the engine with
    // -window-id.
    previewPane_->setAttribute(Qt::WA_NativeWindow);
    previewPane_->setStyleSheet(QStringLiteral("background: black"));
    // The pane has the screen's shape, so the preview is laid out as the show will be.
    const QSize aspect = ScreenAspect();
    // For example, a 4:3 screen gives a minimum of 288x216, and a 16:9 one gives 384x216.
    previewPane_->setMinimumSize(aspect.scaled(QSize(384, 216), Qt::KeepAspectRatio));
    auto *paneBox = new TAspectBox(previewPane_, aspect);
    previewNote_ = new QLabel(tr("The preview shows the show as it will run."));
    previewNote_->setWordWrap(true);
    auto *runFull = new QPushButton(tr("Run full screen"));
    connect(runFull, &QPushButton::clicked, this, [this] { StartPreview(true); });
    auto *restart = new QPushButton(tr("Restart preview"));
    connect(restart, &QPushButton::clicked, this, [this] { StartPreview(false); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(restart);
    buttons->addWidget(runFull);
    pv->addWidget(paneBox, 1);
    pv->addWidget(previewNote_);
    pv->addLayout(buttons);

    auto *top = new QSplitter(Qt::Horizontal);
    top->addWidget(pages_);
    top->addWidget(previewBox);
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 2);
    auto *all = new QSplitter(Qt::Vertical);
    all->setObjectName(QStringLiteral("stripSplitter"));
    all->addWidget(top);
    all->addWidget(strip_);
    all->setStretchFactor(0, 1);
    // The strip keeps the height the author gave it, from one run to the next.
    all->restoreState(QSettings(QStringLiteral("Glimmerbox"), QStringLiteral("Studio")).value(QStringLiteral("stripSplitter")).toByteArray());
    connect(all, &QSplitter::splitterMoved, this, [all] {
        QSettings(QStringLiteral("Glimmerbox"), QStringLiteral("Studio")).setValue(QStringLiteral("stripSplitter"), all->saveState());
    });
    setCentralWidget(all);

    progress_ = new QProgressBar;
    progress_->setMaximumWidth(240);
    progress_->hide();
    cancelButton_ = new QPushButton(tr("Cancel"));
    cancelButton_->hide();
    connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelBuild(); });
    showFolder_ = new QPushButton(tr("Show in folder"));
    showFolder_->hide();
    connect(showFolder_, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(lastOutput_).absolutePath()));
    });
    status_ = new QLabel;
    statusBar()->addWidget(status_, 1);
    statusBar()->addPermanentWidget(progress_);
    statusBar()->addPermanentWidget(cancelButton_);
    statusBar()->addPermanentWidget(showFolder_);
    connect(this, &TStudioWindow::BuildProgress, this, [this](int done, int total) {
        // A maximum of 0 would turn the bar into a busy indicator, so a zero total shows as an
        // empty bar instead.
        progress_->setMaximum(std::max(total, 1));
        progress_->setValue(done);
    });
}

QWidget *TStudioWindow::ItemPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout;
    caption_ = new QLineEdit;
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setPlaceholderText(tr("no caption"));
    connect(caption_, &QLineEdit::textEdited, this, [this](const QString &t) {
        // An empty caption removes the key instead of storing an empty string.
        SetItemField(QStringLiteral("LabelCaption"), t.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(t));
    });
    form->addRow(tr("Caption"), caption_);
    labelPlace_ = new QComboBox;
    for (const char *p : kPlaces)
        labelPlace_->addItem(Tr(p));
    // activated fires only on a user's choice, not on the setCurrentIndex calls made while
    // refreshing. valueChanged does fire on setValue, which is why the spin boxes check
    // refreshing_.
    connect(labelPlace_, &QComboBox::activated, this,
            [this](int i) { SetItemField(QStringLiteral("LabelPosition"), i); });
    form->addRow(tr("Caption place"), labelPlace_);
    labelSize_ = new QSpinBox;
    labelSize_->setRange(6, 200);
    labelSize_->setSuffix(tr(" pt"));
    connect(labelSize_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            SetItemField(QStringLiteral("LabelFontSize"), v);
    });
    auto *colour = new QPushButton(tr("Colour..."));
    connect(colour, &QPushButton::clicked, this, [this] {
        // The colour dialog always opens at white, whatever the current colour is.
        const QColor c = QColorDialog::getColor(Qt::white, this, tr("Caption colour"));
        if (c.isValid())
            SetItemField(QStringLiteral("LabelFontColor"), c.name().toUpper());
    });
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(labelSize_);
    sizeRow->addWidget(colour);
    form->addRow(tr("Caption size"), sizeRow);
    itemSeconds_ = new QSpinBox;
    itemSeconds_->setRange(0, 100000);
    itemSeconds_->setSpecialValueText(tr("the show's time"));
    itemSeconds_->setSuffix(tr(" s"));
    connect(itemSeconds_, &QSpinBox::valueChanged, this, [this](int v) {
        if (!refreshing_)
            SetItemField(QStringLiteral("ItemSeconds"), v == 0 ? QJsonValue(QJsonValue::Undefined) : QJsonValue(v));
    });
    form->addRow(tr("Time"), itemSeconds_);
    itemStretch_ = new QComboBox;
    itemStretch_->addItem(tr("as the show"));
    for (const char *m : kSizeModes)
        itemStretch_->addItem(Tr(m));
    connect(itemStretch_, &QComboBox::activated, this, [this](int i) {
        // Entry 0, "as the show", removes the key; entry n stores n - 1, the index in kSizeModes.
        SetItemField(QStringLiteral("ItemStretch"), i == 0 ? QJsonValue(QJsonValue::Undefined) : QJsonValue(i - 1));
    });
    form->addRow(tr("Size"), itemStretch_);
    auto *flagRow = new QHBoxLayout;
    for (int b = 0; b < 4; ++b) {
        flags_[b] = new QCheckBox(Tr(kFlagNames[b]));
        connect(flags_[b], &QCheckBox::clicked, this, [this] {
            // All four boxes are read again on any click, box k giving bit k. For example, Mirror
            // and Grey give 1 | 4 = 5, and nothing checked removes the key.
            int v = 0;
            for (int k = 0; k < 4; ++k)
                v |= flags_[k]->isChecked() ? 1 << k : 0;
            SetItemField(QStringLiteral("PictureFlags"), v == 0 ? QJsonValue(QJsonValue::Undefined) : QJsonValue(v));
        });
        flagRow->addWidget(flags_[b]);
    }
    form->addRow(tr("Picture"), flagRow);
    // A table entry for the selected items: "None", the table's files, and a
    // last entry that adds a file to the table and picks it.
    auto indexed = [this](QComboBox *&box, const char *table, const char *field, const QString &title,
                          const QString &filter) {
        // box is a reference to the member pointer, so itemSound_ or itemMask_ is set here.
        box = new QComboBox;
        connect(box, &QComboBox::activated, this, [this, box, table, field, title, filter](int i) {
            // Every entry but the last sets the field: 0 ("None") removes it, and entry i stores
            // table index i - 1. The last entry adds a file instead.
            if (i < box->count() - 1) {
                SetItemField(QLatin1String(field), i == 0 ? QJsonValue(QJsonValue::Undefined) : QJsonValue(i - 1));
                return;
            }
            const QString f = QFileDialog::getOpenFileName(this, title, project_.Folder(), filter);
            if (f.isEmpty()) {
                // A cancelled dialog refills the combo, so it no longer shows the "Add..." entry
                // as chosen.
                RefreshItemPage();
                return;
            }
            // The table entry and every selected item's index change in one Commit, so a single
            // undo takes both back.
            QJsonObject root = project_.root;
            QJsonArray list = root.value(QLatin1String(table)).toArray();
            list.append(QJsonObject{{QLatin1String("file"), f}});
            root.insert(QLatin1String(table), list);
            QJsonArray items = root.value(QLatin1String("items")).toArray();
            for (int row : SelectedRows()) {
                QJsonObject o = items[row].toObject();
                o.insert(QLatin1String(field), int(list.size() - 1));
                items[row] = o;
            }
            root.insert(QLatin1String("items"), items);
            Commit(root, title);
        });
        return box;
    };
    form->addRow(tr("Sound"), indexed(itemSound_, "sounds", "EnterSoundIndex", tr("Item sound"),
                                      tr("Sounds (*.wav *.mp3 *.ogg *.mid *.midi *.wma)")));
    form->addRow(tr("Mask"), indexed(itemMask_, "masks", "MaskIndex", tr("Transition mask"),
                                     tr("Masks (*.png *.bmp *.gif)")));
    itemSpeed_ = new QComboBox;
    itemSpeed_->setObjectName(QStringLiteral("itemSpeed"));
    itemSpeed_->addItem(tr("the show's effects and speed"));
    // Entry s, for speeds 1 to 10, shows the duration listed for that speed.
    static const char *const durations[] = {"15 s", "10 s", "6 s", "4 s", "3 s", "3.5 s", "2 s", "1.5 s", "1 s", "0.5 s"};
    for (int s = 1; s <= 10; ++s)
        itemSpeed_->addItem(tr("speed %1 (%2)").arg(s).arg(QLatin1String(durations[s - 1])));
    connect(itemSpeed_, &QComboBox::activated, this, [this](int i) {
        // Entry i stores speed i; entry 0 removes the key, leaving the show's effects and speed.
        SetItemField(QStringLiteral("ItemEffectSpeed"), i == 0 ? QJsonValue(QJsonValue::Undefined) : QJsonValue(i));
    });
    form->addRow(tr("Transition"), itemSpeed_);
    itemEffects_ = EffectList(page);
    itemEffects_->setObjectName(QStringLiteral("itemEffects"));
    connect(itemEffects_, &QListWidget::itemChanged, this, [this] {
        // itemChanged also fires when CheckEffects sets check states during a refresh, hence the
        // flag.
        if (!refreshing_)
            SetItemField(QStringLiteral("ItemEffects"), CheckedEffects(itemEffects_));
    });
    effectView_ = new TImageView(QSize(TEffectPreview::kWidth, TEffectPreview::kHeight));
    // The preview plays the current row of whichever effect list was clicked last, and gets -1
    // before either has been clicked. Each frame it makes is drawn into effectView_.
    effectPreview_ = std::make_unique<TEffectPreview>(
        [this] { return previewSource_ ? previewSource_->currentRow() : -1; },
        [view = effectView_](const TBitmap32 &frame) { view->SetImage(frame.toImage()); });
    connect(itemEffects_, &QListWidget::itemClicked, this, [this] {
        previewSource_ = itemEffects_;
        effectPreview_->ListClick();
    });
    auto *effectsRow = new QHBoxLayout;
    effectsRow->addWidget(itemEffects_, 1);
    auto *viewCol = new QVBoxLayout;
    viewCol->addWidget(effectView_);
    viewCol->addWidget(new QLabel(tr("Click an effect\nto see it.")));
    viewCol->addStretch();
    effectsRow->addLayout(viewCol);
    auto *v = new QVBoxLayout(page);
    v->addLayout(form);
    v->addLayout(effectsRow, 1);
    effectPreview_->Open();
    return page;
}

namespace {

// A form row bound to one manifest value: refresh reads it, edits set it.
struct TBinder {
    TStudioWindow *w;
    std::vector<std::function<void()>> &refreshers;
    // A pointer to the window's flag, so the lambdas read its value when they run, not when they
    // are made.
    const bool *refreshing;

    // The binder lives only while a page is made; what its rows do later
    // captures the window and the flag, never the binder.
    static QJsonValue Get(TStudioWindow *w, const QStringList &path)
    {
        // Walks the path through nested objects. For example, {"header", "DefSeconds"} reads
        // root.header.DefSeconds; a missing key anywhere gives an undefined value.
        QJsonValue v = w->Project().root;
        for (const QString &k : path)
            v = v.toObject().value(k);
        return v;
    }
    QLineEdit *Text(const QStringList &path)
    {
        auto *e = new QLineEdit;
        QObject::connect(e, &QLineEdit::textEdited, w, [w = w, path](const QString &t) {
            // textEdited fires only on the user's typing, so this needs no refreshing check. An
            // empty text removes the key.
            w->SetField(path, t.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(t));
        });
        refreshers.push_back([w = w, e, path] {
            // A focused field is rewritten only when its text differs from the manifest, as after
            // an undo, so the cursor is not reset while the user types.
            if (!e->hasFocus() || e->text() != Get(w, path).toString())
                e->setText(Get(w, path).toString());
        });
        return e;
    }
    QPlainTextEdit *Lines(const QStringList &path)
    {
        auto *e = new QPlainTextEdit;
        e->setMaximumHeight(90);
        // textChanged also fires on setPlainText, hence the flag. Lines are trimmed, blank ones
        // dropped, and no lines at all removes the key.
        QObject::connect(e, &QPlainTextEdit::textChanged, w, [w = w, refreshing = refreshing, e, path] {
            if (*refreshing)
                return;
            QJsonArray lines;
            for (const QString &l : e->toPlainText().split(QLatin1Char('\n')))
                if (!l.trimmed().isEmpty())
                    lines.append(l.trimmed());
            w->SetField(path, lines.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(lines));
        });
        refreshers.push_back([w = w, e, path] {
            QStringList lines;
            const QJsonValue v = Get(w, path);
            // The value may be an array of lines or one string with CRLF separators; for example,
            // "a\r\nb" shows as two lines. A focused editor is left alone, so a line being typed
            // is not trimmed away.
            if (v.isArray())
                for (const QJsonValue &l : v.toArray())
                    lines.append(l.toString());
            else
                lines = v.toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            if (!e->hasFocus())
                e->setPlainText(lines.join(QLatin1Char('\n')));
        });
        return e;
    }
    QSpinBox *Number(const QStringList &path, int lo, int hi, int def, const QString &suffix = QString())
    {
        auto *s = new QSpinBox;
        s->setRange(lo, hi);
        s->setSuffix(suffix);
        QObject::connect(s, &QSpinBox::valueChanged, w, [w = w, refreshing = refreshing, path](int v) {
            if (!*refreshing)
                w->SetField(path, v);
        });
        // An absent value shows def. def is not written to the manifest until the user changes the
        // number.
        refreshers.push_back([w = w, s, path, def] { s->setValue(Get(w, path).toInt(def)); });
        return s;
    }
    QCheckBox *Flag(const QStringList &path, const QString &label, bool def = false)
    {
        auto *c = new QCheckBox(label);
        QObject::connect(c, &QCheckBox::clicked, w, [w = w, path](bool on) { w->SetField(path, on); });
        refreshers.push_back([w = w, c, path, def] { c->setChecked(Get(w, path).toBool(def)); });
        return c;
    }
    QComboBox *Choice(const QStringList &path, const QStringList &names, int def = 0)
    {
        auto *c = new QComboBox;
        c->addItems(names);
        QObject::connect(c, &QComboBox::activated, w, [w = w, path](int i) { w->SetField(path, i); });
        refreshers.push_back([w = w, c, path, def] { c->setCurrentIndex(Get(w, path).toInt(def)); });
        return c;
    }
    QWidget *Colour(const QStringList &path, const QString &def)
    {
        auto *b = new QPushButton;
        QObject::connect(b, &QPushButton::clicked, w, [w = w, b, path, def] {
            // The dialog opens at the current colour, or at def when none is set.
            const QColor c = QColorDialog::getColor(QColor(Get(w, path).toString(def)), w);
            if (c.isValid())
                w->SetField(path, c.name().toUpper());
        });
        refreshers.push_back([w = w, b, path, def] {
            const QString c = Get(w, path).toString(def);
            b->setText(c);
            // The label is black on a light colour (lightness above 128) and white on a dark one;
            // for example, "#000000" gets white text.
            b->setStyleSheet(QStringLiteral("background: %1; color: %2")
                                 .arg(c, QColor(c).lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white")));
        });
        return b;
    }
    QWidget *File(const QStringList &path, const QString &filter)
    {
        auto *row = new QWidget;
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *name = new QLabel;
        auto *choose = new QPushButton(QCoreApplication::translate("Studio", "Choose..."));
        auto *clear = new QPushButton(QCoreApplication::translate("Studio", "None"));
        h->addWidget(name, 1);
        h->addWidget(choose);
        h->addWidget(clear);
        QObject::connect(choose, &QPushButton::clicked, w, [w = w, path, filter] {
            const QString f = QFileDialog::getOpenFileName(w, QString(), w->Project().Folder(), filter);
            if (!f.isEmpty())
                w->SetField(path, f);
        });
        QObject::connect(clear, &QPushButton::clicked, w,
                         [w = w, path] { w->SetField(path, QJsonValue(QJsonValue::Undefined)); });
        refreshers.push_back([w = w, name, path] {
            const QString f = Get(w, path).toString();
            // The label shows the bare file name, and the tooltip holds the full path.
            name->setText(f.isEmpty() ? QCoreApplication::translate("Studio", "(none)") : QFileInfo(f).fileName());
            name->setToolTip(f);
            // A name that no longer exists on disk turns red and is marked "(missing)".
            const bool missing = !f.isEmpty() && !QFileInfo::exists(f);
            name->setStyleSheet(missing ? QStringLiteral("color: #c00000") : QString());
            if (missing)
                name->setText(QCoreApplication::translate("Studio", "%1 (missing)").arg(QFileInfo(f).fileName()));
        });
        return row;
    }
};

// Translates the first n entries of one of the tables above.
QStringList Names(const char *const *list, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(Tr(list[i]));
    return out;
}

QWidget *Scrolled(QWidget *inner)
{
    // Rows keep their height; the room left over stays below them.
    auto *holder = new QWidget;
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(inner);
    v->addStretch(1);
    auto *s = new QScrollArea;
    s->setWidget(holder);
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    return s;
}

} // namespace

QWidget *TStudioWindow::ShowPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // The binder's refreshers go into refreshers_, which RefreshShowPages runs after every change.
    TBinder b{this, refreshers_, &refreshing_};
    const QStringList h = {QStringLiteral("header")};
    // For example, header("DefSeconds") gives {"header", "DefSeconds"}.
    auto header = [&](const char *k) { return h + QStringList{QLatin1String(k)}; };
    form->addRow(tr("Name"), b.Text({QStringLiteral("name")}));
    form->addRow(tr("About"), b.Text({QStringLiteral("strings"), QStringLiteral("about")}));
    // An absent value shows 10.
    form->addRow(tr("Seconds per item"), b.Number(header("DefSeconds"), 1, 1000, 10, tr(" s")));
    form->addRow(tr("Order"), b.Choice(header("DefDisplayOrder"), {tr("In order"), tr("At random"), tr("Shuffled")}));
    form->addRow(tr("Size"), b.Choice(header("DefStretch"), Names(kSizeModes, 7)));
    form->addRow(tr("Transition speed"), b.Number(header("DefEffectSpeed"), 1, 10, 5));
    showEffects_ = EffectList(page);
    showEffects_->setMaximumHeight(140);
    connect(showEffects_, &QListWidget::itemChanged, this, [this] {
        if (!refreshing_)
            SetField({QStringLiteral("strings"), QStringLiteral("effects")}, CheckedEffects(showEffects_));
    });
    connect(showEffects_, &QListWidget::itemClicked, this, [this] {
        previewSource_ = showEffects_;
        effectPreview_->ListClick();
    });
    refreshers_.push_back([this] {
        // The show's effects are read from strings.effects, which is either "all" or an array of
        // effect numbers.
        CheckEffects(showEffects_, project_.root.value(QLatin1String("strings")).toObject().value(QLatin1String("effects")));
    });
    form->addRow(tr("Effects"), showEffects_);
    auto *motion = new QHBoxLayout;
    motion->addWidget(b.Flag(header("SlideZoom"), tr("Pictures move and zoom")));
    motion->addWidget(b.Flag(header("ImageFrame"), tr("Pictures in a turned frame")));
    form->addRow(tr("Motion"), motion);
    auto *back = new QHBoxLayout;
    back->addWidget(b.Colour(header("BackColor1"), QStringLiteral("#000000")));
    back->addWidget(b.Colour(header("BackColor2"), QStringLiteral("#000000")));
    back->addWidget(b.Choice(header("GradientStyle"),
                             {tr("Left to right"), tr("Top to bottom"), tr("Left to right"), tr("Ellipses"),
                              tr("Rectangles"), tr("Top and bottom to middle"), tr("Sides to middle"), tr("Triangles"),
                              tr("Diagonal")}));
    form->addRow(tr("Background"), back);
    const QString pictures = tr("Pictures (*.jpg *.jpeg *.png *.gif *.bmp)");
    form->addRow(tr("Background picture"), b.File({QStringLiteral("backImage")}, pictures));
    form->addRow(tr("Logo"), b.File({QStringLiteral("logo")}, pictures));
    form->addRow(tr("Logo place"), b.Choice(header("LogoPosition"), Names(kPlaces, 7)));
    auto *exits = new QHBoxLayout;
    // Each exit is on when its key is absent.
    exits->addWidget(b.Flag(header("DefExitMouseMove"), tr("Mouse move"), true));
    exits->addWidget(b.Flag(header("DefExitMouseButton"), tr("Mouse button"), true));
    exits->addWidget(b.Flag(header("DefExitKeyboard"), tr("Any key"), true));
    exits->addWidget(b.Flag(header("DefExitESC"), tr("Esc"), true));
    form->addRow(tr("Ends on"), exits);
    // Clock and calendar in the studio's own look, or the project's artwork.
    auto overlay = [this](const char *key, const QString &label, bool clock) {
        auto *row = new QHBoxLayout;
        auto *on = new QCheckBox(label);
        auto *place = new QComboBox;
        place->addItems({tr("Centre"), tr("Top left"), tr("Top right"), tr("Top centre"), tr("Bottom left"),
                         tr("Bottom right"), tr("Bottom centre"), tr("A new place for every item")});
        // Unticking removes the clock or calendar. Choosing a place for an existing one changes
        // only its position. The first tick writes the built-in artwork into the application's
        // data folder and stores what that returns.
        auto set = [this, key, on, place, clock] {
            QJsonObject root = project_.root;
            if (!on->isChecked()) {
                root.remove(QLatin1String(key));
            } else if (root.contains(QLatin1String(key))) {
                QJsonObject o = root.value(QLatin1String(key)).toObject();
                o.insert(QLatin1String("position"), place->currentIndex());
                root.insert(QLatin1String(key), o);
            } else {
                const QString folder =
                    QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/artwork");
                const QJsonObject made = clock ? BuiltInClock(folder, place->currentIndex())
                                               : BuiltInCalendar(folder, place->currentIndex());
                // An empty result means the artwork could not be written, and nothing is
                // committed.
                if (made.isEmpty()) {
                    status_->setText(tr("Cannot write the artwork into %1").arg(folder));
                    return;
                }
                root.insert(QLatin1String(key), made);
            }
            Commit(root, clock ? tr("Change the clock") : tr("Change the calendar"));
        };
        connect(on, &QCheckBox::clicked, this, set);
        connect(place, &QComboBox::activated, this, set);
        refreshers_.push_back([this, key, on, place, clock] {
            const QJsonObject o = project_.root.value(QLatin1String(key)).toObject();
            on->setChecked(!o.isEmpty());
            // An absent position shows as 2 for the clock and 1 for the calendar.
            place->setCurrentIndex(o.value(QLatin1String("position")).toInt(clock ? 2 : 1));
            place->setEnabled(!o.isEmpty());
        });
        row->addWidget(on);
        row->addWidget(place, 1);
        return row;
    };
    form->addRow(tr("Clock"), overlay("clock", tr("Show a clock"), true));
    form->addRow(tr("Calendar"), overlay("calendar", tr("Show a calendar"), false));
    auto *features = new QHBoxLayout;
    features->addWidget(b.Flag(header("AllowPresentation"), tr("May run as a presentation")));
    features->addWidget(b.Flag(header("DefHideClock"), tr("No clock")));
    features->addWidget(b.Flag(header("DefHideCalendar"), tr("No calendar")));
    form->addRow(tr("Features"), features);
    return Scrolled(page);
}

QWidget *TStudioWindow::MusicPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    melodies_ = new QListWidget;
    v->addWidget(new QLabel(tr("Melodies, played in this order while the show runs:")));
    v->addWidget(melodies_, 1);
    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(tr("Add..."));
    auto *remove = new QPushButton(tr("Remove"));
    auto *up = new QPushButton(tr("Earlier"));
    auto *down = new QPushButton(tr("Later"));
    for (QPushButton *p : {add, remove, up, down})
        row->addWidget(p);
    row->addStretch();
    v->addLayout(row);
    // Every button reads the melodies afresh from the manifest, never from a copy taken when the
    // page was made.
    auto list = [this] { return project_.root.value(QLatin1String("melodies")).toArray(); };
    auto set = [this](const QJsonArray &a, const QString &text) {
        QJsonObject root = project_.root;
        // An empty list removes the key.
        if (a.isEmpty())
            root.remove(QLatin1String("melodies"));
        else
            root.insert(QLatin1String("melodies"), a);
        Commit(root, text);
    };
    connect(add, &QPushButton::clicked, this, [=, this] {
        const QStringList files = QFileDialog::getOpenFileNames(
            this, tr("Add melodies"), project_.Folder(), tr("Sounds (*.mp3 *.wav *.ogg *.mid *.midi *.wma *.flac)"));
        QJsonArray a = list();
        for (const QString &f : files)
            a.append(QJsonObject{{QLatin1String("file"), f}});
        // A cancelled dialog returns no files and commits nothing.
        if (!files.isEmpty())
            set(a, tr("Add melodies"));
    });
    connect(remove, &QPushButton::clicked, this, [=, this] {
        QJsonArray a = list();
        const int r = melodies_->currentRow();
        if (r >= 0 && r < a.size()) {
            a.removeAt(r);
            set(a, tr("Remove melody"));
        }
    });
    auto move = [=, this](int d) {
        QJsonArray a = list();
        const int r = melodies_->currentRow();
        // Moves past either end are ignored. For example, Earlier on row 0 does nothing.
        if (r < 0 || r + d < 0 || r + d >= a.size())
            return;
        const QJsonValue x = a[r];
        a[r] = a[r + d];
        a[r + d] = x;
        set(a, tr("Move melody"));
        // Commit has already rebuilt the list, keeping row r current; this moves the current row
        // to where the melody went.
        melodies_->setCurrentRow(r + d);
    };
    connect(up, &QPushButton::clicked, this, [=] { move(-1); });
    connect(down, &QPushButton::clicked, this, [=] { move(1); });
    TBinder b{this, refreshers_, &refreshing_};
    auto *flags = new QHBoxLayout;
    flags->addWidget(b.Flag({QStringLiteral("header"), QStringLiteral("DefMute")}, tr("Muted by default")));
    flags->addWidget(b.Flag({QStringLiteral("header"), QStringLiteral("DefLoop")}, tr("Start again after the last"), true));
    flags->addWidget(b.Flag({QStringLiteral("header"), QStringLiteral("DefShuffleMelody")}, tr("Shuffle")));
    flags->addWidget(b.Flag({QStringLiteral("header"), QStringLiteral("MuteVideo")}, tr("Videos without sound")));
    v->addLayout(flags);
    refreshers_.push_back([this, list] {
        const int r = melodies_->currentRow();
        melodies_->clear();
        for (const QJsonValue &m : list()) {
            const QString f = m.toObject().value(QLatin1String("file")).toString();
            auto *row = new QListWidgetItem(QFileInfo(f).fileName(), melodies_);
            row->setToolTip(f);
            if (!QFileInfo::exists(f))
                row->setForeground(QColor(0xc0, 0, 0));
        }
        // The current row is kept, clamped to the new length. An empty list gives -1, which means
        // no current row.
        melodies_->setCurrentRow(std::min(r, melodies_->count() - 1));
    });
    return page;
}

QWidget *TStudioWindow::NewsPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    TBinder b{this, refreshers_, &refreshing_};
    const QString s = QStringLiteral("strings");
    form->addRow(tr("News feeds (one address a line)"), b.Lines({s, QStringLiteral("newsFeeds")}));
    form->addRow(tr("News place"), b.Choice({QStringLiteral("header"), QStringLiteral("RssPosition")},
                                            {tr("Centre"), tr("Top left"), tr("Top right"), tr("Top centre"),
                                             tr("Bottom left"), tr("Bottom right"), tr("Bottom centre")}));
    form->addRow(tr("Web site"), b.Text({s, QStringLiteral("website")}));
    form->addRow(tr("Link opened at the end"), b.Text({s, QStringLiteral("exitLink")}));
    form->addRow(tr("Link of F1"), b.Text({s, QStringLiteral("f1Link")}));
    form->addRow(tr("Exit banner"), b.File({QStringLiteral("exitBanner")}, tr("Pictures (*.jpg *.jpeg *.png *.gif *.bmp)")));
    form->addRow(tr("Link of the exit banner"), b.Text({s, QStringLiteral("exitBannerLink")}));
    form->addRow(tr("Media update address"), b.Text({s, QStringLiteral("updateAddress")}));
    form->addRow(QString(), b.Flag({QStringLiteral("header"), QStringLiteral("AutoUpdate")}, tr("Media update on")));
    return Scrolled(page);
}

QWidget *TStudioWindow::PagesPage()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    TBinder b{this, refreshers_, &refreshing_};
    const QStringList h = {QStringLiteral("header")};
    // Pairs a manifest key with a label marked for tr, which translates it when the row is made.
    const char *const tabs[][2] = {{"HideGeneralTab", QT_TR_NOOP("General")},   {"HidePositionTab", QT_TR_NOOP("Position")},
                                   {"HideEffectsTab", QT_TR_NOOP("Effects")},   {"HideSoundTab", QT_TR_NOOP("Sound")},
                                   {"HideBehaviorTab", QT_TR_NOOP("Behaviour")}, {"HideFeaturesTab", QT_TR_NOOP("Features")}};
    form->addRow(new QLabel(tr("Pages of the configuration window the user does not see:")));
    for (const auto &t : tabs)
        form->addRow(QString(), b.Flag(h + QStringList{QLatin1String(t[0])}, tr(t[1])));
    form->addRow(tr("Translations (one \"English=Translated\" a line)"),
                 b.Lines({QStringLiteral("strings"), QStringLiteral("languages")}));
    form->addRow(tr("Configuration banner (BMP)"), b.File({QStringLiteral("banner")}, tr("BMP pictures (*.bmp)")));
    form->addRow(tr("Preview picture (BMP)"), b.File({QStringLiteral("preview")}, tr("BMP pictures (*.bmp)")));
    return Scrolled(page);
}

void TStudioWindow::BuildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, [this] {
        if (MaybeSave())
            NewProject();
    });
    file->addAction(tr("&Open..."), QKeySequence::Open, this, [this] { OpenAction(); });
    recentMenu_ = file->addMenu(tr("Open &recent"));
    file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { SaveAction(); });
    file->addAction(tr("Save &as..."), QKeySequence::SaveAs, this, [this] { SaveAsAction(); });
    file->addSeparator();
    file->addAction(tr("&Build saver..."), QKeySequence(Qt::CTRL | Qt::Key_B), this, [this] { BuildAction(); });
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, [this] { close(); });
    UpdateRecentMenu();

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    QAction *undo = undo_->createUndoAction(this, tr("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = undo_->createRedoAction(this, tr("&Redo"));
    // Ctrl+Y also redoes, besides the platform's own key.
    redo->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    QAction *addFiles = edit->addAction(tr("Add &pictures and videos..."), QKeySequence(Qt::CTRL | Qt::Key_I), this, [this] {
        AddFiles(QFileDialog::getOpenFileNames(
            this, tr("Add pictures and videos"), project_.Folder(),
            tr("Pictures and videos (*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff *.webp *.avi *.mpg *.mpeg *.wmv "
               "*.asf *.mp4 *.mkv *.webm *.mov *.swf);;All files (*)")));
    });
    QAction *addFolder = edit->addAction(tr("Add a &folder..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, tr("Add a folder"), project_.Folder());
        if (!dir.isEmpty())
            AddFiles({dir});
    });
    QAction *remove = edit->addAction(tr("&Remove"), QKeySequence::Delete, this, [this] { RemoveSelected(); });
    // The shortcut works only while the strip has focus, so Delete in a text field edits the text
    // instead of removing items.
    remove->setShortcutContext(Qt::WidgetShortcut);
    strip_->addAction(remove);
    QAction *earlier = edit->addAction(tr("Move &earlier"), QKeySequence(Qt::CTRL | Qt::Key_Left), this, [this] { MoveSelected(-1); });
    QAction *later = edit->addAction(tr("Move &later"), QKeySequence(Qt::CTRL | Qt::Key_Right), this, [this] { MoveSelected(1); });

    QMenu *show = menuBar()->addMenu(tr("&Show"));
    show->addAction(tr("Restart &preview"), QKeySequence(Qt::Key_F5), this, [this] { StartPreview(false); });
    show->addAction(tr("Run &full screen"), QKeySequence(Qt::Key_F11), this, [this] { StartPreview(true); });

    QToolBar *bar = addToolBar(tr("Main"));
    bar->setObjectName(QStringLiteral("main"));
    bar->addAction(addFiles);
    bar->addAction(addFolder);
    bar->addAction(remove);
    bar->addAction(earlier);
    bar->addAction(later);
    bar->addSeparator();
    bar->addAction(undo);
    bar->addAction(redo);
}

void TStudioWindow::NewProject()
{
    project_ = TStudioProject{};
    TFolderShow defaults; // the same good-looking start as a saver from a folder
    // The folder saver's defaults with an empty item list; Apply is called directly, so starting a
    // project is not an undo step.
    project_.root = FolderManifest(defaults);
    project_.root.insert(QLatin1String("name"), tr("My Screen Saver"));
    project_.SetItems({});
    openedSaver_.clear();
    // A new project starts clean, with nothing to undo.
    undo_->clear();
    Apply(project_.root);
    UpdateTitle();
}

bool TStudioWindow::OpenProject(const QString &file)
{
    // Loads into a separate project, so a failure leaves the current one untouched.
    TStudioProject p;
    QString error;
    if (!p.Load(file, &error)) {
        status_->setText(error);
        // No dialog is shown while the window is hidden; the error stays in the status text.
        if (isVisible())
            QMessageBox::warning(this, tr("Open project"), error);
        return false;
    }
    project_ = p;
    openedSaver_.clear();
    undo_->clear();
    Apply(project_.root);
    AddRecent(project_.path);
    UpdateTitle();
    return true;
}

bool TStudioWindow::OpenSaver(const QString &saver)
{
    // Only one unpack may run at a time; a second request is refused.
    if (opening_)
        return false;
    const QFileInfo fi(saver);
    // A folder name has at most 255 bytes: a long saver name is shortened
    // to leave room for " project 99".
    QString base = fi.completeBaseName();
    // Shortens the name until its encoded form is 240 bytes or fewer, leaving room for " project
    // 99" within the 255-byte limit.
    while (QFile::encodeName(base).size() > 240)
        base.chop(1);
    QString folder = fi.absoluteDir().filePath(base + QStringLiteral(" project"));
    // Takes the first free name: "show project", then "show project 2", and so on. A dangling
    // symlink, for which exists() is false, still counts as taken.
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = fi.absoluteDir().filePath(QStringLiteral("%1 project %2").arg(base).arg(n));
    // The previous unpack has already reported back, since opening_ was false, so this join
    // returns at once.
    if (openWorker_.joinable())
        openWorker_.join();
    opening_ = true;
    openCancel_ = false;
    status_->setText(tr("Taking %1 apart...").arg(fi.fileName()));
    openProgress_ = new QProgressDialog(tr("Taking %1 apart...").arg(fi.fileName()), tr("Cancel"), 0, 1000, this);
    openProgress_->setWindowTitle(tr("Open saver"));
    openProgress_->setAttribute(Qt::WA_DeleteOnClose);
    openProgress_->setMinimumDuration(300);
    openProgress_->setValue(0);
    connect(openProgress_, &QProgressDialog::canceled, this, [this] { openCancel_ = true; });
    QPointer<TStudioWindow> self(this);
    openWorker_ = std::thread([this, self, saver, folder] {
        int shown = -1;
        TUnpackControl control;
        control.cancel = &openCancel_;
        // Progress is counted in thousandths and posted only when the value changes. For example,
        // 250 of 1000 bytes gives 250, and the window gets at most 1001 updates.
        control.progress = [self, &shown](int64_t done, int64_t total) {
            const int permille = total > 0 ? int(done * 1000 / total) : 0;
            if (permille == shown)
                return;
            shown = permille;
            QMetaObject::invokeMethod(
                qApp,
                [self, permille] {
                    // The queued calls run on the main thread and do nothing when the window or
                    // dialog is gone.
                    if (self && self->openProgress_)
                        self->openProgress_->setValue(permille);
                },
                Qt::QueuedConnection);
        };
        QString manifest, error;
        const bool ok = UnpackSaver(saver, folder, &manifest, &error, control);
        QMetaObject::invokeMethod(
            qApp,
            [self, saver, folder, ok, manifest, error] {
                if (self)
                    self->FinishOpen(saver, folder, ok, manifest, error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TStudioWindow::FinishOpen(const QString &saver, const QString &folder, bool ok, const QString &manifest,
                               const QString &error)
{
    opening_ = false;
    if (openProgress_)
        openProgress_->close();
    const QFileInfo fi(saver);
    // A saver that unpacked but whose manifest will not load leaves a folder that was just made,
    // so it is deleted.
    if (ok && !OpenProject(manifest)) {
        // The folder is the one just made: nothing of it is worth keeping.
        QDir(folder).removeRecursively();
        emit SaverOpened(false);
        return;
    }
    if (!ok) {
        // A cancellation is told apart from a failure by the flag, and it shows no dialog.
        const bool cancelled = openCancel_.load();
        status_->setText(cancelled ? tr("Opening %1 was cancelled").arg(fi.fileName()) : error);
        if (!cancelled && isVisible())
            QMessageBox::warning(this, tr("Open saver"), error);
        emit SaverOpened(false);
        return;
    }
    // Remembered so that builds refuse to overwrite this saver and BuildAction suggests another
    // name.
    openedSaver_ = fi.absoluteFilePath();
    status_->setText(tr("%1 was taken apart into %2").arg(fi.fileName(), folder));
    emit SaverOpened(true);
}

bool TStudioWindow::SaveProjectAs(const QString &file)
{
    QString error;
    if (!project_.Save(file, &error)) {
        status_->setText(error);
        if (isVisible())
            QMessageBox::warning(this, tr("Save project"), error);
        return false;
    }
    // The project is marked clean only after a successful save; the title's modified mark follows
    // through cleanChanged.
    undo_->setClean();
    AddRecent(project_.path);
    UpdateTitle();
    return true;
}

// An untitled project asks for a name first.
bool TStudioWindow::SaveAction() { return project_.path.isEmpty() ? SaveAsAction() : SaveProjectAs(project_.path); }

bool TStudioWindow::SaveAsAction()
{
    QString file = QFileDialog::getSaveFileName(this, tr("Save project"), project_.Folder(),
                                                tr("Glimmerbox projects (*.json)"));
    if (file.isEmpty())
        return false;
    // A name without a suffix gets ".json": "show" becomes "show.json", while "show.v2" is kept as
    // it is.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".json");
    return SaveProjectAs(file);
}

void TStudioWindow::OpenAction()
{
    if (!MaybeSave())
        return;
    const QString file = QFileDialog::getOpenFileName(this, tr("Open a project or a saver"), project_.Folder(),
                                                      tr("Projects and savers (*.json *.scr *.exe);;All files (*)"));
    if (file.isEmpty())
        return;
    // Any file that does not end in .json is opened as a saver.
    if (file.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        OpenProject(file);
    else
        OpenSaver(file);
}

// Returns true when there is nothing to save, after a successful save, or on Discard. Cancel, or a
// failed save, returns false.
bool TStudioWindow::MaybeSave()
{
    if (undo_->isClean())
        return true;
    const auto answer = QMessageBox::question(this, tr("Unsaved changes"),
                                              tr("The project has changes that are not saved. Save them?"),
                                              QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
        return SaveAction();
    return answer == QMessageBox::Discard;
}

void TStudioWindow::closeEvent(QCloseEvent *event)
{
    if (endingFromOutside_ || MaybeSave())
        event->accept();
    else
        event->ignore();
}

void TStudioWindow::AddRecent(const QString &file)
{
    QSettings s(QStringLiteral("Glimmerbox"), QStringLiteral("Studio"));
    QStringList recent = s.value(QStringLiteral("recent")).toStringList();
    // A file already in the list moves to the front instead of appearing twice; the list keeps
    // eight entries at most.
    recent.removeAll(file);
    recent.prepend(file);
    s.setValue(QStringLiteral("recent"), recent.mid(0, 8));
    UpdateRecentMenu();
}

void TStudioWindow::UpdateRecentMenu()
{
    recentMenu_->clear();
    QSettings s(QStringLiteral("Glimmerbox"), QStringLiteral("Studio"));
    for (const QString &f : s.value(QStringLiteral("recent")).toStringList())
        recentMenu_->addAction(f, this, [this, f] {
            if (MaybeSave())
                OpenProject(f);
        });
    recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

void TStudioWindow::UpdateTitle()
{
    const QString name = project_.path.isEmpty() ? tr("Untitled") : QFileInfo(project_.path).fileName();
    // The "[*]" placeholder shows as a modified mark while setWindowModified is true.
    setWindowTitle(QStringLiteral("%1[*] - Glimmerbox Studio").arg(name));
    setWindowModified(!undo_->isClean());
}

void TStudioWindow::Commit(const QJsonObject &root, const QString &text, const QString &mergeKey)
{
    // An edit that changes nothing pushes no step, so the undo history and the clean state stay as
    // they were.
    if (root == project_.root)
        return;
    // push runs the snapshot's redo at once, so Apply shows the new manifest before this returns.
    undo_->push(new TSnapshot([this](const QJsonObject &r) { Apply(r); }, project_.root, root, text, mergeKey));
}

void TStudioWindow::Apply(const QJsonObject &root)
{
    project_.root = root;
    Refresh();
    SchedulePreview();
}

void TStudioWindow::Refresh()
{
    RefreshStrip();
    RefreshItemPage();
    RefreshShowPages();
}

// Rows are sorted in ascending order; RemoveSelected and MoveSelected depend on that.
QList<int> TStudioWindow::SelectedRows() const
{
    QList<int> rows;
    for (QListWidgetItem *i : strip_->selectedItems())
        rows.append(strip_->row(i));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The card shown until a thumbnail arrives, or for good when a file has none. Pictures get the
// "..." card.
QIcon TStudioWindow::KindIcon(const QString &file) const
{
    switch (KindOf(file)) {
    case TKind::Video:
        return Card(tr("Video"), QColor(0x30, 0x50, 0x90));
    case TKind::Flash:
        return Card(tr("Flash"), QColor(0x90, 0x30, 0x30));
    default:
        return Card(QStringLiteral("..."), QColor(0x50, 0x50, 0x50));
    }
}

void TStudioWindow::RefreshStrip()
{
    const QJsonArray items = project_.Items();
    QStringList files;
    for (const QJsonValue &v : items) {
        const QJsonObject o = v.toObject();
        // Folder items are keyed "folder:" plus their path, so they never match a file of the same
        // name and are never sent for a thumbnail.
        files.append(o.contains(QLatin1String("folder")) ? QStringLiteral("folder:") + o.value(QLatin1String("folder")).toString()
                                                         : o.value(QLatin1String("file")).toString());
    }
    const QList<int> selected = SelectedRows();
    // Rows are rebuilt only when the list of names changes. Otherwise the existing rows are
    // updated in place, which keeps the scroll position and the selection.
    const bool rebuild = files != stripFiles_;
    // Stops clearing and re-adding rows from firing itemSelectionChanged in the middle of a
    // refresh.
    const QSignalBlocker block(strip_);
    if (rebuild) {
        strip_->clear();
        stripFiles_ = files;
        thumbLoader_->KeepOnly(files);
    }
    for (int i = 0; i < files.size(); ++i) {
        const QString &f = files[i];
        QListWidgetItem *row = rebuild ? new QListWidgetItem(strip_) : strip_->item(i);
        // The row's index before any drag; dropEvent reads it back to work out the new order.
        row->setData(Qt::UserRole, i);
        const QString caption = items[i].toObject().value(QLatin1String("LabelCaption")).toString();
        // For example, "3 beach.jpg" for the third item.
        QString text = QStringLiteral("%1 %2").arg(i + 1).arg(QFileInfo(f).fileName());
        QString tip = f;
        if (f.startsWith(QLatin1String("folder:"))) {
            row->setIcon(Card(tr("Folder"), QColor(0x40, 0x70, 0x40)));
            // mid(7) drops the seven characters of "folder:".
            tip = tr("every file of the folder %1").arg(f.mid(7));
        } else if (!QFileInfo::exists(f)) {
            row->setIcon(Card(tr("Missing"), QColor(0xc0, 0, 0)));
            // Recorded in problems_, so the tooltip explains the missing file and the name turns
            // red.
            problems_.insert(f, tr("the file is missing"));
            text = tr("%1 (missing)").arg(text);
        } else {
            // Shows the cached thumbnail, or the kind's card. A picture without a thumbnail is
            // requested, and its image arrives later through ThumbnailReady.
            row->setIcon(thumbs_.value(f, KindIcon(f)));
            if (KindOf(f) == TKind::Picture && !thumbs_.contains(f))
                thumbLoader_->Request(f);
        }
        if (!problems_.value(f).isEmpty())
            tip += QLatin1Char('\n') + tr("Left out of the saver: %1").arg(problems_.value(f));
        if (!caption.isEmpty())
            tip += QLatin1Char('\n') + tr("Caption: %1").arg(caption);
        row->setText(text);
        row->setToolTip(tip);
        row->setForeground(problems_.value(f).isEmpty() ? QBrush() : QBrush(QColor(0xc0, 0, 0)));
    }
    // After a rebuild the selection is restored by row number; rows past the new end are dropped.
    if (rebuild)
        for (int r : selected)
            if (r < strip_->count())
                strip_->item(r)->setSelected(true);
}

bool TStudioWindow::ThumbnailsPending() const { return thumbLoader_->Pending() > 0; }

void TStudioWindow::ThumbnailReady(const QString &file, const QImage &image, const QString &problem)
{
    thumbsArrived_.insert(file);
    if (problem.isEmpty()) {
        QPixmap p(kThumb);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        // Centred in the cell; for example, a 120x60 image is drawn at (0, 15).
        painter.drawImage((kThumb.width() - image.width()) / 2, (kThumb.height() - image.height()) / 2, image);
        painter.end();
        thumbs_.insert(file, QIcon(p));
        // A good thumbnail clears any problem recorded for the file earlier.
        problems_.remove(file);
    } else {
        thumbs_.insert(file, Card(tr("Broken"), QColor(0xc0, 0, 0)));
        problems_.insert(file, problem);
    }
    // Thumbnails arrive by the hundred: the strip takes them in batches.
    if (!thumbTimer_.isActive())
        thumbTimer_.start();
}

void TStudioWindow::ShowArrivedThumbnails()
{
    bool broken = false;
    for (const QString &f : std::as_const(thumbsArrived_))
        broken = broken || problems_.contains(f);
    // A broken file also changes its row's name, tooltip and colour, so the whole strip is
    // refreshed instead of just its icons.
    if (broken) { // names and tooltips change too
        thumbsArrived_.clear();
        RefreshStrip();
        return;
    }
    for (int i = 0; i < strip_->count() && i < stripFiles_.size(); ++i)
        if (thumbsArrived_.contains(stripFiles_[i]))
            strip_->item(i)->setIcon(thumbs_.value(stripFiles_[i]));
    thumbsArrived_.clear();
}

void TStudioWindow::RefreshItemPage()
{
    const QList<int> rows = SelectedRows();
    const QJsonArray items = project_.Items();
    refreshing_ = true;
    pages_->widget(0)->setEnabled(!rows.isEmpty());
    // The page shows the first selected item, while edits go to every selected one.
    const QJsonObject o = rows.isEmpty() ? QJsonObject() : items[rows.first()].toObject();
    if (!caption_->hasFocus())
        caption_->setText(o.value(QLatin1String("LabelCaption")).toString());
    labelPlace_->setCurrentIndex(o.value(QLatin1String("LabelPosition")).toInt(0));
    // An absent size, or one below the spin box's minimum of 6, shows 20; for example, a stored 4
    // shows as 20.
    labelSize_->setValue(o.value(QLatin1String("LabelFontSize")).toInt(20) < 6 ? 20 : o.value(QLatin1String("LabelFontSize")).toInt(20));
    itemSeconds_->setValue(std::max(0, o.value(QLatin1String("ItemSeconds")).toInt(0)));
    // An absent value (-1) shows entry 0, "as the show".
    itemStretch_->setCurrentIndex(o.value(QLatin1String("ItemStretch")).toInt(-1) + 1);
    itemSpeed_->setCurrentIndex(std::max(0, o.value(QLatin1String("ItemEffectSpeed")).toInt(-1)));
    const int flags = o.value(QLatin1String("PictureFlags")).toInt(0);
    for (int b = 0; b < 4; ++b)
        flags_[b]->setChecked(flags & (1 << b));
    CheckEffects(itemEffects_, o.value(QLatin1String("ItemEffects")));
    // An item's own effects matter only with its own speed, so the list is disabled otherwise.
    itemEffects_->setEnabled(itemSpeed_->currentIndex() > 0);
    // The sound and mask combos are rebuilt on every refresh, since their tables may have changed:
    // "None", one entry per file, then the add entry.
    auto fill = [&](QComboBox *box, const char *table, const char *field, const QString &addText) {
        box->clear();
        box->addItem(tr("None"));
        for (const QJsonValue &v : project_.root.value(QLatin1String(table)).toArray())
            box->addItem(QFileInfo(v.toObject().value(QLatin1String("file")).toString()).fileName());
        box->addItem(addText);
        // An absent index (-1) selects "None".
        box->setCurrentIndex(o.value(QLatin1String(field)).toInt(-1) + 1);
    };
    fill(itemSound_, "sounds", "EnterSoundIndex", tr("Add a sound..."));
    fill(itemMask_, "masks", "MaskIndex", tr("Add a mask..."));
    refreshing_ = false;
}

void TStudioWindow::RefreshShowPages()
{
    // The flag covers every refresher, so the widgets they fill write nothing back.
    refreshing_ = true;
    for (const auto &r : refreshers_)
        r();
    refreshing_ = false;
}

void TStudioWindow::SetItemField(const QString &key, const QJsonValue &value)
{
    if (refreshing_)
        return;
    QJsonArray items = project_.Items();
    const QList<int> rows = SelectedRows();
    // The value goes to every selected item, and an undefined value removes the key from each.
    for (int r : rows) {
        QJsonObject o = items[r].toObject();
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
        items[r] = o;
    }
    QJsonObject root = project_.root;
    root.insert(QLatin1String("items"), items);
    // The key is also the merge key, so a run of edits to one field becomes a single undo step.
    Commit(root, tr("Change %1").arg(key), key);
}

void TStudioWindow::SetField(const QStringList &path, const QJsonValue &value)
{
    if (refreshing_ || path.isEmpty())
        return;
    // Rebuilds the nested objects along the path with the new value at its end.
    std::function<QJsonObject(QJsonObject, int)> set = [&](QJsonObject o, int depth) {
        const QString &k = path[depth];
        if (depth + 1 == path.size()) {
            if (value.isUndefined())
                o.remove(k);
            else
                o.insert(k, value);
        } else {
            o.insert(k, set(o.value(k).toObject(), depth + 1));
        }
        return o;
    };
    // The joined path, such as "header.DefSeconds", is the merge key.
    Commit(set(project_.root, 0), tr("Change %1").arg(path.last()), path.join(QLatin1Char('.')));
}

void TStudioWindow::AddFiles(const QStringList &paths, int at)
{
    QJsonArray items = project_.Items();
    QJsonObject root = project_.root;
    QJsonArray melodies = root.value(QLatin1String("melodies")).toArray();
    QStringList files;
    for (const QString &p : paths)
        files += QFileInfo(p).isDir() ? FolderFiles(p) : QStringList{p};
    // An index out of range appends. pos moves on after each insert, so the files keep their
    // order.
    int pos = at < 0 || at > items.size() ? int(items.size()) : at;
    int added = 0, ignored = 0;
    for (const QString &f : files) {
        const QString abs = QFileInfo(f).absoluteFilePath();
        switch (KindOf(f)) {
        case TKind::Picture:
        case TKind::Video:
        case TKind::Flash:
            items.insert(pos++, QJsonObject{{QLatin1String("file"), abs}});
            ++added;
            break;
        case TKind::Sound:
            // Sounds are appended to the melodies, not placed among the items.
            melodies.append(QJsonObject{{QLatin1String("file"), abs}});
            ++added;
            break;
        case TKind::Other:
            ++ignored;
            break;
        }
    }
    // Melodies are written only when there are some, so a project without them gains no empty
    // table.
    if (!melodies.isEmpty())
        root.insert(QLatin1String("melodies"), melodies);
    root.insert(QLatin1String("items"), items);
    // When nothing was added, root equals the current manifest and Commit pushes nothing.
    Commit(root, tr("Add %n file(s)", nullptr, added));
    if (ignored > 0)
        status_->setText(tr("%n file(s) left out: not a picture, video, Flash movie or sound", nullptr, ignored));
}

void TStudioWindow::RemoveSelected()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    QJsonArray items = project_.Items();
    // Removes from the highest row down, so earlier removals never shift the rows still to go. For
    // example, rows [1, 3] remove 3 first, then 1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        items.removeAt(*it);
    QJsonObject root = project_.root;
    root.insert(QLatin1String("items"), items);
    Commit(root, tr("Remove %n item(s)", nullptr, int(rows.size())));
}

void TStudioWindow::Reorder(const QList<int> &order)
{
    const QJsonArray items = project_.Items();
    // order[i] is the old index of the item now at i; a list of the wrong length is ignored.
    if (order.size() != items.size())
        return;
    QJsonArray moved;
    for (int i : order)
        moved.append(items[i]);
    QJsonObject root = project_.root;
    root.insert(QLatin1String("items"), moved);
    // The strip is forced to rebuild even when the order is unchanged and Commit pushes nothing,
    // since the view has already moved its rows.
    stripFiles_.clear(); // the view moved its rows itself; draw them afresh
    Commit(root, tr("Reorder items"));
    RefreshStrip();
}

void TStudioWindow::MoveSelected(int delta)
{
    const QList<int> rows = SelectedRows();
    const int n = int(project_.Items().size());
    // A move that would push the first or last selected row past an end does nothing.
    if (rows.isEmpty() || rows.first() + delta < 0 || rows.last() + delta >= n)
        return;
    QList<int> order;
    for (int i = 0; i < n; ++i)
        order.append(i);
    // Each selected row swaps with its neighbour, nearest the move first.
    if (delta < 0)
        for (int r : rows)
            std::swap(order[r], order[r - 1]);
    else
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            std::swap(order[*it], order[*it + 1]);
    Reorder(order);
    strip_->clearSelection();
    // Reselects the moved items at their new rows.
    for (int r : rows)
        strip_->item(r + delta)->setSelected(true);
}

void TStudioWindow::BuildAction()
{
    // Suggests a name beside the project file: "/p/show.json" gives "/p/show.scr". An untitled
    // project gives saver.scr in Folder().
    QString suggestion = project_.path.isEmpty() ? QDir(project_.Folder()).filePath(QStringLiteral("saver.scr"))
                                                 : QFileInfo(project_.path).absoluteDir().filePath(
                                                       QFileInfo(project_.path).completeBaseName() + QStringLiteral(".scr"));
    if (!openedSaver_.isEmpty() && SameFile(suggestion, openedSaver_))
        suggestion.insert(suggestion.size() - 4, QStringLiteral(" (edited)"));
    const QString out = QFileDialog::getSaveFileName(this, tr("Build saver"), suggestion, tr("Screen savers (*.scr)"));
    if (!out.isEmpty())
        StartBuild(out);
}

void TStudioWindow::StartBuild(const QString &output)
{
    // Refused at once, answered with BuildFinished(false) like any failed build.
    if (!openedSaver_.isEmpty() && SameFile(output, openedSaver_)) {
        lastBuild_ = TStudioBuild{};
        lastBuild_.error = tr("%1 is the saver this project was opened from; build under another name").arg(output);
        status_->setText(lastBuild_.error);
        emit BuildFinished(false);
        return;
    }
    // Every request joins the queue; when nothing is building, it starts straight away.
    buildQueue_.append(output);
    if (!building_) {
        StartQueuedBuild();
        return;
    }
    // The author's build never waits for the preview's: that one stops at
    // its next block and is made again after.
    showFolder_->hide();
    progress_->setValue(0);
    progress_->show();
    cancelButton_->show();
    if (buildingPreview_) {
        // The preview's build is cancelled, and FinishBuild, finding the queue not empty, starts
        // this one next.
        cancel_ = true;
        previewGaveWay_ = true;
        status_->setText(tr("Building %1: the preview's build stops first...").arg(QFileInfo(output).fileName()));
    } else {
        status_->setText(tr("Building %1; %2 waits for it...")
                             .arg(QFileInfo(lastOutput_).fileName(), QFileInfo(output).fileName()));
    }
}

void TStudioWindow::CancelBuild()
{
    // Clearing the queue drops every waiting build. A running author's build is flagged to stop; a
    // running preview build is left alone.
    const int waiting = int(buildQueue_.size());
    buildQueue_.clear();
    if (building_ && !buildingPreview_)
        cancel_ = true;
    // With nothing waiting, the running build reports through FinishBuild as usual.
    if (waiting == 0)
        return;
    // No author's build is running, so nothing else will hide the progress bar.
    if (!building_ || buildingPreview_) { // only waiting builds were cancelled
        progress_->hide();
        cancelButton_->hide();
        status_->setText(tr("Not built: the build was cancelled"));
    }
    lastBuild_ = TStudioBuild{};
    lastBuild_.error = QStringLiteral("the build was cancelled");
    // One answer for each dropped build, so each caller waiting on a build gets its BuildFinished.
    for (int i = 0; i < waiting; ++i)
        emit BuildFinished(false);
}

void TStudioWindow::StartQueuedBuild()
{
    lastOutput_ = buildQueue_.takeFirst();
    RunWorker(lastOutput_, false);
}

void TStudioWindow::RunWorker(const QString &output, bool forPreview)
{
    // Any earlier worker has already posted its result, since building_ was false, so this join
    // returns promptly.
    if (worker_.joinable())
        worker_.join();
    building_ = true;
    buildingPreview_ = forPreview;
    // The flag is cleared for each build, so a cancel meant for the last build does not stop this
    // one.
    cancel_ = false;
    if (!forPreview) {
        progress_->setValue(0);
        progress_->show();
        cancelButton_->show();
        showFolder_->hide();
        status_->setText(tr("Building %1...").arg(QFileInfo(output).fileName()));
    }
    // The worker reads this copy, so edits made during the build do not touch it.
    TStudioProject project = project_;
    // The preview starts at the selected item: the show's loop from there on.
    if (forPreview && !SelectedRows().isEmpty())
        project.SetItems(StartingAt(project.Items(), SelectedRows().first()));
    const QString engine = Engine();
    QPointer<TStudioWindow> self(this);
    worker_ = std::thread([this, self, project, output, engine, forPreview] {
        // The preview's build gives way as its engine does (its picture
        // checks run on threads of this one, and inherit it).
        if (forPreview)
            ::setpriority(PRIO_PROCESS, ::gettid(), TPreviewProcess::kNice);
        const TStudioBuild result = BuildProject(
            project, output, engine,
            [this, forPreview](const TWriteProgress &p) {
                // Progress is emitted from the worker thread. The connection made in BuildUi
                // delivers it to the window's thread, and only author's builds report.
                if (!forPreview)
                    emit BuildProgress(int(p.blocksDone), int(p.blocksTotal));
            },
            &cancel_);
        QMetaObject::invokeMethod(
            qApp,
            [self, result, forPreview] {
                if (self)
                    self->FinishBuild(result, forPreview);
            },
            Qt::QueuedConnection);
    });
}

void TStudioWindow::FinishBuild(const TStudioBuild &result, bool forPreview)
{
    building_ = false;
    buildingPreview_ = false;
    // Once the studio is ending from outside, nothing more is shown or started.
    if (endingFromOutside_)
        return;
    // The bar stays up when the preview stopped for a waiting build, which is about to start.
    if (!forPreview || buildQueue_.isEmpty()) {
        progress_->hide();
        cancelButton_->hide();
    }
    for (const QString &l : result.leftOut) {
        // Splits each entry at its first ": ". For example, "/p/a.jpg: cannot decode" records
        // "cannot decode" for "/p/a.jpg".
        const QString file = l.section(QLatin1String(": "), 0, 0);
        problems_.insert(file, l.section(QLatin1String(": "), 1));
    }
    if (!result.leftOut.isEmpty())
        RefreshStrip();
    // Reads the flag and clears it in one step, so it applies to this result only.
    const bool gaveWay = forPreview && std::exchange(previewGaveWay_, false);
    if (forPreview && !buildQueue_.isEmpty()) {
        // Stopped for the author's build; the preview is made again after it.
        previewNote_->setText(tr("The preview is made again after the saver's build."));
        StartQueuedBuild();
        SchedulePreview();
        return;
    }
    // The author's build was cancelled before it could start, so only the preview needs making
    // again.
    if (gaveWay && !result.ok) { // the build it gave way to was cancelled while it waited
        SchedulePreview();
        return;
    }
    if (forPreview) {
        if (result.ok) {
            const bool full = previewWanted_;
            previewWanted_ = false;
            const QString saver = previewSaver_;
            // A full-screen run is started detached, outside previewRun_, so stopping the pane's
            // preview does not end it.
            if (full)
                QProcess::startDetached(saver, {QStringLiteral("/s")});
            else
                previewRun_->Start(saver, {QStringLiteral("-window-id"), QString::number(previewPane_->winId())});
        } else {
            previewRun_->Stop();
            previewNote_->setText(tr("No preview: %1").arg(result.error));
        }
        return;
    }
    // Only author's builds are kept as the last build.
    lastBuild_ = result;
    if (result.ok) {
        status_->setText(result.leftOut.isEmpty()
                             ? tr("Built %1: %n item(s).", nullptr, result.items).arg(lastOutput_)
                             : tr("Built %1: %n item(s); left out: ", nullptr, result.items).arg(lastOutput_) +
                                   result.leftOut.join(QStringLiteral("; ")));
        showFolder_->show();
    } else {
        status_->setText(tr("Not built: %1").arg(result.error));
    }
    emit BuildFinished(result.ok);
    // Starts the next waiting build, if any.
    if (!buildQueue_.isEmpty())
        StartQueuedBuild();
}

void TStudioWindow::SchedulePreview()
{
    // The engine is embedded by window id only on X11, so other platforms get a note instead.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        previewNote_->setText(tr("The live preview needs an X11 session; \"Run full screen\" shows the show."));
        return;
    }
    previewTimer_.start();
}

void TStudioWindow::StartPreview(bool fullScreen)
{
    if (building_) {
        // Tries again one timer interval later, once the running build has finished.
        previewTimer_.start(); // after the build that runs now
        return;
    }
    if (project_.Items().isEmpty()) {
        previewRun_->Stop();
        previewNote_->setText(tr("Add pictures to see the show."));
        return;
    }
    // The engine playing now goes on until the new one starts; each plays a
    // file of its own.
    previewTurn_ = !previewTurn_;
    previewSaver_ = previewDir_.filePath(previewTurn_ ? QStringLiteral("preview-1.scr") : QStringLiteral("preview-2.scr"));
    // Without X11 the pane cannot hold the engine, so every preview runs full screen.
    previewWanted_ = fullScreen || QGuiApplication::platformName() != QLatin1String("xcb");
    previewNote_->setText(tr("The preview shows the show as it will run."));
    RunWorker(previewSaver_, true);
}

} // namespace gb
