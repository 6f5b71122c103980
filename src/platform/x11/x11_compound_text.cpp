#include "platform/x11/x11_compound_text.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "base/utf8.h"

namespace tovalo::x11 {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kControlSequenceIntroducer = 0x9B;
constexpr unsigned char kStartOfText = 0x02;

// How the bytes of one designated character set become characters.
enum class SetKind {
    ascii,
    latin1,       // the right half of ISO 8859-1, the initial right-hand set
    jisRoman,     // ASCII but for the yen sign and the overline
    jisKatakana,  // half-width katakana, converted in its EUC-JP form
    singleByte,   // a 96-character set the C library converts
    doubleByte,   // a 94×94 set, converted in its EUC form
    unknown,      // designated but not understood: one U+FFFD per character
};

struct CharacterSet {
    SetKind kind = SetKind::ascii;
    const char* encoding = nullptr;
    std::size_t bytesPerCharacter = 1;
};

CharacterSet set94(char final) {
    switch (final) {
        case 'B':
            return {SetKind::ascii};
        case 'J':
            return {SetKind::jisRoman};
        case 'I':
            return {SetKind::jisKatakana, "EUC-JP"};
        default:
            return {SetKind::unknown};
    }
}

CharacterSet set96(char final) {
    struct Entry {
        char final;
        const char* encoding;
    };
    static constexpr Entry kSets[] = {
        {'B', "ISO-8859-2"},  {'C', "ISO-8859-3"},  {'D', "ISO-8859-4"},  {'F', "ISO-8859-7"},
        {'G', "ISO-8859-6"},  {'H', "ISO-8859-8"},  {'L', "ISO-8859-5"},  {'M', "ISO-8859-9"},
        {'T', "TIS-620"},     {'V', "ISO-8859-10"}, {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"},
        {'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
    };
    if (final == 'A') {
        return {SetKind::latin1};
    }
    for (const Entry& entry : kSets) {
        if (entry.final == final) {
            return {SetKind::singleByte, entry.encoding};
        }
    }
    return {SetKind::unknown};
}

CharacterSet set94x94(char final) {
    switch (final) {
        case 'A':
            return {SetKind::doubleByte, "EUC-CN", 2};
        case 'B':
            return {SetKind::doubleByte, "EUC-JP", 2};
        case 'C':
            return {SetKind::doubleByte, "EUC-KR", 2};
        default:
            return {SetKind::unknown, nullptr, 2};
    }
}

// `bytes` in `encoding` as UTF-8; what the C library cannot convert becomes U+FFFD.
std::string convertToUtf8(std::string_view bytes, const std::string& encoding) {
    iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::string(kUtf8ReplacementCharacter);
    }
    std::string result;
    std::string input(bytes);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char buffer[512];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (converted != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        // An invalid or cut-short sequence: mark it and go on after its first byte.
        result += kUtf8ReplacementCharacter;
        ++in;
        --inLeft;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(converter);
    return result;
}

// Collects the decoded text; bytes of one converted set are gathered into runs so the C
// library's converter is opened once per run, not per character.
class Utf8Output {
  public:
    void text(std::string_view utf8) {
        flush();
        out_ += utf8;
    }
    void replacement() { text(kUtf8ReplacementCharacter); }
    void encoded(const std::string& encoding, std::string_view bytes) {
        if (encoding != encoding_) {
            flush();
            encoding_ = encoding;
        }
        pending_ += bytes;
    }
    std::string finish() {
        flush();
        return std::move(out_);
    }

  private:
    void flush() {
        if (!pending_.empty()) {
            out_ += convertToUtf8(pending_, encoding_);
            pending_.clear();
        }
    }

    std::string out_;
    std::string encoding_;
    std::string pending_;
};

class CompoundTextDecoder {
  public:
    explicit CompoundTextDecoder(std::string_view text) : text_(text) {}

    std::string decode() {
        while (at_ < text_.size()) {
            const unsigned char byte = byteAt(at_);
            if (byte == 0) {
                break;  // the end of the first string of a list
            }
            if (byte == kEscape) {
                escape();
            } else if (byte == kControlSequenceIntroducer) {
                skipControlSequence();
            } else if (byte == '\t' || byte == '\n' || byte == ' ') {
                out_.text(std::string_view(text_.data() + at_, 1));
                ++at_;
            } else if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
                ++at_;  // no other control character belongs in compound text
            } else {
                character(byte >= 0xA0 ? right_ : left_);
            }
        }
        return out_.finish();
    }

  private:
    unsigned char byteAt(std::size_t at) const { return static_cast<unsigned char>(text_[at]); }

    void character(const CharacterSet& set) {
        const unsigned char low = byteAt(at_) & 0x7F;
        const bool isRight = byteAt(at_) >= 0x80;
        // Positions 0x20 and 0x7F of each half exist only in the 96-character sets.
        const bool inner = low > 0x20 && low < 0x7F;
        ++at_;
        switch (set.kind) {
            case SetKind::ascii:
                inner ? out_.text(std::string(1, static_cast<char>(low))) : out_.replacement();
                return;
            case SetKind::latin1: {
                std::string character;
                appendUtf8(character, static_cast<char32_t>(low | 0x80));
                out_.text(character);
                return;
            }
            case SetKind::jisRoman:
                if (low == 0x5C) {
                    out_.text("\u00A5");
                } else if (low == 0x7E) {
                    out_.text("\u203E");
                } else {
                    inner ? out_.text(std::string(1, static_cast<char>(low))) : out_.replacement();
                }
                return;
            case SetKind::jisKatakana:
                if (low > 0x20 && low < 0x60) {
                    const char euc[] = {static_cast<char>(0x8E), static_cast<char>(low | 0x80)};
                    out_.encoded(set.encoding, std::string_view(euc, 2));
                } else {
                    out_.replacement();
                }
                return;
            case SetKind::singleByte:
                out_.encoded(set.encoding, std::string(1, static_cast<char>(low | 0x80)));
                return;
            case SetKind::doubleByte: {
                // Both bytes from the same half; a lone first byte is a broken character.
                const bool paired = at_ < text_.size() && (byteAt(at_) >= 0x80) == isRight &&
                                    (byteAt(at_) & 0x7F) > 0x20 && (byteAt(at_) & 0x7F) < 0x7F;
                if (!inner || !paired) {
                    out_.replacement();
                    return;
                }
                const char euc[] = {static_cast<char>(low | 0x80),
                                    static_cast<char>(byteAt(at_) | 0x80)};
                ++at_;
                out_.encoded(set.encoding, std::string_view(euc, 2));
                return;
            }
            case SetKind::unknown:
                at_ = std::min(text_.size(), at_ + set.bytesPerCharacter - 1);
                out_.replacement();
                return;
        }
    }

    // ESC, intermediate bytes 0x20–0x2F, a final byte 0x30–0x7E.
    void escape() {
        std::size_t end = at_ + 1;
        while (end < text_.size() && byteAt(end) >= 0x20 && byteAt(end) <= 0x2F) {
            ++end;
        }
        if (end >= text_.size() || byteAt(end) < 0x30 || byteAt(end) > 0x7E) {
            // A broken sequence: only the escape is dropped, what follows is read as text.
            out_.replacement();
            ++at_;
            return;
        }
        const std::string_view intermediates = text_.substr(at_ + 1, end - at_ - 1);
        const char final = text_[end];
        at_ = end + 1;
        if (intermediates == "(") {
            left_ = set94(final);
        } else if (intermediates == ")") {
            right_ = set94(final);
        } else if (intermediates == "-") {
            right_ = set96(final);
        } else if (intermediates == "$(") {
            left_ = set94x94(final);
        } else if (intermediates == "$)") {
            right_ = set94x94(final);
        } else if (intermediates == "%" && final == 'G') {
            utf8Segment();
        } else if (intermediates == "%/" && final >= '0' && final <= '4') {
            extendedSegment();
        }
        // Anything else designates nothing this decoder knows; the state stays.
    }

    // Parameters 0x30–0x3F, intermediates 0x20–0x2F, a final byte 0x40–0x7E: only the text's
    // direction, which the title does not need.
    void skipControlSequence() {
        ++at_;
        while (at_ < text_.size() && byteAt(at_) >= 0x20 && byteAt(at_) <= 0x3F) {
            ++at_;
        }
        if (at_ < text_.size() && byteAt(at_) >= 0x40 && byteAt(at_) <= 0x7E) {
            ++at_;
        }
    }

    // UTF-8 up to ESC % @ (or the end of the string).
    void utf8Segment() {
        const std::size_t stop = std::min(text_.find("\x1b%@", at_), text_.find('\0', at_));
        const std::size_t end = std::min(stop, text_.size());
        out_.text(sanitizeUtf8(text_.substr(at_, end - at_)));
        at_ = end < text_.size() && text_[end] == '\x1b' ? end + 3 : end;
    }

    // Two length bytes (7 bits each, high bit set), then the charset's name, STX, and its bytes.
    void extendedSegment() {
        if (at_ + 2 > text_.size() || byteAt(at_) < 0x80 || byteAt(at_ + 1) < 0x80) {
            out_.replacement();
            at_ = text_.size();
            return;
        }
        const std::size_t length =
            (static_cast<std::size_t>(byteAt(at_) & 0x7F) << 7) | (byteAt(at_ + 1) & 0x7F);
        at_ += 2;
        const std::string_view segment = text_.substr(at_, std::min(length, text_.size() - at_));
        at_ += segment.size();
        const std::size_t nameEnd = segment.find(static_cast<char>(kStartOfText));
        if (segment.size() < length || nameEnd == std::string_view::npos) {
            out_.replacement();
            return;
        }
        std::string encoding(segment.substr(0, nameEnd));
        std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // X names charsets by registry and encoding ("BIG5-0"); the C library by registry.
        if (encoding.ends_with("-0")) {
            encoding.resize(encoding.size() - 2);
        }
        const std::string_view bytes = segment.substr(nameEnd + 1);
        if (!bytes.empty()) {
            out_.encoded(encoding, bytes);
        }
    }

    const std::string_view text_;
    std::size_t at_ = 0;
    CharacterSet left_{SetKind::ascii};
    CharacterSet right_{SetKind::latin1};
    Utf8Output out_;
};

}  // namespace

std::string decodeCompoundText(std::string_view text) {
    return CompoundTextDecoder(text).decode();
}

}  // namespace tovalo::x11
