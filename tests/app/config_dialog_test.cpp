// The configuration dialog's own rules: the last exit condition stays
// checked, and captions go through the package's language table.
#include "package/language.h"
#include "settings/configdialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace gb;

namespace {

// Returns the first child of type T whose text, & mnemonic included, matches exactly, or null when
// none does. The tests therefore check the pointers before clicking.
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
    // Only Escape starts checked, so it is the last exit condition.
    model.cbExitMouseMove = model.cbExitMouseButton = model.cbExitKeyboard = false;
    model.cbExitEscape = true;
    // An empty language table leaves the designed captions, which is why the lookups use the
    // English texts.
    TLanguage none;
    TConfigSetup setup;
    setup.language = &none;
    TConfigDialog dialog(model, setup);
    QCheckBox *esc = Control<QCheckBox>(dialog, "&ESC Button");
    QCheckBox *keyboard = Control<QCheckBox>(dialog, "&Keyboard Button");
    ASSERT_TRUE(esc && keyboard);
    ASSERT_TRUE(Control<QCheckBox>(dialog, "&Mouse Move") && Control<QCheckBox>(dialog, "Mouse &Button Click"));

    // Clicking the last checked box leaves both the box and the model's field set.
    esc->click();
    EXPECT_TRUE(esc->isChecked());
    EXPECT_TRUE(model.cbExitEscape);
    // With another condition checked, Esc can go; then the keyboard is the last.
    keyboard->click();
    esc->click();
    EXPECT_FALSE(esc->isChecked());
    // Keyboard is now the only one checked, so this click is refused like the first Escape click.
    keyboard->click();
    EXPECT_TRUE(keyboard->isChecked());

    bool written = false;
    // onClose receives the model the dialog writes on close. The flag written proves it was called
    // at all.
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
    // Lines are separated by CR LF. Each caption=translation pair replaces that caption in the
    // dialog.
    german.Build("Screen Saver\r\n&Sequential=&Nacheinander\r\n&Shuffle=&Gemischt\r\n&ESC Button=&Esc-Taste\r\n"
                 "Close=Schlie\xDF" "en\r\n");
    TConfigSetup setup;
    setup.language = &german;
    TConfigDialog dialog(model, setup);
    EXPECT_TRUE(Control<QRadioButton>(dialog, "&Nacheinander"));
    EXPECT_TRUE(Control<QRadioButton>(dialog, "&Gemischt"));
    EXPECT_TRUE(Control<QRadioButton>(dialog, "&Random"));  // no translation: the designed caption
    EXPECT_TRUE(Control<QCheckBox>(dialog, "&Esc-Taste"));
    // Mute sounds has no entry, so it keeps its designed caption.
    EXPECT_TRUE(Control<QCheckBox>(dialog, "&Mute sounds"));
    EXPECT_TRUE(Control<QPushButton>(dialog, QString::fromUtf8("Schlie\xC3\x9F" "en")));
}

} // namespace
