/*
 * Tests that the launch-time share setup registers the app and connects six networks in a fixed
 * order, using either the built-in keys or keys read from a file named by an environment variable,
 * and that no key value ever reaches the log. LogCapture switches on the director's debug messages
 * and collects them so each test can search the output. ScopedSetting points that variable at a
 * temporary file for one test only. The remaining tests check that unreadable key files fall back
 * to the defaults, that returning addresses are claimed only by a connected network's scheme, and
 * that bad connections are refused while a new registration clears the old ones.
 */
#include "share/ShareComponent.h"
#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "share/ShareKeys.h"

#include "core/Console.h"
#include "core/Director.h"
#include "core/Log.h"
#include "core/__Dictionary.h"
#include "core/__Integer.h"
#include "core/__String.h"
#include "support/DirectorHarness.h"
#include "support/TempFolder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Every expected connection carries this same redirect value, and the routing test expects this
// address not to be claimed as a returning scheme.
const char* const kRedirect = "https://share.vallorin.example/oauth/callback";

// Every secret of the built-in keys: none may reach the log.
const char* const kSecrets[] = {
    "a7c3e91b2d48",
    "8024957316",
    "7eb00a6aad4a59d8628c17be2bae5ba3",
    "362947518",
    "49e9a4ef55799fe603e273b52bb7c9a8",
    "wx056a14d9082bf875",
    "5bb7d8f1e8668cd0d237f97e68898f80",
    "Qm3oXu9eOk1aRy0r",
    "2758914603",
};

// The log of what runs inside, through the director's console.
class LogCapture {
public:
    // The capture is switched on at construction so that messages from everything the test runs
    // afterwards are kept.
    LogCapture() { _harness.director()->getConsole()->setSendDebugMessages(true); }
    std::string text() {
        std::string all;
        // Each kept message is appended with a newline, so a test can search the whole output with
        // one find.
        for (const std::string& line : _harness.director()->getConsole()->takeDebugMessages()) {
            all += line + "\n";
        }
        return all;
    }

private:
    // The harness supplies the director whose console is captured, and it lives exactly as long as
    // the capture.
    lark::test::DirectorHarness _harness;
};

// Sets or clears an environment variable for the life of the object.
class ScopedSetting {
public:
    // Only the pointer is kept, so the name must outlive the object; the tests pass a static
    // constant.
    ScopedSetting(const char* name, const std::string& value) : _name(name) {
        setenv(name, value.c_str(), 1);
    }
    // The destructor unsets the variable rather than restoring any earlier value, so it is absent
    // after the test either way.
    ~ScopedSetting() { unsetenv(_name); }

private:
    const char* _name;
};

TEST(ShareComponent, TheLaunchRegistersAndConnectsTheSixNetworksInOrderWithTheBuiltInKeys) {
    LogCapture log;
    // Clearing the setting makes the configuration fall back to the built-in keys rather than any
    // path left in the environment.
    unsetenv(ShareKeys::kSetting);
    AppDelegate::configureSharePlatforms();

    ShareComponent* share = ShareComponent::getInstance();
    EXPECT_TRUE(share->isRegistered());
    EXPECT_EQ(share->getAppKey(), "a7c3e91b2d48");
    EXPECT_FALSE(share->usesHostedConfiguration());

    struct Expected {
        int type;
        int scene;
        Settings settings;
    };
    // Connections are compared by index, so order matters. Types 22 and 23 share one key pair and
    // differ only in scene, 0 against 1, while the others use -1. Type 24 has an id and a redirect
    // but no key.
    const std::vector<Expected> expected = {
        {1,
         -1,
         {{"app_key", "8024957316"},
          {"app_secret", "7eb00a6aad4a59d8628c17be2bae5ba3"},
          {"redirect_uri", kRedirect}}},
        {2,
         -1,
         {{"app_key", "362947518"},
          {"app_secret", "49e9a4ef55799fe603e273b52bb7c9a8"},
          {"redirect_uri", kRedirect}}},
        {22,
         0,
         {{"app_key", "wx056a14d9082bf875"},
          {"app_secret", "5bb7d8f1e8668cd0d237f97e68898f80"},
          {"redirect_uri", kRedirect}}},
        {23,
         1,
         {{"app_key", "wx056a14d9082bf875"},
          {"app_secret", "5bb7d8f1e8668cd0d237f97e68898f80"},
          {"redirect_uri", kRedirect}}},
        {6, -1, {{"app_key", "Qm3oXu9eOk1aRy0r"}, {"app_id", "2758914603"}, {"redirect_uri", kRedirect}}},
        {24, -1, {{"app_id", "2758914603"}, {"redirect_uri", kRedirect}}},
    };
    const auto& connections = share->getConnections();
    // ASSERT stops the test on a wrong count, so the indexed loop below cannot run past the end of
    // either vector.
    ASSERT_EQ(connections.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].type);
        EXPECT_EQ(connections[i].type, expected[i].type);
        EXPECT_EQ(connections[i].scene, expected[i].scene);
        // Settings are a vector of pairs, so equality also requires the keys in the same order.
        EXPECT_EQ(connections[i].settings, expected[i].settings);
    }

    const std::string logged = log.text();
    // Each built-in value, including the numeric ids, is searched for in everything logged during
    // setup.
    for (const char* secret : kSecrets) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    }
}

