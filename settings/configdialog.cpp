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

// The captions the package's language table may translate: the designed
// source text (with its accelerator), a suffix added after translation, and
// the control's name.
struct TCaptionRow {
    const char *source;
    const char *suffix;
    const char *control;
};

constexpr TCaptionRow kCaptions[] = {
    {"About", "...", "btnAbout"},
    {"Close", "", "btnClose"},
    {"Website", "...", "btnWebsite"},
    {"&Display each image for", "", "Label12"},
    {"seconds", "", "Label13"},
    {"&Shuffle", "", "rbMixed"},
    {"&Random", "", "rbRandom"},
    {"&Sequential", "", "rbSequential"},
    {"S&tart image painting on Desktop", "", "cbDesktop"},
    {"Image Duration", "", "GroupBox3"},
    {"Item Order", "", "gbOrder"},
    {"Startup", "", "GroupBox2"},
    {"General", "", "tsGeneral"},
    {"Position", "", "tsPosition"},
    {"Item Position", "", "gbPosition"},
    {"&Center", "", "rbPosCenter"},
    {"R&andom position", "", "rbPosRandom"},
    {"Item Size", "", "gbSize"},
    {"* Maintains aspect ratio", "", "Label37"},
    {"&Do not change size", "", "rbSizeNone"},
    {"&Resize to fit screen", " *", "rbSizeResize"},
    {"Resize &only if too big to fit screen", " *", "rbSizeResizeBig"},
    {"&Stretch to fit screen", "", "rbSizeStretch"},
    {"R&esize to fill screen *", "", "rbSizeFill"},
    {"Effects", "", "tsEffects"},
    {"Selection", "", "GroupBox9"},
    {"Select All", "", "btnSelectAll"},
    {"Select None", "", "btnSelectNone"},
    {"Speed", "", "GroupBox6"},
    {"Smooth", "", "Label16"},
    {"Fast", "", "Label26"},
    {"Sound", "", "tsSound"},
    {"General", "", "GroupBox10"},
    {"&Mute sounds", "", "cbMute"},
    {"Music Playlist", "", "gbPlaylist"},
    {"Edit My Playlist...", "", "btnPlaylistEditor"},
    {"&Repeat playlist", "", "cbLoop"},
    {"S&elect and play just one random playlist item", "", "cbPlayOneRandom"},
    {"&Shuffle playlist item order", "", "cbShuffle"},
    {"&Use built-in playlist", "", "rbPlayBuiltIn"},
    {"Us&e my own playlist", "", "rbPlayMyOwn"},
    {"Behavior", "", "tsBehavior"},
    {"Exit Conditions", "", "GroupBox12"},
    {"&ESC Button", "", "cbExitEscape"},
    {"&Keyboard Button", "", "cbExitKeyboard"},
    {"Mouse &Button Click", "", "cbExitMouseButton"},
    {"&Mouse Move", "", "cbExitMouseMove"},
    {"&Disable Multi Monitor Support", "", "cbDisableDualMonitor"},
    {"Hide &Clock", "", "cbFeatHideClock"},
    {"Hide C&alendar", "", "cbFeatHideCalendar"},
    {"Turn Off &RSS", "", "cbFeatHideRss"},
    {"&Turn Off Auto Updates", "", "cbFeatNoAutoUpdates"},
    {"Features", "", "tsFeatures"},
    {"Customize Screensaver Features", "", "gbFeatures"},
};

// Size buttons and their codes, in the designed order of the group.
struct TSizeButton {
    const char *name;
    int code;
};
constexpr TSizeButton kSizeButtons[] = {
    {"rbSizeResize", StretchResize}, {"rbSizeResizeBig", StretchResizeBigCenter}, {"rbSizeFill", StretchFill},
    {"rbSizeStretch", StretchFull}, {"rbSizeNone", StretchNoneCenter},
};

template <typename W> W *Named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QGroupBox *Group(const char *name) { return Named(new QGroupBox, name); }

} // namespace

