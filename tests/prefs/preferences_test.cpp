/*
 * Tests the typed preference readers and writers over an in-memory store. A table maps each
 * preference key to a reader whose result is wrapped in a Value, so one loop can compare every
 * default, and every unreadable stored value, against an expected Value. Further tests check that
 * opacity is clamped, that writers store what readers parse back, and that each enum's raw values
 * round-trip in declared order. The last test checks how interfaceLocale picks a locale from a
 * chosen language or from the system's preferred list.
 */
#include "prefs/preferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/in_memory_preferences_store.h"
#include "prefs/app_language.h"
#include "prefs/preference_key.h"
#include "prefs/tab_bar_type.h"

namespace tovalo {
namespace {

using Reader = std::function<Value(const PreferencesStore&)>;

// An absent optional becomes the empty Value, so an unset window frame or language compares equal
// to Value() in the tables below.
Value optionalString(const std::optional<std::string>& s) {
    return s ? Value(*s) : Value();
}

// Every typed reader, keyed by its preference key, with its result as a Value so one table can
// hold them all.
const std::map<std::string, Reader>& readers() {
    // Built once on first call and shared by every test; enum readers are turned back into their
    // raw strings so they compare against the same strings the store holds.
    static const std::map<std::string, Reader> table{
        {PreferenceKey::showMenuBarIcon,
         [](const auto& s) { return Value(Preferences::showMenuBarIcon(s)); }},
        {PreferenceKey::overlayOpacity,
         [](const auto& s) { return Value(Preferences::overlayOpacity(s)); }},
        {PreferenceKey::overlayActivationMode,
         [](const auto& s) {
             // A reader that fell back to its default yields that default's raw string here, e.g.
             // "hover".
             return Value(std::string(rawValue(Preferences::overlayActivationMode(s))));
         }},
        {PreferenceKey::overlayButtonPosition,
         [](const auto& s) {
             return Value(std::string(rawValue(Preferences::overlayButtonPosition(s))));
         }},
        {PreferenceKey::launchAtLogin,
         [](const auto& s) { return Value(Preferences::launchAtLogin(s)); }},
        {PreferenceKey::appTheme,
         [](const auto& s) { return Value(std::string(rawValue(Preferences::appTheme(s)))); }},
        {PreferenceKey::snapshotExcludedAppBundleIDs,
         [](const auto& s) {
             // The vector is wrapped with Value::stringList so it compares against the
             // Value::stringList({}) default below.
             return Value::stringList(Preferences::snapshotExcludedAppBundleIDs(s));
         }},
        {PreferenceKey::mainWindowFrame,
         [](const auto& s) { return optionalString(Preferences::mainWindowFrame(s)); }},
        {PreferenceKey::preferredLanguage,
         [](const auto& s) { return optionalString(Preferences::preferredLanguage(s)); }},
    };
    return table;
}

TEST(PreferencesTest, FreshStoreReadsEveryDefaultWithoutWritingAnything) {
    // Keys are spelled as literal strings rather than PreferenceKey constants, so a constant whose
    // text changed no longer matches and the test fails.
    const std::map<std::string, Value> expected{
        {"showMenuBarIcon", Value(true)},
        {"overlayOpacity", Value(1.0)},
        {"overlayActivationMode", Value("hover")},
        {"overlayButtonPosition", Value("topTrailing")},
        {"launchAtLogin", Value(false)},
        {"appTheme", Value("system")},
        {"snapshotExcludedAppBundleIDs", Value::stringList({})},
        {"mainWindowFrame", Value()},
        {"preferredLanguage", Value()},
    };
    InMemoryPreferencesStore store;
    // The size check plus the per-key contains check means the table and this map hold exactly the
    // same keys; a reader added without a default here fails.
    ASSERT_EQ(readers().size(), expected.size());
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(readers().contains(key)) << key;
        EXPECT_EQ(readers().at(key)(store), value) << key;
    }
    // appleLanguages is not in the reader table, so its absence on a fresh store is checked on its
    // own.
    EXPECT_FALSE(Preferences::appleLanguages(store).has_value());
    // Reading all nine defaults must leave the store empty: a reader that wrote its default back
    // would show up in the snapshot.
    EXPECT_TRUE(store.snapshot().empty()) << "readers must not register defaults";
}

TEST(PreferencesTest, UnrecognisedOrMistypedValuesReadAsTheDefault) {
    struct Case {
        const char* key;
        Value stored;
        Value expected;
    };
    // Each case stores a value a reader must reject: wrong case ("Click"), an empty string, a
    // number or bool where a string belongs, a string where a number belongs, NaN, a list with one
    // non-string element (the whole list is rejected, not just that element), and a bare string
    // where a list belongs.
    const std::vector<Case> cases{
        {PreferenceKey::overlayActivationMode, Value("sideways"), Value("hover")},
        {PreferenceKey::overlayActivationMode, Value("Click"), Value("hover")},
        {PreferenceKey::overlayActivationMode, Value(1), Value("hover")},
        {PreferenceKey::overlayButtonPosition, Value("middle"), Value("topTrailing")},
        {PreferenceKey::overlayButtonPosition, Value(""), Value("topTrailing")},
        {PreferenceKey::appTheme, Value("sepia"), Value("system")},
        {PreferenceKey::appTheme, Value(true), Value("system")},
        {PreferenceKey::showMenuBarIcon, Value("no"), Value(true)},
        {PreferenceKey::launchAtLogin, Value("yes"), Value(false)},
        {PreferenceKey::overlayOpacity, Value("0.5"), Value(1.0)},
        {PreferenceKey::overlayOpacity, Value(std::nan("")), Value(1.0)},
        {PreferenceKey::snapshotExcludedAppBundleIDs, Value(ValueList{Value("a"), Value(2)}),
         Value::stringList({})},
        {PreferenceKey::snapshotExcludedAppBundleIDs, Value("com.example.app"),
         Value::stringList({})},
        {PreferenceKey::mainWindowFrame, Value(42), Value()},
    };
    for (const auto& c : cases) {
        // A fresh store per case keeps one case's value from leaking into the next.
        InMemoryPreferencesStore store;
        store.set(c.key, c.stored);
        EXPECT_EQ(readers().at(c.key)(store), c.expected)
            << c.key << " = " << c.stored.debugDescription();
    }
}

TEST(PreferencesTest, OpacityOutsideItsRangeIsClamped) {
    // Numbers are accepted whether stored as double or int: 0.4 and 0 are kept as they are, while
    // 2.5 is clamped to 1.0 and -1 to 0.0. Note that 0 stays 0.0 and does not fall back to the
    // default 1.0.
    const std::vector<std::pair<Value, double>> cases{
        {Value(0.4), 0.4}, {Value(0), 0.0}, {Value(2.5), 1.0}, {Value(-1), 0.0}};
    for (const auto& [stored, expected] : cases) {
        InMemoryPreferencesStore store;
        store.set(PreferenceKey::overlayOpacity, stored);
        EXPECT_EQ(Preferences::overlayOpacity(store), expected) << stored.debugDescription();
    }
}

TEST(PreferencesTest, WritersStoreWhatReadersUnderstand) {
    // Every written value differs from its default, so a reader that ignored the store and
    // returned its default would fail.
    InMemoryPreferencesStore store;
    Preferences::setShowMenuBarIcon(store, false);
    Preferences::setOverlayOpacity(store, 0.35);
    Preferences::setOverlayActivationMode(store, OverlayActivationMode::none);
    Preferences::setOverlayButtonPosition(store, OverlayButtonPosition::bottomLeading);
    Preferences::setLaunchAtLogin(store, true);
    Preferences::setAppTheme(store, AppTheme::dark);
    Preferences::setSnapshotExcludedAppBundleIDs(store, {"com.a", "com.b"});
    Preferences::setMainWindowFrame(store, "{{10, 20}, {800, 600}}");

    EXPECT_FALSE(Preferences::showMenuBarIcon(store));
    EXPECT_EQ(Preferences::overlayOpacity(store), 0.35);
    EXPECT_EQ(Preferences::overlayActivationMode(store), OverlayActivationMode::none);
    EXPECT_EQ(Preferences::overlayButtonPosition(store), OverlayButtonPosition::bottomLeading);
    EXPECT_TRUE(Preferences::launchAtLogin(store));
    EXPECT_EQ(Preferences::appTheme(store), AppTheme::dark);
    EXPECT_EQ(Preferences::snapshotExcludedAppBundleIDs(store),
              (std::vector<std::string>{"com.a", "com.b"}));
    EXPECT_EQ(Preferences::mainWindowFrame(store), "{{10, 20}, {800, 600}}");
    // The stored representation is the raw string other components and earlier runs use.
    EXPECT_EQ(store.stringValue("overlayButtonPosition"), "bottomLeading");
}

// all[i] and raws[i] pair up by index, so the raw strings must be listed in the enum array's
// order. Both directions are checked for each case, and an unknown string and the empty string
// must not parse.
template <typename Enum, std::size_t N, typename Parse>
void expectRawValues(const std::array<Enum, N>& all, const std::vector<std::string>& raws,
                     Parse parse) {
    ASSERT_EQ(all.size(), raws.size());
    for (std::size_t i = 0; i < N; ++i) {
        EXPECT_EQ(rawValue(all[i]), raws[i]);
        EXPECT_EQ(parse(raws[i]), all[i]) << raws[i];
    }
    EXPECT_EQ(parse("unknown"), std::nullopt);
    EXPECT_EQ(parse(""), std::nullopt);
}

TEST(RawValueTest, EveryCaseRoundTripsInDeclaredOrderAndOthersDoNotParse) {
    expectRawValues(kAllOverlayActivationModes, {"hover", "click", "none"},
                    parseOverlayActivationMode);
    expectRawValues(kAllOverlayButtonPositions,
                    {"topLeading", "topTrailing", "bottomLeading", "bottomTrailing"},
                    parseOverlayButtonPosition);
    expectRawValues(kAllAppThemes, {"system", "light", "dark"}, parseAppTheme);
    expectRawValues(kAllAppLanguages, {"system", "en", "zh-Hans"}, parseAppLanguage);
}

TEST(RawValueTest, TabBarTypesAreNumberedInTabOrder) {
    // Tab bar raw values are ints equal to each tab's position, 0 to 2, so 3 and -1 are just
    // outside the range and must not parse.
    ASSERT_EQ(kAllTabBarTypes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto tab = kAllTabBarTypes[static_cast<std::size_t>(i)];
        EXPECT_EQ(rawValue(tab), i);
        EXPECT_EQ(parseTabBarType(i), tab);
    }
    EXPECT_EQ(kAllTabBarTypes.front(), TabBarType::windowSnapshot);
    EXPECT_EQ(kAllTabBarTypes.back(), TabBarType::about);
    EXPECT_EQ(parseTabBarType(3), std::nullopt);
    EXPECT_EQ(parseTabBarType(-1), std::nullopt);
}

TEST(RawValueTest, LanguagesNameTheirLocaleAndOverride) {
    // system has neither a locale identifier nor an override; the others override with a
    // one-element list holding their own identifier.
    EXPECT_EQ(localeIdentifier(AppLanguage::system), std::nullopt);
    EXPECT_EQ(localeIdentifier(AppLanguage::english), "en");
    EXPECT_EQ(localeIdentifier(AppLanguage::chinese), "zh-Hans");
    EXPECT_EQ(languageOverride(AppLanguage::system), std::nullopt);
    EXPECT_EQ(languageOverride(AppLanguage::english), (std::vector<std::string>{"en"}));
    EXPECT_EQ(languageOverride(AppLanguage::chinese), (std::vector<std::string>{"zh-Hans"}));
}

TEST(InterfaceLocaleTest, SystemTakesTheFirstPreferredLanguageTheInterfaceHas) {
    struct Case {
        AppLanguage language;
        std::vector<std::string> preferred;
        std::string_view expected;
    };
    // Matching ignores case and accepts either underscore or hyphen ("ZH_sg", "zh-Hans-CN"). The
    // first tag the interface has wins: for {"de_DE", "fr", "zh_CN"}, de and fr are passed over
    // and zh_CN gives "zh-Hans". "zhx" does not count as zh, and an empty list falls back to "en".
    const Case cases[] = {
        // A chosen language ignores the system's.
        {AppLanguage::english, {"zh_CN"}, "en"},
        {AppLanguage::chinese, {"en_US"}, "zh-Hans"},
        {AppLanguage::system, {"zh_CN"}, "zh-Hans"},
        {AppLanguage::system, {"zh"}, "zh-Hans"},
        {AppLanguage::system, {"zh-Hans-CN"}, "zh-Hans"},
        {AppLanguage::system, {"ZH_sg"}, "zh-Hans"},
        {AppLanguage::system, {"en_GB", "zh_CN"}, "en"},
        // Languages the interface lacks are passed over, traditional Chinese among them.
        {AppLanguage::system, {"de_DE", "fr", "zh_CN"}, "zh-Hans"},
        {AppLanguage::system, {"zh_TW", "zh_HK", "en"}, "en"},
        {AppLanguage::system, {"zh_Hant"}, "en"},
        {AppLanguage::system, {"zhx", "english"}, "en"},
        {AppLanguage::system, {}, "en"},
    };
    for (const auto& c : cases) {
        // The tags are joined only for the failure message.
        std::string joined;
        for (const auto& tag : c.preferred)
            joined += tag + " ";
        EXPECT_EQ(interfaceLocale(c.language, c.preferred), c.expected)
            << rawValue(c.language) << " with " << joined;
    }
}

}  // namespace
}  // namespace tovalo
