#pragma once

// The links under the permission and about screens: home, privacy, terms and a mail to support,
// formed from the maker's addresses of the deployment. A link whose address cannot be formed
// (nothing configured, not an http(s) page, not a mail address) is left out.

#include <string>
#include <vector>

#include "platform/translator.h"

namespace tovalo {

// The maker's addresses, from the build's deployment settings; empty when not configured.
struct MakerLinks {
    // "https://example.org" (a trailing slash is dropped); privacy and terms hang below it.
    std::string homePage;
    // "support@example.org".
    std::string supportEmail;
};

struct FooterLink {
    // "home", "privacy", "terms" or "contact": reported with the tap.
    std::string id;
    // Translated.
    std::string title;
    std::string url;

    friend bool operator==(const FooterLink&, const FooterLink&) = default;
};

// In the order home, privacy, terms, contact, leaving out those without an address.
std::vector<FooterLink> footerLinks(const MakerLinks& maker, const Translator& translator);

// The home page as links hang below it: an absolute http or https address with a host and
// without spaces, control characters or a query, its trailing slashes dropped; empty otherwise.
std::string normalizedHomePage(const std::string& homePage);
// "mailto:<address>" for one local part, "@" and a dotted domain without spaces or control
// characters; empty otherwise.
std::string mailLink(const std::string& address);

}  // namespace tovalo