TConfigSetup TConfigSetup::FromPackage(const TPackage &pkg, const QImage &banner)
{
    const TPackageHeader &h = pkg.header;
    TConfigSetup s;
    s.caption = FromAnsi(pkg.strings[SlotSaverName]);
    s.banner = h.BannerImageSize > 0 ? banner : QImage();
    s.bannerLink = pkg.strings[SlotBannerLink];
    s.saverName = pkg.strings[SlotSaverName];
    s.aboutText = pkg.strings[SlotAboutText];
    s.website = pkg.strings[SlotWebsite];
    s.language = &pkg.language;
    s.hidePage = {h.HideGeneralTab, h.HidePositionTab, h.HideEffectsTab,
                  h.HideSoundTab,   h.HideBehaviorTab, h.HideFeaturesTab};
    s.clockArt = FindNamedData(pkg, "o:clock:face") >= 0;
    s.calendarArt = FindNamedData(pkg, "o:cld:bg") >= 0;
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
        auto *placeHolder = Named(new QWidget, "BannerPlaceHolderPanel");
        placeHolder->setFixedHeight(kBannerHeight);
        auto *holderLayout = new QVBoxLayout(placeHolder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto *panel = Named(new QFrame, "PanelWebBanner");
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        holderLayout->addWidget(panel);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(1, 1, 1, 1);
        auto *img = Named(new TClickLabel, "imgBanner");
        img->setPixmap(QPixmap::fromImage(setup.banner));
        img->setAlignment(Qt::AlignCenter);
        img->setMinimumSize(1, 1);
        if (!bannerLink_.isEmpty())
            img->setCursor(Qt::PointingHandCursor);
        connect(img, &TClickLabel::clicked, this, [this] {
            if (!bannerLink_.isEmpty() && openLink)
                openLink(bannerLink_);
        });
        panelLayout->addWidget(img);
        layout->addWidget(placeHolder);
    }

    auto *controls = Named(new QWidget, "ConfigControlsPanel");
    auto *controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setContentsMargins(8, 6, 8, 8);
    controlsLayout->setSpacing(6);
    layout->addWidget(controls, 1);
    pages_ = Named(new QTabWidget, "PageControl");
    pages_->addTab(BuildGeneral(), QString());
    pages_->addTab(BuildPosition(), QString());
    pages_->addTab(BuildEffects(setup), QString());
    pages_->addTab(BuildSound(), QString());
    pages_->addTab(BuildBehavior(), QString());
    pages_->addTab(BuildFeatures(), QString());
    for (int i = 0; i < pages_->count(); ++i)
        pages_->widget(i)->layout()->setContentsMargins(6, 6, 6, 6);
    controlsLayout->addWidget(pages_, 1);

    auto *buttons = new QHBoxLayout;
    auto *btnAbout = Named(new QPushButton, "btnAbout");
    btnAbout->setAutoDefault(false);
    connect(btnAbout, &QPushButton::clicked, this, &TConfigDialog::btnAboutClick);
    btnWebsite_ = Named(new QPushButton, "btnWebsite");
    btnWebsite_->setAutoDefault(false);
    connect(btnWebsite_, &QPushButton::clicked, this, &TConfigDialog::btnWebsiteClick);
    // "Close" is the default button, and Esc (the cancel button) closes too;
    // both end in done(), which writes the settings.
    auto *btnClose = Named(new QPushButton, "btnClose");
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnAbout);
    buttons->addWidget(btnWebsite_);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    controlsLayout->addLayout(buttons);

    static const TLanguage kNoTranslation;
    const TLanguage &language = setup.language ? *setup.language : kNoTranslation;
    RenameFormControls(language);
    about_ = new TAboutWindow(language, this);
    about_->openLink = [this](const QByteArray &address) {
        if (openLink)
            openLink(address);
    };

    // Arrangement by the package and the system.
    gbDualMonitor_->setVisible(setup.monitorCount > 1);
    btnWebsite_->setVisible(!website_.isEmpty());
    ArrangeFeatures(setup);
    for (int page = PageGeneral; page <= PageFeatures; ++page)
        if (setup.hidePage[size_t(page)])
            pages_->setTabVisible(page, false);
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
    setFixedSize(designed.expandedTo(sizeHint()));
}

TConfigDialog::~TConfigDialog() = default;

