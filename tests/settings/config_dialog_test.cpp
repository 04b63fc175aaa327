// The configuration dialog's own rules: pages, features and sound controls
// as the package decides, the last exit condition, the website prefix, the
// banner, captions through the package's language table, and every close
// writing every control.
#include "settings/configdialog.h"

#include "package/language.h"
#include "settings/about_window.h"
#include "settings/widgets.h"
#include "support/find_widget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// Returns the first child of type T, searched at any depth, whose text equals the given caption
// exactly, including the & mnemonic marker, or nullptr when no child matches. If two controls
// share a caption, the one findChildren lists first wins.
template <typename T> T *Control(QWidget &dialog, const QString &text)
{
    for (T *w : dialog.findChildren<T *>())
        if (w->text() == text)
            return w;
    return nullptr;
}

TEST(ConfigDialog, LastExitConditionCannotBeUnchecked)
{
    TSettingsPanelModel model;
    // Turns off every exit condition except Esc, so Esc starts as the only one and the
    // last-condition rule applies to it straight away.
    model.cbExitMouseMove = model.cbExitMouseButton = model.cbExitKeyboard = false;
    model.cbExitEscape = true;
    TLanguage none;
    TConfigSetup setup;
    // An empty language table, so Control must look controls up by their designed captions.
    setup.language = &none;
    TConfigDialog dialog(model, setup);
    QCheckBox *esc = Control<QCheckBox>(dialog, "&ESC Button");
    QCheckBox *keyboard = Control<QCheckBox>(dialog, "&Keyboard Button");
    ASSERT_TRUE(esc && keyboard);
    ASSERT_TRUE(Control<QCheckBox>(dialog, "&Mouse Move") && Control<QCheckBox>(dialog, "Mouse &Button Click"));

    // Clicking the only remaining exit condition must not untick it, and the model must keep it on
    // as well.
    esc->click();
    EXPECT_TRUE(esc->isChecked());
    EXPECT_TRUE(model.cbExitEscape);
    // With another condition checked, Esc can go; then the keyboard is the last.
    keyboard->click();
    // Keyboard was ticked first, so Esc is no longer the last condition and this click really
    // unticks it.
    esc->click();
    EXPECT_FALSE(esc->isChecked());
    // Keyboard is now the only condition left, so this click is refused in the same way Esc's was.
    keyboard->click();
    EXPECT_TRUE(keyboard->isChecked());

    bool written = false;
    // onClose receives the model as it is written on close; the checks inside it run only if close
    // reaches it, which is why the written flag is checked afterwards.
    dialog.onClose = [&](const TSettingsPanelModel &m) {
        written = true;
        EXPECT_TRUE(m.cbExitKeyboard);
        EXPECT_FALSE(m.cbExitEscape);
    };
    dialog.close();
    EXPECT_TRUE(written);
}

TEST(ConfigDialog, CaptionsComeFromTheLanguageTable)
{
    TSettingsPanelModel model;
    TLanguage german;
    // The first line of the table is its header, and each later CRLF-separated line maps a
    // designed caption to a translation. Close is spelled here with a single-byte character, while
    // the button is expected to carry its UTF-8 form, so the table's text must be converted when
    // it is loaded.
    german.Build("Screen Saver\r\n&Sequential=&Nacheinander\r\n&Shuffle=&Gemischt\r\n&ESC Button=&Esc-Taste\r\n"
                 "Close=Schlie\xDF" "en\r\n");
    TConfigSetup setup;
    setup.language = &german;
    TConfigDialog dialog(model, setup);
    EXPECT_TRUE(Control<QRadioButton>(dialog, "&Nacheinander"));
    EXPECT_TRUE(Control<QRadioButton>(dialog, "&Gemischt"));
    EXPECT_TRUE(Control<QRadioButton>(dialog, "&Random"));  // no translation: the designed caption
    EXPECT_TRUE(Control<QCheckBox>(dialog, "&Esc-Taste"));
    // Mute sounds has no entry in the table, so its designed caption is expected.
    EXPECT_TRUE(Control<QCheckBox>(dialog, "&Mute sounds"));
    EXPECT_TRUE(Control<QPushButton>(dialog, QString::fromUtf8("Schlie\xC3\x9F" "en")));
}

} // namespace

