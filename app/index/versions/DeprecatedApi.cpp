/*
 * Reads a reference's deprecated-list page with libxml2's push parser and collects the classes and
 * members it lists. The parser calls OnStart, OnText and OnEnd, which share one Collector: OnStart
 * opens a link outside comments, OnText gathers its text, and OnEnd decides whether the link names
 * an item and adds its identity. ReadDeprecatedApi fetches the page and hands it to
 * ReadDeprecatedList, which drives the parser.
 */
#include "app/index/versions/DeprecatedApi.h"

#include "app/index/versions/VersionPage.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

namespace javadoc {

namespace {

// The state of one parse. href and text belong to the link last opened and are only meaningful
// while inLink is set or OnEnd is closing it.
struct Collector {
    DeprecatedApi api;
    std::vector<bool> comment; // per open element: it is (inside) an item's comment
    bool inLink = false;
    std::string href;
    std::string text;
};

// javadoc 8's "block" and "deprecationComment", 17's "deprecation-comment" and "deprecation-block";
// not "blockList", which holds the whole table.
bool IsCommentClass(std::string_view classes) {
    constexpr std::string_view kComments[] = {"block", "deprecationComment", "deprecation-comment",
                                              "deprecation-block"};
    std::size_t at = 0;
    while (at < classes.size()) {
        // The last word has no space after it, so min turns npos into the end of the string; at
        // then passes the end and the loop stops.
        const std::size_t end = std::min(classes.find(' ', at), classes.size());
        const std::string_view word = classes.substr(at, end - at);
        if (std::find(std::begin(kComments), std::end(kComments), word) != std::end(kComments))
            return true;
        at = end + 1;
    }
    return false;
}

bool InComment(const Collector& c) {
    return !c.comment.empty() && c.comment.back();
}

// The qualified class name an href points to: "java/lang/Thread.html#stop()" → "java.lang.Thread".
std::string ClassOf(std::string_view page) {
    // Expects a page that ends in ".html", whose 5 characters are cut off; OnEnd checks this
    // first.
    std::string name(page.substr(0, page.size() - 5));
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

void OnStart(void* data, const xmlChar* name, const xmlChar** attributes) {
    auto& c = *static_cast<Collector*>(data);
    // Starts from the parent's flag, so everything nested in a comment counts as comment too.
    bool comment = InComment(c);
    const char* href = nullptr;
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        const char* key = reinterpret_cast<const char*>(a[0]);
        const char* value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
        if (std::strcmp(key, "class") == 0 && IsCommentClass(value))
            comment = true;
        if (std::strcmp(key, "href") == 0)
            href = value;
    }
    // One entry is pushed for each start tag and OnEnd pops one, which keeps the flags in step
    // with the nesting.
    c.comment.push_back(comment);
    if (std::strcmp(reinterpret_cast<const char*>(name), "a") == 0 && href && !comment) {
        c.inLink = true;
        c.href = href;
        c.text.clear();
    }
}

void OnEnd(void* data, const xmlChar* name) {
    auto& c = *static_cast<Collector*>(data);
    if (!c.comment.empty())
        c.comment.pop_back();
    if (std::strcmp(reinterpret_cast<const char*>(name), "a") != 0 || !c.inLink)
        return;
    c.inLink = false;
    const std::size_t hash = c.href.find('#');
    const std::string_view page = WithoutModuleFolder(std::string_view(c.href).substr(0, hash));
    // The size test comes first: it keeps the subtraction from wrapping and makes sure that a
    // class name is left, since any text would begin with an empty one. Links that climb out of
    // the reference or carry a scheme are dropped.
    if (page.size() <= 5 || page.substr(page.size() - 5) != ".html" ||
        page.find("../") != std::string_view::npos || page.find(':') != std::string_view::npos)
        return;
    const std::string_view file =
        page.substr(page.rfind('/') == std::string_view::npos ? 0 : page.rfind('/') + 1);
    // Package and module pages are no classes, though their links can stand in the same list.
    if (file.substr(0, 8) == "package-" || file.substr(0, 7) == "module-")
        return;
    std::string text = c.text;
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    // The item's own link names its class in full; a comment's links name what replaces it.
    if (text.compare(0, ClassOf(page).size(), ClassOf(page)) != 0)
        return;
    // Without a fragment, or with a bare "#" at the end, the link stands for the class itself.
    if (hash == std::string::npos || hash + 1 == c.href.size())
        c.api.insert(std::string(page));
    else
        c.api.insert(std::string(page) + "#" + MemberKey(std::string_view(c.href).substr(hash + 1), page));
}

// Appends, because the parser may deliver one link's text in several pieces.
void OnText(void* data, const xmlChar* text, int length) {
    auto& c = *static_cast<Collector*>(data);
    if (c.inLink && length > 0)
        c.text.append(reinterpret_cast<const char*>(text), std::size_t(length));
}

} // namespace

DeprecatedApi ReadDeprecatedList(std::string_view page) {
    htmlSAXHandler sax;
    // Handlers left null are skipped, so no document tree is built and only the three callbacks
    // run.
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = OnStart;
    sax.endElement = OnEnd;
    sax.characters = OnText;
    Collector collector;
    htmlParserCtxtPtr ctxt =
        htmlCreatePushParserCtxt(&sax, &collector, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
    if (!ctxt)
        return {};
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_NONET | HTML_PARSE_NODEFDTD);
    constexpr std::size_t kChunk = 64 * 1024;
    // htmlParseChunk takes its length as an int, which a piece of at most 64 KiB always fits.
    for (std::size_t at = 0; at < page.size(); at += kChunk) {
        htmlParseChunk(ctxt, page.data() + at, int(std::min(kChunk, page.size() - at)), 0);
        if (ctxt->disableSAX || ctxt->instate == XML_PARSER_EOF)
            break;
    }
    // The closing call with terminate set makes the parser work off what it still holds back, so
    // it must come before the context is freed.
    htmlParseChunk(ctxt, nullptr, 0, 1);
    htmlFreeParserCtxt(ctxt);
    return std::move(collector.api);
}

DeprecatedApi ReadDeprecatedApi(const Reference& reference) {
    const std::string path = reference.Root() + "deprecated-list.html";
    try {
        if (!reference.Files()->Exists(path))
            return {};
        return ReadDeprecatedList(reference.Files()->ReadAll(path));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace javadoc
