// Redirect following for the updater's downloads, over a scripted client: chains up to the
// limit are followed to https addresses only, a hop too many or one leaving https ends the
// request as a failure without fetching the target, and a 303 turns the request into a GET.

#include "app/redirect_following_http_client.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tovalo {
namespace {

// Answers by address; each `redirects` entry answers with that status and target.
class ScriptedHttpClient final : public HttpClient {
  public:
    // Keyed by the exact URL, so a redirect target matches only when its string is the same.
    std::map<std::string, HttpResponse> answers;
    // Every request, in order, including each redirect hop the follower makes.
    std::vector<HttpRequest> requests;

    HttpResponse perform(const HttpRequest& request) override {
        requests.push_back(request);
        const auto found = answers.find(request.url);
        // An unscripted address answers 404 with empty fields; it still counts as a request.
        return found == answers.end() ? HttpResponse{404, "", "", ""} : found->second;
    }
    void redirect(const std::string& from, long status, const std::string& to) {
        // The target goes in the response's last field; an empty target is what the "no Location"
        // case relies on.
        answers[from] = HttpResponse{status, "", "", to};
    }
};

HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    return request;
}

std::string hop(int n) {
    return "https://cdn.example/" + std::to_string(n);
}

TEST(RedirectFollowingHttpClientTest, FollowsHttpsChainsUpToTheLimitAndNoFurther) {
    struct Case {
        const char* label;
        int hops;  // redirects before the answer
        long status;
        std::size_t requests;
    };
    // Hops counted from hop(0): five redirects make six fetches ending at hop(5) with 200, while a
    // sixth redirect is refused, so hop(6) is never fetched, only six requests are made and the
    // status is 0.
    const std::vector<Case> cases = {
        {"no redirect", 0, 200, 1},
        {"one", 1, 200, 2},
        {"five, the limit", 5, 200, 6},
        {"six", 6, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto transfers = std::make_shared<ScriptedHttpClient>();
        for (int i = 0; i < c.hops; ++i) {
            // Alternates 302 and 301 along the chain, so both codes are followed.
            transfers->redirect(hop(i), i % 2 == 0 ? 302 : 301, hop(i + 1));
        }
        // With no hops, this answer sits at the first address itself.
        transfers->answers[hop(c.hops)] = HttpResponse{200, "feed", "", ""};
        RedirectFollowingHttpClient client(transfers);

        const auto response = client.perform(get(hop(0)));

        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(transfers->requests.size(), c.requests);
        if (c.status == 200) {
            EXPECT_EQ(response.body, "feed");
        } else {
            EXPECT_NE(response.error.find("more than 5 redirects"), std::string::npos)
                << response.error;
        }
    }
}

TEST(RedirectFollowingHttpClientTest, ARedirectLeavingHttpsOrWithoutATargetIsNotFollowed) {
    struct Case {
        const char* label;
        std::string target;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"https to http", "http://cdn.example/feed.xml", "non-https"},
        {"to a file", "file:///etc/passwd", "non-https"},
        {"to ftp", "ftp://cdn.example/feed.xml", "non-https"},
        {"no Location", "", "without a Location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto transfers = std::make_shared<ScriptedHttpClient>();
        transfers->redirect("https://updates.example/feed.xml", 302, c.target);
        // The target is scripted to succeed, so a 200 or a second request could only come from
        // following the redirect.
        transfers->answers[c.target] = HttpResponse{200, "feed", "", ""};
        RedirectFollowingHttpClient client(transfers);

        const auto response = client.perform(get("https://updates.example/feed.xml"));

        EXPECT_EQ(response.status, 0);
        EXPECT_FALSE(response.isSuccess());
        EXPECT_NE(response.error.find(c.error), std::string::npos) << response.error;
        EXPECT_EQ(transfers->requests.size(), 1u) << "the target was fetched";
    }
}

TEST(RedirectFollowingHttpClientTest, A303BecomesAGetAndOtherRedirectsRepeatTheRequest) {
    // The 303 goes from a to b and the 307 from c to d; neither b nor d is scripted, so each
    // answers 404.
    auto transfers = std::make_shared<ScriptedHttpClient>();
    transfers->redirect("https://a.example/", 303, "https://b.example/");
    transfers->redirect("https://c.example/", 307, "https://d.example/");
    RedirectFollowingHttpClient client(transfers);
    HttpRequest post;
    post.method = "POST";
    post.body = "payload";
    post.headers = {{"Accept", "application/xml"}};

    post.url = "https://a.example/";
    client.perform(post);
    post.url = "https://c.example/";
    client.perform(post);

    // Four requests in order: POST to a, GET to b, POST to c, POST to d.
    ASSERT_EQ(transfers->requests.size(), 4u);
    EXPECT_EQ(transfers->requests[1].method, "GET");
    EXPECT_EQ(transfers->requests[1].body, "");
    EXPECT_EQ(transfers->requests[3].method, "POST");
    EXPECT_EQ(transfers->requests[3].body, "payload");
    // The 307 repeats the request's headers as well as its method and body.
    EXPECT_EQ(transfers->requests[3].headers, post.headers);
}

}  // namespace
}  // namespace tovalo
