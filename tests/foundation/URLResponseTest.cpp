#include <foundation/HTTPHeaderFields.hpp>
#include <foundation/URLParts.hpp>
#include <foundation/URLRequest.hpp>
#include <foundation/URLResponse.hpp>

#include <gtest/gtest.h>

using foundation::HTTPHeaderFields;
using foundation::URLParts;
using foundation::URLRequest;
using foundation::URLResponse;

TEST(HTTPHeaderFields, NamesIgnoreCaseAndKeepFirstSpellingAndOrder) {
    HTTPHeaderFields fields;
    fields.set("Content-type", "application/json");
    fields.set("X-B", "2");
    fields.set("CONTENT-TYPE", "text/json");
    EXPECT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields.entries()[0].first, "Content-type");
    EXPECT_EQ(fields.valueForKey("content-type"), "text/json");
    fields.add("x-b", "3");
    EXPECT_EQ(fields.valueForKey("X-B"), "2, 3");
    fields.remove("x-B");
    EXPECT_FALSE(fields.contains("X-B"));
    auto dictionary = fields.dictionary();
    EXPECT_EQ(dictionary->objectForKey("Content-type").stringValue(), "text/json");
}

TEST(URLRequest, DefaultsAndBodyKinds) {
    URLRequest request("http://h/");
    EXPECT_EQ(request.HTTPMethod(), "GET");
    EXPECT_EQ(request.timeoutInterval(), 60);
    EXPECT_TRUE(request.HTTPShouldHandleCookies());
    EXPECT_EQ(request.cachePolicy(), foundation::URLRequestCachePolicy::UseProtocolCachePolicy);
    EXPECT_FALSE(request.hasBody());
    request.setTimeoutInterval(0);
    EXPECT_EQ(request.timeoutInterval(), 60);
    // The whole load's deadline follows the time-out unless set.
    EXPECT_EQ(request.deadlineInterval(), 600);
    request.setTimeoutInterval(3);
    EXPECT_EQ(request.deadlineInterval(), 30);
    request.setDeadlineInterval(7);
    EXPECT_EQ(request.deadlineInterval(), 7);
    request.setDeadlineInterval(-1);
    EXPECT_EQ(request.deadlineInterval(), 30);
    request.setTimeoutInterval(0);

    request.setHTTPBody(std::string_view("abc"));
    EXPECT_TRUE(request.hasBody());
    request.setHTTPBodyStream([](std::uint8_t*, std::size_t) { return std::ptrdiff_t(0); });
    EXPECT_TRUE(request.HTTPBody().empty());
    EXPECT_TRUE(request.HTTPBodyStream());
    request.setHTTPBody(base::Bytes {1});
    EXPECT_FALSE(request.HTTPBodyStream());

    request.setValue("text/json", "content-type");
    request.setValue("text/plain", "Content-Type");
    EXPECT_EQ(request.allHTTPHeaderFields().size(), 1u);
    EXPECT_EQ(request.valueForHTTPHeaderField("CONTENT-TYPE"), "text/plain");
}

TEST(URLResponse, ReadsLengthTypeAndCharset) {
    struct Case {
        std::vector<HTTPHeaderFields::Entry> lines;
        std::int64_t length;
        char const* mime;
        char const* encoding;
    };
    Case const cases[] = {
        {{{"Content-Length", "12"}, {"Content-Type", "Text/HTML; Charset=\"UTF-8\""}}, 12,
            "text/html", "utf-8"},
        {{{"Content-Length", "12x"}}, -1, "", ""},
        {{{"Content-Length", "-3"}}, -1, "", ""},
        {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}}, -1, "", ""},
        {{{"content-type", "application/json;charset=iso-8859-1"}}, -1, "application/json",
            "iso-8859-1"},
    };
    for (auto const& c : cases) {
        URLResponse response("http://h/", 200, c.lines);
        EXPECT_EQ(response.expectedContentLength(), c.length);
        EXPECT_EQ(response.MIMEType(), c.mime);
        EXPECT_EQ(response.textEncodingName(), c.encoding);
    }
}

