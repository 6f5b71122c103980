/*
 * Builds the footer link list from the maker's configured addresses. normalizedHomePage and
 * mailLink check each address and return an empty string for anything they reject. footerLinks
 * adds a link only for a non-empty result, with privacy and terms as paths under the home page and
 * contact independent of it.
 */
#include "screens/footer_link.h"

#include <algorithm>

namespace tovalo {

namespace {

bool hasUnsafeCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Rejects space, every control byte, DEL, and the quote, angle-bracket and backslash
        // characters.
        return byte <= 0x20 || byte == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\';
    });
}

}  // namespace

std::string normalizedHomePage(const std::string& homePage) {
    if (hasUnsafeCharacter(homePage) || homePage.find_first_of("?#") != std::string::npos) {
        return {};
    }
    std::string::size_type hostStart = 0;
    if (homePage.starts_with("https://")) {
        hostStart = 8;
    } else if (homePage.starts_with("http://")) {
        hostStart = 7;
    } else {
        return {};
    }
    std::string page = homePage;
    while (page.size() > hostStart && page.back() == '/') {
        page.pop_back();
    }
    const auto hostEnd = std::min(page.find('/', hostStart), page.size());
    if (hostEnd == hostStart) {
        return {};
    }
    return page;
}

std::string mailLink(const std::string& address) {
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos ||
        hasUnsafeCharacter(address) || address.find_first_of("?#/:") != std::string::npos) {
        return {};
    }
    const std::string domain = address.substr(at + 1);
    const auto dot = domain.find('.');
    // The npos test comes first, so an empty domain ("a@") is rejected before back() is reached;
    // "a@.org" and "a@org." fail on the other two checks.
    if (dot == std::string::npos || dot == 0 || domain.back() == '.') {
        return {};
    }
    return "mailto:" + address;
}

std::vector<FooterLink> footerLinks(const MakerLinks& maker, const Translator& translator) {
    std::vector<FooterLink> links;
    if (const std::string home = normalizedHomePage(maker.homePage); !home.empty()) {
        //: Footer link to the maker's home page.
        links.push_back({"home", translator.translate("FooterLinks", "Home"), home});
        links.push_back(
            {"privacy", translator.translate("FooterLinks", "Privacy"), home + "/privacy"});
        links.push_back({"terms", translator.translate("FooterLinks", "Terms"), home + "/terms"});
    }
    if (const std::string mail = mailLink(maker.supportEmail); !mail.empty()) {
        links.push_back({"contact", translator.translate("FooterLinks", "Contact Us"), mail});
    }
    return links;
}

}  // namespace tovalo
