#pragma once
// The about window of the configuration dialog: the program's icon, the
// saver's name, its about text and its website link.
#include <QByteArray>
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace gb {

class TClickLabel;
class TLanguage;

class TAboutWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDesignedWidth = 354;
    static constexpr int kDesignedHeight = 211;
    static constexpr int kLinkMaxWidth = 193;

    explicit TAboutWindow(const TLanguage &language, QWidget *parent = nullptr);

    // FormShow: the texts of the package replace the designed ones when set.
    void ShowTexts(const QByteArray &saverName, const QByteArray &aboutText, const QByteArray &website);

    // Opens the link's address unchanged.
    std::function<void(const QByteArray &address)> openLink;

    QLabel *Title() const { return title_; }
    QLabel *Text() const { return text_; }
    TClickLabel *Link() const { return link_; }

private:
    QLabel *title_ = nullptr;
    QLabel *text_ = nullptr;
    TClickLabel *link_ = nullptr;
    QByteArray website_;
};

} // namespace gb
