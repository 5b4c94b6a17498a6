#include "core/net/loopback_url.h"

#include <gtest/gtest.h>

#include <string_view>

namespace sprelo {
namespace {

TEST(IsLoopbackUrl, OnlyHostsOfThisMachineAreLoopback) {
  const struct {
    std::string_view url;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://LOCALHOST:11434/v1/models", true},
      {"127.0.0.1:8080", true},
      {"https://127.254.3.9", true},
      {"http://[::1]:8080/v1", true},
      {"http://[0:0:0:0:0:0:0:1]", true},
      {"http://localhost?x=1", true},
      {"http://127.0.0.1#frag", true},
      {"http://user:pw@127.0.0.1:8080", true},
      {"::1", false},  // without brackets the host before the first ":" is empty
      {"http://localhost.example", false},
      {"http://127.0.0.1.evil.com", false},
      {"http://[::ffff:127.0.0.1]", false},
      {"http://[::2]", false},
      {"http://2130706433", false},  // 127.0.0.1 as a single number
      {"http://127.1", false},
      {"http://127.0.0.01", false},
      {"http://128.0.0.1", false},
      {"http://127.0.0.256", false},
      {"http://10.0.0.5:8080", false},
      {"https://api.example.com/v1", false},
      // User information never names the host.
      {"http://localhost:pw@evil.com", false},
      {"http://127.0.0.1@evil.com/v1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_loopback_url(c.url), c.loopback) << c.url;
}

}  // namespace
}  // namespace sprelo
