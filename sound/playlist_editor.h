#pragma once
// The playlist editor: a modal dialog in which the user builds a playlist of
// audio files on disk, in playing order, with a preview player. The caller
// fills it from the key store before it opens and saves it after it closes,
// however it was closed.
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class QListWidget;
class QPushButton;

namespace gb {

class TLanguage;
class TMediaPlayer;

// The open dialog's filter, as "description|patterns|..." pairs.
extern const char kMelodyFilter[];
// Qt name filters from a "|"-separated filter: each description is kept as it
// reads, its patterns follow in the parentheses Qt takes them from.
QStringList NameFiltersFromPairs(const QString &filter);

class TPlaylistWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDesignedWidth = 486;
    static constexpr int kDesignedHeight = 320;

    explicit TPlaylistWindow(const TLanguage &language, QWidget *parent = nullptr);
    ~TPlaylistWindow() override;

    // LoadCustomPlayList: the stored values in order; empty ones are left out.
    void LoadCustomPlayList(const QList<QByteArray> &stored);
    // The rows, for SaveCustomPlayList.
    QList<QByteArray> Paths() const;

    void btnMelodyAddClick();
    void btnMelodyDeleteClick();
    void btnMelodyDelAllClick();
    void btnMelodyUpClick();
    void btnMelodyDownClick();
    void btnPlayClick();
    void btnStopClick();
    void UpdateButtons();

    QListWidget *Melodies() const { return lbMelodies_; }

    // The open dialog: (initial folder, name filters) -> chosen files; empty
    // when cancelled. Tests replace it.
    std::function<QStringList(const QString &folder, const QStringList &filters)> chooseFiles;
    // The error box of the preview (caption, text). Tests replace it.
    std::function<void(const QString &caption, const QString &text)> showError;

private:
    void AppendRow(const QByteArray &path);
    TMediaPlayer &Player();

    QListWidget *lbMelodies_ = nullptr;
    QPushButton *btnMelodyDelete_ = nullptr;
    QPushButton *btnMelodyDelAll_ = nullptr;
    QPushButton *btnMelodyUp_ = nullptr;
    QPushButton *btnMelodyDown_ = nullptr;
    QPushButton *btnPlay_ = nullptr;
    QPushButton *btnStop_ = nullptr;
    QString initialDir_;
    std::unique_ptr<TMediaPlayer> player_;
};

} // namespace gb
