// The internet session over loopback: a real server, a real client, no mock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/http.h"
#include "platform/net/url.h"
#include "tests/support/env_guard.h"
#include "tests/support/http_test_server.h"

namespace {

using zntest::HttpReply;
using zntest::HttpTestServer;

// Each row gives the text, whether it parses, and the parts expected when it does. Rows that parse
// show that the scheme is lowercased ("HTTPS" becomes "https"), that 80 and 443 are the default
// ports, and that a missing path becomes "/" even before a query. They also show that the brackets
// are taken off an IPv6 host. The rows that are refused cover other schemes, no host, ports 0 and
// 65536, an empty port, a user part, a space, a fragment, an unclosed bracket and no scheme at
// all.
TEST(NetUrl, Parsing) {
    struct Case {
        const char* text;
        bool ok;
        const char* scheme;
        const char* host;
        int port;
        const char* object;
    } cases[] = {
        {"http://maps.example.org/servlet/x?ServiceName=a", true, "http", "maps.example.org", 80,
         "/servlet/x?ServiceName=a"},
        {"HTTPS://10.0.0.7:8443", true, "https", "10.0.0.7", 8443, "/"},
        {"http://[::1]:8080/a", true, "http", "::1", 8080, "/a"},
        {"http://host?q=1", true, "http", "host", 80, "/?q=1"},
        {"https://host/", true, "https", "host", 443, "/"},
        {"ftp://host/x", false, "", "", 0, ""},
        {"file:///etc/passwd", false, "", "", 0, ""},
        {"http://", false, "", "", 0, ""},
        {"http://host:0/", false, "", "", 0, ""},
        {"http://host:65536/", false, "", "", 0, ""},
        {"http://host:/", false, "", "", 0, ""},
        {"http://user@host/", false, "", "", 0, ""},
        {"http://host/a b", false, "", "", 0, ""},
        {"http://host/a#frag", false, "", "", 0, ""},
        {"http://[::1/", false, "", "", 0, ""},
        {"host/x", false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto u = net::ParseUrl(c.text);
        // ASSERT rather than EXPECT, because the field checks below dereference the result.
        ASSERT_EQ(u.has_value(), c.ok);
        if (!u) continue;
        EXPECT_EQ(u->scheme, c.scheme);
        EXPECT_EQ(u->host, c.host);
        EXPECT_EQ(u->port, c.port);
        EXPECT_EQ(u->object, c.object);
    }
    // Turning the URL back into text puts the brackets back around the IPv6 host and keeps the
    // port that is not the default.
    EXPECT_EQ(net::ParseUrl("http://[::1]:8080/a")->ToString(), "http://[::1]:8080/a");
}

// The body and the one given header must reach the server byte for byte, and the session must add
// no Expect, User-Agent or Accept-Encoding header of its own.
TEST(NetHttp, PostSendsExactlyWhatItIsGiven) {
    HttpTestServer server;
    HttpReply reply;
    reply.body = "<ARCXML version=\"1.1\"/>";
    server.SetReply(reply);
    net::HttpSession session;
    std::vector<std::pair<int, std::string>> statuses;
    // The sink records every (code, detail) report, in the order the session makes them.
    session.SetStatusSink(
        [&](int code, const std::string& detail) { statuses.emplace_back(code, detail); });
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><REQUEST name='a &amp; b'/>";
    const net::HttpResult r =
        session.Post(*net::ParseUrl(server.Url("/servlet/x?ServiceName=roads")), body,
                     {"Content-Type: text/xml; charset=UTF-8"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, reply.body);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/servlet/x?ServiceName=roads");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_TRUE(requests[0].HasHeader("Content-Type: text/xml; charset=UTF-8"));
    EXPECT_FALSE(requests[0].HasHeader("Expect:"));
    EXPECT_FALSE(requests[0].HasHeader("User-Agent:"));
    EXPECT_FALSE(requests[0].HasHeader("Accept-Encoding:"));
    // The phases in order.
    std::vector<int> codes;
    for (const auto& s : statuses) codes.push_back(s.first);
    // This is the full sequence of codes for one successful exchange; any added, dropped or
    // reordered report breaks it.
    EXPECT_EQ(codes, (std::vector<int>{60, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51}));
    // The second report, code 10, carries the numeric loopback address as its detail.
    EXPECT_EQ(statuses[1].second, "127.0.0.1");
}

// Builds a server reply for the table rows. By default it has no fault, no delay and no redirect
// target.
HttpReply Reply(int status, const char* reason, std::string body,
                HttpReply::Fault fault = HttpReply::kNone, int delayMs = 0,
                const char* location = "") {
    HttpReply r;
    r.status = status;
    r.reason = reason;
    r.body = std::move(body);
    r.fault = fault;
    r.delayMs = delayMs;
    r.location = location;
    return r;
}

// Each row gives the server's reply, the session settings and the text the error must start with.
// An empty prefix matches any error, so those rows only require that some error is given.
TEST(NetHttp, FailuresSayWhatWentWrong) {
    HttpTestServer server;
    struct Case {
        const char* name;
        HttpReply reply;
        net::HttpSettings settings;
        const char* error;  // the start of the error text
    } cases[] = {
        {"status", Reply(404, "Not Found", "<html/>"), {}, "HTTP 404 Not Found"},
        {"no answer", Reply(200, "OK", "", HttpReply::kCloseWithoutAnswer), {}, ""},
        {"cut short", Reply(200, "OK", std::string(1000, 'a'), HttpReply::kCutShort), {}, ""},
        {"too large",
         Reply(200, "OK", "", HttpReply::kEndless),
         {15000, 30000, 120000, 1u << 20, 5},
         "The answer is larger than 1 MiB"},
        {"stalled",
         Reply(200, "OK", "abcdef", HttpReply::kTrickle, 1500),
         {15000, 500, 120000, 16u << 20, 5},
         "No data moved for 0 s"},
        {"slow",
         Reply(200, "OK", "abc", HttpReply::kDelay, 3000),
         {15000, 30000, 600, 16u << 20, 5},
         "The exchange took longer than 0 s"},
        {"redirect to another scheme",
         Reply(302, "Found", "", HttpReply::kRedirect, 0, "file:///etc/passwd"),
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReply(c.reply);
        // A new session for each row, so that each row's settings take effect.
        net::HttpSession session(c.settings);
        const net::HttpResult r = session.Post(*net::ParseUrl(server.Url("/x")), "<a/>", {});
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        // rfind with position 0 only matches at the start, so this is a prefix test.
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
        // A failure never hands back a body, even a partial one.
        EXPECT_TRUE(r.body.empty());
    }
}

// With keepErrorBody an error page that arrived whole is kept (still not
// ok); a page cut short is not, and without the switch none is.
TEST(NetHttp, AnErrorPageIsKeptOnlyWhenAskedAndWhole) {
    HttpTestServer server;
    struct Case {
        const char* name;
        HttpReply reply;
        bool keep;
        const char* body;
    } cases[] = {
        {"kept", Reply(404, "Not Found", "<p>gone</p>"), true, "<p>gone</p>"},
        {"not asked", Reply(404, "Not Found", "<p>gone</p>"), false, ""},
        {"server error kept", Reply(500, "Internal Server Error", "oops"), true, "oops"},
        {"cut short", Reply(404, "Not Found", std::string(1000, 'a'), HttpReply::kCutShort), true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReply(c.reply);
        net::HttpSettings settings;
        // The switch is set per row. The session reads it from the settings it is built with.
        settings.keepErrorBody = c.keep;
        net::HttpSession session(settings);
        const net::HttpResult r = session.Get(*net::ParseUrl(server.Url("/x")));
        // A kept error page still leaves ok false, so callers must not take a body as success.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.body, c.body);
    }
}

// The server holds its reply for 3000 ms. The poll counts its calls and answers yes on the third.
TEST(NetHttp, TheAbortPollCancels) {
    HttpTestServer server;
    HttpReply reply;
    reply.fault = HttpReply::kDelay;
    reply.delayMs = 3000;
    server.SetReply(reply);
    net::HttpSession session;
    int polls = 0;
    session.SetAbortPoll([&] { return ++polls >= 3; });
    const net::HttpResult r = session.Get(*net::ParseUrl(server.Url("/x")));
    EXPECT_TRUE(r.aborted);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Cancelled");
    // Exactly 3 calls shows that the session stops asking once it has been told to cancel.
    EXPECT_EQ(polls, 3);  // it stopped at the first yes
}

TEST(NetHttp, GetWithItsOwnLimit) {
    HttpTestServer server;
    HttpReply reply;
    reply.contentType = "image/jpeg";
    reply.body = std::string(5000, '\xFF');
    server.SetReply(reply);
    net::HttpSession session;
    net::HttpResult r = session.Get(*net::ParseUrl(server.Url("/output/x.jpg")));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body.size(), 5000u);
    // The second Get passes its own limit of 4000 bytes, below the 5000-byte body, so it fails
    // where the first one did not.
    r = session.Get(*net::ParseUrl(server.Url("/output/x.jpg")), 4000);
    EXPECT_FALSE(r.ok);
    // The refused exchange still went out as a GET.
    EXPECT_EQ(server.Requests().back().method, "GET");
    // An answer without a length ends with the connection.
    reply.closeDelimited = true;
    server.SetReply(reply);
    r = session.Get(*net::ParseUrl(server.Url("/output/x.jpg")));
    ASSERT_TRUE(r.ok) << r.error;
    // With no length given, the whole body arrives because the client reads until the server
    // closes.
    EXPECT_EQ(r.body, reply.body);
}

// A redirect keeps or raises the scheme: from https to plain http the
// exchange fails (the body is never re-sent in clear text), while http to
// https and https to https are followed.
TEST(NetHttp, HttpsStaysHttps) {
    zntest::HttpServerOptions options;
    options.tls = true;
    HttpTestServer tls(options);
    // A port of 0 means the TLS server did not start; its error text is printed.
    ASSERT_NE(tls.Port(), 0) << tls.Error();
    HttpTestServer plain;
    // The https requests below accept the TLS server's certificate through ZARNIP_CA_FILE, which
    // is set here to that server's CA file.
    zntest::EnvGuard ca("ZARNIP_CA_FILE", tls.CaFile().c_str());
    HttpReply answer;
    answer.body = "<ok/>";
    // Both servers answer "/there" with the same body, so a followed redirect reads the same
    // whichever server it lands on.
    tls.SetReplyFor("/there", answer);
    plain.SetReplyFor("/there", answer);
    struct Row {
        const char* what;
        HttpTestServer& from;
        int status;
        std::string to;
        bool followed;
    } rows[] = {
        {"https to http, 307", tls, 307, plain.Url("/there"), false},
        {"https to http, 302", tls, 302, plain.Url("/there"), false},
        {"https to https", tls, 307, tls.Url("/there"), true},
        {"http to https", plain, 307, tls.Url("/there"), true},
        {"http to http", plain, 302, plain.Url("/there"), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Requests are cleared for each row, so the check at the end sees only this row's traffic.
        tls.ClearRequests();
        plain.ClearRequests();
        // The row's starting server redirects "/here" with the row's status to the row's target.
        r.from.SetReplyFor("/here",
                           Reply(r.status, "Moved", "", HttpReply::kRedirect, 0, r.to.c_str()));
        net::HttpSession session;
        const net::HttpResult post =
            session.Post(*net::ParseUrl(r.from.Url("/here")), "secret=1", {});
        const net::HttpResult get = session.Get(*net::ParseUrl(r.from.Url("/here")));
        // POST and GET must behave the same, so the refusal does not depend on the method.
        for (const net::HttpResult* result : {&post, &get}) {
            EXPECT_EQ(result->ok, r.followed) << result->error;
            if (r.followed) {
                EXPECT_EQ(result->body, "<ok/>");
            } else {
                EXPECT_EQ(result->error,
                          "The https server redirected to an address that is not https");
                EXPECT_TRUE(result->body.empty());
            }
        }
        // When refused, the plain server got nothing at all, so the POST body "secret=1" never
        // travelled in clear text.
        if (!r.followed) EXPECT_TRUE(plain.Requests().empty());
    }
}

TEST(NetHttp, AnUnreadableAuthorityFileFailsHttpsOnly) {
    zntest::HttpServerOptions options;
    options.tls = true;
    HttpTestServer tls(options);
    ASSERT_NE(tls.Port(), 0) << tls.Error();
    HttpTestServer plain;
    // The variable names a file that does not exist. Both requests below use one session under
    // that setting.
    zntest::EnvGuard ca("ZARNIP_CA_FILE", "/nonexistent/authority.pem");
    net::HttpSession session;
    const net::HttpResult secure = session.Get(*net::ParseUrl(tls.Url("/x")));
    const net::HttpResult clear = session.Get(*net::ParseUrl(plain.Url("/x")));
    EXPECT_FALSE(secure.ok);
    EXPECT_EQ(secure.error, "Cannot read the certificate file named by ZARNIP_CA_FILE");
    // The TLS server saw no request, so the failure happens before anything is sent.
    EXPECT_TRUE(tls.Requests().empty());
    // Plain http does not read the certificate file, so it still succeeds.
    EXPECT_TRUE(clear.ok) << clear.error;
}

}  // namespace
