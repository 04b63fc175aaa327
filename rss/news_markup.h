#pragma once
// What of a feed's markup reaches the news box. Feeds are written by
// strangers: their HTML may be nested thousands of levels deep, run to
// megabytes or name local files as pictures, and the rich-text renderer on
// the main thread would follow all of it. The reader thread therefore
// reduces every title and description to a small, well-formed subset
// (text styles, paragraphs, lists and line breaks, no attributes),
// so the main thread only ever lays out a short, shallow document that names
// no resource.
#include <QString>
#include <QStringView>

namespace gb {

struct TNewsBounds {
    int Text;      // characters of text (a line break or an entity counts as one)
    int Elements;  // elements kept; later ones give only their text
    int Lines;     // line breaks and blocks begun; later ones become a space
};

// A title is a line or two of large type. A description gets some two
// dozen lines, more than a box about 5 wide by 2 high shows readably; the
// box's pixels, drawn on the main thread, stay within a few million.
inline constexpr TNewsBounds kNewsTitleBounds{300, 64, 4};
inline constexpr TNewsBounds kNewsDescriptionBounds{2000, 400, 24};
// The whole box: a bounded title and description with the box's own markup.
inline constexpr TNewsBounds kNewsBoxBounds{kNewsTitleBounds.Text + kNewsDescriptionBounds.Text + 16,
                                            kNewsTitleBounds.Elements + kNewsDescriptionBounds.Elements + 16,
                                            kNewsTitleBounds.Lines + kNewsDescriptionBounds.Lines + 4};
// Elements open inside each other; deeper ones give only their text.
inline constexpr int kNewsMaxDepth = 16;

// The markup reduced to the subset, cut after bounds.Text characters of text
// (an ellipsis marks the cut), every element closed. Scripts, styles and
// embedded objects go with their content; pictures, links, fonts, tables and
// unknown elements leave their text. Entity references stay as they are,
// anything else that reads as markup is escaped. Its own output comes back
// unchanged. Linear in the input.
QString BoundNewsMarkup(QStringView html, TNewsBounds bounds);

} // namespace gb
