// Only the owner reaches the admin API: the bearer token, the loopback Host
// and no foreign Origin; the console's files need no token but the same
// origin, and the change stream wakes on writes and ends with the sandbox.
#include <httplib.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <regex>
#include <thread>
#include <tuple>

#include "SandboxFixture.h"
#include "sandbox/AdminAccess.h"
#include "sandbox/ConsoleAssets.h"

namespace quorvela::sandbox::test {
namespace {

using namespace std::chrono_literals;

class AdminAccessTest : public SandboxFixture {
protected:
    httplib::Client bare() { return httplib::Client("127.0.0.1", sandbox.adminPort()); }
    std::string authority() const { return "127.0.0.1:" + std::to_string(sandbox.adminPort()); }
    httplib::Headers withToken(httplib::Headers headers = {}) {
        headers.emplace("Authorization", "Bearer " + sandbox.adminToken());
        return headers;
    }
};

TEST_F(AdminAccessTest, EveryRouteWantsTheToken) {
    const std::vector<httplib::Headers> refused{
        {},
        {{"Authorization", "Bearer wrong-token-of-32-characters!"}},
        {{"Authorization", "Bearer " + sandbox.adminToken() + "x"}},
        {{"Authorization", "Basic " + sandbox.adminToken()}},
        {{"Authorization", "Bearer"}},
    };
    auto client = bare();
    for (const auto& headers : refused) {
        for (const auto* path : {"/applications", "/users", "/faults", "/changes"}) {
            auto response = client.Get(path, headers);
            ASSERT_TRUE(response) << path;
            EXPECT_EQ(response->status, 401) << path;
            EXPECT_EQ(response->get_header_value("WWW-Authenticate"), "Bearer");
            EXPECT_EQ(json::parse(response->body), json({{"error", "Missing or wrong admin token"}}));
            EXPECT_EQ(response->body.find(kPrivateKey), std::string::npos);
        }
    }

    auto allowed = client.Get("/applications", withToken());
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_NE(allowed->body.find(kPrivateKey), std::string::npos);
}

TEST_F(AdminAccessTest, ForeignOriginsAndHostsAreRefused) {
    auto client = bare();
    // The cross-site form post a foreign page can send without a preflight.
    auto foreign = client.Post("/applications", withToken({{"Origin", "http://attacker.example"}}),
                               R"({"appName":"X","publicId":"p","privateKey":"k"})", "text/plain");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_EQ(json::parse(foreign->body), json({{"error", "Cross-origin requests are refused"}}));
    EXPECT_EQ(sandbox.applications().size(), 1u);

    const std::string port = std::to_string(sandbox.adminPort());
    const std::vector<std::pair<httplib::Headers, int>> cases{
        {{{"Origin", "http://" + authority()}}, 200},
        {{{"Origin", "http://localhost:" + port}}, 403},  // another origin than the Host named
        {{{"Origin", "null"}}, 403},
        {{{"Origin", "https://" + authority()}}, 403},
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Sec-Fetch-Site", "same-origin"}}, 200},
        {{{"Host", "localhost:" + port}}, 200},
        {{{"Host", "LOCALHOST:" + port}, {"Origin", "http://localhost:" + port}}, 200},
        {{{"Host", "[::1]:" + port}}, 200},
        {{{"Host", "rebound.example:" + port}}, 403},  // a rebound DNS name
        {{{"Host", "127.0.0.1:1"}}, 403},
    };
    for (const auto& [headers, status] : cases) {
        auto response = client.Get("/faults", withToken(headers));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, status) << headers.begin()->first << ": " << headers.begin()->second;
        auto page = client.Get("/", headers);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status == 403, status == 403) << "console page, " << headers.begin()->second;
    }
}

TEST_F(AdminAccessTest, TokensAndNamesOfTheAccessRules) {
    EXPECT_NE(AdminAccess::randomToken(), AdminAccess::randomToken());
    EXPECT_TRUE(AdminAccess::isValidToken(AdminAccess::randomToken()));
    EXPECT_EQ(sandbox.adminToken().size(), 32u);
    for (const char* bad : {"", "short", "has space in the token", "quote\"in-the-token-text", "ünïcödé-token-text"})
        EXPECT_FALSE(AdminAccess::isValidToken(bad)) << bad;
    EXPECT_THROW(AdminAccess("short", "127.0.0.1", 1), std::invalid_argument);

    const std::string token = "0123456789abcdef-token";
    auto request = [&](std::string host, std::string origin) {
        httplib::Request r;
        r.headers.emplace("Host", std::move(host));
        if (!origin.empty()) r.headers.emplace("Origin", std::move(origin));
        r.headers.emplace("Authorization", "Bearer " + token);
        return r;
    };
    // Opened on purpose to every address: any name, but only its own origin.
    const AdminAccess open(token, "0.0.0.0", 8100);
    EXPECT_FALSE(open.checkApi(request("192.168.1.7:8100", "")));
    EXPECT_FALSE(open.checkApi(request("box.lan:8100", "http://box.lan:8100")));
    EXPECT_TRUE(open.checkApi(request("box.lan:8100", "http://attacker.example")));
    EXPECT_TRUE(open.checkApi(request("", "")));
    // On one named address: that name and loopback.
    const AdminAccess named(token, "10.0.0.5", 8100);
    EXPECT_FALSE(named.checkApi(request("10.0.0.5:8100", "")));
    EXPECT_FALSE(named.checkApi(request("127.0.0.1:8100", "")));
    EXPECT_TRUE(named.checkApi(request("10.0.0.6:8100", "")));
}

