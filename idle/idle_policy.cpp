/*
 * Parses idle durations, decides from idle samples when a show should start, and keeps a count of
 * idle inhibitions with a limit per caller and a limit in all. It also builds the autostart entry
 * that runs the idle starter. TIdleStarter carries its arming state from one Step to the next, and
 * TInhibitions keeps its held inhibitions, per-owner counts and one-time warnings consistent
 * across Add, Remove and RemoveOwner.
 */
#include "idle/idle_policy.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace gb {

std::optional<qint64> ParseIdleDuration(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<qint64> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString t = text.trimmed().toLower();
    // Either one or more number-and-unit groups, or a bare number; input is trimmed and
    // lower-cased first, so " 5M " is accepted but "1h30" is not.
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
        // A bare number counts as minutes: "90" and "1h30m" both give 5400000 ms.
        ms += n * (unit == QLatin1String("h") ? 3600000 : unit == QLatin1String("s") ? 1000 : 60000);
        // Checking after each part keeps the running sum at or below 24 hours plus one part.
        if (ms > kMaxMs)
            return fail(QStringLiteral("\"%1\" is longer than 24 hours").arg(text));
    }
    if (ms < 1000)
        return fail(QStringLiteral("\"%1\" is shorter than a second").arg(text));
    return ms;
}

bool TIdleStarter::Step(const TIdleSample &sample, bool showRunning)
{
    // Without a reading, the state is left as it was.
    if (!sample.idleMs)
        return false;
    const qint64 idle = *sample.idleMs;
    // Input since the last look, or idle time under the limit: the user was
    // back, so the next idle stretch may start a show.
    if (idle < after_ || (lastIdle_ >= 0 && idle < lastIdle_))
        armed_ = true;
    lastIdle_ = idle;
    // A running show disarms, so a show that ends while the user is still away does not start
    // again until new input.
    if (showRunning) {
        armed_ = false;
        return false;
    }
    if (!armed_ || sample.inhibited || idle < after_)
        return false;
    // One start for each idle stretch: with after_ 300000, samples of 100000, 310000 and 320000
    // arm, start, then refuse, and a later 5000 arms again.
    armed_ = false;
    return true;
}

TIdleSample X11IdleSample(qint64 idleMs, TServerSaver state, int serverTimeoutS)
{
    TIdleSample s;
    s.idleMs = idleMs;
    // A second of slack for the server's own timer.
    s.inhibited = state == TServerSaver::Off && serverTimeoutS > 0 && idleMs > qint64(serverTimeoutS) * 1000 + 1000;
    if (s.inhibited)
        s.inhibitors << QStringLiteral("a program that suspends the X server's screen saver (XScreenSaverSuspend, "
                                       "as video players do)");
    return s;
}

QString BoundedText(const QString &text, int maxChars)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxChars + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The ellipsis is added only when characters remain: "abcd" with maxChars 3 gives "abc…",
        // while "abc" stays as it is.
        if (out.size() >= maxChars) {
            // Never half a surrogate pair before the ellipsis.
            if (out.back().isHighSurrogate())
                out.chop(1);
            out += QChar(0x2026);
            break;
        }
        const QChar c = text[i];
        // Control characters such as tab and newline, and line and paragraph separators, become
        // spaces so the text stays on one line.
        out += (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                   ? QChar(u' ')
                   : c;
    }
    return out;
}