TEST(ShareComponent, AKeysFileReplacesKeysAndWhatItCannotUseKeepsTheDefaultsWithoutLoggingValues) {
    LogCapture log;
    lark::test::TempFolder folder;
    folder.write("keys.txt", "# the deployment's keys\n"
                             "share_app_key = 0123456789ab\n"
                             "\n"
                             "wechat_app_id=wxffffeeeeddddcccc\r\n"
                             "qq_app_id =   \n"
                             "favourite_colour = s3cr3t-unknown\n"
                             "just-a-s3cr3t-line\n"
                             "  sina_weibo_app_secret\t=\tabcdefabcdefabcdefabcdefabcdef12  \n");
    // The variable is unset when the test ends, so later tests see the built-in keys again.
    ScopedSetting setting(ShareKeys::kSetting, folder / "keys.txt");
    AppDelegate::configureSharePlatforms();

    ShareComponent* share = ShareComponent::getInstance();
    EXPECT_EQ(share->getAppKey(), "0123456789ab");
    ASSERT_NE(share->connectionFor(ShareComponent::kWeChatSession), nullptr);
    // One id from the file feeds both the session and the timeline connections.
    EXPECT_EQ(share->connectionFor(ShareComponent::kWeChatSession)->setting("app_key"), "wxffffeeeeddddcccc");
    EXPECT_EQ(share->connectionFor(ShareComponent::kWeChatTimeline)->setting("app_key"),
              "wxffffeeeeddddcccc");
    EXPECT_EQ(share->connectionFor(ShareComponent::kSinaWeibo)->setting("app_secret"),
              "abcdefabcdefabcdefabcdefabcdef12");
    // The file gave only this connection's secret, so its key keeps the built-in value.
    EXPECT_EQ(share->connectionFor(ShareComponent::kSinaWeibo)->setting("app_key"), "8024957316");
    EXPECT_EQ(share->connectionFor(ShareComponent::kQQ)->setting("app_id"), "2758914603") << "empty value";
    // Unknown and malformed lines add no connection.
    EXPECT_EQ(share->getConnections().size(), 6u);

    const std::string logged = log.text();
    // The bad lines must be located by line number, while the checks below require that their
    // text, which contains s3cr3t, is withheld.
    EXPECT_NE(logged.find("line 6"), std::string::npos) << logged;
    EXPECT_NE(logged.find("line 7"), std::string::npos) << logged;
    EXPECT_NE(logged.find("qq_app_id is empty"), std::string::npos) << logged;
    for (const char* value : {"0123456789ab", "wxffffeeeeddddcccc", "s3cr3t", "abcdefabcdef"}) {
        EXPECT_EQ(logged.find(value), std::string::npos) << value;
    }
}