namespace {

// One function-local static table, shared by every setup and outliving every dialog. This matters
// because TConfigSetup keeps only a pointer to its language.
TLanguage &NoTranslation()
{
    static TLanguage none;
    return none;
}

// The baseline setup: no translation, two melodies and the own playlist allowed, which together
// show every sound control. Tests override single fields of the returned copy.
TConfigSetup PlainSetup()
{
    TConfigSetup setup;
    setup.language = &NoTranslation();
    setup.melodyCount = 2;
    setup.allowCustomPlaylist = true;
    return setup;
}

using gbtest::Named;
using gbtest::VisiblePages;

TEST(ConfigDialog, PagesHiddenByThePackageLeaveOnlyBehavior)
{
    TSettingsPanelModel model;
    TConfigSetup setup = PlainSetup();
    // Every page flag is set except the fifth, so only one tab may remain.
    setup.hidePage = {true, true, true, true, false, true};
    TConfigDialog dialog(model, setup);
    EXPECT_EQ(VisiblePages(*dialog.PageControl()), QList<int>{PageBehavior});
    // The remaining page must also become the current one, not merely stay visible.
    EXPECT_EQ(dialog.PageControl()->currentIndex(), PageBehavior);
    EXPECT_EQ(dialog.PageControl()->tabText(PageBehavior), "Behavior");
}

TEST(ConfigDialog, FeatureBoxesStackFromTheTopOfTheirGroup)
{
    struct Case {
        const char *what;
        bool clock, calendar, feeds, update;
        // In the order the group stacks the boxes, which matches the order of `all`.
        std::vector<const char *> shown; // in stacking order
    };
    const Case cases[] = {
        {"clock artwork only", true, false, false, false, {"cbFeatHideClock"}},
        {"calendar and updates", false, true, false, true, {"cbFeatHideCalendar", "cbFeatNoAutoUpdates"}},
        {"all four", true, true, true, true,
         {"cbFeatHideClock", "cbFeatHideCalendar", "cbFeatHideRss", "cbFeatNoAutoUpdates"}},
        {"none", false, false, false, false, {}},
    };
    const char *all[] = {"cbFeatHideClock", "cbFeatHideCalendar", "cbFeatHideRss", "cbFeatNoAutoUpdates"};
    for (const Case &c : cases) {
        TSettingsPanelModel model;
        TConfigSetup setup = PlainSetup();
        setup.clockArt = c.clock;
        setup.calendarArt = c.calendar;
        setup.newsFeeds = c.feeds;
        setup.autoUpdate = c.update;
        TConfigDialog dialog(model, setup);
        QGroupBox *group = Named<QGroupBox>(dialog, "gbFeatures");
        ASSERT_TRUE(group);
        // The Features tab is shown exactly when at least one of its boxes is shown.
        EXPECT_EQ(dialog.PageControl()->isTabVisible(PageFeatures), !c.shown.empty()) << c.what;
        // The first visible box sits at kFeatureTop. Each visible box moves the next one down by
        // kFeatureStep, or by its own size hint if that is taller, and hidden boxes take no space.
        // For "calendar and updates", the updates box lands at kFeatureTop plus max(kFeatureStep,
        // the calendar box's hint height).
        int expectedY = TConfigDialog::kFeatureTop;
        for (const char *name : all) {
            QCheckBox *cb = Named<QCheckBox>(dialog, name);
            const bool shown = std::find_if(c.shown.begin(), c.shown.end(), [&](const char *n) {
                                   return QString::fromLatin1(n) == name;
                               }) != c.shown.end();
            // The dialog is never shown, so isVisible would be false for every box;
            // isVisibleTo(group) asks whether the box would be visible once the group is.
            EXPECT_EQ(cb->isVisibleTo(group), shown) << c.what << ": " << name;
            if (!shown)
                continue;
            EXPECT_EQ(cb->y(), expectedY) << c.what << ": " << name;
            expectedY += std::max(TConfigDialog::kFeatureStep, cb->sizeHint().height());
        }
    }
}

TEST(ConfigDialog, ClockOnlyFeatureSitsTwentyPixelsDown)
{
    TSettingsPanelModel model;
    TConfigSetup setup = PlainSetup();
    setup.clockArt = true;
    TConfigDialog dialog(model, setup);
    QCheckBox *clock = Named<QCheckBox>(dialog, "cbFeatHideClock");
    EXPECT_EQ(clock->text(), "Hide &Clock");
    // The stacking test puts the first visible box at kFeatureTop, so this absolute position pins
    // that constant to 20 and the box's left edge to 16.
    EXPECT_EQ(clock->pos(), QPoint(16, 20));
}

TEST(ConfigDialog, WebsiteButtonPrefixesTheAddressAndTheAboutLinkDoesNot)
{
    const struct {
        QByteArray stored, opened;
    } prefixes[] = {
        {"www.example.org", "http://www.example.org"},
        {"HTTP://Example.org/", "HTTP://Example.org/"},
        {"https://example.org/", "https://example.org/"}, // never "http://https://"
        {"httpd.example.org", "http://httpd.example.org"},
    };
    for (const auto &p : prefixes)
        EXPECT_EQ(WebsiteAddress(p.stored), p.opened) << p.stored.constData();

    TSettingsPanelModel model;
    TConfigSetup setup = PlainSetup();
    setup.website = "example.org";
    TConfigDialog dialog(model, setup);
    QList<QByteArray> opened;
    dialog.openLink = [&](const QByteArray &a) { opened << a; };
    // btnAboutClick runs the about window modally and blocks. The zero-delay timer queues the
    // click-and-close so that it runs inside that modal loop; without it, the call would never
    // return.
    auto clickAboutLink = [&] {
        // The about window is modal: its link is clicked and it is closed
        // from inside its own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            emit dialog.AboutWindow()->Link()->clicked();
            dialog.AboutWindow()->close();
        });
        dialog.btnAboutClick();
    };
    clickAboutLink();
    QPushButton *website = Named<QPushButton>(dialog, "btnWebsite");
    ASSERT_TRUE(website && !website->isHidden());
    website->click();
    website->click();
    clickAboutLink();
    // Every open goes through openLink, so the list records the order of the opens. The first
    // about-link open passes the stored address unchanged, both website clicks open the prefixed
    // form, and the about link opened after them also gives the prefixed form.
    EXPECT_EQ(opened, (QList<QByteArray>{"example.org", "http://example.org", "http://example.org",
                                         "http://example.org"}));

    // No address: no button.
    TConfigDialog bare(model, PlainSetup());
    // The bare setup has no website, so the button is built but hidden.
    EXPECT_TRUE(Named<QPushButton>(bare, "btnWebsite")->isHidden());
}

