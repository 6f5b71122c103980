#include "platform/posix/preferences_document.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/utf8.h"

namespace tovalo {

namespace {

using Json = nlohmann::json;

// Issues listed by name; a file with more says how many it left unlisted.
constexpr std::size_t kMaxListedIssues = 16;
// Keys named in an issue are cut to this many bytes.
constexpr std::size_t kMaxIssueKeyBytes = 80;

std::string shortened(const std::string& key) {
    if (key.size() <= kMaxIssueKeyBytes) {
        return key;
    }
    // Cut on a UTF-8 character boundary.
    std::size_t end = 0;
    while (end < key.size()) {
        const std::size_t next = end + utf8SequenceAt(key, end).length;
        if (next > kMaxIssueKeyBytes) {
            break;
        }
        end = next;
    }
    return key.substr(0, end) + "...";
}

// Builds the document from the parser's events. Lists and maps under construction wait on a
// stack of their own, so nesting costs heap, not recursion. An entry found to break a bound is
// dropped at once and the rest of its text skipped without being kept.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
  public:
    explicit DocumentBuilder(const PreferencesBounds& bounds) : bounds_(bounds) {}

    bool null() override { return add(Value()); }
    bool boolean(bool value) override { return add(Value(value)); }
    bool number_integer(number_integer_t value) override {
        return add(Value(static_cast<std::int64_t>(value)));
    }
    bool number_unsigned(number_unsigned_t value) override {
        // The parser reads every non-negative integer as unsigned.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return dropEntry("integer beyond the signed 64-bit range");
        }
        return add(Value(static_cast<std::int64_t>(value)));
    }
    bool number_float(number_float_t value, const string_t&) override {
        return add(Value(static_cast<double>(value)));
    }
    bool string(string_t& value) override {
        if (!skipping_ && value.size() > bounds_.maxStringBytes) {
            return dropEntry(tooLong("string"));
        }
        return add(Value(std::move(value)));
    }
    bool binary(binary_t&) override { return dropEntry("binary data"); }

    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        if (depth_ == 1) {
            beginEntry(std::move(key));
            return true;
        }
        if (skipping_) {
            return true;
        }
        if (key.size() > bounds_.maxStringBytes) {
            return dropEntry(tooLong("key"));
        }
        Container& map = containers_.back();
        if (map.map.contains(key)) {
            noteIssue("key repeated inside; the last value is kept");
        }
        map.key = std::move(key);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    // The document, once the parser has accepted the whole text.
    std::optional<PreferencesDocument> take() {
        if (!isObject_) {
            return std::nullopt;
        }
        return std::move(document_);
    }

  private:
    struct Container {
        bool isMap = false;
        ValueList list;
        ValueMap map;
        std::string key;  // of the next member of a map
        std::size_t size = 0;
    };

    void beginEntry(std::string key) {
        skipping_ = false;
        containers_.clear();
        entryKey_ = std::move(key);
        if (++documentEntries_ > bounds_.maxEntries) {
            dropEntry("beyond the first " + std::to_string(bounds_.maxEntries) +
                      " entries of the document");
        } else if (entryKey_.size() > bounds_.maxStringBytes) {
            dropEntry(tooLong("key"));
        } else if (document_.values.contains(entryKey_)) {
            noteIssue("key repeated; the last value is kept");
        }
    }

    bool open(bool isMap) {
        if (depth_ == 0) {
            // Only an object is a preferences document.
            isObject_ = isMap;
            depth_ = 1;
            return isMap;
        }
        ++depth_;
        if (skipping_) {
            return true;
        }
        if (depth_ > bounds_.maxNesting) {
            return dropEntry("nested deeper than " + std::to_string(bounds_.maxNesting) +
                             " levels");
        }
        if (!countMember()) {
            return true;
        }
        containers_.emplace_back().isMap = isMap;
        return true;
    }

    bool close() {
        --depth_;
        if (depth_ == 0 || skipping_) {
            return true;
        }
        Container finished = std::move(containers_.back());
        containers_.pop_back();
        Value value =
            finished.isMap ? Value(std::move(finished.map)) : Value(std::move(finished.list));
        return place(std::move(value));
    }

    bool add(Value value) {
        if (depth_ == 0) {
            return false;  // a document that is not an object
        }
        if (skipping_ || !countMember()) {
            return true;
        }
        return place(std::move(value));
    }

    // Counts a new member of the innermost list or map; false when that drops the entry.
    bool countMember() {
        if (containers_.empty()) {
            return true;  // the entry's own value; the document counted it with its key
        }
        if (++containers_.back().size > bounds_.maxEntries) {
            dropEntry("list or map of more than " + std::to_string(bounds_.maxEntries) +
                      " entries");
            return false;
        }
        return true;
    }

    // Puts a finished value into its list or map, or into the document when it is an entry's.
    bool place(Value value) {
        if (containers_.empty()) {
            if (value.isNull()) {
                document_.values.erase(entryKey_);
            } else {
                document_.values.insert_or_assign(entryKey_, std::move(value));
            }
            return true;
        }
        Container& parent = containers_.back();
        if (parent.isMap) {
            parent.map.insert_or_assign(std::move(parent.key), std::move(value));
        } else {
            parent.list.push_back(std::move(value));
        }
        return true;
    }

    // Leaves the current entry out and skips the rest of its text; parsing goes on, so a
    // file that turns out not to be JSON at all is still told apart.
    bool dropEntry(std::string reason) {
        if (!skipping_) {
            noteIssue(std::move(reason));
            skipping_ = true;
            containers_.clear();
        }
        return true;
    }

    void noteIssue(std::string reason) {
        if (document_.issues.size() < kMaxListedIssues) {
            document_.issues.push_back({shortened(entryKey_), std::move(reason)});
        } else {
            ++document_.unlistedIssues;
        }
    }

    std::string tooLong(const char* what) const {
        return std::string(what) + " longer than " + std::to_string(bounds_.maxStringBytes) +
               " bytes";
    }

    const PreferencesBounds& bounds_;
    PreferencesDocument document_;
    bool isObject_ = false;
    // Lists and maps open around the current event, the document included.
    int depth_ = 0;
    std::size_t documentEntries_ = 0;
    std::string entryKey_;
    // True from a dropped entry's first offending event to the next document entry.
    bool skipping_ = false;
    // The lists and maps open inside the current entry, innermost last.
    std::vector<Container> containers_;
};

}  // namespace

std::optional<PreferencesDocument> readPreferencesDocument(std::string_view text,
                                                           const PreferencesBounds& bounds) {
    DocumentBuilder builder(bounds);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        return std::nullopt;
    }
    return builder.take();
}

}  // namespace tovalo
