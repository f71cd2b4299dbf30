/*
 * Parses XML bytes into a tree of XmlElement by running libxml2's push parser with a hand-filled
 * table of SAX callbacks. The callbacks share one Builder, reached through the parser context: a
 * start tag pushes an element, text is appended to the innermost open one, and an end tag trims
 * that text and pops it. A callback that meets something unacceptable records a reason and stops
 * the parser; ParseXml throws that reason once the parser's memory is released. ReadXmlFile adds a
 * size check before reading and puts the path into parse errors.
 */
#include "Xml.h"

#include "platform/Files.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace javadoc::project {

namespace {

// Compared with the open elements before a new one is pushed, so 256 nested elements pass and the
// 257th is refused.
constexpr std::size_t kMaxDepth = 256;

std::string Trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Lives on ParseXml's stack for one parse. The context must be set before parsing starts, because
// Refuse stops the parser through it.
struct Builder {
    xmlParserCtxtPtr context = nullptr;
    XmlElement root;
    // These point into the children vectors of their parents. They stay valid because only the
    // innermost open element gains children: a reallocation there moves closed siblings, to which
    // nothing in this list points.
    std::vector<XmlElement*> open; // the elements not yet closed, innermost last
    bool haveRoot = false;
    std::string refusal;

    // Records instead of throwing, since the callers are run from libxml2's C code. The first
    // reason is kept, so a later callback can't hide the original cause.
    void Refuse(const std::string& reason) {
        if (refusal.empty())
            refusal = reason;
        xmlStopParser(context);
    }
};

// The parser is created with null user data, in which case libxml2 hands the context itself to
// each callback.
Builder& Of(void* data) {
    return *static_cast<Builder*>(static_cast<xmlParserCtxtPtr>(data)->_private);
}

void OnStart(void* data, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attributeCount, int, const xmlChar** attributes) {
    Builder& b = Of(data);
    if (b.open.size() >= kMaxDepth) {
        b.Refuse("要素の入れ子が深すぎます");
        return;
    }
    XmlElement* element = nullptr;
    if (b.open.empty()) {
        // Nothing is pushed here, so the matching OnEnd finds the list empty and returns.
        if (b.haveRoot)
            return;
        b.haveRoot = true;
        element = &b.root;
    } else {
        b.open.back()->children.emplace_back();
        element = &b.open.back()->children.back();
    }
    element->name = reinterpret_cast<const char*>(localName);
    // Each attribute: local name, prefix, URI, value begin, value end.
    for (int i = 0; i < attributeCount; ++i) {
        // Values aren't null-terminated, so they are copied by their begin and end pointers. For i
        // = 1 the name is attributes[5] and the value runs from attributes[8] to attributes[9].
        const xmlChar** a = attributes + 5 * i;
        element->attributes.emplace_back(reinterpret_cast<const char*>(a[0]),
                                         std::string(reinterpret_cast<const char*>(a[3]),
                                                     reinterpret_cast<const char*>(a[4])));
    }
    b.open.push_back(element);
}

void OnEnd(void* data, const xmlChar*, const xmlChar*, const xmlChar*) {
    Builder& b = Of(data);
    if (b.open.empty())
        return;
    // Trimming waits for the end tag because text can arrive in several pieces around child
    // elements: "<a> x <b/> y </a>" collects " x  y " and ends as "x  y".
    b.open.back()->text = Trimmed(b.open.back()->text);
    b.open.pop_back();
}

// Serves CDATA sections too, so both kinds of text join in document order.
void OnText(void* data, const xmlChar* text, int length) {
    Builder& b = Of(data);
    if (!b.open.empty())
        b.open.back()->text.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

void OnEntityDeclaration(void* data, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Of(data).Refuse("エンティティの宣言があります（展開しません）");
}

// Default attribute values would be copied into every element of that name: refused as entities are.
void OnAttributeDeclaration(void* data, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                            xmlEnumerationPtr tree) {
    if (tree)
        xmlFreeEnumeration(tree); // the handler owns it
    Of(data).Refuse("属性の宣言があります（使いません）");
}

// No entity but the predefined ones is ever looked up or loaded.
xmlEntityPtr OnGetEntity(void*, const xmlChar* name) {
    return xmlGetPredefinedEntity(name);
}

xmlParserInputPtr OnResolveEntity(void* data, const xmlChar*, const xmlChar*) {
    Of(data).Refuse("外部のエンティティは読みません");
    return nullptr;
}

// Silences libxml2's own printing; ParseXml takes the last error from the context instead.
void Quiet(void*, const char*, ...) {}

} // namespace

// The pointer leads into this element's children and is valid only while that vector is left
// unchanged.
const XmlElement* XmlElement::Child(std::string_view childName) const {
    for (const XmlElement& child : children)
        if (child.name == childName)
            return &child;
    return nullptr;
}

// A missing child and an empty one both give ""; use Child to tell them apart.
std::string XmlElement::ChildText(std::string_view childName) const {
    const XmlElement* child = Child(childName);
    return child ? child->text : std::string();
}

// Prefixes were dropped while parsing, so "a:x" and "b:x" both answer to "x" and the first in the
// document wins.
std::string XmlElement::Attribute(std::string_view attributeName) const {
    for (const auto& [name, value] : attributes)
        if (name == attributeName)
            return value;
    return {};
}

XmlElement ParseXml(std::string_view bytes) {
    // Also keeps the later cast of the size to int in range. The message rounds down: 9,000,000
    // bytes are reported as 8 MB.
    if (bytes.size() > kMaxXmlBytes)
        throw std::runtime_error("大きすぎます（" + std::to_string(bytes.size() / (1024 * 1024)) + " MB）");
    xmlSAXHandler sax;
    // Callbacks not set below must be null. The magic value makes the parser use the
    // namespace-aware start and end callbacks.
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = OnStart;
    sax.endElementNs = OnEnd;
    sax.characters = OnText;
    sax.cdataBlock = OnText;
    sax.entityDecl = OnEntityDeclaration;
    sax.attributeDecl = OnAttributeDeclaration;
    sax.getEntity = OnGetEntity;
    sax.getParameterEntity = OnGetEntity;
    sax.resolveEntity = OnResolveEntity;
    sax.warning = Quiet;
    sax.error = Quiet;

    Builder builder;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (!context)
        throw std::runtime_error("XML を読む準備ができません");
    context->_private = &builder;
    builder.context = context;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    // The document is handed over whole: a push parser never loads anything else.
    const int status = xmlParseChunk(context, bytes.data(), static_cast<int>(bytes.size()), 1);
    const bool wellFormed = context->wellFormed != 0;
    std::string message;
    // Copied now because the error belongs to the context, which is freed below.
    if (const xmlError* error = xmlCtxtGetLastError(context); error && error->message) {
        message = Trimmed(error->message);
        message += "（" + std::to_string(error->line) + " 行目）";
    }
    // The parser may make a document of its own for a DOCTYPE even with no tree handlers.
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    xmlFreeParserCtxt(context);
    // Tested before the general failure so that the specific reason is the one reported.
    if (!builder.refusal.empty())
        throw std::runtime_error(builder.refusal);
    if (status != 0 || !wellFormed || !builder.haveRoot)
        throw std::runtime_error("XML として読めません" + (message.empty() ? std::string() : ": " + message));
    return std::move(builder.root);
}

XmlElement ReadXmlFile(const std::string& path) {
    struct stat info;
    // A failed stat is let through, leaving the read below to deal with the path.
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) > kMaxXmlBytes)
        throw std::runtime_error(path + ": 大きすぎます（" +
                                 std::to_string(static_cast<std::size_t>(info.st_size) / (1024 * 1024)) +
                                 " MB）");
    try {
        return ParseXml(platform::ReadFileBytes(path));
    } catch (const platform::FileError&) {
        // Passed on unchanged, without the path prefix that the clause below adds.
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

} // namespace javadoc::project