TEST(URLResponse, JoinsRepeatedFieldsAndKeepsTheLines) {
    URLResponse response("http://h/", 200, {{"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}});
    EXPECT_EQ(response.allHeaderFields().valueForKey("Set-Cookie"), "a=1, b=2");
    EXPECT_EQ(response.headerLines().size(), 2u);
}

TEST(URLResponse, NoResponseHasStatusZeroAndUnknownLength) {
    URLResponse none;
    EXPECT_EQ(none.statusCode(), 0);
    EXPECT_EQ(none.expectedContentLength(), URLResponse::UnknownLength);
}

TEST(URLResponse, StatusPhrasesAreLowerCase) {
    EXPECT_EQ(URLResponse::localizedStringForStatusCode(404), "not found");
    EXPECT_EQ(URLResponse::localizedStringForStatusCode(200), "no error");
    EXPECT_EQ(URLResponse::localizedStringForStatusCode(599), "server error");
}

TEST(URLParts, ParsesAndResolves) {
    auto parts = URLParts::parse("HTTPS://Ann:p%40ss@Example.COM/a/b?q=1#frag");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "example.com");
    EXPECT_EQ(parts->port, 443);
    EXPECT_EQ(parts->user, "Ann");
    EXPECT_EQ(parts->password, "p@ss");
    EXPECT_EQ(parts->path, "/a/b");
    EXPECT_EQ(parts->query, "q=1");
    EXPECT_FALSE(URLParts::parse("no scheme"));
    EXPECT_EQ(URLParts::resolve("http://h:81/a/b?x", "c"), "http://h:81/a/c");
    EXPECT_EQ(URLParts::resolve("http://h/a/b", "/z?y=1"), "http://h/z?y=1");
    EXPECT_EQ(URLParts::resolve("http://h/a", "https://other/"), "https://other/");
    EXPECT_EQ(URLParts::withoutCredentials("http://u:p@h:8/x"), "http://h:8/x");
}

// libcurl stops at a NUL and takes the first path segment of "http:///path" (or
// "http:/path") for the host: each would load another URL than the one written.
TEST(URLParts, RefusesANulAndAnAuthorityWithoutAHost) {
    std::string const refused[] = {
        std::string("http://host/pa\0th", 17),
        std::string("http://ho\0st.evil/", 19),
        std::string("http://host/?q=\0", 16),
        "http:///path",
        "http:////path",
        "http:/path",
        "https:///",
        "http://@/path",
        "http://user:pw@/path",
        "http://:80/path",
        "http:///?q",
    };
    for (auto const& text : refused)
        EXPECT_FALSE(URLParts::parse(text)) << text;
    for (auto reference : {"///elsewhere", "//", "http:///elsewhere", "http:/elsewhere"})
        EXPECT_EQ(URLParts::resolve("http://h/a", reference), std::nullopt) << reference;
    EXPECT_EQ(URLParts::resolve("http://h/a", std::string("b\0c", 3)), std::nullopt);
    EXPECT_EQ(URLParts::resolve(std::string("http://h/\0", 10), "b"), std::nullopt);
    // Hosts with users, ports and IPv6 addresses are still hosts.
    for (auto text : {"http://u@h/", "http://h:80/", "http://[::1]/", "http://h", "http://h?q"})
        EXPECT_TRUE(URLParts::parse(text)) << text;
    EXPECT_EQ(URLParts::resolve("http://h/a", "//other/x"), "http://other/x");
}

// An absolute URL starts with its scheme and ":".
TEST(URLParts, TextWithoutASchemeIsNoURL) {
    for (auto text : {"", "connect?udid=a:b&t=1", "?q=1", "/path", "//host/path", "host/path",
             " http://h/", "ht tp://h/", "a_b://h/", ":80/path"})
        EXPECT_FALSE(URLParts::parse(text)) << text;
    for (auto text : {"HTTP://h/", "svn+ssh://h/", "x-y.z://h/"})
        EXPECT_TRUE(URLParts::parse(text)) << text;
}

// A user or password that cannot be decoded must not read as no credential at all:
// the load would then send the URL with its credential still inside.
TEST(URLParts, RefusesCredentialsHoldingEscapedControlCharacters) {
    char const* const refused[] = {
        "http://us%00er:secret@host/",
        "http://user:se%0Acret@host/",
        "http://%01@host/",
        // As a fuzzer found it: a one-slash URL whose user ends in "%02" and raw bytes.
        "htt2221111111111:/lps2222222%02\xff\xff:\xff\xff@\xf8\xa5"
        "222/l",
    };
    for (auto text : refused)
        EXPECT_FALSE(URLParts::parse(text)) << text;
    auto parts = URLParts::parse("http://us%20er:se%25cret@host/");
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->hasCredentials);
    EXPECT_EQ(parts->user, "us er");
    EXPECT_EQ(parts->password, "se%cret");
}

// libcurl takes any text as an IPv6 zone and writes it back unescaped, so a zone holding
// "@" would come back from withoutCredentials as a URL with a user name.
TEST(URLParts, RefusesIPv6HostsWithAZone) {
    char const* const refused[] = {
        "http://[fe80::1%25eth0]/",
        "K:/K:2%\xff\xff@[::%0a@[::]",
    };
    for (auto text : refused)
        EXPECT_FALSE(URLParts::parse(text)) << text;
    EXPECT_EQ(URLParts::resolve("http://h/", "http://[fe80::1%25eth0]/"), std::nullopt);
    auto plain = URLParts::parse("http://u:p@[::1]:81/");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host, "::1");
    EXPECT_EQ(URLParts::withoutCredentials("http://u:p@[::1]:81/"), "http://[::1]:81/");
}
