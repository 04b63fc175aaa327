#pragma once
// The configuration dialog: a banner, six pages of settings and the buttons
// "About...", "Website..." and "Close". Its controls are bound to the settings
// panel model and every close writes the settings. The package decides which
// pages, features and sound controls exist and may translate every caption.
//
// The dialog reaches what lives above the settings (the effect names and
// preview, the playlist editor, the browser) only through the hooks below,
// which the program wires.
#include "settings/settings.h"

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace gb {

class TAboutWindow;
class TImageView;
class TLanguage;
struct TPackage;

// Pages in their designed order.
enum TConfigPage : int { PageGeneral, PagePosition, PageEffects, PageSound, PageBehavior, PageFeatures };

// What the package (and the system) decide about the dialog.
struct TConfigSetup {
    QString caption;             // the saver name
    QImage banner;               // the configuration banner; null: none
    QByteArray bannerLink;       // string slot 12
    QByteArray saverName;        // string slot 0
    QByteArray aboutText;        // string slot 1
    QByteArray website;          // string slot 2
    const TLanguage *language = nullptr;
    std::array<bool, 6> hidePage{}; // HideGeneralTab .. HideFeaturesTab
    bool clockArt = false;       // named data "o:clock:face"
    bool calendarArt = false;    // named data "o:cld:bg"
    bool newsFeeds = false;      // string slot 19 not empty
    bool autoUpdate = false;
    int melodyCount = 0;
    bool allowCustomPlaylist = false;
    int monitorCount = 1;
    QStringList effectNames;     // the 120 names of the effect list

    static TConfigSetup FromPackage(const TPackage &pkg, const QImage &banner);
};

class TConfigDialog : public QDialog {
    Q_OBJECT
public:
    // The designed size; the dialog is never smaller (logical pixels).
    static constexpr int kDesignedWidth = 577;
    static constexpr int kDesignedHeight = 409;
    static constexpr int kBannerHeight = 73;
    static constexpr int kLinkStripHeight = 15;
    // Stacking of the visible feature check boxes in their group.
    static constexpr int kFeatureTop = 20;
    static constexpr int kFeatureStep = 22;

    TConfigDialog(TSettingsPanelModel &model, const TConfigSetup &setup, QWidget *parent = nullptr);
    ~TConfigDialog() override;

    // Called once when the dialog closes, however it is closed.
    std::function<void(const TSettingsPanelModel &)> onClose;
    // Opens an address with the desktop (website, banner and about links).
    std::function<void(const QByteArray &address)> openLink;
    // "Edit My Playlist...".
    std::function<void()> onPlaylistEditor;
    // A click on the effect list.
    std::function<void()> onEffectsClick;

    // Translates every caption through the package's language table.
    void RenameFormControls(const TLanguage &language);

    // A named control; null for the banner's when there is no banner.
    QWidget *Control(TPanelControl control) const { return controls_[size_t(control)]; }
    QTabWidget *PageControl() const { return pages_; }
    QListWidget *EffectList() const { return lbEffects_; }
    TImageView *PreviewArea() const { return preview_; }
    TAboutWindow *AboutWindow() const { return about_; }
    // The website address as the buttons see it (it keeps a prefix once added).
    const QByteArray &Website() const { return website_; }

    void btnWebsiteClick();
    void btnAboutClick();

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *BuildGeneral();
    QWidget *BuildPosition();
    QWidget *BuildEffects(const TConfigSetup &setup);
    QWidget *BuildSound();
    QWidget *BuildBehavior();
    QWidget *BuildFeatures();
    void ArrangeFeatures(const TConfigSetup &setup);
    void ArrangeSound(const TConfigSetup &setup);
    void ShowSizeState();
    // The controls the settings table binds: filled from the model when the
    // dialog is built, read back into it once when it closes.
    void ShowModel();
    void Commit();

    // Names a new control after its id and keeps it under that id.
    template <typename W> W *Make(TPanelControl control, W *widget)
    {
        widget->setObjectName(QString::fromLatin1(PanelControlName(control)));
        controls_[size_t(control)] = widget;
        return widget;
    }

    TSettingsPanelModel &model_;
    std::array<QWidget *, kPanelControlCount> controls_{};
    QByteArray website_;
    QByteArray bannerLink_;
    QByteArray saverName_;
    QByteArray aboutText_;
    QTabWidget *pages_ = nullptr;
    QButtonGroup *order_ = nullptr;
    QButtonGroup *size_ = nullptr;
    QButtonGroup *position_ = nullptr;
    QGroupBox *gbPosition_ = nullptr;
    QListWidget *lbEffects_ = nullptr;
    TImageView *preview_ = nullptr;
    QGroupBox *gbPlaylist_ = nullptr;
    QRadioButton *rbPlayBuiltIn_ = nullptr;
    QRadioButton *rbPlayMyOwn_ = nullptr;
    QPushButton *btnPlaylistEditor_ = nullptr;
    QCheckBox *cbShuffle_ = nullptr;
    QCheckBox *cbPlayOneRandom_ = nullptr;
    QGroupBox *gbDualMonitor_ = nullptr;
    QGroupBox *gbFeatures_ = nullptr;
    std::array<QCheckBox *, 4> features_{};
    QPushButton *btnWebsite_ = nullptr;
    TAboutWindow *about_ = nullptr;
    int playlistHeight_ = 159;
    bool committed_ = false;
};

// The address the "Website..." button opens: "http://" in front unless the
// address already names the web scheme.
QByteArray WebsiteAddress(const QByteArray &address);

} // namespace gb