TEST(ConfigDialog, SoundPageFollowsMelodiesAndTheOwnPlaylistPermission)
{
    struct Case {
        const char *what;
        int melodies;
        bool allowOwn;
        QStringList shown;
        bool ownChecked, builtInEnabled;
    };
    // Without the own-playlist permission, the source radios and the editor button are hidden, and
    // shuffle and play-one-random need at least two melodies. With the permission, every control
    // shows. With zero melodies, the own playlist is forced on and the built-in choice is
    // disabled.
    const Case cases[] = {
        {"one melody, no own playlist", 1, false, {"cbMute", "cbLoop"}, false, true},
        {"two melodies, no own playlist", 2, false, {"cbMute", "cbLoop", "cbShuffle", "cbPlayOneRandom"}, false, true},
        {"own playlist allowed",
         1,
         true,
         {"cbMute", "rbPlayBuiltIn", "rbPlayMyOwn", "btnPlaylistEditor", "cbLoop", "cbShuffle", "cbPlayOneRandom"},
         false,
         true},
        {"no melodies",
         0,
         true,
         {"cbMute", "rbPlayBuiltIn", "rbPlayMyOwn", "btnPlaylistEditor", "cbLoop", "cbShuffle", "cbPlayOneRandom"},
         true,
         false},
    };
    for (const Case &c : cases) {
        TSettingsPanelModel model;
        TConfigSetup setup = PlainSetup();
        setup.melodyCount = c.melodies;
        setup.allowCustomPlaylist = c.allowOwn;
        TConfigDialog dialog(model, setup);
        QWidget *page = dialog.PageControl()->widget(PageSound);
        QStringList shown;
        // The expected lists follow the order in which findChildren yields the buttons, so
        // rebuilding the page in another order fails the comparison even with the same buttons
        // visible.
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(page))
                shown << b->objectName();
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(Named<QRadioButton>(dialog, "rbPlayMyOwn")->isChecked(), c.ownChecked) << c.what;
        EXPECT_EQ(Named<QRadioButton>(dialog, "rbPlayBuiltIn")->isEnabled(), c.builtInEnabled) << c.what;
    }
}