TEST_F(AdminAccessTest, ConsoleFilesAreServedByPlainNameOnly) {
    const std::filesystem::path folder = dir.path() / "console";
    std::filesystem::create_directories(folder / "sub");
    { std::ofstream(folder / "index.html") << "<!doctype html><html><body>console</body></html>"; }
    { std::ofstream(folder / "app.js") << "export const x = 1;"; }
    { std::ofstream(folder / "console.css") << "body {}"; }
    { std::ofstream(folder / "sub" / "app.js") << "nested"; }
    { std::ofstream(dir.path() / "secret.txt") << "secret"; }
    sandbox.stop();
    SandboxOptions options;
    options.consoleFolder = folder;
    startSandbox(options);

    auto client = bare();
    for (const auto& [path, type, body] :
         {std::tuple{"/", "text/html", "<!doctype html><html><body>console</body></html>"},
          std::tuple{"/console/app.js", "text/javascript", "export const x = 1;"},
          std::tuple{"/console/console.css", "text/css", "body {}"}}) {
        auto file = client.Get(path);
        ASSERT_TRUE(file) << path;
        EXPECT_EQ(file->status, 200) << path;
        EXPECT_EQ(file->get_header_value("Content-Type"), std::string(type) + "; charset=utf-8");
        const auto policy = file->get_header_value("Content-Security-Policy");
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos) << policy;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
        EXPECT_EQ(file->body, body);
    }
    for (const auto* path : {"/console/missing.js", "/console/..", "/console/.hidden", "/console/%2e%2e%2fsecret.txt",
                             "/console/..%2fsecret.txt", "/secret.txt"}) {
        auto missing = client.Get(path);
        ASSERT_TRUE(missing);
        EXPECT_TRUE(missing->status == 404 || missing->status == 401) << path;
        EXPECT_EQ(missing->body.find("secret"), std::string::npos) << path;
    }
    // Names the routes cannot pass on, refused all the same.
    const ConsoleAssets assets(folder);
    for (const char* name : {"", "sub/app.js"}) EXPECT_FALSE(assets.find(name)) << name;
}

TEST_F(AdminAccessTest, ChangeStreamWakesOnWritesAndEndsWithTheSandbox) {
    auto client = bare();
    client.set_read_timeout(20s);
    std::mutex mutex;
    std::condition_variable arrived;
    std::string received;
    auto stream = std::async(std::launch::async, [&] {
        return client.Get("/changes", withToken(), [&](const char* data, std::size_t size) {
            std::lock_guard lock(mutex);
            received.append(data, size);
            arrived.notify_all();
            return true;
        });
    });
    // The sequence numbers of the events, once at least `count` have come.
    auto seqs = [&](std::size_t count) {
        static const std::regex event("event: change\ndata: \\{\"seq\":([0-9]+)[^\\n]*\\n\\n");
        std::vector<int> numbers;
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, 10s, [&] {
            numbers.clear();
            for (std::sregex_iterator it(received.begin(), received.end(), event), end; it != end; ++it)
                numbers.push_back(std::stoi((*it)[1]));
            return numbers.size() >= count;
        });
        EXPECT_EQ(received.rfind("event: change\ndata: {\"seq\":", 0), 0u) << received;
        return numbers;
    };
    ASSERT_FALSE(seqs(1).empty());
    ASSERT_EQ(adminPut("/faults", R"({"operation":"getMessage","fault":"drop"})"), 200);
    const auto numbers = seqs(2);
    ASSERT_GE(numbers.size(), 2u) << "no second event";
    EXPECT_GT(numbers[1], numbers[0]);
    // An open stream must not keep the sandbox from stopping.
    const auto stopping = std::chrono::steady_clock::now();
    sandbox.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    EXPECT_EQ(stream.wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace quorvela::sandbox::test
