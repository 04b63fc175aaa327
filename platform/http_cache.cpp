#include "platform/http_cache.h"

#include "platform/registry.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <random>

namespace gb {
namespace {

// The stored copy of one address.
struct TStoredCopy {
    QByteArray ETag;
    QByteArray LastModified;
    QByteArray Charset;
    QUrl FinalUrl;
    QByteArray Sha256;  // hex, of Body
    QByteArray Body;
};

// Header text we send back: printable ASCII (no line break can end the
// header early), bounded; anything else is dropped.
QByteArray CleanHeaderValue(const QByteArray &v, qsizetype max)
{
    if (v.size() > max)
        return {};
    for (const char ch : v)
        if (uint8_t(ch) < 0x20 || uint8_t(ch) > 0x7E)
            return {};
    return v;
}

QByteArray CleanValidator(const QByteArray &v) { return CleanHeaderValue(v, kMaxValidatorBytes); }

QByteArray RecordKey(const THttpCache &cache, const QUrl &url) { return cache.Key + "\\Cache\\" + UrlCacheName(url); }

QString BodyFile(const THttpCache &cache, const QUrl &url)
{
    return cache.Folder + QLatin1Char('/') + QString::fromLatin1(UrlCacheName(url));
}

QByteArray Sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// An absent value reads as empty; one of the wrong type throws.
QByteArray OptionalString(const TRegistry &reg, const QByteArray &name)
{
    return reg.GetDataType(name) == TRegDataType::None ? QByteArray() : reg.ReadString(name);
}

// The copy of url when its record and body are whole and agree.
bool ReadCopy(const THttpCache &cache, const QUrl &url, qint64 maxBytes, TStoredCopy &copy)
{
    {
        TRegistry reg(cache.StoreFile);
        if (!reg.OpenKeyReadOnly(RecordKey(cache, url)))
            return false;
        try {
            if (reg.ReadString("Url") != url.toEncoded())
                return false;  // another address with the same hash
            copy.ETag = OptionalString(reg, "ETag");
            copy.LastModified = OptionalString(reg, "LastModified");
            copy.Charset = OptionalString(reg, "Charset");
            copy.FinalUrl = QUrl::fromEncoded(reg.ReadString("FinalUrl"), QUrl::StrictMode);
            copy.Sha256 = reg.ReadString("Sha256");
        } catch (const TRegistryError &) {
            return false;
        }
    }
    // The key store is outside input too: what we would not have written is no copy.
    if (CleanValidator(copy.ETag) != copy.ETag || CleanValidator(copy.LastModified) != copy.LastModified ||
        (copy.ETag.isEmpty() && copy.LastModified.isEmpty()) || !copy.FinalUrl.isValid())
        return false;
    QFile f(BodyFile(cache, url));
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxBytes)
        return false;
    copy.Body = f.readAll();
    return f.error() == QFileDevice::NoError && Sha256Hex(copy.Body) == copy.Sha256;
}

void RemoveCopy(const THttpCache &cache, const QUrl &url)
{
    TRegistry reg(cache.StoreFile);
    const QByteArray key = RecordKey(cache, url);
    if (reg.KeyExists(key))
        reg.DeleteKey(key);
    QFile::remove(BodyFile(cache, url));
}

// After a 200: the body and validators of got become the copy of url (old:
// the copy sent with the request, if any).
void StoreCopy(const THttpCache &cache, const QUrl &url, const THttpResult &got, const TStoredCopy *old)
{
    TStoredCopy copy;
    copy.ETag = CleanValidator(got.ETag);
    copy.LastModified = CleanValidator(got.LastModified);
    if (copy.ETag.isEmpty() && copy.LastModified.isEmpty()) {
        RemoveCopy(cache, url);
        return;
    }
    copy.Charset = CleanHeaderValue(got.Charset, 64);
    copy.FinalUrl = got.FinalUrl;
    copy.Sha256 = Sha256Hex(got.Body);
    // A server that ignores the validators but sends the same ones again
    // costs no write.
    if (old && old->ETag == copy.ETag && old->LastModified == copy.LastModified && old->Charset == copy.Charset &&
        old->FinalUrl == copy.FinalUrl && old->Sha256 == copy.Sha256)
        return;
    // The body first: a record never names a body that is not there whole.
    // A run cut between the two leaves the old record with the new body,
    // which its hash then refuses.
    QDir().mkpath(cache.Folder);
    QSaveFile f(BodyFile(cache, url));
    if (!f.open(QIODevice::WriteOnly) || f.write(got.Body) != got.Body.size() || !f.commit()) {
        RemoveCopy(cache, url);
        return;
    }
    TRegistry reg(cache.StoreFile);
    if (!reg.OpenKey(RecordKey(cache, url), true))
        return;
    reg.WriteString("Url", url.toEncoded());
    for (const auto &[name, value] : {std::pair<const char *, const QByteArray &>{"ETag", copy.ETag},
                                      {"LastModified", copy.LastModified},
                                      {"Charset", copy.Charset}}) {
        if (value.isEmpty())
            reg.DeleteValue(name);
        else
            reg.WriteString(name, value);
    }
    reg.WriteString("FinalUrl", copy.FinalUrl.toEncoded());
    reg.WriteString("Sha256", copy.Sha256);
    reg.CloseKey();
}

} // namespace

QByteArray UrlCacheName(const QUrl &url) { return Sha256Hex(url.toEncoded()).left(32); }

THttpResult CachedHttpGet(QNetworkAccessManager &nam, const QUrl &url, const THttpOptions &options,
                          const THttpCache &cache, const std::function<bool()> &cancelled)
{
    if (!cache.Enabled())
        return HttpGet(nam, url, options, cancelled);
    TStoredCopy copy;
    const bool have = ReadCopy(cache, url, options.MaxBytes, copy);
    const THttpConditions conditions{copy.FinalUrl, copy.ETag, copy.LastModified};
    THttpResult got = HttpGet(nam, url, options, cancelled, have ? &conditions : nullptr);
    if (got.Ok && got.NotModified) {
        got.Body = copy.Body;
        got.Charset = copy.Charset;
        return got;
    }
    if (got.Ok && got.Status == 200 && !(cancelled && cancelled()))
        StoreCopy(cache, url, got, have ? &copy : nullptr);
    return got;
}

int RandomStartDelayMs()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, kMaxStartDelayMs)(generator);
}

bool WaitStartDelay(int ms, const std::function<bool()> &cancelled)
{
    const QDeadlineTimer until(std::max(ms, 0));
    while (!until.hasExpired()) {
        if (cancelled && cancelled())
            return false;
        QThread::msleep(std::min<qint64>(50, until.remainingTime()));
    }
    return !(cancelled && cancelled());
}

} // namespace gb