QWidget *TConfigDialog::BuildGeneral()
{
    auto *page = Named(new QWidget, "tsGeneral");
    auto *layout = new QVBoxLayout(page);

    auto *duration = Group("GroupBox3");
    auto *durationRow = new QHBoxLayout(duration);
    auto *label = Named(new QLabel, "Label12");
    edSeconds_ = Named(new QSpinBox, "edSeconds");
    edSeconds_->setRange(TSettingsPanelModel::kSecondsMin, TSettingsPanelModel::kSecondsMax);
    edSeconds_->setValue(model_.edSeconds);
    label->setBuddy(edSeconds_);
    durationRow->addWidget(label);
    durationRow->addWidget(edSeconds_);
    durationRow->addWidget(Named(new QLabel, "Label13"));
    durationRow->addStretch();

    auto *gbOrder = Group("gbOrder");
    auto *orderRow = new QVBoxLayout(gbOrder);
    order_ = new QButtonGroup(this);
    const char *orderNames[] = {"rbSequential", "rbRandom", "rbMixed"};
    for (int i = 0; i < 3; ++i) {
        auto *rb = Named(new QRadioButton, orderNames[i]);
        rb->setChecked(model_.orderButton == i);
        order_->addButton(rb, i);
        orderRow->addWidget(rb);
    }
    // A click sets the order code; without one the code read stays as it was.
    connect(order_, &QButtonGroup::idClicked, this, [this](int id) { model_.OrderClick(id); });

    auto *startup = Group("GroupBox2");
    auto *startupRow = new QVBoxLayout(startup);
    cbDesktop_ = Named(new QCheckBox, "cbDesktop");
    cbDesktop_->setChecked(model_.cbDesktop);
    startupRow->addWidget(cbDesktop_);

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
    auto *page = Named(new QWidget, "tsPosition");
    auto *layout = new QHBoxLayout(page);

    auto *gbSize = Group("gbSize");
    auto *sizeColumn = new QVBoxLayout(gbSize);
    size_ = new QButtonGroup(this);
    for (const TSizeButton &b : kSizeButtons) {
        auto *rb = Named(new QRadioButton, b.name);
        size_->addButton(rb, b.code);
        sizeColumn->addWidget(rb);
    }
    sizeColumn->addWidget(Named(new QLabel, "Label37"));
    sizeColumn->addStretch();

    gbPosition_ = Group("gbPosition");
    auto *posColumn = new QVBoxLayout(gbPosition_);
    position_ = new QButtonGroup(this);
    auto *center = Named(new QRadioButton, "rbPosCenter");
    auto *random = Named(new QRadioButton, "rbPosRandom");
    position_->addButton(center, 0);
    position_->addButton(random, 1);
    posColumn->addWidget(center);
    posColumn->addWidget(random);
    posColumn->addStretch();

    connect(size_, &QButtonGroup::idClicked, this, [this](int code) {
        model_.SizeClick(code);
        ShowSizeState();
    });
    connect(position_, &QButtonGroup::idClicked, this, [this](int code) { model_.PositionClick(code); });
    ShowSizeState();

    layout->addWidget(gbSize, 3);
    layout->addWidget(gbPosition_, 2);
    return page;
}

void TConfigDialog::ShowSizeState()
{
    if (QAbstractButton *b = size_->button(model_.sizeCode))
        b->setChecked(true);
    position_->button(model_.posCode ? 1 : 0)->setChecked(true);
    gbPosition_->setEnabled(model_.posEnabled);
}

QWidget *TConfigDialog::BuildEffects(const TConfigSetup &setup)
{
    auto *page = Named(new QWidget, "tsEffects");
    auto *layout = new QVBoxLayout(page);

    auto *selection = Group("GroupBox9");
    auto *grid = new QGridLayout(selection);
    lbEffects_ = Named(new QListWidget, "lbEffects");
    // The designed list size is its least; the list takes what the page has
    // left rather than asking for a list view's default height.
    lbEffects_->setMinimumSize(249, 113);
    lbEffects_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    lbEffects_->setUniformItemSizes(true);
    for (int i = 0; i < 120; ++i) {
        const QString name = i < setup.effectNames.size() ? setup.effectNames[i] : QString::number(i + 1);
        auto *item = new QListWidgetItem(name, lbEffects_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(model_.lbEffects[size_t(i + 1)] ? Qt::Checked : Qt::Unchecked);
    }
    connect(lbEffects_, &QListWidget::clicked, this, [this] {
        if (onEffectsClick)
            onEffectsClick();
    });
    auto *selectAll = Named(new QPushButton, "btnSelectAll");
    auto *selectNone = Named(new QPushButton, "btnSelectNone");
    selectAll->setAutoDefault(false);
    selectNone->setAutoDefault(false);
    auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < lbEffects_->count(); ++i)
            lbEffects_->item(i)->setCheckState(state);
    };
    connect(selectAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(selectNone, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });

    // Panel3: a lowered bevel around the 119 x 95 preview area.
    auto *panel3 = Named(new QFrame, "Panel3");
    panel3->setFrameShape(QFrame::Panel);
    panel3->setFrameShadow(QFrame::Sunken);
    panel3->setLineWidth(1);
    auto *panelLayout = new QVBoxLayout(panel3);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    preview_ = Named(new TImageView(QSize(119, 95)), "ImgPreviewTrans");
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

    auto *speed = Group("GroupBox6");
    auto *speedRow = new QHBoxLayout(speed);
    tbEffectSpeed_ = Named(new QSlider(Qt::Horizontal), "tbEffectSpeed");
    tbEffectSpeed_->setRange(1, 10);
    tbEffectSpeed_->setPageStep(1);
    tbEffectSpeed_->setValue(model_.tbEffectSpeed);
    speedRow->addWidget(Named(new QLabel, "Label16"));
    speedRow->addWidget(tbEffectSpeed_, 1);
    speedRow->addWidget(Named(new QLabel, "Label26"));
    layout->addWidget(speed);
    return page;
}