TEST(ConfigDialog, TranslatedAboutKeepsItsDotsOnlyOnTheButton)
{
    TSettingsPanelModel model;
    TLanguage german;
    german.Build("Screen Saver\r\nAbout=\xDC" "ber\r\nClose=Schlie\xDF" "en\r\n&Resize to fit screen=&Anpassen\r\n");
    TConfigSetup setup = PlainSetup();
    setup.language = &german;
    TConfigDialog dialog(model, setup);
    // The dots are added after translation and only on the button; the about window's title keeps
    // the bare translated word.
    EXPECT_EQ(Named<QPushButton>(dialog, "btnAbout")->text(), QString::fromUtf8("\xC3\x9C" "ber..."));
    EXPECT_EQ(dialog.AboutWindow()->windowTitle(), QString::fromUtf8("\xC3\x9C" "ber"));
    EXPECT_EQ(Named<QPushButton>(*dialog.AboutWindow(), "btnClose")->text(), QString::fromUtf8("Schlie\xC3\x9F" "en"));
    // The " *" marker is appended after the translated caption.
    EXPECT_EQ(Named<QRadioButton>(dialog, "rbSizeResize")->text(), "&Anpassen *");
    // Not in the table: as designed.
    EXPECT_EQ(Named<QGroupBox>(dialog, "gbDualMonitor")->title(), "Dual Monitor Support");
}

TEST(ConfigDialog, StretchThreeRoundTripsAndResizeDisablesThePosition)
{
    TSettings read;
    // Stored stretch 3 must check "do not change size" with a random position, and that position
    // group stays enabled.
    read.Stretch = 3;
    TSettingsPanelModel model;
    model.Show(read);
    TConfigDialog dialog(model, PlainSetup());
    QGroupBox *position = Named<QGroupBox>(dialog, "gbPosition");
    EXPECT_TRUE(Named<QRadioButton>(dialog, "rbSizeNone")->isChecked());
    EXPECT_TRUE(Named<QRadioButton>(dialog, "rbPosRandom")->isChecked());
    EXPECT_TRUE(position->isEnabled());
    TSettingsPanelModel written;
    dialog.onClose = [&](const TSettingsPanelModel &m) { written = m; };
    dialog.close();
    // Reading 3 and closing unchanged must write 3 again.
    EXPECT_EQ(written.StretchValue(), 3);

    // "Do not change size" with a random position, then "Resize to fit":
    // the position is disabled and does not count.
    TSettingsPanelModel fresh;
    TConfigDialog second(fresh, PlainSetup());
    // A fresh model starts on the designed default size choice, which leaves the position group
    // disabled.
    EXPECT_FALSE(Named<QGroupBox>(second, "gbPosition")->isEnabled()); // as designed
    Named<QRadioButton>(second, "rbSizeNone")->click();
    Named<QRadioButton>(second, "rbPosRandom")->click();
    EXPECT_TRUE(Named<QGroupBox>(second, "gbPosition")->isEnabled());
    // Clicks reach the model at once, before close: no size change plus a random position gives 3.
    EXPECT_EQ(fresh.StretchValue(), 3);
    Named<QRadioButton>(second, "rbSizeResize")->click();
    EXPECT_FALSE(Named<QGroupBox>(second, "gbPosition")->isEnabled());
    second.close();
    // After a resize the disabled position no longer counts, so the value written is 0 and not 3.
    EXPECT_EQ(fresh.StretchValue(), 0);
}

