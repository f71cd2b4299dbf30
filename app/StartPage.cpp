/*
 * Builds two HTML pages as strings: the welcome page (Html) and a project's page (ProjectHtml).
 * Both start with Head, which opens the document and its body, and end with Body, which lists the
 * places and keys and closes the document, so nothing may be appended after Body. ProjectHtml puts
 * its own heading and, once the project is known, ProjectSection between the two. No state is kept
 * between calls; each page depends only on its arguments and the fixed texts here. Names, paths
 * and messages passed in are HTML-escaped as they are inserted.
 */
#include "StartPage.h"

#include "app/index/project/Project.h"

#include <QStringList>

namespace startpage {

namespace {

// Takes UTF-8 and escapes the double quote as well as the angle brackets and ampersand, so
// List<String> shows as written instead of being read as a tag. Use it for text from places or
// projects, not for strings that carry markup of their own.
QString Escaped(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

// The keys a newcomer needs first; README has the whole table.
const char* const kKeys[][2] = {
    {"文字を入力", "クラスの一覧を絞り込みます（<code>CHM</code> で "
                   "ConcurrentHashMap、<code>String#format</code> でメンバー）"},
    {"Enter／ダブルクリック", "選んだクラスやメンバーのページを開きます"},
    {"↑／↓", "検索欄からパッケージの一覧／クラスの一覧へ移ります"},
    {"Alt+A", "パッケージの一覧へ移ります"},
    {"Alt+Home", "トップページを表示します"},
    {"Alt+←／Alt+→", "前のページ／次のページ"},
    {"Alt+PageDown／Alt+PageUp", "同じページを一つ古い／新しいバージョンで表示します（同じライブラリの"
                                 "バージョンが複数あるとき）"},
    {"Ctrl+F", "ページ内を検索します"},
    {"Ctrl+Enter／中クリック", "クラスを新しいタブで開きます（ページのリンクは Ctrl+クリック）"},
    {"Ctrl+T／Ctrl+W", "新しいタブ／タブを閉じる（Ctrl+Shift+T で閉じたタブを戻します）"},
    {"Ctrl+Tab／Ctrl+1～9", "タブを切り替えます"},
    {"Ctrl+D／Ctrl+B", "ページをブックマーク／ブックマークの一覧"},
    {"Ctrl+L、F6", "アドレス欄を選びます"},
    {"Ctrl+＋／Ctrl+－／Ctrl+0", "拡大／縮小／元の大きさ"},
    {"Esc", "検索バーを閉じます。開いていなければ Lanterra を終了します"},
};

} // namespace

// Index 0 gives open/0. The link carries only a position, so it must be resolved against the same
// list, in the same order, as the one the page was built from.
QString PlaceLink(std::size_t index) {
    return QStringLiteral("open/%1").arg(index);
}

namespace {

// Leaves html and body open for Body to close. The title is filled in by arg, which looks for
// numbered markers and so passes over %DARK%; that one is replaced by name afterwards. The dark
// rules form a second style block after the first: at equal specificity the later rule wins, so
// they need to restate only the colours. A new colour in the first block needs its counterpart
// there if it does not suit a dark background.
QString Head(const QString& title, bool dark) {
    QString head = QStringLiteral(R"(<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8"><title>%1</title>
<style>
body { font-family: sans-serif; margin: 1.5em 2em; line-height: 1.6; color: #222; max-width: 48em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; margin-top: 1.4em; border-bottom: 1px solid #ccc; }
.notice { background: #fff4d6; border: 1px solid #e0c070; padding: 0.5em 0.8em; }
.path { color: #666; font-size: 0.9em; margin-left: 0.5em; }
table { border-collapse: collapse; }
th, td { text-align: left; vertical-align: top; padding: 0.15em 1em 0.15em 0; }
th { white-space: nowrap; font-weight: normal; }
code { font-family: monospace; }
pre.command { background: #f4f4f4; border: 1px solid #ccc; padding: 0.5em 0.8em; user-select: all; white-space: pre-wrap; }
.problems li { color: #7a3a00; }
</style>
%DARK%</head>
<body>
)").arg(title.toHtmlEscaped());
    // Dark by its own design: the engine's forced dark leaves a page alone that says it is dark.
    head.replace(QStringLiteral("%DARK%"),
                 dark ? QStringLiteral("<meta name=\"color-scheme\" content=\"dark\">\n<style>\n"
                                       ":root { color-scheme: dark; }\n"
                                       "body { background: #1e1f22; color: #dcdcdc; }\n"
                                       "a { color: #8ab4f8; } a:visited { color: #c58af9; }\n"
                                       "h2 { border-bottom-color: #4a4a4a; }\n"
                                       ".notice { background: #3b3320; border-color: #8a7335; }\n"
                                       "pre.command { background: #2b2d31; border-color: #4a4a4a; }\n"
                                       ".problems li { color: #e0a060; }\n"
                                       ".path { color: #a0a0a0; }\n</style>\n")
                      : QString());
    // For a light page the marker was replaced by an empty string, leaving just the closing head
    // tag on that line.
    return head;
}

// Declared ahead because Html, outside the unnamed namespace, calls it before its definition
// below.
QString Body(const std::vector<platform::ReferencePlace>& places, const QString& notFound);

} // namespace

QString Html(const std::vector<platform::ReferencePlace>& places, const QString& notFound, bool dark) {
    return Head(QStringLiteral("はじめに"), dark) + QStringLiteral("<h1>Lanterra へようこそ</h1>\n") + Body(places, notFound);
}

namespace {

QString Body(const std::vector<platform::ReferencePlace>& places, const QString& notFound) {
    QString html;
    // Only Html can pass a notFound; ProjectHtml gives an empty string, which leaves the notice
    // out.
    if (!notFound.isEmpty())
        html +=
            QStringLiteral(
                "<p class=\"notice\">選んだ場所にはリファレンスが見つかりませんでした: <code>%1</code></p>\n")
                .arg(notFound.toHtmlEscaped());
    html += QStringLiteral(
        "<p>Lanterra は、このコンピュータにダウンロードした Java の API リファレンス（Javadoc）を読むための"
        "ビューアです。パッケージとクラスを一覧にし、入力した文字でクラスやメンバーを絞り込んで、そのページを"
        "ここに表示します。ネットワークには接続しません。</p>\n"
        "<h2>リファレンスを開く</h2>\n"
        "<p>ツールボタン（地球儀の右のボタン）を押して、リファレンスのあるフォルダを選んでください。"
        "<code>api/</code> を含むフォルダ、Javadoc のフォルダそのもの（<code>apidocs/</code>、"
        "<code>docs/api/</code>）、または <code>-javadoc.jar</code> やドキュメントの zip ファイルが開けます。"
        "フォルダやファイルをウィンドウにドロップしても開けます。"
        "Java プロジェクトのフォルダ（<code>pom.xml</code> や <code>build.gradle</code> のあるフォルダ）を選ぶと、"
        "そのプロジェクトが使う版の依存ライブラリのリファレンスと JDK のリファレンスをまとめて開きます。</p>\n"
        "<h2>このコンピュータにあるリファレンスの場所</h2>\n");
    // An empty list gets a sentence of its own rather than a heading with nothing under it.
    if (places.empty()) {
        html += QStringLiteral("<p>見つかりませんでした。</p>\n");
    } else {
        html += QStringLiteral("<ul>\n");
        // The three strings go into one arg call, which fills the markers in a single pass. With
        // chained calls, a name that itself contained %3 would have the path put into it.
        for (std::size_t i = 0; i < places.size(); ++i)
            html += QStringLiteral("<li><a href=\"%1\">%2</a><span class=\"path\">%3</span></li>\n")
                        .arg(PlaceLink(i), Escaped(places[i].name), Escaped(places[i].path));
        html += QStringLiteral("</ul>\n");
    }
    html += QStringLiteral("<h2>キー</h2>\n<table>\n");
    // The key texts go in unescaped because some carry code tags of their own; a literal angle
    // bracket or ampersand added to the table must be written as an entity.
    for (const auto& key : kKeys)
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n")
                    .arg(QString::fromUtf8(key[0]), QString::fromUtf8(key[1]));
    html += QStringLiteral("</table>\n</body></html>\n");
    return html;
}

// lockFile matters only for Gradle. None leaves the switch and gets the general wording after it,
// as would a value added to Build without a case here.
QString BuildName(javadoc::project::Build build, bool lockFile) {
    switch (build) {
    case javadoc::project::Build::Maven:
        return QStringLiteral("Maven の POM");
    case javadoc::project::Build::Gradle:
        return lockFile ? QStringLiteral("Gradle のロックファイル") : QStringLiteral("Gradle のビルドスクリプト");
    case javadoc::project::Build::Eclipse:
        return QStringLiteral("Eclipse の .classpath");
    case javadoc::project::Build::Idea:
        return QStringLiteral("IntelliJ IDEA のライブラリ定義");
    case javadoc::project::Build::None:
        break;
    }
    return QStringLiteral("ビルドファイル");
}

// Returns a fragment without head or body tags, to stand between the page's heading and Body. The
// counts and the JDK line always appear; the lists of missing, mismatched and unreadable items
// appear only when they have entries.
QString ProjectSection(const javadoc::project::Project& project) {
    QString html;
    const auto missing = project.Missing();
    const auto mismatched = project.Mismatched();
    // The JDK docs are counted out because the sentence below speaks of dependencies: 12 paths
    // with a JDK among them give 11. This relies on ReferencePaths including the JDK docs whenever
    // jdkDocs is set; the type is unsigned, so subtracting from an empty list would wrap to a huge
    // number.
    const std::size_t shelved = project.ReferencePaths().size() - (project.jdkDocs.empty() ? 0 : 1);
    // Chained arg calls do here, since BuildName returns fixed texts without markers and the rest
    // are numbers. The paragraph stays open so that the Gradle sentence can join it.
    html += QStringLiteral("<p>%1 から %2 個の依存ライブラリを読み取りました。Javadoc のある %3 個を棚に並べています。")
                .arg(BuildName(project.build, project.lockFile))
                .arg(project.dependencies.size())
                .arg(shelved);
    if (project.build == javadoc::project::Build::Gradle && !project.lockFile)
        html += QStringLiteral("ロックファイル（<code>gradle.lockfile</code>）があれば、その版をそのまま使います。");
    html += QStringLiteral("</p>\n");
    // Three cases: docs that fit the build are shown with their path, docs of another version are
    // shown with the version the build asks for, and without docs the page says that none were
    // found.
    if (!project.jdkDocs.empty() && !project.jdkMismatch)
        html += QStringLiteral("<p>JDK: %1<span class=\"path\">%2</span></p>\n")
                    .arg(Escaped(project.jdkDocsName), Escaped(project.jdkDocs));
    else if (!project.jdkDocs.empty())
        html += QStringLiteral("<p>このビルドは JDK %1 向けですが、このコンピュータにはその API ドキュメントがないため、"
                               "%2 を並べています。</p>\n")
                    .arg(Escaped(project.jdkVersion), Escaped(project.jdkDocsName));
    else
        html += QStringLiteral("<p>JDK の API ドキュメントは見つかりませんでした。</p>\n");

    if (!missing.empty()) {
        html += QStringLiteral("<h2>Javadoc が見つからない依存ライブラリ（%1）</h2>\n<ul>\n").arg(missing.size());
        for (const javadoc::project::Dependency* d : missing)
            html += QStringLiteral("<li><code>%1</code></li>\n").arg(Escaped(d->Coordinates()));
        html += QStringLiteral("</ul>\n");
        // Offered only when something is missing, and left out when the project has no command to
        // give. The pre.command style in Head sets user-select to all, which is what makes one
        // click select the whole text.
        const std::string command = project.FetchCommand();
        if (!command.empty())
            html += QStringLiteral("<p>プロジェクトのフォルダで次のコマンドを実行すると取得できます"
                                   "（クリックすると全体が選ばれます）。</p>\n<pre class=\"command\">%1</pre>\n")
                        .arg(Escaped(command));
    }
    if (!mismatched.empty()) {
        html += QStringLiteral("<h2>版が違う依存ライブラリ（%1）</h2>\n<table>\n"
                               "<tr><th>ライブラリ</th><th>ビルドが使う版</th><th>棚にある版</th></tr>\n")
                    .arg(mismatched.size());
        // Key, version and held version again share one arg call, so a percent sign in one cannot
        // take in the next.
        for (const javadoc::project::Dependency* d : mismatched)
            html += QStringLiteral("<tr><td><code>%1</code></td><td>%2</td><td>%3</td></tr>\n")
                        .arg(Escaped(d->Key()), Escaped(d->version), Escaped(d->heldVersion));
        html += QStringLiteral("</table>\n");
    }
    if (!project.problems.empty()) {
        html += QStringLiteral("<h2>読めなかったファイル（%1）</h2>\n<ul class=\"problems\">\n").arg(project.problems.size());
        for (const std::string& problem : project.problems)
            html += QStringLiteral("<li>%1</li>\n").arg(Escaped(problem));
        html += QStringLiteral("</ul>\n");
    }
    return html;
}

} // namespace

QString ProjectHtml(const std::vector<platform::ReferencePlace>& places, const QString& folder,
                    const javadoc::project::Project* project, bool dark) {
    // Empty both while project is null and when a project has no name; either way the heading
    // falls back to a general word, with the folder's path below it.
    const QString name = project ? QString::fromStdString(project->name) : QString();
    QString html = Head(QStringLiteral("依存ライブラリ"), dark);
    html += QStringLiteral("<h1>%1</h1>\n<p class=\"path\">%2</p>\n")
                .arg(name.isEmpty() ? QStringLiteral("プロジェクト") : name.toHtmlEscaped(), folder.toHtmlEscaped());
    if (project)
        html += ProjectSection(*project);
    else
        html += QStringLiteral("<p>依存ライブラリを読み取っています…</p>\n");
    // Body starts with a plain paragraph, so this heading parts the general text from the
    // project's.
    html += QStringLiteral("<h2>Lanterra について</h2>\n");
    return html + Body(places, QString());
}

} // namespace startpage