QWidget *TConfigDialog::BuildSound()
{
    auto *page = Named(new QWidget, "tsSound");
    auto *layout = new QVBoxLayout(page);

    auto *general = Group("GroupBox10");
    auto *generalRow = new QVBoxLayout(general);
    cbMute_ = Named(new QCheckBox, "cbMute");
    cbMute_->setChecked(model_.cbMute);
    generalRow->addWidget(cbMute_);
    layout->addWidget(general);

    gbPlaylist_ = Group("gbPlaylist");
    auto *list = new QVBoxLayout(gbPlaylist_);
    rbPlayBuiltIn_ = Named(new QRadioButton, "rbPlayBuiltIn");
    rbPlayMyOwn_ = Named(new QRadioButton, "rbPlayMyOwn");
    rbPlayBuiltIn_->setChecked(true);
    rbPlayMyOwn_->setChecked(model_.rbPlayMyOwn);
    btnPlaylistEditor_ = Named(new QPushButton, "btnPlaylistEditor");
    btnPlaylistEditor_->setAutoDefault(false);
    connect(btnPlaylistEditor_, &QPushButton::clicked, this, [this] {
        if (onPlaylistEditor)
            onPlaylistEditor();
    });
    cbLoop_ = Named(new QCheckBox, "cbLoop");
    cbShuffle_ = Named(new QCheckBox, "cbShuffle");
    cbPlayOneRandom_ = Named(new QCheckBox, "cbPlayOneRandom");
    cbLoop_->setChecked(model_.cbLoop);
    cbShuffle_->setChecked(model_.cbShuffle);
    cbPlayOneRandom_->setChecked(model_.cbPlayOneRandom);
    list->addWidget(rbPlayBuiltIn_);
    list->addWidget(rbPlayMyOwn_);
    list->addWidget(btnPlaylistEditor_, 0, Qt::AlignLeft);
    // The last three keep to the group's bottom edge.
    list->addStretch(1);
    list->addWidget(cbLoop_);
    list->addWidget(cbShuffle_);
    list->addWidget(cbPlayOneRandom_);
    layout->addWidget(gbPlaylist_);
    layout->addStretch();
    return page;
}

