/*
 * Builds a modal about dialog with a 32 x 32 icon on the left, and beside it a bold title, a
 * scrolling plain-text body and an underlined blue link, above a sunken line and a Close button.
 * The constructor puts placeholder texts in the title and body, and the link label starts with no
 * text. ShowTexts replaces these and stores the website bytes. A click on the link passes those
 * stored bytes to openLink, and nothing happens while openLink is unset.
 */
#include "settings/about_window.h"

#include "package/language.h"
#include "platform/ansi.h"
#include "settings/widgets.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace gb {

TAboutWindow::TAboutWindow(const TLanguage &language, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(FromAnsi(language.Translate("About")));

    auto *imgIcon = new QLabel;
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    QIcon icon = QApplication::windowIcon();
    // Without an application window icon, the style's desktop icon is drawn instead, so the icon
    // label still gets a picture.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_DesktopIcon);
    imgIcon->setPixmap(icon.pixmap(QSize(32, 32)));
    imgIcon->setFixedSize(32, 32);

    title_ = new QLabel(QStringLiteral("Screen Saver"));
    title_->setObjectName(QStringLiteral("Title"));
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSize(12);
    title_->setFont(bold);

    text_ = new QLabel(QStringLiteral("Version 1.0"));
    text_->setObjectName(QStringLiteral("Text"));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The about text comes from the package and is shown as literal characters, never read as rich
    // text.
    text_->setTextFormat(Qt::PlainText);
    auto *scroll = new QScrollArea;
    scroll->setWidget(text_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    link_ = new TClickLabel;
    link_->setObjectName(QStringLiteral("Link"));
    link_->setTextFormat(Qt::PlainText);
    link_->setMaximumWidth(kLinkMaxWidth);
    QFont underlined = link_->font();
    underlined.setUnderline(true);
    link_->setFont(underlined);
    QPalette pal = link_->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    link_->setPalette(pal);
    link_->setCursor(Qt::PointingHandCursor);
    connect(link_, &TClickLabel::clicked, this, [this] {
        // This hands on website_ as ShowTexts last stored it, not the label's converted text.
        if (openLink)
            openLink(website_);
    });

    auto *bevel = new QFrame;
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);

    auto *btnClose = new QPushButton(FromAnsi(language.Translate("Close")));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(title_);
    texts->addWidget(scroll, 1);
    texts->addWidget(link_);
    auto *top = new QHBoxLayout;
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(bevel);
    layout->addLayout(bottom);
    setMinimumSize(kDesignedWidth, kDesignedHeight);
    resize(kDesignedWidth, kDesignedHeight);
}

void TAboutWindow::ShowTexts(const QByteArray &saverName, const QByteArray &aboutText, const QByteArray &website)
{
    // An empty name or about text leaves what the label already shows, which is the constructor's
    // placeholder on the first call.
    if (!saverName.isEmpty())
        title_->setText(FromAnsi(saverName));
    if (!aboutText.isEmpty())
        text_->setText(FromAnsi(aboutText));
    // The website is always replaced, and an empty one hides the link.
    website_ = website;
    link_->setText(FromAnsi(website));
    link_->setVisible(!website.isEmpty());
}

} // namespace gb
