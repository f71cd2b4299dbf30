/*
 * Turns a computed set of version changes into one HTML string, and makes and takes apart the
 * relative links that page carries. Html first totals the items, then writes the heading, the
 * links to other comparisons, the summary and a block per package. PageLink and SplitPageLink undo
 * each other, as do CompareLink and SplitCompareLink, so a link format has to change on both
 * sides. Nothing is kept between calls.
 */
#include "ChangePage.h"

#include "app/index/versions/VersionFamily.h"
#include "util/AnsiText.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace changepage {

namespace {

// The two prefixes tell the kinds of link apart: each split function turns away text that does not
// start with its own.
const QString kLinkFolder = QStringLiteral("go/");
const QString kCompareFolder = QStringLiteral("compare/");

// Converts before escaping, so the result can go into element text or a double-quoted attribute.
// Escaping it again would show the entities as text.
QString Escaped(const std::string& text) {
    return FromAnsi(text).toHtmlEscaped();
}

// part is a position in the shelf. A book without a recognised version shows its label; both come
// back already escaped.
QString Version(const javadoc::Shelf& shelf, std::size_t part) {
    const std::string version = javadoc::FamilyVersion(shelf.Part(part).book);
    return Escaped(version.empty() ? shelf.Part(part).book.label : version);
}

// version is added after each link as markup, unescaped, so callers pass a finished span or
// nothing. An empty list writes no heading.
void AppendSection(QString& html, const QString& title, const std::vector<javadoc::ChangedItem>& items,
                   const QString& version) {
    if (items.empty())
        return;
    html += QStringLiteral("<h3>%1</h3>\n<ul>\n").arg(title);
    // The three values go in with one arg call: chained calls would take a "%20" inside an encoded
    // link for a place marker.
    for (const javadoc::ChangedItem& item : items)
        html += QStringLiteral("<li><a href=\"%1\">%2</a>%3</li>\n")
                    .arg(PageLink(item.pagePath, item.anchor).toHtmlEscaped(), Escaped(item.name), version);
    html += QStringLiteral("</ul>\n");
}

} // namespace

// "java/util/Map.html" with anchor "get" becomes "go/java/util/Map.html#get". Slashes stay, while
// a "#" in the path turns into "%23", so the first "#" of a link starts the anchor.
QString PageLink(const std::string& pagePath, const std::string& anchor) {
    QString link = kLinkFolder + QString::fromLatin1(QUrl::toPercentEncoding(FromAnsi(pagePath), "/"));
    if (!anchor.empty())
        link += QLatin1Char('#') + FromAnsi(anchor); // as the reference writes it, escapes kept
    return link;
}

bool SplitPageLink(const QString& relative, std::string& pagePath, std::string& anchor) {
    if (!relative.startsWith(kLinkFolder))
        return false;
    const QString rest = relative.mid(kLinkFolder.size());
    // Without a "#" the position is -1, for which left() returns the whole text, and the anchor
    // becomes empty.
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    // Only the path is decoded, since PageLink encodes only the path.
    pagePath = ToAnsi(QUrl::fromPercentEncoding(rest.left(hash).toUtf8()));
    anchor = hash < 0 ? std::string() : ToAnsi(rest.mid(hash + 1));
    // A bare "go/" or "go/#x" names no page and is refused, though both outputs have been written
    // by then.
    return !pagePath.empty();
}

// Parts 3 and 1 give "compare/3-1". The numbers are shelf positions, so a link has meaning only
// for the shelf it was made from.
QString CompareLink(std::size_t older, std::size_t newer) {
    return kCompareFolder + QString::number(older) + QLatin1Char('-') + QString::number(newer);
}

bool SplitCompareLink(const QString& relative, std::size_t& older, std::size_t& newer) {
    if (!relative.startsWith(kCompareFolder))
        return false;
    const QStringList parts = relative.mid(kCompareFolder.size()).split(QLatin1Char('-'));
    bool olderOk = false;
    bool newerOk = false;
    // "3" and "3-1-2" are refused here, with the outputs untouched.
    if (parts.size() != 2)
        return false;
    // An empty or non-numeric half clears its flag: "3-" splits into "3" and "", and the answer is
    // false.
    older = parts[0].toULongLong(&olderOk);
    newer = parts[1].toULongLong(&newerOk);
    return olderOk && newerOk;
}

