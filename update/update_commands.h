#pragma once
// The update description: an XML list of "add" and "delete" commands for
// media files and their labels, published by the saver's author.
#include <QByteArray>
#include <QString>

#include <vector>

namespace gb {

struct TUpdateCommand {
    QString Command;  // lower-cased; "add" and "delete" mean something
    QString FileName; // last part of Url, "/" taken as "\"
    QString Url;      // also the command's identity
    QString Caption;
    QString LabelPosition, FontColor, LabelX, LabelY, FontBg;
    bool Transparent = false, Antialiased = false, Shadow = false;
    QString FontName;
    bool Italic = false, Bold = false;
    QString FontSize;
    QString ImageSize;
    QString ImagePos;
    QByteArray Data;  // the downloaded file; empty until then
};
using TUpdateCommands = std::vector<TUpdateCommand>;

// A command's identity as the key store keeps it (Windows-1252 text): the
// URL with every character that code page cannot hold percent-encoded as
// UTF-8, as a URL may write it anyway; the rest, and so every plain ASCII
// URL, stays as it is, so records of earlier runs still match.
QString UpdateUrlKey(const QString &url);

// The last path part of a URL, every "/" taken as "\"; a query string stays part of it.
QString UpdateFileName(const QString &url);

// Reads the commands of an update description. On any fault (malformed XML,
// a root other than "items", an "item" without "command", "url", "caption"
// or "imagesize") the result is empty, false is returned and error holds
// "Invalid XML file structure", followed by CR LF and the parser's message
// when it gave one. No DTD or external entity is loaded.
bool ParseCommands(const QString &xml, TUpdateCommands &out, QString &error);
// The same from the downloaded bytes, decoded as their XML declaration says.
bool ParseCommands(const QByteArray &xml, TUpdateCommands &out, QString &error);

} // namespace gb
