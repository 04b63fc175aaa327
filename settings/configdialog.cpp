/*
 * Builds the saver's settings dialog from a TConfigSetup and a TSettingsPanelModel, and writes the
 * controls back into the model when the dialog closes. FromPackage turns the package's strings and
 * header flags into a setup. The constructor builds six tab pages, fills them from the model,
 * renames controls through the language table, and then hides whatever the package or system
 * lacks. Controls are created with their TPanelControl id through Make and found again with
 * Control, which is how kCaptions and kSettingDefs reach them. Commit runs once, from done or
 * closeEvent, and ends by calling onClose.
 */
#include "settings/configdialog.h"

#include "package/language.h"
#include "package/named_data.h"
#include "package/reader.h"
#include "platform/ansi.h"
#include "settings/about_window.h"
#include "settings/widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gb {
namespace {

using C = TPanelControl;

// The captions the package's language table may translate: the designed
// source text (with its accelerator), a suffix added after translation, and
// the control.
struct TCaptionRow {
    // The untranslated caption, which is also the key handed to the language table.
    const char *source;
    // Appended after translation, so the translated "About" gets "..." without the translator
    // seeing it.
    const char *suffix;
    TPanelControl control;
};

// The rows are applied in order, one caption per control. "General" appears twice, once for the
// tab and once for the sound group. The size star is appended as a suffix for two buttons but is
// part of the translated source for rbSizeFill.
constexpr TCaptionRow kCaptions[] = {
    {"About", "...", C::btnAbout},
    {"Close", "", C::btnClose},
    {"Website", "...", C::btnWebsite},
    {"&Display each image for", "", C::Label12},
    {"seconds", "", C::Label13},
    {"&Shuffle", "", C::rbMixed},
    {"&Random", "", C::rbRandom},
    {"&Sequential", "", C::rbSequential},
    {"S&tart image painting on Desktop", "", C::cbDesktop},
    {"Image Duration", "", C::GroupBox3},
    {"Item Order", "", C::gbOrder},
    {"Startup", "", C::GroupBox2},
    {"General", "", C::tsGeneral},
    {"Position", "", C::tsPosition},
    {"Item Position", "", C::gbPosition},
    {"&Center", "", C::rbPosCenter},
    {"R&andom position", "", C::rbPosRandom},
    {"Item Size", "", C::gbSize},
    {"* Maintains aspect ratio", "", C::Label37},
    {"&Do not change size", "", C::rbSizeNone},
    {"&Resize to fit screen", " *", C::rbSizeResize},
    {"Resize &only if too big to fit screen", " *", C::rbSizeResizeBig},
    {"&Stretch to fit screen", "", C::rbSizeStretch},
    {"R&esize to fill screen *", "", C::rbSizeFill},
    {"Effects", "", C::tsEffects},
    {"Selection", "", C::GroupBox9},
    {"Select All", "", C::btnSelectAll},
    {"Select None", "", C::btnSelectNone},
    {"Speed", "", C::GroupBox6},
    {"Smooth", "", C::Label16},
    {"Fast", "", C::Label26},
    {"Sound", "", C::tsSound},
    {"General", "", C::GroupBox10},
    {"&Mute sounds", "", C::cbMute},
    {"Music Playlist", "", C::gbPlaylist},
    {"Edit My Playlist...", "", C::btnPlaylistEditor},
    {"&Repeat playlist", "", C::cbLoop},
    {"S&elect and play just one random playlist item", "", C::cbPlayOneRandom},
    {"&Shuffle playlist item order", "", C::cbShuffle},
    {"&Use built-in playlist", "", C::rbPlayBuiltIn},
    {"Us&e my own playlist", "", C::rbPlayMyOwn},
    {"Behavior", "", C::tsBehavior},
    {"Exit Conditions", "", C::GroupBox12},
    {"&ESC Button", "", C::cbExitEscape},
    {"&Keyboard Button", "", C::cbExitKeyboard},
    {"Mouse &Button Click", "", C::cbExitMouseButton},
    {"&Mouse Move", "", C::cbExitMouseMove},
    {"&Disable Multi Monitor Support", "", C::cbDisableDualMonitor},
    {"Hide &Clock", "", C::cbFeatHideClock},
    {"Hide C&alendar", "", C::cbFeatHideCalendar},
    {"Turn Off &RSS", "", C::cbFeatHideRss},
    {"&Turn Off Auto Updates", "", C::cbFeatNoAutoUpdates},
    {"Features", "", C::tsFeatures},
    {"Customize Screensaver Features", "", C::gbFeatures},
};

// Size buttons and their codes, in the designed order of the group.
struct TSizeButton {
    TPanelControl control;
    int code;
};
constexpr TSizeButton kSizeButtons[] = {
    {C::rbSizeResize, StretchResize}, {C::rbSizeResizeBig, StretchResizeBigCenter}, {C::rbSizeFill, StretchFill},
    {C::rbSizeStretch, StretchFull}, {C::rbSizeNone, StretchNoneCenter},
};

// The model's field of a control the settings table binds to one check box
// or radio button.
bool TSettingsPanelModel::*BoxField(TPanelControl control)
{
    // The first row that binds this control to a bool field wins.
    for (const TSettingDef &d : kSettingDefs)
        if (d.box && d.control == control)
            return d.box;
    // Null when no row binds the control to a check box or radio button.
    return nullptr;
}

// Number controls are spin boxes or track bars.
int NumberIn(QWidget *control)
{
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return spin->value();
    // Anything that is not a QSpinBox is cast to a slider without checking, so only spin boxes and
    // sliders may be passed here.
    return static_cast<QAbstractSlider *>(control)->value();
}

void ShowNumber(QWidget *control, int value)
{
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        spin->setValue(value);
    else
        static_cast<QAbstractSlider *>(control)->setValue(value);
}

} // namespace

