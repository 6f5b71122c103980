/*
 * Parses an RSS update feed with libxml2 into update items. The parse refuses the network and any
 * document type declaration. It then requires an rss root with a channel and reads each direct
 * item child. An item is kept only if its enclosure gives a version, package URL, signature and
 * positive length, so one malformed item is skipped while the rest of the feed is still used.
 */
#include "platform/linux/libxml_update_feed_parser.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <memory>

namespace tovalo {
namespace {

// Frees the parsed document on every return path.
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Compares the node's local name only, since libxml keeps the namespace prefix apart. Text and
// comment nodes never match.
bool named(const xmlNode* node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           name == reinterpret_cast<const char*>(node->name);
}

// Searches direct children only and returns the first match.
const xmlNode* firstChild(const xmlNode* parent, std::string_view name) {
    for (auto* child = parent->children; child; child = child->next) {
        if (named(child, name)) {
            return child;
        }
    }
    return nullptr;
}

// For example, "  1.2\n" becomes "1.2", and an all-whitespace string becomes empty.
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string textOf(const xmlNode* node) {
    if (!node) {
        return {};
    }
    // Gets the concatenated text of every descendant, not only of the first text node.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return trimmed(std::move(text));
}

// By local name, in any namespace.
std::string attribute(const xmlNode* node, std::string_view name) {
    for (auto* property = node->properties; property; property = property->next) {
        if (property->name && name == reinterpret_cast<const char*>(property->name)) {
            // Joins the attribute's value nodes into one string.
            xmlChar* value = xmlNodeListGetString(node->doc, property->children, 1);
            std::string text = value ? reinterpret_cast<const char*>(value) : "";
            xmlFree(value);
            return trimmed(std::move(text));
        }
    }
    return {};
}

// Accepts plain digits only: "+5", "-1", " 5", "12a" and values beyond 64 bits all give nullopt.
std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<UpdateFeedItem> readItem(const xmlNode* node) {
    const auto* enclosure = firstChild(node, "enclosure");
    if (!enclosure) {
        return std::nullopt;
    }
    UpdateFeedItem item;
    item.title = textOf(firstChild(node, "title"));
    item.version = textOf(firstChild(node, "version"));
    // The version element wins; the enclosure's version attribute is used only when that element
    // is missing or blank.
    if (item.version.empty()) {
        item.version = attribute(enclosure, "version");
    }
    item.releaseNotesUrl = textOf(firstChild(node, "releaseNotesLink"));
    item.packageUrl = attribute(enclosure, "url");
    item.signature = attribute(enclosure, "edSignature");
    const auto length = decimal(attribute(enclosure, "length"));
    // Title and release notes link may be empty. For example, length="0" or length="12a" drops the
    // item.
    if (item.version.empty() || item.packageUrl.empty() || item.signature.empty() || !length ||
        *length == 0) {
        return std::nullopt;
    }
    item.length = *length;
    return item;
}

}  // namespace

std::optional<std::vector<UpdateFeedItem>> LibxmlUpdateFeedParser::parse(
    std::string_view text) const {
    // xmlReadMemory takes an int size, so larger input is refused rather than cast to a wrong
    // length.
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), "feed.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) {
        return std::nullopt;
    }
    // A feed needs no document type; one could only bring entities in.
    if (document->intSubset || document->extSubset) {
        return std::nullopt;
    }
    const auto* root = xmlDocGetRootElement(document.get());
    if (!root || !named(root, "rss")) {
        return std::nullopt;
    }
    const auto* channel = firstChild(root, "channel");
    if (!channel) {
        return std::nullopt;
    }
    std::vector<UpdateFeedItem> items;
    // Items that fail readItem are dropped silently. A valid feed with no usable item gives an
    // empty vector, which differs from nullopt, the answer for input that is not a feed.
    for (auto* child = channel->children; child; child = child->next) {
        if (named(child, "item")) {
            if (auto item = readItem(child)) {
                items.push_back(std::move(*item));
            }
        }
    }
    return items;
}

}  // namespace tovalo
