/*
 * Checks that every server address is built from UPDRIFT_SERVER_URL, or from the built-in base
 * when the variable is unset or empty, with one trailing slash dropped, and that the version in
 * the update check is percent-encoded.
 */
#include "tracking/server_urls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "build_config.h"
#include "support/scratch_env.h"

namespace updrift {
namespace {

TEST(ServerUrls, FollowTheConfiguredBase) {
    struct Case {
        std::optional<std::string> variable;
        std::string base;
    };
    // The built-in base is expected with one trailing "/" removed, the same rule the variable
    // follows.
    std::string built_in = build::kServerBaseUrl;
    if (!built_in.empty() && built_in.back() == '/')
        built_in.pop_back();
    const Case cases[] = {
        {std::nullopt, built_in},
        {"", built_in},  // set but empty: as if unset
        {"http://127.0.0.1:9911", "http://127.0.0.1:9911"},
        {"https://tracker.example.org/", "https://tracker.example.org"},  // one "/" dropped
        {"http://h//", "http://h/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable.value_or("(unset)"));
        // Constructed inside the loop, so each case starts from its own scratch environment.
        test::ScratchEnv env;
        if (c.variable)
            env.Set("UPDRIFT_SERVER_URL", *c.variable);
        EXPECT_EQ(ServerBaseUrl(), c.base);
        EXPECT_EQ(VendorHomeUrl(), c.base);
        EXPECT_EQ(DefaultResultsUrl(), c.base + "/updrift");
        EXPECT_EQ(SyncUrl(), c.base + "/updrift/source.php");
        EXPECT_EQ(TrackUrl(), c.base + "/updrift/track.php");
        EXPECT_EQ(CheckUpdateUrl("1.1.0"), c.base + "/updrift/check_update.php?version=1.1.0");
    }
}

TEST(ServerUrls, VersionIsEncodedIntoTheQuery) {
    test::ScratchEnv env;
    env.Set("UPDRIFT_SERVER_URL", "http://h");
    // Space, "&", "=" and "#" become %20, %26, %3D and %23, so they stay inside the one query
    // value.
    EXPECT_EQ(CheckUpdateUrl("1.1 beta&x=2#3"),
              "http://h/updrift/check_update.php?version=1.1%20beta%26x%3D2%233");
    // Non-ASCII bytes are encoded one by one, while the unreserved "~", "_", "-" and "." pass
    // through unchanged.
    EXPECT_EQ(CheckUpdateUrl("v\xC3\xA9~_-."),
              "http://h/updrift/check_update.php?version=v%C3%A9~_-.");
}

}  // namespace
}  // namespace updrift
