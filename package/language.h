#pragma once
// The translation pairs of a package's language table (section "Screen Saver").
#include <QByteArray>
#include <QList>

namespace gb {

class TLanguage {
public:
    // Builds the lists from the language table text; only pairs of the
    // section named "Screen Saver" are kept, in their order.
    void Build(const QByteArray &table);
    // The translation of text, or text unchanged when no source matches.
    QByteArray Translate(const QByteArray &text) const;
    bool isBuilt() const { return built_; }
    const QList<QByteArray> &sources() const { return sources_; }
    const QList<QByteArray> &translations() const { return translations_; }

private:
    bool built_ = false;
    QList<QByteArray> sources_;
    QList<QByteArray> translations_;
};

} // namespace gb
