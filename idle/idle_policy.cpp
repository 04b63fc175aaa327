#include "idle/idle_policy.h"

#include <QDir>
#include <QRegularExpression>

namespace gb {

std::optional<qint64> ParseIdleDuration(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<qint64> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString t = text.trimmed().toLower();
    static const QRegularExpression whole(QStringLiteral("^(?:\\d+[hms])+$|^\\d+$"));
    if (t.isEmpty() || !whole.match(t).hasMatch())
        return fail(QStringLiteral("\"%1\" is not a duration such as 5m, 90s or 1h30m").arg(text));
    constexpr qint64 kMaxMs = 24LL * 3600 * 1000;
    qint64 ms = 0;
    static const QRegularExpression part(QStringLiteral("(\\d+)([hms]?)"));
    for (auto it = part.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        // Long digit strings are refused before they overflow.
        if (m.capturedLength(1) > 6)
            return fail(QStringLiteral("\"%1\" is longer than 24 hours").arg(text));
        const qint64 n = m.captured(1).toLongLong();
        const QString unit = m.captured(2);
        ms += n * (unit == QLatin1String("h") ? 3600000 : unit == QLatin1String("s") ? 1000 : 60000);
        if (ms > kMaxMs)
            return fail(QStringLiteral("\"%1\" is longer than 24 hours").arg(text));
    }
    if (ms < 1000)
        return fail(QStringLiteral("\"%1\" is shorter than a second").arg(text));
    return ms;
}

bool TIdleStarter::Step(const TIdleSample &sample, bool showRunning)
{
    if (!sample.idleMs)
        return false;
    const qint64 idle = *sample.idleMs;
    // Input since the last look, or idle time under the limit: the user was
    // back, so the next idle stretch may start a show.
    if (idle < after_ || (lastIdle_ >= 0 && idle < lastIdle_))
        armed_ = true;
    lastIdle_ = idle;
    if (showRunning) {
        armed_ = false;
        return false;
    }
    if (!armed_ || sample.inhibited || idle < after_)
        return false;
    armed_ = false;
    return true;
}

QString QuoteExecArgument(const QString &argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,=@-]+$"));
    QString quoted;
    if (plain.match(argument).hasMatch()) {
        quoted = argument;
    } else {
        // Inside double quotes the desktop entry format escapes ", `, $ and \.
        quoted = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    }
    // Then the value is a string, whose own escape is the backslash, and the
    // Exec key's field codes start with %.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return quoted;
}

QString AutostartEntry(const QString &program, const QString &saver, const QString &after)
{
    const QString exec = QStringList{QuoteExecArgument(program), QStringLiteral("--saver"), QuoteExecArgument(saver),
                                     QStringLiteral("--after"), QuoteExecArgument(after)}
                             .join(u' ');
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Glimmerbox Screen Saver on Idle\n"
                          "Comment=Starts a Glimmerbox screen saver when the computer is idle\n"
                          "Exec=%1\n"
                          "Icon=glimmerbox\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(exec);
}

QString AutostartPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG folders are absolute; a relative value counts as unset.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/glimmerbox-idle.desktop");
}

} // namespace gb
