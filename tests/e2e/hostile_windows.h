#pragma once

// Windows whose properties are hostile or broken, shared by the tests of every view that shows
// other programs' windows: titles of invalid UTF-8, 64 KiB, right-to-left overrides and
// zero-width characters, undecodable compound text, a class or a pid of the wrong type, format or
// length, icons of garbage.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/x11/raw_window.h"

namespace tovalo::testing {

struct HostileCase {
    const char* name;
    std::function<void(RawWindow&)> spoil;
    // False: nothing names the window's application (no usable class, no pid), so it is not
    // offered for capture; asking to pin it must fail cleanly.
    bool identifiable = true;
};

inline std::string longTitle() {
    std::string title;
    while (title.size() < 64 * 1024) {
        title += "wide \xE6\xBC\xA2\xE5\xAD\x97 title ";
    }
    return title;
}

inline const std::vector<HostileCase>& hostileCases() {
    static const std::vector<HostileCase> cases = {
        {"invalid UTF-8",
         [](RawWindow& w) {
             w.setText("_NET_WM_NAME", "UTF8_STRING",
                       "bad \xFF\xFE \xC3\x28 \xED\xA0\x80 \xF8\x88");
         }},
        {"64 KiB title",
         [](RawWindow& w) { w.setText("_NET_WM_NAME", "UTF8_STRING", longTitle()); }},
        {"right-to-left and zero-width",
         [](RawWindow& w) {
             w.setText("_NET_WM_NAME", "UTF8_STRING",
                       "\xE2\x80\xAE"
                       "evil\xE2\x80\x8B\xE2\x80\x8D\xEF\xBB\xBF"
                       "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\xE2\x80\xAC");
         }},
        {"broken compound text",
         [](RawWindow& w) {
             w.set("_NET_WM_NAME", XCB_ATOM_CARDINAL, 32, "abcd", 1);
             w.setText("WM_NAME", "COMPOUND_TEXT", std::string("\x1B$(\x1B%G\x1B\x9B\x00\xFF", 11));
         }},
        {"class and pid of the wrong type",
         [](RawWindow& w) {
             const std::uint32_t numbers[] = {1, 2, 3};
             w.set("WM_CLASS", XCB_ATOM_CARDINAL, 32, numbers, 3);
             w.setText("_NET_WM_PID", "STRING", "1234");
         },
         false},
        {"pid of the wrong format and length",
         [](RawWindow& w) {
             const std::uint16_t half[] = {7};
             w.set("_NET_WM_PID", XCB_ATOM_CARDINAL, 16, half, 1);
             w.setText("WM_CLASS", "STRING", "no-terminator");
         },
         false},
        {"empty pid and a garbage icon",
         [](RawWindow& w) {
             w.set("_NET_WM_PID", XCB_ATOM_CARDINAL, 32, nullptr, 0);
             const std::uint32_t icon[] = {0xFFFFFFFF, 0xFFFFFFFF, 1, 2, 3};
             w.set("_NET_WM_ICON", XCB_ATOM_CARDINAL, 32, icon, 5);
         }},
        {"icon claiming more than it holds",
         [](RawWindow& w) {
             std::vector<std::uint32_t> icon = {1000, 1000};
             icon.resize(2 + 64, 0xFF00FF00);
             icon.push_back(0);
             icon.push_back(5);
             w.set("_NET_WM_ICON", XCB_ATOM_CARDINAL, 32, icon.data(),
                   static_cast<std::uint32_t>(icon.size()));
         }},
        {"icon of the wrong format",
         [](RawWindow& w) { w.setText("_NET_WM_ICON", "UTF8_STRING", "\x10\x00\x00\x00"); }},
    };
    return cases;
}

inline bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80           ? 1
                           : (byte >> 5) == 0x6  ? 2
                           : (byte >> 4) == 0xE  ? 3
                           : (byte >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) >> 6) != 0x2) {
                return false;
            }
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// Every hostile window, mapped, in a grid from (left, top): three columns of `width` x `height`.
inline std::vector<std::unique_ptr<RawWindow>> makeHostileWindows(x11::Connection& x, int left,
                                                                  int top, int width, int height) {
    std::vector<std::unique_ptr<RawWindow>> windows;
    for (const auto& c : hostileCases()) {
        const int i = static_cast<int>(windows.size());
        windows.push_back(std::make_unique<RawWindow>(x, left + (i % 3) * (width + 60),
                                                      top + (i / 3) * (height + 60), width, height,
                                                      0x336699u, "hostile"));
        c.spoil(*windows.back());
        windows.back()->map();
    }
    return windows;
}

}  // namespace tovalo::testing