// The banner image is kept only when the header gives it a nonzero size. Otherwise the null image
// tells the dialog to leave the banner area out.
TConfigSetup TConfigSetup::FromPackage(const TPackage &pkg, const QImage &banner)
{
    const TPackageHeader &h = pkg.header;
    TConfigSetup s;
    // The name is converted for the window caption but also kept as raw bytes below for the about
    // window.
    s.caption = FromAnsi(pkg.strings[SlotSaverName]);
    s.banner = h.BannerImageSize > 0 ? banner : QImage();
    s.bannerLink = pkg.strings[SlotBannerLink];
    s.saverName = pkg.strings[SlotSaverName];
    s.aboutText = pkg.strings[SlotAboutText];
    s.website = pkg.strings[SlotWebsite];
    s.language = &pkg.language;
    s.hidePage = {h.HideGeneralTab, h.HidePositionTab, h.HideEffectsTab,
                  h.HideSoundTab,   h.HideBehaviorTab, h.HideFeaturesTab};
    // The clock and calendar boxes are offered only when the package holds their named art.
    s.clockArt = FindNamedData(pkg, "o:clock:face") >= 0;
    s.calendarArt = FindNamedData(pkg, "o:cld:bg") >= 0;
    // The RSS box is offered only when the feed list string is non-empty.
    s.newsFeeds = !pkg.strings[SlotNewsFeeds].isEmpty();
    s.autoUpdate = h.AutoUpdate;
    s.melodyCount = h.MelodyCount;
    s.allowCustomPlaylist = h.AllowCustomPlaylist;
    return s;
}

QByteArray WebsiteAddress(const QByteArray &address)
{
    const QByteArray lower = address.toLower();
    // An address that already says https must not become "http://https://...".
    if (lower.startsWith("http://") || lower.startsWith("https://"))
        return address;
    return "http://" + address;
}

