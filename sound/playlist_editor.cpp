/*
 * A modal dialog for editing an ordered list of audio file paths. Each row shows the decoded file
 * name, while the file system's raw bytes are kept in the item's data under kPathRole.
 * LoadCustomPlayList fills the rows from stored bytes, and Paths reads them back in row order. The
 * button handlers add, remove, reorder and preview rows. Every handler that changes the row count
 * ends in UpdateButtons, which keeps a row current whenever rows exist and enables the row buttons
 * only then. File choice and error boxes go through the replaceable chooseFiles and showError, and
 * the preview player is created on the first play.
 */
#include "sound/playlist_editor.h"

#include "package/language.h"
#include "platform/ansi.h"
#include "platform/media_player.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace gb {

// The "*wma" patterns have no dot, as the saver format has always had them.
const char kMelodyFilter[] =
    "Audio Files (*.mid;*.mp3;*wma;*.wav)|*.wav;*.mid;*.mp3;*wma|MIDI Files (*.mid)|*.mid|"
    "MP3 Files (*.mp3)|*.mp3|Wave Files (*.wav)|*.wav|Windows Media Audio (*wma)|*wma";

// Example: "MIDI Files (*.mid)|*.mid" becomes "MIDI Files (*.mid) (*.mid)". The first pair becomes
// "Audio Files (*.mid;*.mp3;*wma;*.wav) (*.wav *.mid *.mp3 *wma)".
QStringList NameFiltersFromPairs(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken two at a time. A trailing description with no pattern part after it is
    // dropped, and empty patterns between ";" are skipped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses; the dialog hides
        // them (HideNameFilterDetails), so the user sees the description alone.
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

namespace {

// The item data role holding a row's raw path bytes, which Paths returns unchanged.
constexpr int kPathRole = Qt::UserRole;

// Builds an icon-only button from the current style. autoDefault is off, so the button does not
// become the dialog's default when it takes focus.
QPushButton *PictureButton(QStyle::StandardPixmap glyph, const char *name)
{
    // Style icons have a disabled look of their own.
    auto *b = new QPushButton(QApplication::style()->standardIcon(glyph), QString());
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(41, 25);
    b->setAutoDefault(false);
    return b;
}

// ExistingFiles allows several existing files to be picked at once. A cancelled dialog yields an
// empty list, so Add then appends nothing.
QStringList RunOpenDialog(QWidget *parent, const QString &folder, const QStringList &filters)
{
    QFileDialog dialog(parent, QString(), folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(filters);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

TPlaylistWindow::TPlaylistWindow(const TLanguage &language, QWidget *parent) : QDialog(parent)
{
    // Each caption goes through the language's Translate as bytes and comes back through FromAnsi.
    auto tr = [&](const char *text) { return FromAnsi(language.Translate(QByteArray(text))); };
    setObjectName(QStringLiteral("PlaylistWindow"));
    setWindowTitle(tr("My Playlist"));

    lbMelodies_ = new QListWidget;
    lbMelodies_->setObjectName(QStringLiteral("lbMelodies"));
    lbMelodies_->setUniformItemSizes(true);
    lbMelodies_->setMinimumSize(353, 289);
    auto *add = new QPushButton(tr("Add"));
    add->setObjectName(QStringLiteral("btnMelodyAdd"));
    btnMelodyDelete_ = new QPushButton(tr("Remove"));
    btnMelodyDelete_->setObjectName(QStringLiteral("btnMelodyDelete"));
    btnMelodyDelAll_ = new QPushButton(tr("Remove All"));
    btnMelodyDelAll_->setObjectName(QStringLiteral("btnMelodyDelAll"));
    btnMelodyUp_ = PictureButton(QStyle::SP_ArrowUp, "btnMelodyUp");
    btnMelodyDown_ = PictureButton(QStyle::SP_ArrowDown, "btnMelodyDown");
    auto *preview = new QLabel(tr("Sound Preview"));
    preview->setObjectName(QStringLiteral("lblSoundPreview"));
    btnPlay_ = PictureButton(QStyle::SP_MediaPlay, "btnPlay");
    btnStop_ = PictureButton(QStyle::SP_MediaStop, "btnStop");
    auto *close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("btnClose"));
    // The text buttons share one minimum size, and none of them becomes the default button.
    for (QPushButton *b : {add, btnMelodyDelete_, btnMelodyDelAll_, close}) {
        b->setMinimumSize(89, 25);
        b->setAutoDefault(false);
    }

    connect(add, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyAddClick);
    connect(btnMelodyDelete_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyDeleteClick);
    connect(btnMelodyDelAll_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyDelAllClick);
    connect(btnMelodyUp_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyUpClick);
    connect(btnMelodyDown_, &QPushButton::clicked, this, &TPlaylistWindow::btnMelodyDownClick);
    connect(btnPlay_, &QPushButton::clicked, this, &TPlaylistWindow::btnPlayClick);
    connect(btnStop_, &QPushButton::clicked, this, &TPlaylistWindow::btnStopClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *upDown = new QHBoxLayout;
    upDown->addWidget(btnMelodyUp_);
    upDown->addWidget(btnMelodyDown_);
    auto *playStop = new QHBoxLayout;
    playStop->addWidget(btnPlay_);
    playStop->addWidget(btnStop_);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(btnMelodyDelete_);
    buttons->addWidget(btnMelodyDelAll_);
    buttons->addLayout(upDown);
    buttons->addSpacing(24);
    buttons->addWidget(preview, 0, Qt::AlignHCenter);
    buttons->addLayout(playStop);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 13, 15);
    layout->addWidget(lbMelodies_, 1);
    // QBoxLayout puts its spacing only between non-empty items, so the style spacing plus this
    // spacer make a 15-pixel gap. With a spacing of 6, the spacer is 9.
    layout->addSpacing(15 - layout->spacing());
    layout->addLayout(buttons);

    // These are the real dialogs; tests can swap them after construction.
    chooseFiles = [this](const QString &folder, const QStringList &filters) {
        return RunOpenDialog(this, folder, filters);
    };
    showError = [this](const QString &caption, const QString &text) {
        QMessageBox::critical(this, caption, text);
    };
    // Runs on the empty list, so every row button starts disabled until rows are loaded or added.
    UpdateButtons();
    // A fixed dialog of the designed client size, or larger for large fonts.
    setFixedSize(QSize(kDesignedWidth, kDesignedHeight).expandedTo(sizeHint()));
}

TPlaylistWindow::~TPlaylistWindow() = default;

// Passing lbMelodies_ to the item's constructor appends the item as the last row.
void TPlaylistWindow::AppendRow(const QByteArray &path)
{
    // Paths are stored as the file system's bytes, so any name comes back exactly.
    auto *item = new QListWidgetItem(QFile::decodeName(path), lbMelodies_);
    item->setData(kPathRole, path);
}

// Clearing first makes a reload replace the rows rather than add to them. Empty stored values
// leave no row, so they are gone from the next Paths.
void TPlaylistWindow::LoadCustomPlayList(const QList<QByteArray> &stored)
{
    lbMelodies_->clear();
    for (const QByteArray &path : stored)
        if (!path.isEmpty())
            AppendRow(path);
    UpdateButtons();
}

QList<QByteArray> TPlaylistWindow::Paths() const
{
    QList<QByteArray> paths;
    for (int i = 0; i < lbMelodies_->count(); ++i)
        paths << lbMelodies_->item(i)->data(kPathRole).toByteArray();
    return paths;
}

// When rows exist but none is current, row 0 is selected, so Remove, the arrows and Play act at
// once without a click on the list. Add and Close stay enabled throughout.
void TPlaylistWindow::UpdateButtons()
{
    const bool any = lbMelodies_->count() > 0;
    if (any && lbMelodies_->currentRow() < 0)
        lbMelodies_->setCurrentRow(0);
    for (QPushButton *b : {btnMelodyDelete_, btnMelodyDelAll_, btnMelodyUp_, btnMelodyDown_, btnPlay_, btnStop_})
        b->setEnabled(any);
}

void TPlaylistWindow::btnMelodyAddClick()
{
    // If chooseFiles has been unset, Add appends nothing.
    const QStringList files = chooseFiles ? chooseFiles(initialDir_, NameFiltersFromPairs(QString::fromLatin1(kMelodyFilter)))
                                          : QStringList();
    for (const QString &file : files)
        AppendRow(QFile::encodeName(QFileInfo(file).absoluteFilePath()));
    if (!files.isEmpty())
        initialDir_ = QFileInfo(files.last()).absolutePath();
    UpdateButtons();
}

void TPlaylistWindow::btnMelodyDeleteClick()
{
    const int i = lbMelodies_->currentRow();
    if (i < 0)
        return;
    // takeItem detaches the row, and delete frees it. Example with 3 rows: removing row 2 leaves 2
    // rows and selects row 1; removing row 0 selects the new row 0, the former row 1.
    delete lbMelodies_->takeItem(i);
    if (i < lbMelodies_->count())
        lbMelodies_->setCurrentRow(i);
    else if (lbMelodies_->count() > 0)
        lbMelodies_->setCurrentRow(lbMelodies_->count() - 1);
    UpdateButtons();
}

void TPlaylistWindow::btnMelodyDelAllClick()
{
    lbMelodies_->clear();
    UpdateButtons();
}

void TPlaylistWindow::btnMelodyUpClick()
{
    const int i = lbMelodies_->currentRow();
    if (i <= 0)
        return;
    // The row is taken out and put back one place higher, and the selection follows it. Row 0, or
    // no selection, does nothing.
    lbMelodies_->insertItem(i - 1, lbMelodies_->takeItem(i));
    lbMelodies_->setCurrentRow(i - 1);
}

void TPlaylistWindow::btnMelodyDownClick()
{
    const int i = lbMelodies_->currentRow();
    // The last row cannot move down. With no rows, count() - 1 is -1, and the i < 0 test already
    // returns.
    if (i < 0 || i >= lbMelodies_->count() - 1)
        return;
    lbMelodies_->insertItem(i + 1, lbMelodies_->takeItem(i));
    lbMelodies_->setCurrentRow(i + 1);
}

// The preview player is made on first use and kept for later plays and stops.
TMediaPlayer &TPlaylistWindow::Player()
{
    if (!player_)
        player_ = CreateMediaPlayer(TMediaKind::Audio);
    return *player_;
}

void TPlaylistWindow::btnPlayClick()
{
    QListWidgetItem *item = lbMelodies_->currentItem();
    if (!item)
        return;
    const QString path = QFile::decodeName(item->data(kPathRole).toByteArray());
    // A stored path whose file has gone is reported through showError with a fixed English text,
    // and nothing is played.
    if (!QFileInfo(path).isFile()) {
        if (showError)
            showError(QApplication::applicationDisplayName(), QStringLiteral("Specified file does not exist."));
        return;
    }
    TMediaPlayer &player = Player();
    // Closing first makes Play always start the chosen row from the beginning, even while another
    // row is playing.
    player.Close();
    player.Open(path);
    player.Play();
}

void TPlaylistWindow::btnStopClick()
{
    // Before any preview has played there is no player, and Stop does nothing.
    if (player_)
        player_->Close();
}

} // namespace gb