TEST(ConfigDialog, DesignedSizeWithoutBannerIsShorterByTheBannerArea)
{
    TSettingsPanelModel model;
    TConfigSetup setup = PlainSetup();
    TConfigDialog plain(model, setup);
    setup.banner = QImage(400, 60, QImage::Format_RGB32);
    setup.banner.fill(Qt::red);
    setup.bannerLink = "example.org/banner";
    TConfigDialog withBanner(model, setup);
    EXPECT_GE(plain.width(), TConfigDialog::kDesignedWidth);
    EXPECT_GE(withBanner.height(), TConfigDialog::kDesignedHeight - TConfigDialog::kLinkStripHeight);
    // The banner adds exactly kBannerHeight to the dialog's height compared with the dialog built
    // without one.
    EXPECT_EQ(withBanner.height() - plain.height(), TConfigDialog::kBannerHeight);
    // Without a banner, the placeholder panel is never created.
    EXPECT_EQ(Named<QWidget>(plain, "BannerPlaceHolderPanel"), nullptr);
    QLabel *banner = Named<QLabel>(withBanner, "imgBanner");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->cursor().shape(), Qt::PointingHandCursor);
    QList<QByteArray> opened;
    withBanner.openLink = [&](const QByteArray &a) { opened << a; };
    // The cast relies on imgBanner being a TClickLabel. Its click opens bannerLink exactly as
    // given, without the prefix the website button adds.
    emit static_cast<TClickLabel *>(banner)->clicked();
    EXPECT_EQ(opened, QList<QByteArray>{"example.org/banner"});
}

TEST(ConfigDialog, EveryControlReachesTheModelOnClose)
{
    TSettingsPanelModel model;
    TConfigDialog dialog(model, PlainSetup());
    Named<QSpinBox>(dialog, "edSeconds")->setValue(42);
    Named<QRadioButton>(dialog, "rbMixed")->click();
    Named<QCheckBox>(dialog, "cbDesktop")->click();
    Named<QCheckBox>(dialog, "cbMute")->click();
    Named<QRadioButton>(dialog, "rbPlayMyOwn")->click();
    Named<QSlider>(dialog, "tbEffectSpeed")->setValue(9);
    QListWidget *effects = dialog.EffectList();
    ASSERT_EQ(effects->count(), 120);
    // Clears every effect so that only the two rows ticked next end up in the saved list.
    Named<QPushButton>(dialog, "btnSelectNone")->click();
    effects->item(0)->setCheckState(Qt::Checked);
    effects->item(119)->setCheckState(Qt::Checked);
    int writes = 0;
    dialog.onClose = [&](const TSettingsPanelModel &) { ++writes; };
    // Esc is the cancel button: it closes, and closing writes.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &esc);
    dialog.close();
    // A single write means the close() after the Esc key does not write a second time.
    EXPECT_EQ(writes, 1);
    const TSettings s = model.ToSettings();
    EXPECT_EQ(s.Seconds, 42);
    // The mixed order button is stored as 2.
    EXPECT_EQ(s.DisplayOrder, 2);
    // Compared against a default model's values, so the check holds whichever way the defaults are
    // set.
    EXPECT_NE(s.DesktopStart, TSettingsPanelModel().cbDesktop);
    EXPECT_NE(s.Mute, TSettingsPanelModel().cbMute);
    EXPECT_TRUE(s.UseCustomPlaylist);
    EXPECT_EQ(s.EffectSpeed, 9);
    // Effect holds one byte per ticked effect, the row number plus one, so rows 0 and 119 give
    // codes 1 and 120.
    EXPECT_EQ(s.Effect, QByteArray("\x01\x78"));
}