QString Html(const javadoc::Shelf& shelf, const javadoc::VersionChanges& changes) {
    const QString name = Escaped(javadoc::FamilyName(shelf.Part(changes.newer).book));
    const QString older = Version(shelf, changes.older);
    const QString newer = Version(shelf, changes.newer);
    // In order: classes added, classes removed, members added, members removed, deprecated. Summed
    // up front because the summary stands above the packages.
    std::size_t counts[5] = {0, 0, 0, 0, 0};
    for (const javadoc::PackageChanges& package : changes.packages) {
        counts[0] += package.addedClasses.size();
        counts[1] += package.removedClasses.size();
        counts[2] += package.addedMembers.size();
        counts[3] += package.removedMembers.size();
        counts[4] += package.deprecated.size();
    }
    QString html = QStringLiteral(R"(<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8"><title>変更点: %1 %2 → %3</title>
<style>
body { font-family: sans-serif; margin: 1.5em 2em; line-height: 1.5; color: #222; max-width: 60em; }
h1 { font-size: 1.4em; margin-bottom: 0.3em; }
h2 { font-size: 1.1em; margin-top: 1.4em; border-bottom: 1px solid #ccc; font-family: monospace; }
h3 { font-size: 0.95em; margin: 0.8em 0 0.2em; color: #555; }
ul { margin: 0; padding-left: 1.5em; }
li { font-family: monospace; }
.version { color: #888; font-size: 0.9em; margin-left: 0.5em; font-family: sans-serif; }
.notice { background: #fff4d6; border: 1px solid #e0c070; padding: 0.5em 0.8em; }
.summary td { padding-right: 1.5em; }
</style></head>
<body>
<h1>%1 %2 から %3 への変更点</h1>
)")
                       .arg(name, older, newer);
    // The other versions of the family, to compare with instead.
    const std::vector<std::size_t> family = javadoc::FamilyOf(shelf, changes.newer);
    const auto olderAt = std::find(family.begin(), family.end(), changes.older);
    const auto newerAt = std::find(family.begin(), family.end(), changes.newer);
    QString others;
    for (auto it = family.begin(); it != family.end(); ++it) {
        if (it == olderAt || it == newerAt)
            continue;
        // The family is read as newest first, so a later position means an older version. With 21,
        // 17, 11, 8 and 11 → 17 shown, 21 gives 11 → 21 and 8 gives 8 → 17.
        const bool olderThanNewer = it > newerAt;
        const std::size_t from = olderThanNewer ? *it : changes.older;
        const std::size_t to = olderThanNewer ? changes.newer : *it;
        others += QStringLiteral(" <a href=\"%1\">%2 → %3</a>")
                      .arg(CompareLink(from, to), Version(shelf, from), Version(shelf, to));
    }
    if (!others.isEmpty())
        html += QStringLiteral("<p class=\"others\">ほかのバージョンと比べる:%1</p>\n").arg(others);
    if (!changes.membersCompared)
        html += QStringLiteral(
            "<p class=\"notice\">メンバーの索引がないバージョンがあるため、クラスだけを比べています。"
            "</p>\n");
    html += QStringLiteral(
                "<table class=\"summary\"><tr><td>追加されたクラス %1</td><td>削除されたクラス %2</td>")
                .arg(counts[0])
                .arg(counts[1]);
    // Left out when members were not compared, as a count of 0 would read as "no member changed".
    if (changes.membersCompared)
        html += QStringLiteral("<td>追加されたメンバー %1</td><td>削除されたメンバー %2</td>")
                    .arg(counts[2])
                    .arg(counts[3]);
    html += QStringLiteral("<td>非推奨になったもの %1</td>").arg(counts[4]);
    html += QStringLiteral("</tr></table>\n");
    if (changes.packages.empty())
        html += QStringLiteral("<p>違いは見つかりませんでした。</p>\n");
    // Goes only on removed items, whose pages are in the older version.
    const QString inOlder = QStringLiteral("<span class=\"version\">%1</span>").arg(older);
    for (const javadoc::PackageChanges& package : changes.packages) {
        // The package with an empty name gets a heading of its own, so its sections do not run on
        // under the package before.
        html += QStringLiteral("<h2>%1</h2>\n")
                    .arg(package.package.empty() ? QStringLiteral("（無名パッケージ）")
                                                 : Escaped(package.package));
        AppendSection(html, QStringLiteral("追加されたクラス"), package.addedClasses, {});
        AppendSection(html, QStringLiteral("削除されたクラス"), package.removedClasses, inOlder);
        AppendSection(html, QStringLiteral("追加されたメンバー"), package.addedMembers, {});
        AppendSection(html, QStringLiteral("削除されたメンバー"), package.removedMembers, inOlder);
        AppendSection(html, QStringLiteral("非推奨になったもの"), package.deprecated, {});
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

} // namespace changepage