TInhibitions::TAdded TInhibitions::Add(const QString &owner, const QString &application, const QString &reason)
{
    TAdded added;
    const QString app = BoundedText(application, kMaxApplicationChars);
    const int ofOwner = perOwner_.value(owner);
    // The per-caller limit is checked before the overall one, and each caller is warned in the log
    // only once until RemoveOwner.
    if (ofOwner >= kMaxPerCaller) {
        added.refusal = QStringLiteral("glimmerbox-idle holds at most %1 inhibitions per caller").arg(kMaxPerCaller);
        if (!warnedOwners_.contains(owner)) {
            warnedOwners_.insert(owner);
            added.log = QStringLiteral("%1 (%2) holds %3 inhibitions already; its further ones are refused")
                            .arg(app, owner.isEmpty() ? QStringLiteral("this program") : owner)
                            .arg(kMaxPerCaller);
        }
        return added;
    }
    if (Count() >= kMaxInAll) {
        added.refusal = QStringLiteral("glimmerbox-idle holds at most %1 inhibitions").arg(kMaxInAll);
        if (!warnedAll_) {
            warnedAll_ = true;
            added.log = QStringLiteral("%1 inhibitions held; further ones are refused until some end").arg(kMaxInAll);
        }
        return added;
    }
    // Cookies wrap after 2^32 calls; 0 stays "refused" and held ones stay theirs.
    while (nextCookie_ == 0 || held_.count(nextCookie_))
        ++nextCookie_;
    added.cookie = nextCookie_++;
    const QString why = BoundedText(reason, kMaxReasonChars);
    held_[added.cookie] = {owner, app, why};
    perOwner_[owner] = ofOwner + 1;
    // True only for the owner's first held inhibition.
    added.newOwner = ofOwner == 0;
    added.log = QStringLiteral("%1 inhibits idle (%2)").arg(app, why);
    return added;
}

QString TInhibitions::Remove(uint cookie, const QString &owner, bool *ownerDone)
{
    if (ownerDone)
        *ownerDone = false;
    const auto it = held_.find(cookie);
    // Only the caller that took an inhibition lifts it.
    if (it == held_.end() || it->second.owner != owner)
        return {};
    const QString log = QStringLiteral("%1 no longer inhibits idle").arg(it->second.application);
    held_.erase(it);
    // ownerDone reports that this owner holds no more inhibitions; its one-time warning stays
    // until RemoveOwner.
    if (--perOwner_[owner] <= 0) {
        perOwner_.remove(owner);
        if (ownerDone)
            *ownerDone = true;
    }
    // Falling below the overall limit lets the next refusal be logged again.
    if (Count() < kMaxInAll)
        warnedAll_ = false;
    return log;
}

QString TInhibitions::RemoveOwner(const QString &owner)
{
    QString application;
    int ended = 0;
    for (auto it = held_.begin(); it != held_.end();) {
        if (it->second.owner == owner) {
            // The message names the application of the first matching inhibition in iteration
            // order.
            if (ended++ == 0)
                application = it->second.application;
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    perOwner_.remove(owner);
    warnedOwners_.remove(owner);
    if (Count() < kMaxInAll)
        warnedAll_ = false;
    if (ended == 0)
        return {};
    return ended == 1 ? QStringLiteral("%1 (%2) left; its inhibition ends").arg(application, owner)
                      : QStringLiteral("%1 (%2) left; its %3 inhibitions end").arg(application, owner).arg(ended);
}

QStringList TInhibitions::Holders() const
{
    constexpr int kNamed = 3;
    QStringList named;
    int more = 0;
    for (const auto &[cookie, h] : held_) {
        const QString who = h.owner.isEmpty() ? QStringLiteral("%1 (%2)").arg(h.application, h.reason)
                                              : QStringLiteral("%1 (%2) from %3").arg(h.application, h.reason, h.owner);
        // Identical descriptions are named once and are not counted in the remainder: five
        // distinct holders give three names and "2 more".
        if (named.contains(who))
            continue;
        if (named.size() < kNamed)
            named << who;
        else
            ++more;
    }
    if (more > 0)
        named << QStringLiteral("%1 more").arg(more);
    return named;
}

QString QuoteExecArgument(const QString &argument)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:+,=@-]+$"));
    QString quoted;
    // Plain arguments stay bare; others are quoted, so "a b$" becomes "a b\$" and then "a b\\$"
    // after the string escape below.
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
    // "50%" is not plain, so it is quoted as "50%" and ends as "50%%".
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
    // For example, an unset or relative XDG_CONFIG_HOME places the file under ~/.config/autostart.
    return config + QStringLiteral("/autostart/glimmerbox-idle.desktop");
}

} // namespace gb
