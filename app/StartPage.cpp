#include "StartPage.h"

#include <QStringList>

namespace startpage {

namespace {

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

QString PlaceLink(std::size_t index) {
    return QStringLiteral("open/%1").arg(index);
}

QString Html(const std::vector<platform::ReferencePlace>& places, const QString& notFound, bool dark) {
    QString html = QStringLiteral(R"(<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8"><title>はじめに</title>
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
</style>
%DARK%</head>
<body>
<h1>Lanterra へようこそ</h1>
)");
    // Dark by its own design: the engine's forced dark leaves a page alone that says it is dark.
    html.replace(QStringLiteral("%DARK%"),
                 dark ? QStringLiteral("<meta name=\"color-scheme\" content=\"dark\">\n<style>\n"
                                       ":root { color-scheme: dark; }\n"
                                       "body { background: #1e1f22; color: #dcdcdc; }\n"
                                       "a { color: #8ab4f8; } a:visited { color: #c58af9; }\n"
                                       "h2 { border-bottom-color: #4a4a4a; }\n"
                                       ".notice { background: #3b3320; border-color: #8a7335; }\n"
                                       ".path { color: #a0a0a0; }\n</style>\n")
                      : QString());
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
        "フォルダやファイルをウィンドウにドロップしても開けます。</p>\n"
        "<h2>このコンピュータにあるリファレンスの場所</h2>\n");
    if (places.empty()) {
        html += QStringLiteral("<p>見つかりませんでした。</p>\n");
    } else {
        html += QStringLiteral("<ul>\n");
        for (std::size_t i = 0; i < places.size(); ++i)
            html += QStringLiteral("<li><a href=\"%1\">%2</a><span class=\"path\">%3</span></li>\n")
                        .arg(PlaceLink(i), Escaped(places[i].name), Escaped(places[i].path));
        html += QStringLiteral("</ul>\n");
    }
    html += QStringLiteral("<h2>キー</h2>\n<table>\n");
    for (const auto& key : kKeys)
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n")
                    .arg(QString::fromUtf8(key[0]), QString::fromUtf8(key[1]));
    html += QStringLiteral("</table>\n</body></html>\n");
    return html;
}

} // namespace startpage