// Order matters here. Every page exists before ShowModel reaches its controls through
// kSettingDefs, and before RenameFormControls looks up tab pages by index. The package arrangement
// comes last, so it can hide controls that already hold the model's values.
TConfigDialog::TConfigDialog(TSettingsPanelModel &model, const TConfigSetup &setup, QWidget *parent)
    : QDialog(parent), model_(model), website_(setup.website), bannerLink_(setup.bannerLink),
      saverName_(setup.saverName), aboutText_(setup.aboutText)
{
    setObjectName(QStringLiteral("CfgBox"));
    setWindowTitle(setup.caption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The banner area exists only when the package has a banner; without it
    // the window is shorter by its height.
    const bool hasBanner = !setup.banner.isNull();
    if (hasBanner) {
        auto *placeHolder = Make(C::BannerPlaceHolderPanel, new QWidget);
        placeHolder->setFixedHeight(kBannerHeight);
        auto *holderLayout = new QVBoxLayout(placeHolder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto *panel = Make(C::PanelWebBanner, new QFrame);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        holderLayout->addWidget(panel);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(1, 1, 1, 1);
        auto *img = Make(C::imgBanner, new TClickLabel);
        img->setPixmap(QPixmap::fromImage(setup.banner));
        img->setAlignment(Qt::AlignCenter);
        img->setMinimumSize(1, 1);
        // The hand cursor appears only with a link. The click handler checks again, so an empty
        // link is never opened.
        if (!bannerLink_.isEmpty())
            img->setCursor(Qt::PointingHandCursor);
        connect(img, &TClickLabel::clicked, this, [this] {
            if (!bannerLink_.isEmpty() && openLink)
                openLink(bannerLink_);
        });
        panelLayout->addWidget(img);
        layout->addWidget(placeHolder);
    }

    auto *controls = Make(C::ConfigControlsPanel, new QWidget);
    auto *controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setContentsMargins(8, 6, 8, 8);
    controlsLayout->setSpacing(6);
    layout->addWidget(controls, 1);
    pages_ = Make(C::PageControl, new QTabWidget);
    pages_->addTab(BuildGeneral(), QString());
    pages_->addTab(BuildPosition(), QString());
    pages_->addTab(BuildEffects(setup), QString());
    pages_->addTab(BuildSound(), QString());
    pages_->addTab(BuildBehavior(), QString());
    pages_->addTab(BuildFeatures(), QString());
    for (int i = 0; i < pages_->count(); ++i)
        pages_->widget(i)->layout()->setContentsMargins(6, 6, 6, 6);
    // This runs before the Arrange steps, so hidden controls still carry the model's values back
    // in Commit.
    ShowModel();
    controlsLayout->addWidget(pages_, 1);

    auto *buttons = new QHBoxLayout;
    auto *btnAbout = Make(C::btnAbout, new QPushButton);
    btnAbout->setAutoDefault(false);
    connect(btnAbout, &QPushButton::clicked, this, &TConfigDialog::btnAboutClick);
    btnWebsite_ = Make(C::btnWebsite, new QPushButton);
    btnWebsite_->setAutoDefault(false);
    connect(btnWebsite_, &QPushButton::clicked, this, &TConfigDialog::btnWebsiteClick);
    // "Close" is the default button, and Esc (the cancel button) closes too;
    // both end in done(), which writes the settings.
    auto *btnClose = Make(C::btnClose, new QPushButton);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnAbout);
    buttons->addWidget(btnWebsite_);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    controlsLayout->addLayout(buttons);

    static const TLanguage kNoTranslation;
    // A setup without a language table falls back to an empty TLanguage.
    const TLanguage &language = setup.language ? *setup.language : kNoTranslation;
    RenameFormControls(language);
    about_ = new TAboutWindow(language, this);
    // The about link goes through this dialog's openLink, which is read at click time, so it may
    // be set after construction.
    about_->openLink = [this](const QByteArray &address) {
        if (openLink)
            openLink(address);
    };

    // Arrangement by the package and the system.
    gbDualMonitor_->setVisible(setup.monitorCount > 1);
    // Without a website the Website button is hidden.
    btnWebsite_->setVisible(!website_.isEmpty());
    // ArrangeFeatures may hide the features tab itself, so it runs before the first visible tab is
    // chosen below.
    ArrangeFeatures(setup);
    for (int page = PageGeneral; page <= PageFeatures; ++page)
        if (setup.hidePage[size_t(page)])
            pages_->setTabVisible(page, false);
    // The first tab still visible becomes current. If all tabs are hidden, the current index stays
    // as it was.
    for (int page = PageGeneral; page <= PageFeatures; ++page)
        if (pages_->isTabVisible(page)) {
            pages_->setCurrentIndex(page);
            break;
        }
    ArrangeSound(setup);

    // The designed size in logical pixels, less the banner area when there is
    // no banner and the link strip that is always hidden; larger desktop
    // fonts may ask for more.
    const QSize designed(kDesignedWidth,
                         kDesignedHeight - kLinkStripHeight - (hasBanner ? 0 : kBannerHeight));
    // The dialog is fixed at the designed size, or at the layout's size hint in any direction
    // where that is larger.
    setFixedSize(designed.expandedTo(sizeHint()));
}

TConfigDialog::~TConfigDialog() = default;

QWidget *TConfigDialog::BuildGeneral()
{
    auto *page = Make(C::tsGeneral, new QWidget);
    auto *layout = new QVBoxLayout(page);

    auto *duration = Make(C::GroupBox3, new QGroupBox);
    auto *durationRow = new QHBoxLayout(duration);
    auto *label = Make(C::Label12, new QLabel);
    auto *edSeconds = Make(C::edSeconds, new QSpinBox);
    edSeconds->setRange(TSettingsPanelModel::kSecondsMin, TSettingsPanelModel::kSecondsMax);
    // The buddy lets the label's accelerator move focus into the spin box.
    label->setBuddy(edSeconds);
    durationRow->addWidget(label);
    durationRow->addWidget(edSeconds);
    durationRow->addWidget(Make(C::Label13, new QLabel));
    durationRow->addStretch();

    auto *gbOrder = Make(C::gbOrder, new QGroupBox);
    auto *orderRow = new QVBoxLayout(gbOrder);
    order_ = new QButtonGroup(this);
    const TPanelControl orderButtons[] = {C::rbSequential, C::rbRandom, C::rbMixed};
    for (int i = 0; i < 3; ++i) {
        auto *rb = Make(orderButtons[i], new QRadioButton);
        // The ids 0, 1 and 2 are the model's orderButton values. The check is set here because
        // kSettingDefs does not cover this group.
        rb->setChecked(model_.orderButton == i);
        order_->addButton(rb, i);
        orderRow->addWidget(rb);
    }
    // A click sets the order code; without one the code read stays as it was.
    connect(order_, &QButtonGroup::idClicked, this, [this](int id) { model_.OrderClick(id); });

    auto *startup = Make(C::GroupBox2, new QGroupBox);
    auto *startupRow = new QVBoxLayout(startup);
    startupRow->addWidget(Make(C::cbDesktop, new QCheckBox));

    auto *top = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->addWidget(duration);
    left->addWidget(startup);
    left->addStretch();
    top->addLayout(left, 1);
    top->addWidget(gbOrder, 1, Qt::AlignTop);
    layout->addLayout(top);
    layout->addStretch();
    return page;
}

QWidget *TConfigDialog::BuildPosition()
{
    auto *page = Make(C::tsPosition, new QWidget);
    auto *layout = new QHBoxLayout(page);

    auto *gbSize = Make(C::gbSize, new QGroupBox);
    auto *sizeColumn = new QVBoxLayout(gbSize);
    size_ = new QButtonGroup(this);
    for (const TSizeButton &b : kSizeButtons) {
        auto *rb = Make(b.control, new QRadioButton);
        // The button's id is the stretch code, not its position in the group.
        size_->addButton(rb, b.code);
        sizeColumn->addWidget(rb);
    }
    sizeColumn->addWidget(Make(C::Label37, new QLabel));
    sizeColumn->addStretch();

    gbPosition_ = Make(C::gbPosition, new QGroupBox);
    auto *posColumn = new QVBoxLayout(gbPosition_);
    position_ = new QButtonGroup(this);
    auto *center = Make(C::rbPosCenter, new QRadioButton);
    auto *random = Make(C::rbPosRandom, new QRadioButton);
    position_->addButton(center, 0);
    position_->addButton(random, 1);
    posColumn->addWidget(center);
    posColumn->addWidget(random);
    posColumn->addStretch();

    connect(size_, &QButtonGroup::idClicked, this, [this](int code) {
        // SizeClick may change posCode and posEnabled too, so all three are shown again
        // afterwards.
        model_.SizeClick(code);
        ShowSizeState();
    });
    connect(position_, &QButtonGroup::idClicked, this, [this](int code) { model_.PositionClick(code); });
    // This runs only after both groups exist, because ShowSizeState touches position_ and
    // gbPosition_ as well.
    ShowSizeState();

    layout->addWidget(gbSize, 3);
    layout->addWidget(gbPosition_, 2);
    return page;
}

void TConfigDialog::ShowSizeState()
{
    // A sizeCode with no button leaves the size checks as they were.
    if (QAbstractButton *b = size_->button(model_.sizeCode))
        b->setChecked(true);
    // Any nonzero posCode selects the random-position button (id 1).
    position_->button(model_.posCode ? 1 : 0)->setChecked(true);
    gbPosition_->setEnabled(model_.posEnabled);
}

QWidget *TConfigDialog::BuildEffects(const TConfigSetup &setup)
{
    auto *page = Make(C::tsEffects, new QWidget);
    auto *layout = new QVBoxLayout(page);

    auto *selection = Make(C::GroupBox9, new QGroupBox);
    auto *grid = new QGridLayout(selection);
    lbEffects_ = Make(C::lbEffects, new QListWidget);
    // The designed list size is its least; the list takes what the page has
    // left rather than asking for a list view's default height.
    lbEffects_->setMinimumSize(249, 113);
    // The ignored vertical policy makes the list take whatever height the grid gives it, down to
    // the 113 minimum.
    lbEffects_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    lbEffects_->setUniformItemSizes(true);
    // There are always 120 rows. Rows beyond setup.effectNames are numbered from one, so with 100
    // names the row at index 100 reads "101".
    for (int i = 0; i < 120; ++i) {
        const QString name = i < setup.effectNames.size() ? setup.effectNames[i] : QString::number(i + 1);
        auto *item = new QListWidgetItem(name, lbEffects_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    // onEffectsClick fires on any click in the list, whether or not a check state changed.
    connect(lbEffects_, &QListWidget::clicked, this, [this] {
        if (onEffectsClick)
            onEffectsClick();
    });
    auto *selectAll = Make(C::btnSelectAll, new QPushButton);
    auto *selectNone = Make(C::btnSelectNone, new QPushButton);
    selectAll->setAutoDefault(false);
    selectNone->setAutoDefault(false);
    // Each button's lambda copies tickAll, which captures this, so the buttons act on the dialog's
    // own list.
    auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < lbEffects_->count(); ++i)
            lbEffects_->item(i)->setCheckState(state);
    };
    connect(selectAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(selectNone, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });

    // Panel3: a lowered bevel around the 119 x 95 preview area.
    auto *panel3 = Make(C::Panel3, new QFrame);
    panel3->setFrameShape(QFrame::Panel);
    panel3->setFrameShadow(QFrame::Sunken);
    panel3->setLineWidth(1);
    auto *panelLayout = new QVBoxLayout(panel3);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    preview_ = Make(C::ImgPreviewTrans, new TImageView(QSize(119, 95)));
    panelLayout->addWidget(preview_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(selectAll);
    buttons->addWidget(selectNone);
    buttons->addStretch();
    grid->addWidget(lbEffects_, 0, 0);
    grid->addLayout(buttons, 1, 0);
    grid->addWidget(panel3, 0, 1, Qt::AlignTop | Qt::AlignHCenter);
    grid->setColumnStretch(0, 1);
    layout->addWidget(selection, 1);

    auto *speed = Make(C::GroupBox6, new QGroupBox);
    auto *speedRow = new QHBoxLayout(speed);
    auto *tbEffectSpeed = Make(C::tbEffectSpeed, new QSlider(Qt::Horizontal));
    // Speed runs from 1 to 10, and a page step moves it by a single notch.
    tbEffectSpeed->setRange(1, 10);
    tbEffectSpeed->setPageStep(1);
    speedRow->addWidget(Make(C::Label16, new QLabel));
    speedRow->addWidget(tbEffectSpeed, 1);
    speedRow->addWidget(Make(C::Label26, new QLabel));
    layout->addWidget(speed);
    return page;
}

QWidget *TConfigDialog::BuildSound()
{
    auto *page = Make(C::tsSound, new QWidget);
    auto *layout = new QVBoxLayout(page);

    auto *general = Make(C::GroupBox10, new QGroupBox);
    auto *generalRow = new QVBoxLayout(general);
    generalRow->addWidget(Make(C::cbMute, new QCheckBox));
    layout->addWidget(general);

    gbPlaylist_ = Make(C::gbPlaylist, new QGroupBox);
    auto *list = new QVBoxLayout(gbPlaylist_);
    rbPlayBuiltIn_ = Make(C::rbPlayBuiltIn, new QRadioButton);
    rbPlayMyOwn_ = Make(C::rbPlayMyOwn, new QRadioButton);
    // Built-in is the starting choice. ArrangeSound may switch to the user's list when the package
    // has no melodies.
    rbPlayBuiltIn_->setChecked(true);
    btnPlaylistEditor_ = Make(C::btnPlaylistEditor, new QPushButton);
    btnPlaylistEditor_->setAutoDefault(false);
    connect(btnPlaylistEditor_, &QPushButton::clicked, this, [this] {
        if (onPlaylistEditor)
            onPlaylistEditor();
    });
    cbShuffle_ = Make(C::cbShuffle, new QCheckBox);
    cbPlayOneRandom_ = Make(C::cbPlayOneRandom, new QCheckBox);
    list->addWidget(rbPlayBuiltIn_);
    list->addWidget(rbPlayMyOwn_);
    list->addWidget(btnPlaylistEditor_, 0, Qt::AlignLeft);
    // The last three keep to the group's bottom edge.
    list->addStretch(1);
    list->addWidget(Make(C::cbLoop, new QCheckBox));
    list->addWidget(cbShuffle_);
    list->addWidget(cbPlayOneRandom_);
    layout->addWidget(gbPlaylist_);
    layout->addStretch();
    return page;
}

void TConfigDialog::ArrangeSound(const TConfigSetup &setup)
{
    // A full group is 159 high. Without a custom playlist the three choice controls go and it
    // drops to 95. With one melody and no custom playlist the shuffle boxes also go, and the trace
    // ends at 111, not 95.
    playlistHeight_ = 159;
    if (!setup.allowCustomPlaylist) {
        playlistHeight_ = 95;
        rbPlayMyOwn_->hide();
        rbPlayBuiltIn_->hide();
        btnPlaylistEditor_->hide();
    }
    if (setup.melodyCount == 0) {
        // With no melodies only the user's own list can play, so it is checked and the built-in
        // choice is disabled, even when both buttons are hidden.
        rbPlayMyOwn_->setChecked(true);
        rbPlayBuiltIn_->setEnabled(false);
    }
    if (setup.melodyCount == 1 && !setup.allowCustomPlaylist) {
        cbShuffle_->hide();
        cbPlayOneRandom_->hide();
        playlistHeight_ = 111;
    }
    // The designed height, or more when the desktop's fonts need it.
    gbPlaylist_->setFixedHeight(std::max(playlistHeight_, gbPlaylist_->layout()->minimumSize().height()));
}

QWidget *TConfigDialog::BuildBehavior()
{
    auto *page = Make(C::tsBehavior, new QWidget);
    auto *layout = new QHBoxLayout(page);

    auto *exits = Make(C::GroupBox12, new QGroupBox);
    auto *exitColumn = new QVBoxLayout(exits);
    for (TPanelControl exit : {C::cbExitMouseMove, C::cbExitMouseButton, C::cbExitKeyboard, C::cbExitEscape}) {
        auto *cb = Make(exit, new QCheckBox);
        exitColumn->addWidget(cb);
        // The field is looked up once, when the box is made. A click is written to the model,
        // ExitConditionClick may change it, and the box then shows what the model kept, which can
        // differ from the click.
        connect(cb, &QCheckBox::clicked, this, [this, cb, field = BoxField(exit)](bool checked) {
            model_.*field = checked;
            model_.ExitConditionClick(field);
            cb->setChecked(model_.*field);
        });
    }
    exitColumn->addStretch();

    gbDualMonitor_ = Make(C::gbDualMonitor, new QGroupBox);
    // This title is not in kCaptions, so the language table never changes it.
    gbDualMonitor_->setTitle(QStringLiteral("Dual Monitor Support"));
    auto *dualColumn = new QVBoxLayout(gbDualMonitor_);
    dualColumn->addWidget(Make(C::cbDisableDualMonitor, new QCheckBox));
    dualColumn->addStretch();

    layout->addWidget(exits, 1);
    layout->addWidget(gbDualMonitor_, 1);
    return page;
}

QWidget *TConfigDialog::BuildFeatures()
{
    auto *page = Make(C::tsFeatures, new QWidget);
    auto *layout = new QVBoxLayout(page);
    gbFeatures_ = Make(C::gbFeatures, new QGroupBox);
    const TPanelControl features[] = {C::cbFeatHideClock, C::cbFeatHideCalendar, C::cbFeatHideRss,
                                      C::cbFeatNoAutoUpdates};
    // features_ and this array need the same length and order as shown[] in ArrangeFeatures, which
    // is clock, calendar, RSS, updates.
    for (size_t i = 0; i < features_.size(); ++i) {
        // Placed by hand: the visible boxes are stacked at fixed offsets.
        features_[i] = Make(features[i], new QCheckBox(gbFeatures_));
    }
    layout->addWidget(gbFeatures_);
    layout->addStretch();
    return page;
}

void TConfigDialog::ArrangeFeatures(const TConfigSetup &setup)
{
    // When the page is hidden, the boxes keep their unarranged places and visibility.
    if (setup.hidePage[PageFeatures])
        return;
    const bool shown[] = {setup.clockArt, setup.calendarArt, setup.newsFeeds, setup.autoUpdate};
    int y = kFeatureTop;
    int visible = 0;
    for (size_t i = 0; i < features_.size(); ++i) {
        QCheckBox *cb = features_[i];
        cb->setVisible(shown[i]);
        if (!shown[i])
            continue;
        cb->adjustSize();
        cb->move(16, y);
        // Never closer than the box itself is high, whatever the font.
        y += std::max(kFeatureStep, cb->sizeHint().height());
        ++visible;
    }
    // The group's height follows the last box, plus a small bottom margin.
    gbFeatures_->setMinimumHeight(y + 8);
    // With no feature to offer, the tab is hidden even though the package did not ask for it.
    if (visible == 0)
        pages_->setTabVisible(PageFeatures, false);
}

void TConfigDialog::RenameFormControls(const TLanguage &language)
{
    for (const TCaptionRow &row : kCaptions) {
        // The suffix is added to the translated bytes before conversion, so it stays untranslated.
        const QString caption = FromAnsi(language.Translate(QByteArray(row.source)) + row.suffix);
        QWidget *control = Control(row.control);
        // Buttons, labels and groups are checked first, and the tab pages are plain widgets found
        // by their index in pages_. A null control matches none of these and is skipped.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->setText(caption);
        else if (auto *label = qobject_cast<QLabel *>(control))
            label->setText(caption);
        else if (auto *group = qobject_cast<QGroupBox *>(control))
            group->setTitle(caption);
        else if (control && pages_->indexOf(control) >= 0)
            pages_->setTabText(pages_->indexOf(control), caption);
    }
}

void TConfigDialog::btnWebsiteClick()
{
    // The prefixed address is kept, so later clicks (and the about window's
    // link) use it as it now stands.
    website_ = WebsiteAddress(website_);
    // The stored address already carries its prefix here.
    if (openLink)
        openLink(website_);
}

void TConfigDialog::btnAboutClick()
{
    // The texts are passed on each opening, so after a Website click the about link carries the
    // prefixed address.
    about_->ShowTexts(saverName_, aboutText_, website_);
    // The about window runs modally and the settings dialog waits until it closes.
    about_->exec();
}

void TConfigDialog::ShowModel()
{
    for (const TSettingDef &d : kSettingDefs) {
        // Rows with a bool field tick their button, rows with a number field go through
        // ShowNumber, and any other row is skipped.
        if (d.box)
            static_cast<QAbstractButton *>(Control(d.control))->setChecked(model_.*d.box);
        else if (d.number)
            ShowNumber(Control(d.control), model_.*d.number);
    }
    for (int i = 0; i < lbEffects_->count() && i < 120; ++i)
        lbEffects_->item(i)->setCheckState(model_.lbEffects[size_t(i + 1)] ? Qt::Checked : Qt::Unchecked);
}

void TConfigDialog::Commit()
{
    // Closing can pass through both done and closeEvent, and only the first call writes the model.
    if (committed_)
        return;
    committed_ = true;
    for (const TSettingDef &d : kSettingDefs) {
        if (d.box)
            model_.*d.box = static_cast<QAbstractButton *>(Control(d.control))->isChecked();
        else if (d.number)
            (model_.*d.setNumber)(NumberIn(Control(d.control)));
    }
    for (int i = 0; i < lbEffects_->count() && i < 120; ++i)
        model_.lbEffects[size_t(i + 1)] = lbEffects_->item(i)->checkState() == Qt::Checked;
    // onClose sees the model only after every control, including the effects list, has been
    // written.
    if (onClose)
        onClose(model_);
}

void TConfigDialog::done(int result)
{
    // Commit runs before the base class hides the dialog, so it happens both on accept and on Esc.
    Commit();
    QDialog::done(result);
}

void TConfigDialog::closeEvent(QCloseEvent *event)
{
    // Closing from the title bar writes the settings too.
    Commit();
    QDialog::closeEvent(event);
}

} // namespace gb