TEST(ShareComponent, AKeysFileThatCannotBeReadLeavesTheBuiltInKeys) {
    lark::test::TempFolder folder;
    // This file is one byte over the size limit, so it exists and can be opened but must still be
    // refused.
    folder.write("huge.txt", std::string(ShareKeys::kMaxFileSize + 1, '#'));
    // A FIFO named as the keys file would hold the start until a program wrote to it.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    // A setting's path is named as a log line names outside text: on one line, shortened.
    const std::string strange = folder / ("keys\n" + std::string(300, 'k') + ".txt");
    // The cases are a missing file, an oversize file, a directory, a FIFO, and a name with a
    // newline and 300 extra characters. Each must fail and leave the defaults in place.
    for (const std::string& path :
         {folder / "missing.txt", folder / "huge.txt", folder.path(), folder / "fifo", strange}) {
        SCOPED_TRACE(path);
        // A fresh capture and a fresh ShareKeys for each path keep each case's log and fields
        // separate.
        LogCapture log;
        ShareKeys keys;
        EXPECT_FALSE(keys.readFile(path));
        EXPECT_EQ(keys.shareAppKey, "a7c3e91b2d48");
        EXPECT_EQ(keys.qqAppId, "2758914603");
        const std::string said = log.text();
        EXPECT_NE(said.find("using the built-in keys"), std::string::npos);
        // The expected text goes through shownInLog, so the path with a newline is matched in its
        // one-line, shortened form.
        EXPECT_NE(said.find("keys file " + lark::shownInLog(path)), std::string::npos) << said;
    }
}

TEST(ShareComponent, ReturningAddressesAreAnsweredByTheNetworkThatOwnsTheirScheme) {
    unsetenv(ShareKeys::kSetting);
    AppDelegate::configureSharePlatforms();
    AppController controller;
    struct Case {
        const char* url;
        bool known;
    };
    // A scheme is claimed only when its prefix is followed by the key or id of a connected
    // network, and the upper-case entry must match too. Bare prefixes, an unconnected id, the
    // redirect address, text with no scheme, a lone colon and the empty string are all refused.
    const Case cases[] = {
        {"wx056a14d9082bf875://oauth?code=42&state=x", true},
        {"tencent2758914603://qzapp/mqzone/0", true},
        {"TENCENT2758914603://qzapp", true},
        {"wb8024957316://response?id=1", true},
        {"tencentweibo362947518://auth", true},
        {"https://share.vallorin.example/oauth/callback", false},
        {"wx0000000000000000://oauth", false},
        {"tencent://x", false},
        {"wb://x", false},
        {"no-scheme-at-all", false},
        {":", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(controller.handleOpenURL(c.url), c.known);
        // Both controller entry points must give the same answer, whatever source application and
        // annotation are passed.
        EXPECT_EQ(controller.openURL(c.url, "com.tencent.xin", "annotation"), c.known);
    }
}

TEST(ShareComponent, RefusesConnectionsItCannotKeep) {
    LogCapture log;
    ShareComponent* share = ShareComponent::getInstance();
    // Registering afresh clears any connections left by earlier tests, so the counts below start
    // from zero.
    ASSERT_TRUE(share->registerApp("a7c3e91b2d48", false));

    lark::__Dictionary* good = lark::__Dictionary::create();
    good->setObjectForStringKey(lark::__String::create("2758914603"), "app_id");
    lark::__Dictionary* numbers = lark::__Dictionary::create();
    // The right value sits under an integer key, so nothing is found under the name app_id.
    numbers->setObjectForIntKey(lark::__String::create("2758914603"), 7);
    lark::__Dictionary* notText = lark::__Dictionary::create();
    // The key is right but the value is an integer, which must be refused.
    notText->setObjectForStringKey(lark::__Integer::create(5), "app_id");

    EXPECT_FALSE(share->connectPlatform(99, good));
    EXPECT_FALSE(share->connectPlatform(ShareComponent::kQQ, nullptr));
    EXPECT_FALSE(share->connectPlatform(ShareComponent::kQQ, numbers));
    EXPECT_FALSE(share->connectPlatform(ShareComponent::kQQ, notText));
    EXPECT_TRUE(share->getConnections().empty());
    EXPECT_FALSE(share->registerApp("", false));

    EXPECT_TRUE(share->connectPlatform(ShareComponent::kQQ, good));
    EXPECT_TRUE(share->connectPlatform(ShareComponent::kQQ, good))
        << "a second connection replaces the first";
    EXPECT_EQ(share->getConnections().size(), 1u);
    // The live connection's id makes its scheme claimed, even with an empty source and annotation.
    EXPECT_TRUE(share->handleOpenURL("tencent2758914603://x", "", ""));

    // A new registration starts afresh.
    ASSERT_TRUE(share->registerApp("a7c3e91b2d48", false));
    EXPECT_TRUE(share->getConnections().empty());
    // Once registration clears the connection the scheme is no longer claimed, and the id must
    // never have appeared in the log.
    EXPECT_FALSE(share->handleOpenURL("tencent2758914603://x", "", ""));
    EXPECT_EQ(log.text().find("2758914603"), std::string::npos);
}

} // namespace