// Captions and the settings table reach controls by their ids: every id
// names a control of this dialog, under the id's own name, and the table's
// boxes and numbers are controls of their kind.
TEST(ConfigDialog, EveryControlIdNamesItsControl)
{
    TSettingsPanelModel model;
    TConfigSetup setup = PlainSetup();
    // A banner is set because some controls, such as imgBanner, exist only when the dialog has a
    // banner.
    setup.banner = QImage(400, 60, QImage::Format_RGB32);
    TConfigDialog dialog(model, setup);
    for (size_t i = 0; i < kPanelControlCount; ++i) {
        const auto id = TPanelControl(i);
        QWidget *control = dialog.Control(id);
        ASSERT_TRUE(control) << PanelControlName(id);
        EXPECT_EQ(control->objectName(), QString::fromLatin1(PanelControlName(id)));
        // Guards against an id that resolves to a widget outside this dialog, for instance one in
        // the about window.
        EXPECT_TRUE(dialog.isAncestorOf(control)) << PanelControlName(id);
    }
    for (const TSettingDef &d : kSettingDefs) {
        QWidget *control = dialog.Control(d.control);
        // Settings stored as flags must be backed by a button, and numeric settings by a spin box
        // or a slider.
        if (d.box) {
            EXPECT_TRUE(qobject_cast<QAbstractButton *>(control)) << d.name;
        }
        if (d.number) {
            EXPECT_TRUE(qobject_cast<QSpinBox *>(control) || qobject_cast<QSlider *>(control)) << d.name;
        }
    }
}

// The names of the settings that differ between a and b.
QStringList ChangedSettings(const TSettings &a, const TSettings &b)
{
    QStringList changed;
    for (const TSettingDef &d : kSettingDefs) {
        // Each definition is compared through the first member pointer it sets, taken in the order
        // integer, then boolean, then string, so a definition is expected to set exactly one of
        // them.
        const bool same = d.integer ? a.*d.integer == b.*d.integer
                          : d.boolean ? a.*d.boolean == b.*d.boolean
                                      : a.*d.string == b.*d.string;
        if (!same)
            changed << QString::fromLatin1(d.name);
    }
    return changed;
}

// Each box, ticked alone, turns on its own setting and no other: two boxes
// that wrote each other's setting would fail here.
TEST(ConfigDialog, EachBoxTickedAloneChangesItsOwnSetting)
{
    struct Case {
        const char *box;
        const char *setting;
    };
    const Case cases[] = {
        {"cbFeatHideClock", "HideClock"},
        {"cbFeatHideCalendar", "HideCalendar"},
        {"cbFeatHideRss", "DisableRSS"},
        {"cbFeatNoAutoUpdates", "DisableAutoupdate"},
        {"cbShuffle", "ShuffleMelody"},
        {"cbPlayOneRandom", "PlayOneRandom"},
        {"cbDisableDualMonitor", "DisableTwoMonitors"},
        {"cbExitMouseButton", "ExitMouseButton"},
    };
    TConfigSetup setup = PlainSetup();
    // All four features are turned on so that every feature box in the table exists and can be
    // ticked.
    setup.clockArt = setup.calendarArt = setup.newsFeeds = setup.autoUpdate = true;
    // Every box of the table starts unticked; the other exits stay on.
    TSettingsPanelModel start;
    start.cbExitMouseButton = false;
    const TSettings before = start.ToSettings();
    for (const Case &c : cases) {
        // Each case starts from a copy of the same unticked model, so boxes ticked in earlier
        // cases cannot carry over.
        TSettingsPanelModel model = start;
        TConfigDialog dialog(model, setup);
        QCheckBox *box = Named<QCheckBox>(dialog, c.box);
        ASSERT_TRUE(box) << c.box;
        ASSERT_FALSE(box->isChecked()) << c.box;
        box->click();
        dialog.close();
        const TSettings after = model.ToSettings();
        // The joined list must be exactly the one setting name; no change at all, or any extra
        // change, fails the case.
        EXPECT_EQ(ChangedSettings(before, after).join(", ").toStdString(), c.setting) << c.box;
    }
}

} // namespace