void TConfigDialog::ArrangeSound(const TConfigSetup &setup)
{
    playlistHeight_ = 159;
    if (!setup.allowCustomPlaylist) {
        playlistHeight_ = 95;
        rbPlayMyOwn_->hide();
        rbPlayBuiltIn_->hide();
        btnPlaylistEditor_->hide();
    }
    if (setup.melodyCount == 0) {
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
    auto *page = Named(new QWidget, "tsBehavior");
    auto *layout = new QHBoxLayout(page);

    auto *exits = Group("GroupBox12");
    auto *exitColumn = new QVBoxLayout(exits);
    auto exitBox = [&](const char *name, bool TSettingsPanelModel::*field) {
        auto *cb = Named(new QCheckBox, name);
        cb->setChecked(model_.*field);
        exitColumn->addWidget(cb);
        connect(cb, &QCheckBox::clicked, this, [this, cb, field](bool checked) {
            model_.*field = checked;
            model_.ExitConditionClick(field);
            cb->setChecked(model_.*field);
        });
        return cb;
    };
    cbExitMouseMove_ = exitBox("cbExitMouseMove", &TSettingsPanelModel::cbExitMouseMove);
    cbExitMouseButton_ = exitBox("cbExitMouseButton", &TSettingsPanelModel::cbExitMouseButton);
    cbExitKeyboard_ = exitBox("cbExitKeyboard", &TSettingsPanelModel::cbExitKeyboard);
    cbExitEscape_ = exitBox("cbExitEscape", &TSettingsPanelModel::cbExitEscape);
    exitColumn->addStretch();

    gbDualMonitor_ = Group("gbDualMonitor");
    gbDualMonitor_->setTitle(QStringLiteral("Dual Monitor Support"));
    auto *dualColumn = new QVBoxLayout(gbDualMonitor_);
    cbDisableDualMonitor_ = Named(new QCheckBox, "cbDisableDualMonitor");
    cbDisableDualMonitor_->setChecked(model_.cbDisableDualMonitor);
    dualColumn->addWidget(cbDisableDualMonitor_);
    dualColumn->addStretch();

    layout->addWidget(exits, 1);
    layout->addWidget(gbDualMonitor_, 1);
    return page;
}

QWidget *TConfigDialog::BuildFeatures()
{
    auto *page = Named(new QWidget, "tsFeatures");
    auto *layout = new QVBoxLayout(page);
    gbFeatures_ = Group("gbFeatures");
    const char *names[] = {"cbFeatHideClock", "cbFeatHideCalendar", "cbFeatHideRss", "cbFeatNoAutoUpdates"};
    const bool TSettingsPanelModel::*fields[] = {&TSettingsPanelModel::cbFeatHideClock,
                                                  &TSettingsPanelModel::cbFeatHideCalendar,
                                                  &TSettingsPanelModel::cbFeatHideRss,
                                                  &TSettingsPanelModel::cbFeatNoAutoUpdates};
    for (size_t i = 0; i < features_.size(); ++i) {
        // Placed by hand: the visible boxes are stacked at fixed offsets.
        features_[i] = Named(new QCheckBox(gbFeatures_), names[i]);
        features_[i]->setChecked(model_.*fields[i]);
    }
    layout->addWidget(gbFeatures_);
    layout->addStretch();
    return page;
}

void TConfigDialog::ArrangeFeatures(const TConfigSetup &setup)
{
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
    gbFeatures_->setMinimumHeight(y + 8);
    if (visible == 0)
        pages_->setTabVisible(PageFeatures, false);
}

void TConfigDialog::RenameFormControls(const TLanguage &language)
{
    for (const TCaptionRow &row : kCaptions) {
        const QString caption = FromAnsi(language.Translate(QByteArray(row.source)) + row.suffix);
        QObject *control = findChild<QObject *>(QString::fromLatin1(row.control));
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->setText(caption);
        else if (auto *label = qobject_cast<QLabel *>(control))
            label->setText(caption);
        else if (auto *group = qobject_cast<QGroupBox *>(control))
            group->setTitle(caption);
        else if (auto *page = qobject_cast<QWidget *>(control); page && pages_->indexOf(page) >= 0)
            pages_->setTabText(pages_->indexOf(page), caption);
    }
}

void TConfigDialog::btnWebsiteClick()
{
    // The prefixed address is kept, so later clicks (and the about window's
    // link) use it as it now stands.
    website_ = WebsiteAddress(website_);
    if (openLink)
        openLink(website_);
}

void TConfigDialog::btnAboutClick()
{
    about_->ShowTexts(saverName_, aboutText_, website_);
    about_->exec();
}

void TConfigDialog::Commit()
{
    if (committed_)
        return;
    committed_ = true;
    model_.SetSeconds(edSeconds_->value());
    model_.cbDesktop = cbDesktop_->isChecked();
    for (int i = 0; i < lbEffects_->count() && i < 120; ++i)
        model_.lbEffects[size_t(i + 1)] = lbEffects_->item(i)->checkState() == Qt::Checked;
    model_.SetEffectSpeed(tbEffectSpeed_->value());
    model_.cbMute = cbMute_->isChecked();
    model_.cbLoop = cbLoop_->isChecked();
    model_.cbShuffle = cbShuffle_->isChecked();
    model_.cbPlayOneRandom = cbPlayOneRandom_->isChecked();
    model_.rbPlayMyOwn = rbPlayMyOwn_->isChecked();
    model_.cbExitMouseMove = cbExitMouseMove_->isChecked();
    model_.cbExitMouseButton = cbExitMouseButton_->isChecked();
    model_.cbExitKeyboard = cbExitKeyboard_->isChecked();
    model_.cbExitEscape = cbExitEscape_->isChecked();
    model_.cbDisableDualMonitor = cbDisableDualMonitor_->isChecked();
    model_.cbFeatHideClock = features_[0]->isChecked();
    model_.cbFeatHideCalendar = features_[1]->isChecked();
    model_.cbFeatHideRss = features_[2]->isChecked();
    model_.cbFeatNoAutoUpdates = features_[3]->isChecked();
    if (onClose)
        onClose(model_);
}

void TConfigDialog::done(int result)
{
    Commit();
    QDialog::done(result);
}

void TConfigDialog::closeEvent(QCloseEvent *event)
{
    Commit();
    QDialog::closeEvent(event);
}

} // namespace gb
